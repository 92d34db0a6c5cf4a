#pragma once

// Every top-level window of both programs opens inside the screen it is on together with the frame
// the window manager adds, whatever the screen's size: the one place that sizes and places a
// top-level window from the screen (the rules: window_fit_rules.h).

#include <QSize>

class QWidget;

namespace ondara {

enum class WindowPlacement {
    Kept,    // where the window system or the dialog's owner puts it, moved in where it sticks out
    Centred, // in the middle of the primary screen's available area
    Beside   // at the side of the screen away from the window it belongs to, so both show
};

// The client size the window may take on its screen: the available area less its frame (the
// assumed one until the window manager has framed it).
QSize ScreenRoom(const QWidget& window);

// Gives the window `wanted` within the room and keeps it inside its screen: once the window
// manager frames it, a frame that sticks out of the available area makes the window smaller and
// moves it in, and its smallest size never exceeds the room. Called before the first show, or
// at any time to ask for a new size.
void FitToScreen(QWidget& window, QSize wanted, WindowPlacement placement = WindowPlacement::Kept);

// The same for a window whose content is too large for a small screen: its layout moves into a
// scroll area that fills the window, and the window keeps its content's smallest size (growing
// with it) as far as the room allows; below that the content scrolls. Called once the window's
// layout is built, before the first show.
void FitScrollingToScreen(QWidget& window, QSize wanted);

} // namespace ondara
