/*
 * Pure arithmetic on rectangles and sizes, with no state kept between calls. ClientRoom takes a
 * frame, measured by FrameAround or planned by PlannedFrame, off the available area, and the
 * placing functions return client rectangles, not frame ones. PlacedInside and BesideOwner bound
 * the size by that room; CentredOver does not, so its result still needs PlacedInside where the
 * frame must stay on screen. The scrolling functions work on sizes alone, WithButtonRow handing
 * WithScrollBars the room left above the row.
 */
#include "common/widgets/window_fit_rules.h"

#include <algorithm>

namespace ondara {

QMargins FrameAround(const QRect& frame, const QRect& client) {
    if (!frame.isValid() || !client.isValid() || !frame.contains(client)) {
        // PlannedFrame takes these null margins as a frame not seen yet and plans with the assumed
        // one.
        return {};
    }
    // QRect's right() and bottom() are one pixel short of the true edge; the differences cancel
    // that out.
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

QMargins LargerFrame(const QMargins& one, const QMargins& other) {
    return {std::max(one.left(), other.left()), std::max(one.top(), other.top()),
            std::max(one.right(), other.right()), std::max(one.bottom(), other.bottom())};
}

QMargins PlannedFrame(const QMargins& seen, const QMargins& known) {
    return seen.isNull() ? LargerFrame(kAssumedFrame, known) : seen;
}

QSize ClientRoom(const QRect& available, const QMargins& frame) {
    return {std::max(1, available.width() - frame.left() - frame.right()),
            std::max(1, available.height() - frame.top() - frame.bottom())};
}

QRect PlacedInside(const QRect& available, const QMargins& frame, const QRect& client) {
    QRect placed(client.topLeft(), client.size().boundedTo(ClientRoom(available, frame)));
    // Where the client may lie. Its far edge is taken below as left plus width, since right()
    // would be a pixel short.
    const QRect inner = available.marginsRemoved(frame);
    // Right and bottom first: a window larger than the area keeps its top-left corner in view.
    placed.moveLeft(
        std::max(std::min(placed.left(), inner.left() + inner.width() - placed.width()), inner.left()));
    placed.moveTop(
        std::max(std::min(placed.top(), inner.top() + inner.height() - placed.height()), inner.top()));
    return placed;
}

QRect CentredOver(const QRect& over, const QMargins& frame, QSize client) {
    const QSize outer = client.grownBy(frame);
    // Over 1000 x 700 at the origin, a 400 x 300 client with frame 4, 30, 4, 4 is 408 x 334
    // outside: frame at (296, 183), client at (300, 213).
    const QPoint topLeft =
        over.topLeft() + QPoint((over.width() - outer.width()) / 2, (over.height() - outer.height()) / 2);
    return {topLeft + QPoint(frame.left(), frame.top()), client};
}

QRect BesideOwner(const QRect& available, const QMargins& frame, const QRect& ownerFrame, QSize client) {
    const QRect inner = available.marginsRemoved(frame);
    const QSize size = client.boundedTo(ClientRoom(available, frame));
    const bool ownerLeft = ownerFrame.center().x() < available.center().x();
    const int left = ownerLeft ? inner.left() + inner.width() - size.width() : inner.left();
    return {QPoint(left, inner.top()), size};
}

QSize WithScrollBars(QSize content, QSize room, int extent) {
    // Each bar narrows the room the other direction has, which may call for the other bar: from
    // none, bars are added until neither changes (at most one round more for each).
    bool vertical = false;
    bool horizontal = false;
    for (;;) {
        // Content 390 x 500 in a 400 x 400 room with extent 16 needs the vertical bar; that leaves
        // 384 across, so the horizontal one too.
        const bool needVertical = content.height() > room.height() - (horizontal ? extent : 0);
        const bool needHorizontal = content.width() > room.width() - (needVertical ? extent : 0);
        if (needVertical == vertical && needHorizontal == horizontal) {
            break;
        }
        vertical = needVertical;
        horizontal = needHorizontal;
    }
    return QSize(content.width() + (vertical ? extent : 0), content.height() + (horizontal ? extent : 0))
        .boundedTo(room);
}

QSize WithButtonRow(QSize content, QSize row, QSize room, int extent) {
    const QSize above =
        WithScrollBars(content, QSize(room.width(), std::max(1, room.height() - row.height())), extent);
    return QSize(std::max(above.width(), row.width()), above.height() + row.height()).boundedTo(room);
}

QSize ScrollingMinimum(QSize content, QSize room) {
    return content.boundedTo(QSize(std::max(1, room.width()), std::max(1, room.height())));
}

int ScaledSpacing(int value, int percent) {
    if (value <= 0) {
        return std::max(0, value);
    }
    // 5 at 50 percent gives 3; 1 at 25 percent would round to 0 and is kept at 1.
    return std::max(1, (value * percent + 50) / 100);
}

std::size_t LayoutScaleFor(QSize room, std::span<const QSize> natural) {
    for (std::size_t i = 0; i < natural.size(); ++i) {
        if (natural[i].width() <= room.width() && natural[i].height() <= room.height()) {
            return i;
        }
    }
    // With no sizes, size() - 1 would wrap round, hence the 0.
    return natural.empty() ? 0 : natural.size() - 1;
}

} // namespace ondara
