#pragma once

// Telling the window manager, on X11, which window a shown top-level window belongs to. Qt tells it
// a window's transient owner only as it maps the window; a window already shown whose owner
// changes keeps the old one there. Does nothing on other platforms or for a window not shown.

class QWindow;

namespace ondara {

// Transient for `owner` (kept above it); without an owner, transient for none.
void TellWindowOwner(QWindow& window, const QWindow* owner);

// Transient for the program's whole window group: the window manager keeps it above every window
// of the program, a modal dialog the user has just clicked included. The owner needs no mapping of
// its own, so it holds at once even where a dialog is still on its way to the screen.
void TellWindowOwnedByGroup(QWindow& window);

} // namespace ondara
