#pragma once

// A private Xvfb display for one test, the programs started on it, and what the test does there
// the way a user would: find a window by its title, press keys, type, click. Everything goes
// through the X server (xdotool with the XTEST extension, xwd for pictures); nothing reaches into
// the programs.

#include <QFlags>
#include <QFont>
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ondara::test {

using WindowId = unsigned long;

struct XWindow {
    WindowId id = 0;
    std::string title;
};

// A tool run to its end within a bound: its exit status (-1 when it had to be killed) and output.
struct ToolRun {
    int status = -1;
    std::string out;
};

// The window manager a display runs: it frames each top-level window, places it and gives it the
// focus, as on a user's desktop.
enum class WindowManager {
    None,
    // The run's: $ONDARA_X11_WINDOW_MANAGER ("openbox", "metacity", "mutter" or "kwin"), openbox
    // where it is unset. A run that names one it cannot start fails the test that asked for it.
    OfTheRun,
    // openbox grants what its clients ask for: an activation, a raise, the focus on a map.
    Openbox,
    // GNOME's kind (mutter's sibling), which prevents focus stealing: it weighs an activation, and
    // the focus for a window it maps, against the user's latest input, and refuses an older one.
    Metacity,
    // GNOME's own (`mutter --replace --x11`, always compositing), which weighs as metacity does.
    Mutter,
    // KDE Plasma's (`kwin_x11 --replace`, KWIN_COMPOSE=N), which prevents focus stealing too.
    Kwin,
    // GNOME's Wayland session: mutter as the compositor (`mutter --wayland --headless`) with a
    // virtual monitor of the display's size, and its Xwayland as the X server, whose windows
    // mutter frames and weighs as it does on X11. Never the run's: a display of its own kind.
    MutterWayland,
};

// The window manager's name ("openbox", "metacity", "mutter", "kwin"); "" for None.
const char* NameOf(WindowManager manager);

// The screen a display has, and its window manager.
struct DisplaySetup {
    int width = 1600;
    int height = 1200;
    WindowManager windowManager = WindowManager::None;
};

// A private X display: Xvfb with a window manager, or a Wayland session's Xwayland.
class XvfbDisplay final {
public:
    // Starts Xvfb on the first free display number (the server picks it and reports it on a pipe,
    // so parallel tests never race for one), then the window manager if asked for, and waits until
    // it manages the screen and its key bindings hold for the test's keyboard. For MutterWayland,
    // mutter instead, whose Xwayland takes the first free display number. Name() is empty when
    // either could not start; Error() says why.
    explicit XvfbDisplay(DisplaySetup setup = {});
    // Ends the window manager and the server by their process ids and reaps them.
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& Name() const { return m_name; }
    const std::string& Error() const { return m_error; }
    // The X server's authorization file (Xwayland's); empty where the server asks for none.
    const std::string& Authority() const { return m_authority; }
    // The Wayland session's socket (a path, as WAYLAND_DISPLAY may give it); empty on Xvfb.
    const std::string& WaylandSocket() const { return m_waylandSocket; }
    // The environment (NAME=value; NAME= unsets) a program started on the display gets, as the
    // session gives it to the programs a user starts there: on Xvfb the X display and Qt's xcb
    // platform; in the Wayland session its displays and session type, and no platform: the
    // program chooses, as it does on a user's desktop.
    std::vector<std::string> ProgramEnvironment() const;
    pid_t Pid() const { return m_pid; }
    // The server's, the window manager's and its session's processes: the display's own children.
    std::set<pid_t> OwnPids() const;
    // The window manager's process; -1 without one.
    pid_t WindowManagerPid() const { return m_wmPid; }
    // The window manager that runs (OfTheRun resolved); None without one.
    WindowManager Manager() const { return m_manager; }
    // Waits until the window manager has dealt with everything that reached it before, and with
    // the focus changes that brought about; false when it did not within the bound. The desktop
    // counts it asks for change the root window's properties: every client then has a server time
    // newer than the input before.
    bool WindowManagerCaughtUp() const;

    ToolRun Run(const std::vector<std::string>& argv,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

    // Mapped top-level windows that have a title (not the window manager's own).
    std::vector<XWindow> Windows() const;
    // Every mapped window, with or without a title (menus and other popups have none).
    std::set<WindowId> MappedWindows() const;
    std::string TitleOf(WindowId id) const;
    // The ids of Windows().
    std::set<WindowId> TitledWindows() const;
    // Polls for a titled window that is not one of `before` (a dialog, a question).
    std::optional<WindowId>
    WaitNewWindow(const std::set<WindowId>& before,
                  std::chrono::milliseconds timeout = std::chrono::seconds(120)) const;
    // The first mapped window with exactly this title, not one of `except`.
    std::optional<WindowId> Find(const std::string& title, const std::set<WindowId>& except = {}) const;
    // Polls for Find() within the bound.
    std::optional<WindowId> WaitFor(const std::string& title, const std::set<WindowId>& except = {},
                                    std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    // Waits until the window is off the screen: unmapped, or Iconic (mutter keeps a window it
    // minimized or keeps on another desktop mapped).
    bool WaitUnmapped(WindowId id, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

    // Gives the window the keyboard focus (through the window manager where one runs) and waits
    // until it has it.
    bool Focus(WindowId id) const;
    // Focuses the window, then presses each key chord in turn ("Return", "alt+f", "F5").
    bool Keys(WindowId id, const std::vector<std::string>& chords) const;
    // Presses keys wherever the keyboard is now (an open menu holds it).
    bool KeysHere(const std::vector<std::string>& chords) const;
    // Focuses the window and types the text.
    bool Type(WindowId id, const std::string& text) const;
    // Opens a menu of the window with its accelerator and waits for the popup; true when it showed.
    bool OpenMenu(WindowId id, const std::string& chord) const;
    // Moves the pointer to a point of the window and waits until it is there.
    bool MoveMouse(WindowId id, QPoint at) const;
    // Clicks the left button at a point of the window (above or left of it: on its frame).
    bool Click(WindowId id, QPoint at) const;
    // Clicks the middle button there: X pastes the primary selection with it.
    bool MiddleClick(WindowId id, QPoint at) const;
    // Double-clicks the left button there: both clicks from one command, so that a busy machine
    // cannot part them by more than the double-click interval.
    bool DoubleClick(WindowId id, QPoint at) const;
    // Double-clicks the middle of the window's title bar, which maximizes the window or restores it
    // on each window manager the tests run (their default for the title bar); false while the
    // window is not framed.
    bool DoubleClickTitleBar(WindowId id) const;
    // Drags from a point of the window (its title bar, above it, moves it) by `by`, as the user
    // does: the button pressed there, the pointer moved in steps, the button released.
    bool Drag(WindowId id, QPoint from, QPoint by) const;
    // Clicks the close button the window manager drew at the right of the window's title bar
    // (openbox's rightmost button, about 12 pixels in from the frame's edge); false while the
    // window is not framed.
    bool ClickCloseButton(WindowId id) const;

    // Turns the mouse wheel `notches` times at a point of the window, downwards or upwards.
    bool Wheel(WindowId id, QPoint at, int notches, bool down = true) const;
    // Asks for a new client size, as a user dragging the frame's edge does.
    bool ResizeWindow(WindowId id, QSize size) const;

    // The window's client area in root coordinates; empty when the window is gone.
    QRect ClientGeometry(WindowId id) const;
    // What the window manager's frame adds around the client area (_NET_FRAME_EXTENTS); empty
    // while it has not framed the window.
    QMargins FrameExtents(WindowId id) const;
    // The window the window manager made active (_NET_ACTIVE_WINDOW); 0 for none.
    WindowId ActiveWindow() const;
    // The managed windows from the bottom of the stack to the top (_NET_CLIENT_LIST_STACKING).
    std::vector<WindowId> StackingOrder() const;
    // Whether `upper` stands above `lower` in that stack (both managed).
    bool Above(WindowId upper, WindowId lower) const;
    // Those the user sees (WM_STATE Normal: not minimized, on the desktop shown), in that order:
    // kwin keeps a window of another desktop above in its stack.
    std::vector<WindowId> ShownStackingOrder() const;
    // Minimizes the window as its frame's button would (ICCCM WM_CHANGE_STATE to the window manager)
    // and waits until the window manager has made it Iconic.
    bool Minimize(WindowId id) const;
    // The ways the window manager shows the window maximized (_NET_WM_STATE); none when it is not.
    Qt::Orientations Maximized(WindowId id) const;
    // The window's WM_STATE as the window manager set it (1 normal, 3 iconic); nullopt when unset.
    std::optional<std::uint32_t> WmState(WindowId id) const;

    // What the window shows now.
    QImage Capture(WindowId id) const;
    // Where the window shows `text` in dark ink (a caption of an enabled control) within `region`
    // (parts of the window's size), looked for until the bound; nullopt when it never did.
    std::optional<QPoint> WaitForText(WindowId id, const QString& text, const QFont& font, QRectF region,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(120)) const;
    // The same, read where the screen shows the window (CaptureShown): what the user reads, so a
    // window under another does not count.
    std::optional<QPoint>
    WaitForShownText(WindowId id, const QString& text, const QFont& font, QRectF region,
                     std::chrono::milliseconds timeout = std::chrono::seconds(120)) const;
    // The whole screen, window frames included, as the server's frame buffer holds it (Xvfb's; in
    // the Wayland session what Xwayland's root window holds, its windows without mutter's frames).
    QImage CaptureScreen() const;
    // What the screen shows where the window is: the frame buffer's pixels, whatever lies on top.
    QImage CaptureShown(WindowId id) const;
    // Saves a picture of every mapped titled window into the folder, for a failed test's report.
    void SavePictures(const std::string& folder) const;
    // The same, and the whole screen, into the build's x11-pictures folder under the test's name,
    // and says where.
    void ReportPictures(const std::string& testName) const;

private:
    bool StartWindowManager();
    // mutter's Wayland session, its Xwayland's display and authorization.
    bool StartWaylandSession(const DisplaySetup& setup);
    // Waits until the window manager manages the X screen and its key bindings hold.
    bool SettleWindowManager(const std::string& log);
    // The test's environment for the display's tools, without what `replaced` names (NAME=) and
    // with it as given instead.
    std::vector<std::string> Environment(const std::vector<std::string>& replaced = {}) const;
    // The session bus and the folders of a desktop session the window manager runs in, and the
    // environment that points it there; nullopt where the bus did not start.
    std::optional<std::vector<std::string>> StartSession();
    // Starts a process of the display's session with its output in a log of the test's folder;
    // -1 where it could not start.
    pid_t StartSessionProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                              const std::string& log, int displayFd = -1);
    // kwin's shortcuts (Alt+F4, ...) are grabbed by KDE's shortcut service on the session bus:
    // started before kwin, and the display handed over once kwin has told it its shortcuts.
    bool StartShortcutService(const std::vector<std::string>& env);
    bool ShortcutsRegistered() const;
    bool SettleKeyBindings() const;
    int DesktopCount() const;

    pid_t m_pid = -1;
    pid_t m_wmPid = -1;
    // The window manager's session: its bus and the services it needs on it, ended after it.
    pid_t m_busPid = -1;
    std::string m_busAddress;
    std::vector<pid_t> m_sessionPids;
    std::string m_sessionDir;
    WindowManager m_manager = WindowManager::None;
    // Mapped as it settled: its own windows.
    std::set<WindowId> m_managerWindows;
    std::string m_name;
    std::string m_authority;
    std::string m_waylandSocket;
    std::string m_frameBufferDir;
    std::string m_error;
};

// Where `text`, drawn in `font`, shows in dark ink (a caption of an enabled control) in `image`:
// the centre of the best match in the region, searched whole; nullopt when nowhere.
std::optional<QPoint> FindText(const QImage& image, const QString& text, const QFont& font,
                               const QRect& region = QRect());

// The font a program uses where it sets none on the X display, and the one the main program's
// dialogs and the tool's time bar set.
QFont DefaultProgramFont();
QFont DialogFont();

} // namespace ondara::test
