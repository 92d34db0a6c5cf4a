#pragma once

// The one way a program brings a top-level window forward: the guide, the serving window, the
// information window, a program's main window asked to come forward by the other program's menu.
// The rule: window_forward_rules.h.

#include "common/widgets/window_forward_rules.h"

#include <cstdint>
#include <optional>

class QWidget;

namespace ondara {

// Shows the window, restored wherever it is minimized, hidden or shown. For the user's own action
// it comes with the focus: raised and asking for the focus only where it is on the screen already,
// else both left to the window manager's map; one the window manager keeps off the screen
// (minimized, on another desktop) is asked for from the window manager where it is. For the user's
// action in the other program it is asked for from the window manager with `usersTime`, the time
// of that action the other program sent, wherever it is. For anything else it is shown without
// taking the focus (mapped anew where the window manager keeps it off the screen), raised, and asks
// for the user's attention where another program has the active window.
void BringForward(QWidget& window, ForwardCause cause, std::optional<std::uint32_t> usersTime = std::nullopt);

// Keeps the window, brought forward without the focus, above the program's windows shown now for as
// long as it stays shown: a window manager may place a window it maps without the focus under the
// focused one after the program's raise (mutter, metacity), or raise the program's main window
// with a question it activates (kwin, openbox). Windows shown later (a question) go above it: a
// question the window manager put under it is raised. See NextStackMoves.
void KeepAboveTheWindowsShownBefore(QWidget& window);

} // namespace ondara
