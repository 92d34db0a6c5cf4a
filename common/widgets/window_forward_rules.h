#pragma once

// How a program brings one of its top-level windows forward without ever taking the focus after
// the user has acted, nor from another program for something the user did not do: the rule alone,
// without any window.
//
// A window system holds an activation asked for a window it has not mapped yet and sends it once
// the program gets round to the window's map event. On a busy machine that can be after the
// user's next click, and the window manager grants it (the windows are the same program's): the
// window takes the focus back. A raise sent late puts it above the window clicked. A window
// manager stacks and activates a window it maps for a program by itself (a new one, or a minimized
// one restored), weighing that against the user's input, so the program raises a window and asks
// for the focus only where the window is on the screen already, and then at once.
//
// A window the window manager has taken on and keeps off the screen (minimized, on a desktop not
// shown, shaded) is not one still to be mapped: no map of the program's will come for it. The
// program asks the window manager to show it as a pager does (EWMH), at once: the window's
// desktop shown, then the window activated, which restores it.
//
// The user's action in the other program (its menu asks this one, through the instance socket, to
// come to the top) is the user's too, but this program had no input: asked for with its own last
// user time, the activation would be older than the click in the other program, and a window
// manager that prevents focus stealing (mutter, metacity, kwin) refuses it and only asks for the
// user's attention. The request carries the time of the user's action instead (the X server's
// clock is one for all clients), and the window is asked for from the window manager as EWMH says
// an application asks: with that time (source indication 1). The window manager weighs it as it
// weighs the other program's own, and grants it unless the user's input since is newer. Without a
// time (a request from a command line) it is asked for as a pager asks, with the current time.
//
// Only the user's own action brings a window with the focus. Anything else (a peer's connection, a
// thread, a timer) shows the window without taking the focus, from another program or from the
// program's own window the user types into: mapped with a user time of 0 (EWMH), which a window
// manager does not activate, raised above the program's windows, and with the user's attention
// asked for only while another program has the active window. A window the window manager keeps
// off the screen is restored where it stands: put on the desktop shown, then asked out of the
// iconic state and mapped, as ICCCM has a client restore its window; no window manager takes that
// for an activation (openbox takes a map of a window it still keeps iconic for one, so the change
// of state goes first). A compositing window manager (mutter) keeps a minimized window mapped, and
// no map restores it there: only such a window is let go (withdrawn) and mapped anew, and only
// where nothing is lost with it. A window in its own loop (a modal dialog's exec) ends that loop
// as it is hidden, Cancel, with what the user typed; a window that others belong to (a dialog of
// it shown) would lose them to the window manager. mutter itself restores a window, and the
// windows it belongs to, as a window that belongs to it maps.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ondara {

// The window is on every desktop (_NET_WM_DESKTOP).
inline constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
// WM_STATE's states (ICCCM).
inline constexpr std::uint32_t kWithdrawnState = 0;
inline constexpr std::uint32_t kNormalState = 1;
inline constexpr std::uint32_t kIconicState = 3;

// Why a window comes forward.
enum class ForwardCause {
    UserAction,             // the user's own in this program: a menu, a button
    OtherProgramUserAction, // the user's in the other program: its menu, a command line
    NotTheUser,             // anything else: a peer's connection, a thread, a timer
};

// What the window manager says of a window.
struct WindowManagerFacts {
    // WM_STATE, which the window manager sets once it has taken the window on, and removes or makes
    // Withdrawn as it lets it go; nothing without a window manager (or off X11).
    std::optional<std::uint32_t> wmState;
    std::optional<std::uint32_t> desktop;      // the window's (_NET_WM_DESKTOP)
    std::optional<std::uint32_t> shownDesktop; // the root window's _NET_CURRENT_DESKTOP
};

// How the window stands as the program sees it, and what the window manager says.
struct WindowFacts {
    bool visible = false;   // shown by the program
    bool minimized = false; // as Qt last heard of it
    bool exposed = false;   // on the screen as Qt last heard of it (its map event handled)
    WindowManagerFacts manager;
    // The window itself is mapped on the server; nothing off X11.
    std::optional<bool> mapped;
    // Hiding it would lose what the user does: it runs a loop of its own (a modal dialog's exec),
    // or a shown window belongs to it.
    bool inUse = false;
};

// How the window stands when it is to come forward.
enum class WindowShowing {
    Hidden,          // not shown
    HiddenMinimized, // not shown, minimized as it was hidden: shown as it is, it maps minimized
    Minimized,       // shown, minimized, with no window manager that tells it
    Mapping,         // shown, but the window system has not put it on the screen yet
    OnScreen,        // shown and on the screen (covered or not)
    Away,            // taken on by the window manager, which keeps it off the screen
};

WindowShowing ShowingOf(const WindowFacts& facts);

// The desktop to show for a window away on another one; nothing where it is on the one shown, on
// all of them, or where the window manager tells no desktops.
std::optional<std::uint32_t> DesktopToShow(const WindowManagerFacts& manager);

// Whether the window comes with the focus: for the user's own action; else it is shown without
// taking the focus.
bool ComesWithTheFocus(ForwardCause cause);

// How a window the window manager keeps off the screen comes back without the focus.
enum class AwayReturn {
    InPlace,    // asked out of the iconic state and mapped, onto the desktop shown
    MappedAnew, // let go and mapped anew: a window manager that keeps it mapped while it is away
};

AwayReturn AwayReturnOf(const WindowFacts& facts);

// Whether the window goes on asking for the user's attention: only while none of the program's
// windows is the active one. Once the user is in the program (the window, a question of its, or
// another of its windows), the program's windows ask for none, whoever asked (a window manager
// marks a window it mapped without the focus itself).
bool AsksForAttention(bool programActive);

// What bringing it forward does, in this order.
struct ForwardSteps {
    // Hide it first: the window manager lets it go, and the show that follows maps it anew.
    bool withdraw = false;
    // Ask the window manager to restore it where it stands, onto the desktop shown, without
    // activating it (x11::AskToRestore).
    bool restoreInPlace = false;
    // The show or restore that follows maps it with a user time of 0: the window manager maps it
    // without activating it.
    bool quietly = false;
    bool show = false;     // show it: the window manager maps and stacks it (and activates it)
    bool restore = false;  // show it restored: the same, and no longer minimized
    bool raise = false;    // above the other windows now
    bool activate = false; // ask the window manager for the focus now
    // Ask the window manager now, as a pager does, to show its desktop (DesktopToShow) and to
    // activate it: it maps, restores, stacks and focuses it.
    bool present = false;
    // Ask the window manager for the user's attention (_NET_WM_STATE_DEMANDS_ATTENTION).
    bool attention = false;
};

// withFocus: ComesWithTheFocus; programActive: one of the program's windows is the active one;
// away: how a window kept off the screen comes back without the focus (AwayReturnOf).
ForwardSteps StepsToBringForward(WindowShowing showing, bool withFocus, bool programActive,
                                 AwayReturn away = AwayReturn::InPlace);

// For the user's action in the other program: shown where the program keeps it hidden, and asked
// for from the window manager (present), which stacks and focuses it wherever it is.
ForwardSteps StepsToBringForwardForTheOtherProgram(WindowShowing showing);

// Where a window kept above some others goes in the window manager's stack.
struct Restack {
    std::uint32_t sibling = 0;
    bool above = true; // directly above the sibling, else directly below it
};

// Where a window kept above `others` goes, from the window manager's stack (bottom to top): where
// one of them lies above it, directly below the first window above the highest of them that is not
// one of them (a question shown since stays above it), or directly above that highest one where
// none is. Nothing where none of them lies above it, or where it is not in the stack yet.
std::optional<Restack> RestackAbove(const std::vector<std::uint32_t>& stack, std::uint32_t window,
                                    const std::vector<std::uint32_t>& others);

// Whether the window manager ignores a restack's sibling (ICCCM: directly above or below it), from
// its name (the _NET_WM_NAME of its _NET_SUPPORTING_WM_CHECK window): openbox raises the window to
// the top of all, or lowers it to the bottom, whatever the sibling.
bool IgnoresRestackSibling(std::string_view windowManager);

// What a window kept above some others remembers from one look at the stack to the next.
struct StackKeeping {
    // Known from the window manager's name, or seen as it lowered the window under all for a
    // restack below a sibling.
    bool siblingsIgnored = false;
    std::vector<std::uint32_t> seen; // the stack last looked at
    std::optional<Restack> asked;    // asked for on `seen`, the window manager's answer still to come
};

// What the keeper asks of the window manager now.
struct StackMoves {
    // The program's windows shown since (`since`) that lie under the kept window, raised in this
    // order: a question is never covered by the kept window.
    std::vector<std::uint32_t> raise;
    std::optional<Restack> keep; // the kept window restacked (RestackAbove)
};

// The next look at the stack of a window kept above `before` and under `since` (the program's
// questions shown after it). The stack the window manager gives in answer to a restack is taken as
// it is, and nothing is asked for a stack already looked at: the keeper and the window manager
// never ask each other in turn. Where the window manager ignores a restack's sibling (known by
// name, or seen as a restack below one lowered the window under all), the window is left where it
// is rather than sent to the bottom (under another program's windows) or the top (over a
// question): only a restack to the top of all, where it is to go, is asked there. A question under
// it is raised; while one is not in the stack yet, nothing else is asked.
StackMoves NextStackMoves(StackKeeping& keeping, const std::vector<std::uint32_t>& stack,
                          std::uint32_t window, const std::vector<std::uint32_t>& before,
                          const std::vector<std::uint32_t>& since);

// How the window manager is asked to activate a window (EWMH _NET_ACTIVE_WINDOW).
struct ActivationRequest {
    std::uint32_t source = 0; // 1: an application, 2: a pager or task bar
    std::uint32_t time = 0;   // the user's action's X server time; 0: the current time
};

// As an application with the time of the user's action in the other program where it sent one,
// else as a pager.
ActivationRequest ActivationFor(std::optional<std::uint32_t> usersTime);

// The newest of X server times (they wrap after 49.7 days: the one less than half the clock ahead
// is the newer); 0, which stands for no time, never counts. Nothing where none is left.
std::optional<std::uint32_t> NewestTime(const std::vector<std::uint32_t>& times);

} // namespace ondara
