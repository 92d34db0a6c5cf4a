/*
 * Draws the program's icon with vector painting at four fixed sizes. Each size is painted afresh
 * from one design on a 16-unit grid, not scaled from another bitmap.
 */
#include "main_program/main_window/program_icon.h"

#include "common/widgets/color_ref.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ondara {

namespace {

constexpr ColorRef kTxGreen = 0x00C000;
constexpr ColorRef kRxYellow = 0x00FFFF;
constexpr ColorRef kFrame = 0xA08000;

QPixmap Render(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // One grid unit in pixels: 3 at size 48. The frame's pen is one unit wide and its rectangle is
    // inset by half a unit, so the stroke ends exactly at the pixmap's edge.
    const qreal s = size / 16.0;
    p.setPen(QPen(ColorFromRef(kFrame), s));
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(0.5 * s, 0.5 * s, 15 * s, 15 * s), 2 * s, 2 * s);
    // Joins six points from x = 2 to x = 14 units, 2.4 apart. y grows downwards, so smaller values
    // in ys lie higher.
    const auto curve = [&](ColorRef colour, const qreal(&ys)[6]) {
        QPainterPath path(QPointF(2 * s, ys[0] * s));
        for (int i = 1; i < 6; ++i) {
            path.lineTo(QPointF((2 + i * 2.4) * s, ys[i] * s));
        }
        p.setPen(QPen(ColorFromRef(colour), 1.4 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    };
    curve(kTxGreen, {12, 8, 9, 5, 6, 3});
    curve(kRxYellow, {13, 11, 12, 9, 10, 7});
    return pixmap;
}

} // namespace

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64}) {
        icon.addPixmap(Render(size));
    }
    return icon;
}

} // namespace ondara
