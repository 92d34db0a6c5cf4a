#pragma once

// A private Xvfb display for one test, the programs started on it, and what the test does there
// the way a user would: find a window by its title, press keys, type, click. Everything goes
// through the X server (xdotool with the XTEST extension, xwd for pictures); nothing reaches into
// the programs.

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>

#include <chrono>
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

// The screen a display has, and whether a window manager runs on it (openbox: it frames each
// top-level window, places it and gives it the focus, as on a user's desktop).
struct DisplaySetup {
    int width = 1600;
    int height = 1200;
    bool windowManager = false;
};

class XvfbDisplay final {
public:
    // Starts Xvfb on the first free display number (the server picks it and reports it on a pipe,
    // so parallel tests never race for one), then the window manager if asked for, and waits until
    // it manages the screen. Name() is empty when either could not start; Error() says why.
    explicit XvfbDisplay(DisplaySetup setup = {});
    // Ends the window manager and the server by their process ids and reaps them.
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& Name() const { return m_name; }
    const std::string& Error() const { return m_error; }
    pid_t Pid() const { return m_pid; }

    ToolRun Run(const std::vector<std::string>& argv,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

    // Mapped top-level windows that have a title.
    std::vector<XWindow> Windows() const;
    // Every mapped window, with or without a title (menus and other popups have none).
    std::set<WindowId> MappedWindows() const;
    std::string TitleOf(WindowId id) const;
    // The first mapped window with exactly this title, not one of `except`.
    std::optional<WindowId> Find(const std::string& title, const std::set<WindowId>& except = {}) const;
    // Polls for Find() within the bound.
    std::optional<WindowId> WaitFor(const std::string& title, const std::set<WindowId>& except = {},
                                    std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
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
    // Clicks the left button at a point of the window.
    bool Click(WindowId id, QPoint at) const;

    // What the window shows now.
    QImage Capture(WindowId id) const;
    // Saves a picture of every mapped titled window into the folder, for a failed test's report.
    void SavePictures(const std::string& folder) const;

private:
    bool StartWindowManager();

    pid_t m_pid = -1;
    pid_t m_wmPid = -1;
    bool m_windowManager = false;
    std::string m_name;
    std::string m_error;
};

// Saves pictures of the display into a folder under `root` named after the test running now, and
// says where on the error stream (for a failed test's report).
void SaveTestPictures(const XvfbDisplay& display, const std::string& root);

// Where `text`, drawn in `font`, shows in dark ink (a caption of an enabled control) in `image`:
// the centre of the best match in the region, searched whole; nullopt when nowhere.
std::optional<QPoint> FindText(const QImage& image, const QString& text, const QFont& font,
                               const QRect& region = QRect());

// The font a program uses where it sets none on the X display, and the one the main program's
// dialogs and the tool's time bar set.
QFont DefaultProgramFont();
QFont DialogFont();

} // namespace ondara::test
