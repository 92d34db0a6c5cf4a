#pragma once

// Which of the program's windows a box or modal dialog belongs to, and so blocks: the rule alone,
// without any window.
//
// It is decided from the program's own windows, never from the one the window manager has made
// active: a box asked by a request, a thread or a timer while the user was looking at the serving
// window or the guide must still block the main window, or the main window stays usable under it
// and a second close can run inside the first.

#include <cstddef>
#include <optional>
#include <vector>

namespace ondara {

// What a top-level window may be to a box or dialog that names no window of its own.
enum class WindowRole {
    Other,     // owns only what names it as its parent
    Main,      // the program's main window: owns every box and dialog that names no other window
    Companion, // shown beside the program's windows (the guide, the serving window, the
               // information window): owns nothing, so no box or dialog blocks it
};

struct OwnerFacts {
    WindowRole role = WindowRole::Other;
    bool shown = false; // shown by the program, minimized or not
    bool minimized = false;
    bool topModal = false; // the modal window the user answers now (the last one shown)
    bool blocked = false;  // blocked by the top modal window
    bool parent = false;   // the window of the new box's or dialog's parent
    bool active = false;   // the window manager's active window (never decides)
};

struct OwnerChoice {
    std::optional<std::size_t> owner; // none: it belongs to no window and blocks them all
    // The windows to restore, in this order, with the box where its owner is minimized, so that the
    // user sees the box (a window manager may keep a minimized window's transients off the screen):
    // the main window where it is minimized too, then the owner.
    std::vector<std::size_t> restore;
};

// The window the new box or dialog belongs to, among the program's shown top-level windows (the new
// one not among them): its parent's window where that is one of the program's own and no modal
// window blocks it, else the modal window on top, else the main window; never a companion nor a
// hidden window.
OwnerChoice OwnerOf(const std::vector<OwnerFacts>& windows);

} // namespace ondara
