#pragma once

// The one way a program brings a top-level window forward: the guide, the serving window, a
// program's main window asked to come forward. The rule: window_forward_rules.h.

class QWidget;

namespace ondara {

// Shows the window (restored where it is minimized); raises it and asks for the focus only where
// it is on the screen already, else leaves both to the window manager's map.
void BringForward(QWidget& window);

} // namespace ondara
