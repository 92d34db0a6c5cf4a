#pragma once

// Every window a program can open, each built in a realistic state in the test's own process and
// shown on a laptop-sized screen of a private Xvfb display that the run's window manager frames: its frame
// must lie inside the screen, the button at its bottom must be reached (scrolled to with the wheel where the
// window scrolls) and closes the window when clicked through the X server, and the row of buttons it lies in
// shows whole without scrolling, as the window opens and at its smallest size, however far its content is
// scrolled.

#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ondara::test {

class XvfbDisplay;
using WindowId = unsigned long;

// A window, and its owner: what owns it and what it refers to, kept alive while it shows.
struct OpenWindow {
    std::shared_ptr<void> owner;
    QWidget* window = nullptr;
};

// The window of a setup that builds it in its constructor into its member `window`.
template <typename Setup> OpenWindow Open() {
    auto setup = std::make_shared<Setup>();
    QWidget* window = &*setup->window;
    return {std::move(setup), window};
}

struct WindowRow {
    std::string name; // for the report and the pictures
    std::function<OpenWindow()> open;
    // The caption of the button at its bottom that closes it; empty for a window with none (it
    // is only checked for its frame, then closed).
    std::string closeButton = "Cancel";
};

// Shows each row of the program's table, and the windows both programs open through
// common/widgets (a message box, a file dialog), in turn on one display of `screen` size with a
// window manager, in an application that has the programs' one rule fitting every window.
// `prepare` runs once the application exists (the program's style). Reports each
// failure through gtest; the screen as each window opened, and once scrolled to its button, goes
// into `picturesFolder`.
void CheckEveryWindow(const std::vector<WindowRow>& rows, QSize screen, const std::function<void()>& prepare,
                      const std::string& picturesFolder);

// Runs `body` with an application of this process on one display of `screen` size with a window
// manager, once `prepare` ran (the program's style); skips the test where no display starts.
void OnLaptopScreen(QSize screen, const std::function<void()>& prepare,
                    const std::function<void(const XvfbDisplay&)>& body);

// The window's frame on the screen once the window manager framed it; empty before.
QRect FrameOf(const XvfbDisplay& display, WindowId id);

// Has the window manager give the shown window its smallest size (the user dragging its corner in
// as far as it goes; restoring it first where the window manager maximized it), runs `check`
// there, then gives the window back the size it had.
void AtSmallestSize(const XvfbDisplay& display, QWidget& window, const std::string& name,
                    const std::function<void()>& check);

// Saves the screen into `path` once the window has drawn itself (its client area not all black,
// and the same in two pictures in turn).
void SaveDrawn(const XvfbDisplay& display, WindowId id, const std::string& path);

} // namespace ondara::test
