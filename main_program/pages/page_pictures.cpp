/*
 * Paints two mouse cursors and the interface button's picture in code with QPainter. Both cursors
 * share one pointer shape and differ in the row labels drawn beside it. They are built once and
 * handed out by reference, while the button picture is painted anew on each call.
 */
#include "main_program/pages/page_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace ondara {

namespace {

constexpr int kCursorSize = 32;

QPixmap EmptyCursorPixmap() {
    QPixmap pixmap(kCursorSize, kCursorSize);
    // A new QPixmap has undefined content, so it has to be filled before anything is painted on
    // it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The usual pointer: black with a white rim, its tip at (1, 1).
void DrawPointer(QPainter& p) {
    const QPolygon pointer({QPoint(1, 1), QPoint(1, 17), QPoint(5, 13), QPoint(8, 19), QPoint(10, 18),
                            QPoint(7, 12), QPoint(12, 12)});
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::black);
    p.drawPolygon(pointer);
}

// A small row label: what the cursor acts on.
void DrawRow(QPainter& p, const QRect& rect, const QColor& fill) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(fill);
    p.drawRect(rect);
    p.setPen(QPen(fill == Qt::white ? Qt::black : Qt::white, 1));
    // Dots on every second pixel suggest text. For the row at left 13 with width 14, right() is 26
    // and the dots fall on x = 15, 17, 19, 21 and 23.
    for (int x = rect.left() + 2; x < rect.right() - 1; x += 2) {
        p.drawPoint(x, rect.center().y());
    }
}

QCursor MakeSelectionCursor() {
    QPixmap pixmap = EmptyCursorPixmap();
    QPainter p(&pixmap);
    DrawPointer(p);
    DrawRow(p, QRect(13, 20, 14, 7), QColor(0x00, 0x00, 0x80));
    p.end();
    // The hot spot must stay on the pointer's tip, the first point of its polygon.
    return QCursor(pixmap, 1, 1);
}

QCursor MakeCopyCursor() {
    QPixmap pixmap = EmptyCursorPixmap();
    QPainter p(&pixmap);
    DrawPointer(p);
    DrawRow(p, QRect(12, 16, 13, 6), QColor(0x00, 0x00, 0x80));
    DrawRow(p, QRect(16, 22, 13, 6), Qt::white);
    // The plus of a copy.
    p.setPen(Qt::NoPen);
    // Without a pen a rectangle fills exactly its width and height. The plate covers x 3 to 11 and
    // y 21 to 29, and the two bars cross at its centre (7, 25).
    p.setBrush(Qt::white);
    p.drawRect(QRect(3, 21, 9, 9));
    p.setBrush(Qt::black);
    p.drawRect(QRect(7, 22, 1, 7));
    p.drawRect(QRect(4, 25, 7, 1));
    p.end();
    return QCursor(pixmap, 1, 1);
}

} // namespace

// Built on the first call because a QPixmap needs the GUI application to exist; a namespace-level
// object could be constructed too early.
const QCursor& SelectionCursor() {
    static const QCursor cursor = MakeSelectionCursor();
    return cursor;
}

const QCursor& CopyRowCursor() {
    static const QCursor cursor = MakeCopyCursor();
    return cursor;
}

QPixmap InterfaceButtonPicture(bool enabled) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor body = enabled ? QColor(0x30, 0x70, 0xB0) : QColor(0xA0, 0xA0, 0xA0);
    const QColor edge = enabled ? QColor(0x10, 0x30, 0x60) : QColor(0x80, 0x80, 0x80);
    const QColor chip = enabled ? QColor(0xF0, 0xC0, 0x30) : QColor(0xD0, 0xD0, 0xD0);
    // A network card: its board, a chip and the connector's pins.
    p.setPen(QPen(edge, 1));
    p.setBrush(body);
    p.drawRect(QRect(1, 2, 13, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(chip);
    p.drawRect(QRect(4, 4, 4, 4));
    p.setBrush(edge);
    // Four pins at x = 3, 6, 9 and 12, starting just below the board, whose outline ends at y =
    // 10.
    for (int x = 3; x <= 12; x += 3) {
        p.drawRect(QRect(x, 11, 2, 3));
    }
    p.end();
    return pixmap;
}

} // namespace ondara
