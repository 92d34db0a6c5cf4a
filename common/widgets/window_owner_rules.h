#pragma once

// Which of the program's windows a box, dialog or window belongs to, what a modal one blocks, and
// where the user's move into a window a modal one blocks goes: the rules alone, without any window.
//
// Owners are decided from the program's own windows, never from the one the window manager has
// made active: a box asked by a request, a thread or a timer while the user was looking at the
// serving window or the guide must still block the main window, or the main window stays usable
// under it and a second close can run inside the first.

#include <cstddef>
#include <optional>
#include <vector>

namespace ondara {

// What a top-level window may be to a box or dialog that names no window of its own.
enum class WindowRole {
    Other,     // owns only what names it as its parent
    Main,      // the program's main window: owns every box and dialog that names no other window
    Companion, // shown beside the program's windows (the guide, the serving window): owns nothing,
               // belongs to nobody, so no box or dialog blocks it
    // Kept above the main window (the information window): the window manager keeps it above the
    // main window and minimizes it with it (its transient), as a window the main window owns; it
    // owns nothing, a modal box or dialog of the main window blocks it with the main window, and
    // the main window's boxes and dialogs stay above it while it shows.
    AboveMain,
};

struct OwnerFacts {
    WindowRole role = WindowRole::Other;
    bool shown = false; // shown by the program, minimized or not
    bool minimized = false;
    bool topModal = false; // the modal window the user answers now (the last one shown)
    bool blocked = false;  // blocked by a modal window, as the toolkit holds it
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
// window blocks it, else the modal window on top, else the main window; never a companion, the
// window kept above the main window, nor a hidden window.
OwnerChoice OwnerOf(const std::vector<OwnerFacts>& windows);

// What the window being shown is: a box or dialog, or a window of its own in a role.
struct ShownWindow {
    WindowRole role = WindowRole::Other;
    bool ownWindow = false; // a plain window (a main window, the guide), not a box or dialog
};

// The window a box or dialog that belongs to `owner` is the transient of for the window manager
// (`windows` as for OwnerOf): its owner; for one of the main window, the window kept above the
// main window while that one shows, not minimized. The window manager then keeps the box above
// that window too, whichever of them the user clicks, moves or raises, and gives the keyboard to
// a modal box for a click into it, as to any window's modal transient; the window kept above the
// main window is the main window's transient, so the box still comes up with the main window.
std::optional<std::size_t> WindowManagerOwnerOf(std::optional<std::size_t> owner,
                                                const std::vector<OwnerFacts>& windows);

// How the window being shown stands to the program's other windows (`windows` as for OwnerOf).
struct WindowTies {
    // Its transient parent for the window manager (WM_TRANSIENT_FOR): kept above that window and
    // minimized with it. None for a window of its own.
    std::optional<std::size_t> transientFor;
    // Its transient parent for the toolkit, the window it belongs to: a modal one blocks that
    // window and its owners (and the toolkit blocks every window whose transient parent is
    // blocked, so a window no box may block has none there).
    std::optional<std::size_t> blocks;
    // The window it is placed over or beside (a box's owner; for a window of its own, the one it
    // was asked from); none where no window shows.
    std::optional<std::size_t> placedBy;
    // The windows to restore first (OwnerChoice::restore): only for a box or dialog.
    std::vector<std::size_t> restore;
};

WindowTies TiesOf(const ShownWindow& shown, const std::vector<OwnerFacts>& windows);

// The user went to a window a modal one blocks (a click into it, which the toolkit answers by
// giving that window the focus itself; its task bar entry): the window takes no input, and the
// modal window on top takes the activation, as where the window system disables a blocked window.
struct HandOverFacts {
    bool blocked = false;    // the activated window is blocked, as the toolkit holds it
    bool modalShown = false; // the modal window on top is shown
    // The window manager names another program's window active now (_NET_ACTIVE_WINDOW). Not the
    // blocked window, nor the modal one it focused for the click before the toolkit moved the
    // focus, nor none, as it names between a focus out and the next focus in.
    bool otherProgramActive = false;
};

// Whether the modal window is to be activated: unless the window manager names another program's
// window active. A hand-over that comes late, on a busy machine, never takes the focus from another
// program the user went to since, whatever the window manager would grant.
bool HandOverDue(const HandOverFacts& facts);

} // namespace ondara
