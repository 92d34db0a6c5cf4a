#pragma once

// How a top-level window fits its screen together with the frame a window manager puts around it
// (title bar and borders): the rules alone, on rectangles, without any window.

#include <QMargins>
#include <QRect>
#include <QSize>

#include <array>
#include <cstddef>
#include <span>

namespace ondara {

// Room kept for a usual title bar and borders while the window manager has not framed the window.
inline constexpr QMargins kAssumedFrame(4, 30, 4, 4);

// What lies between a shown window's frame and client rectangles; empty while nothing frames it.
QMargins FrameAround(const QRect& frame, const QRect& client);

// The larger of two frames, side by side.
QMargins LargerFrame(const QMargins& one, const QMargins& other);

// The frame to plan with: the one seen once the window manager has drawn one; before, the assumed
// one, made larger where a frame the window manager gave the program's other windows (`known`,
// the larger side by side of those seen) is: a window manager frames a program's windows alike.
QMargins PlannedFrame(const QMargins& seen, const QMargins& known);

// The largest client size whose frame fits the available area (at least 1 x 1).
QSize ClientRoom(const QRect& available, const QMargins& frame);

// The client rectangle for `client` bounded by the room, moved by the least that puts its frame
// inside the available area.
QRect PlacedInside(const QRect& available, const QMargins& frame, const QRect& client);

// The client rectangle of a window of `client` size whose frame has its middle at the middle of
// `over` (the frame of the window it belongs to, or the available area), not yet moved inside.
QRect CentredOver(const QRect& over, const QMargins& frame, QSize client);

// The client rectangle of a window of `client` size beside its owner: at the side of the available
// area farther from the owner's middle, at its top, within the room.
QRect BesideOwner(const QRect& available, const QMargins& frame, const QRect& ownerFrame, QSize client);

// Content of this size in a scroll area within the room, with room for the bars it will show: a
// vertical bar `extent` wide where the content is higher than the room less the horizontal bar, a
// horizontal one where it is wider than the room less the vertical bar; the whole bounded by the room.
QSize WithScrollBars(QSize content, QSize room, int extent);

// A window whose content scrolls above a row of buttons that stays in view (`row`: its size with
// its margins, empty for none): the content with its bars in the room the row leaves above it, and
// the row below, whole in width; the whole bounded by the room.
QSize WithButtonRow(QSize content, QSize row, QSize room, int extent);

// The smallest size of a window whose rows scroll below parts that stay in view (the main window:
// its tabs, its pages' buttons, its status band): the content's own smallest size, which holds
// those parts whole and the rows at the least they scroll in, bounded by the room.
QSize ScrollingMinimum(QSize content, QSize room);

// The scales, in percent, of the spacing and margins of a window's layouts, largest first: at 100
// a layout keeps what it was built with (dialog units taken from a Windows font, which leave more
// room between controls than this platform's fonts need).
inline constexpr std::array<int, 3> kLayoutScales{100, 50, 25};

// A spacing or margin of `value` pixels at `percent`, rounded half up: one of at least a pixel
// keeps a pixel, none stays none.
int ScaledSpacing(int value, int percent);

// The scale a window takes in `room`: the largest whose natural size (`natural`, one for each
// scale, largest scale first) fits the room both ways, so nothing is squeezed where there is room;
// where none fits, the most compact one, whose rows then scroll.
std::size_t LayoutScaleFor(QSize room, std::span<const QSize> natural);

} // namespace ondara
