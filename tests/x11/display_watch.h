#pragma once

// A connection of the test's own to a display, for what xdotool cannot do: see a top-level window
// the moment it is made, ask a program whether it has dealt with everything sent to it before
// (the window manager's ping, which a program answers from its event loop), read what the window
// manager says of a window, and be another program with a window of its own.

#include "tests/x11/x11_session.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

struct xcb_connection_t;

namespace ondara::test {

class DisplayWatch final {
public:
    // Connects to the display (with the cookie of the authorization file where it has one) and
    // from then on sees every top-level window made on it.
    explicit DisplayWatch(const std::string& display, const std::string& authority = {});
    ~DisplayWatch();
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

    bool Connected() const { return m_connection != nullptr; }

    // Waits for the next top-level window made since the last one this returned (not a menu,
    // tooltip or other popup); nullopt when none came within the bound.
    std::optional<WindowId> NextWindow(std::chrono::milliseconds timeout);
    // Holds the window manager (SIGSTOP) the moment the next top-level window is made, at the first
    // point from there where it waits in its event loop (`HoldAt::ItsEventLoop`): a thread of the
    // watch's own waits for it, within the bound, while the test goes on. NextWindow then returns
    // that window, and the caller takes the hold over; a hold nobody took ends with the watch.
    void HoldAtNextWindow(pid_t pid, std::chrono::milliseconds timeout);
    // The window's title now.
    std::string TitleOf(WindowId window);
    // The process that says it made the window (_NET_WM_PID); -1 when it says nothing.
    long ProcessOf(WindowId window);
    // Pings the window's program and waits for its answer: once it comes, the program has dealt
    // with every event that reached it before. False when none came within the bound.
    bool Ping(WindowId window, std::chrono::milliseconds timeout);
    // The same in two steps, for a program in the test's own process, whose event loop must run
    // between them: sends the ping and returns it; then, without waiting, whether its answer came.
    std::uint32_t SendPing(WindowId window);
    bool Answered(std::uint32_t ping);

    // What the window manager says of a window, read from the server now.
    WindowId Root() const { return m_root; }
    // The first 32-bit value of a property (WM_STATE, _NET_WM_DESKTOP; of Root():
    // _NET_CURRENT_DESKTOP, _NET_ACTIVE_WINDOW); nullopt where it is not set.
    std::optional<std::uint32_t> Word(WindowId window, const char* property);
    // The window manager has let the window go (ICCCM: WM_STATE removed, or Withdrawn as metacity
    // leaves it), or never took it on.
    bool Withdrawn(WindowId window);
    // Sets a 32-bit property of `type` (WINDOW, CARDINAL) to one value, as the window manager sets
    // those it owns (of Root(): _NET_ACTIVE_WINDOW).
    bool SetWord(WindowId window, const char* property, const char* type, std::uint32_t value);
    // The names of the window's _NET_WM_STATE states.
    std::vector<std::string> States(WindowId window);
    // On the screen: mapped with every ancestor (its frame mapped, on the desktop shown) and not
    // Iconic (mutter, compositing, keeps a minimized window mapped and out of its picture).
    bool Viewable(WindowId window);
    // The window with the keyboard's input focus; 0 for none.
    WindowId InputFocus();
    // From now on counts each time the window takes the keyboard's input focus, however briefly.
    void WatchFocus(WindowId window);
    // The times the watched window took the focus since WatchFocus, the events come so far read.
    std::size_t FocusesTaken();
    // From now on keeps each size the window is given (its ConfigureNotify), however briefly.
    void WatchSizes(WindowId window);
    // The sizes (width, height) the watched window was given since WatchSizes, the events come so
    // far read.
    std::vector<std::pair<int, int>> SizesGiven();
    // Makes and maps a top-level window of this connection: for the window manager, another
    // program's window, of no program's group. It lives as long as the watch. As a toolkit does,
    // the watch sets its user time (_NET_WM_USER_TIME) to each button or key press it gets there.
    WindowId MakeWindow(const std::string& title);
    // Asks the window manager, as the program of one of the watch's own windows does, to add or
    // remove one of its states (_NET_WM_STATE_FULLSCREEN, ...).
    bool AskState(WindowId window, const char* state, bool add);
    // How many times a property of the root window (_NET_CLIENT_LIST_STACKING) changes within
    // `during`, counted from now on.
    std::size_t RootChanges(const char* property, std::chrono::milliseconds during);
    // The server time of the last press in the watch's windows, the events come so far read (and
    // the user time set); 0 before any.
    std::uint32_t LastInputTime();

private:
    // Handles events until `done` holds or the bound is reached.
    template <typename Done> bool HandleEventsUntil(Done done, std::chrono::milliseconds timeout);
    std::uint32_t Atom(const char* name);

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_protocols = 0;
    std::uint32_t m_ping = 0;
    std::uint32_t m_netName = 0;
    std::uint32_t m_pid = 0;
    std::vector<WindowId> m_made;
    std::size_t m_returned = 0;
    std::uint32_t m_pings = 0;
    std::optional<std::uint32_t> m_answered;
    WindowId m_focusWatched = 0;
    std::size_t m_focusesTaken = 0;
    WindowId m_sizesWatched = 0;
    std::vector<std::pair<int, int>> m_sizesGiven;
    std::vector<WindowId> m_own;
    std::uint32_t m_lastInput = 0;
    std::uint32_t m_countedProperty = 0;
    std::size_t m_propertyChanges = 0;
    // While it runs, only it uses the connection and the members above.
    std::thread m_holder;
    pid_t m_holdAtNext = -1;
    pid_t m_unclaimed = -1;
    std::atomic<bool> m_ending{false};
};

} // namespace ondara::test
