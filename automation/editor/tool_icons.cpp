/*
 * Draws the tool's icons in code on a grid of 16 by 16 units. ToolbarIcon and ApplicationIcon call
 * Render once for each pixel size, and Render scales the painter so that the same coordinates fit
 * them all. Draw picks the picture for a ToolIcon and builds it from small shape helpers. The
 * helpers leave their pen and brush set on the painter, so code that draws after one must choose
 * its own.
 */
#include "automation/editor/tool_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <functional>

namespace ondara {

namespace {

const QColor kInk(40, 40, 40);
const QColor kPaper(255, 255, 255);
const QColor kGreen(0, 150, 0);
const QColor kRed(200, 0, 0);
const QColor kBlue(0, 0, 128);
const QColor kFolder(230, 190, 60);

// The top right corner is cut off by 3 units. For x 3, y 1.5 and width 10, the slanted edge runs
// from (10, 1.5) to (13, 4.5).
void Page(QPainter& p, qreal x, qreal y, qreal w, qreal h) {
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x + w - 3, y);
    path.lineTo(x + w, y + 3);
    path.lineTo(x + w, y + h);
    path.lineTo(x, y + h);
    path.closeSubpath();
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(kPaper);
    p.drawPath(path);
}

// `y` is the height of the first line and `step` the distance to the next: from 9 with three
// lines, they lie at 9, 11.5 and 14.
void TextLines(QPainter& p, qreal x, qreal y, qreal w, int count, qreal step = 2.5) {
    p.setPen(QPen(QColor(90, 90, 140), 1.0));
    for (int i = 0; i < count; ++i) {
        p.drawLine(QPointF(x, y + i * step), QPointF(x + w, y + i * step));
    }
}

// The order matters: the sheet covers the board, and the clip goes on last.
void Clipboard(QPainter& p) {
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(QColor(170, 120, 60));
    p.drawRect(QRectF(2.5, 2.5, 9, 12));
    p.setBrush(kPaper);
    p.drawRect(QRectF(4, 4.5, 6, 9));
    p.setBrush(QColor(150, 150, 150));
    p.drawRect(QRectF(5, 1.5, 4, 2));
}

// `x` is the middle of the head and `y` its top edge in both directions, so the tip is at y when
// pointing up and at y + 3.5 when pointing down. The caller draws the shaft.
void Arrow(QPainter& p, qreal x, qreal y, bool up, const QColor& colour) {
    QPolygonF head;
    if (up) {
        head << QPointF(x, y) << QPointF(x + 3, y + 3.5) << QPointF(x - 3, y + 3.5);
    } else {
        head << QPointF(x, y + 3.5) << QPointF(x + 3, y) << QPointF(x - 3, y);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
}

void Plus(QPainter& p, qreal cx, qreal cy) {
    p.setPen(QPen(kGreen, 2.0));
    p.drawLine(QPointF(cx - 2.5, cy), QPointF(cx + 2.5, cy));
    p.drawLine(QPointF(cx, cy - 2.5), QPointF(cx, cy + 2.5));
}

// `x` and `y` give the top left corner of the surrounding box for both directions; `right` only
// decides which side holds the tip.
void Triangle(QPainter& p, qreal x, qreal y, qreal w, qreal h, bool right, const QColor& colour) {
    QPolygonF t;
    if (right) {
        t << QPointF(x, y) << QPointF(x + w, y + h / 2) << QPointF(x, y + h);
    } else {
        t << QPointF(x + w, y) << QPointF(x, y + h / 2) << QPointF(x + w, y + h);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(t);
}

// Later shapes cover earlier ones, so the order within a case is part of the picture. A value
// without a case would leave the icon transparent.
void Draw(QPainter& p, ToolIcon icon) {
    switch (icon) {
    case ToolIcon::kNew:
        Page(p, 3, 1.5, 10, 13);
        break;
    case ToolIcon::kOpen:
        p.setPen(QPen(kInk, 0.8));
        p.setBrush(kFolder.darker(115));
        p.drawRect(QRectF(1.5, 4, 12, 9));
        p.setBrush(kFolder);
        // The lighter front is painted over the darker back, which stays visible above and beside
        // it.
        p.drawPolygon(QPolygonF() << QPointF(3.5, 7) << QPointF(15, 7) << QPointF(13, 13)
                                  << QPointF(1.5, 13));
        break;
    case ToolIcon::kSave:
        p.setPen(QPen(kInk, 0.8));
        p.setBrush(QColor(40, 60, 150));
        p.drawRect(QRectF(2, 2, 12, 12));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4, 2, 8, 5));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(5, 10, 6, 4));
        break;
    case ToolIcon::kCut:
        p.setPen(QPen(kInk, 1.2));
        p.drawLine(QPointF(5, 2), QPointF(10, 10));
        p.drawLine(QPointF(11, 2), QPointF(6, 10));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2.5, 9.5, 4, 4));
        p.drawEllipse(QRectF(9.5, 9.5, 4, 4));
        break;
    case ToolIcon::kCopy:
        Page(p, 1.5, 1.5, 8, 10);
        // Drawn second, so this page hides a corner of the first and appears in front.
        Page(p, 6.5, 4.5, 8, 10);
        TextLines(p, 8, 8, 5, 3);
        break;
    case ToolIcon::kPasteBefore:
        Clipboard(p);
        Arrow(p, 12.5, 1.5, true, kGreen);
        // Arrow leaves the painter without a pen, so the pen for the shaft has to be set after it.
        p.setPen(QPen(kGreen, 1.6));
        p.drawLine(QPointF(12.5, 4.5), QPointF(12.5, 9));
        break;
    case ToolIcon::kPasteAfter:
        Clipboard(p);
        p.setPen(QPen(kGreen, 1.6));
        p.drawLine(QPointF(12.5, 7), QPointF(12.5, 11.5));
        Arrow(p, 12.5, 11, false, kGreen);
        break;
    case ToolIcon::kDelete:
        p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case ToolIcon::kInsertBefore:
        Plus(p, 4, 4);
        TextLines(p, 2, 9, 12, 3);
        break;
    case ToolIcon::kInsertAfter:
        TextLines(p, 2, 3, 12, 3);
        Plus(p, 4, 12);
        break;
    case ToolIcon::kModify:
        TextLines(p, 1.5, 3, 7, 3);
        p.setPen(QPen(kInk, 0.8));
        p.setBrush(QColor(240, 200, 60));
        p.drawPolygon(QPolygonF() << QPointF(6, 13) << QPointF(7, 10) << QPointF(13, 4) << QPointF(15, 6)
                                  << QPointF(9, 12));
        break;
    case ToolIcon::kIncreaseIndent:
    case ToolIcon::kDecreaseIndent: {
        p.setPen(QPen(QColor(90, 90, 140), 1.0));
        for (int i = 0; i < 5; ++i) {
            // The first and last lines take the full width; the middle three start at 7.5 to leave
            // room for the triangle, which spans 1.5 to 5.5.
            const qreal x = (i == 0 || i == 4) ? 1.5 : 7.5;
            p.drawLine(QPointF(x, 2.5 + i * 2.75), QPointF(14.5, 2.5 + i * 2.75));
        }
        Triangle(p, 1.5, 5, 4, 6, icon == ToolIcon::kIncreaseIndent, kBlue);
        break;
    }
    case ToolIcon::kRewind:
        // Without an outline the bar ends exactly at x = 4, where the first triangle begins; the
        // second follows at 9.
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRect(QRectF(2, 3, 2, 10));
        Triangle(p, 4, 3, 5, 10, false, kBlue);
        Triangle(p, 9, 3, 5, 10, false, kBlue);
        break;
    case ToolIcon::kRun:
        Triangle(p, 4, 2, 9, 12, true, kGreen);
        break;
    case ToolIcon::kStep:
        Triangle(p, 3, 3, 7, 10, true, kGreen);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawRect(QRectF(11, 3, 2, 10));
        break;
    case ToolIcon::kGo:
        Triangle(p, 2, 3, 6, 10, true, kGreen);
        Triangle(p, 8, 3, 6, 10, true, kGreen);
        break;
    case ToolIcon::kPause:
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRect(QRectF(4, 3, 3, 10));
        p.drawRect(QRectF(9, 3, 3, 10));
        break;
    case ToolIcon::kStop:
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
        break;
    }
}

// At size 32 the scale is 2, so the grid point (13, 4.5) lands on pixel position (26, 9).
QPixmap Render(int size, const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined contents, so it must be cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    paint(p);
    return pixmap;
}

} // namespace

QIcon ToolbarIcon(ToolIcon icon) {
    QIcon result;
    // Each size is drawn afresh instead of enlarging the small one, which keeps the edges sharp.
    for (const int size : {16, 32}) {
        result.addPixmap(Render(size, [icon](QPainter& p) { Draw(p, icon); }));
    }
    return result;
}

QIcon ApplicationIcon() {
    QIcon result;
    for (const int size : {16, 32, 64}) {
        result.addPixmap(Render(size, [](QPainter& p) {
            Page(p, 2, 1, 12, 14);
            // A step of 3 puts the lines at 5, 8 and 11; the triangle comes last and covers their
            // right ends.
            TextLines(p, 4, 5, 8, 3, 3);
            Triangle(p, 8, 8, 6, 7, true, kGreen);
        }));
    }
    return result;
}

} // namespace ondara
