#pragma once

// The one way a program brings a top-level window forward: the guide, the serving window, a
// program's main window asked to come forward by the other program's menu. The rule:
// window_forward_rules.h.

class QWidget;

namespace ondara {

// Shows the window (restored where it is minimized); raises it and asks for the focus only where
// it is on the screen already, else leaves both to the window manager's map; asks the window
// manager to show one it keeps off the screen (minimized, on another desktop) where it is.
void BringForward(QWidget& window);

} // namespace ondara
