#pragma once

// What a program reads of the X11 window manager, tells it and asks of it beyond what Qt offers:
// it reads 32-bit properties of top-level windows and of the root window, writes one property
// (a window's _NET_WM_USER_TIME) and sends EWMH client messages. Elsewhere (the offscreen platform,
// another window system) nothing is read, written or sent.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QByteArray;
class QWindow;

namespace ondara::x11 {

// The root window: where the display's own properties are and where requests to the window
// manager go (the first screen's: Qt puts every window of a display there).
inline constexpr const QWindow* kRoot = nullptr;

// One 32-bit property: the first value of `name` on `window` (kRoot: on the root window).
struct WordQuery {
    const QWindow* window = kRoot;
    const char* name = "";
};

// Reads them all, the requests sent together. Each answer is nullopt where the property is not set
// or not 32-bit, and every one is where the program is not on X11.
std::vector<std::optional<std::uint32_t>> ReadWords(const std::vector<WordQuery>& queries);

// Sends a client message of type `name` about `window` (kRoot: the root window) to the window
// manager, as EWMH asks. False where the program is not on X11.
bool SendToWindowManager(const QWindow* window, const char* name, const std::array<std::uint32_t, 5>& data);

// Sets the user time of the made (not necessarily shown) `window` (_NET_WM_USER_TIME, on the window
// or on the one its _NET_WM_USER_TIME_WINDOW names): 0 asks the window manager not to activate the
// window as it maps it. False where the program is not on X11.
bool WriteUserTime(const QWindow& window, std::uint32_t time);

// The time of the user's last input in this program (X server time): the newest user time its
// top-level windows carry (_NET_WM_USER_TIME, which the toolkit sets on each key or button press),
// its menus' included. Nothing where none is set, or where the program is not on X11.
std::optional<std::uint32_t> LastUserTime();

// Asks the window manager, as the window's application, to add or remove one of its states
// (`state`: "_NET_WM_STATE_DEMANDS_ATTENTION", ...). False where the program is not on X11.
bool SendWindowState(const QWindow& window, const char* state, bool add);

// The 32-bit values of a property of `window` (kRoot: the root window), a list such as
// _NET_CLIENT_LIST_STACKING; empty where it is not set or the program is not on X11.
std::vector<std::uint32_t> ReadList(const QWindow* window, const char* name);

// The window manager's name (the _NET_WM_NAME of its _NET_SUPPORTING_WM_CHECK window, EWMH); empty
// where none tells it or the program is not on X11.
std::string WindowManagerName();

// Asks the window manager to put the made `window` directly above (or below) `sibling`, another
// top-level window of the program's: a ConfigureRequest sent to the root, as ICCCM has a client
// restack itself against a window that is no longer its sibling once both are framed. False where
// the program is not on X11.
bool Restack(const QWindow& window, std::uint32_t sibling, bool above);

// Whether the made `window` has the state (`state` among its _NET_WM_STATE); false where the
// program is not on X11.
bool HasWindowState(const QWindow& window, const char* state);

// Whether the made `window` itself is mapped on the server (its frame may not be); nothing where
// the program is not on X11.
std::optional<bool> Mapped(const QWindow& window);

// Asks the window manager to restore the made `window` where it keeps it off the screen, without
// activating it: onto the desktop shown where `desktop` is that one, out of the iconic state
// (ICCCM's WM_CHANGE_STATE to NormalState, which openbox takes), and mapped (the change from Iconic
// to Normal that ICCCM gives a client, which mutter, metacity and kwin take where the window is
// unmapped). False where the program is not on X11.
bool AskToRestore(const QWindow& window, std::optional<std::uint32_t> desktop);

// Maps the made `window` (the change from Iconic to Normal that ICCCM gives a client), nothing
// else. False where the program is not on X11.
bool Map(const QWindow& window);

// Tells the changes of some properties among the events Qt hands a native event filter.
class PropertyChanges final {
public:
    // The names' atoms are asked for once, here; none where the program is not on X11.
    explicit PropertyChanges(const std::vector<const char*>& names);

    // Whether the event (of Qt's `eventType`) is a change of one of the properties, on any window.
    bool Among(const QByteArray& eventType, const void* message) const;

private:
    std::vector<std::uint32_t> m_atoms;
};

// Tells the window manager's requests to close a window (ICCCM WM_DELETE_WINDOW: its close button,
// Alt+F4) among the events Qt hands a native event filter.
class CloseRequests final {
public:
    // The atoms are asked for once, here; none where the program is not on X11.
    CloseRequests();

    // The window the event (of Qt's `eventType`) asks to close; nothing for any other event.
    std::optional<std::uint32_t> WindowOf(const QByteArray& eventType, const void* message) const;

private:
    std::uint32_t m_protocols = 0;
    std::uint32_t m_delete = 0;
};

// Makes the made `window` a transient of the made `owner` for the window manager (ICCCM
// WM_TRANSIENT_FOR): kept above it and minimized with it. False where the program is not on X11.
bool WriteTransientFor(const QWindow& window, const QWindow& owner);

} // namespace ondara::x11
