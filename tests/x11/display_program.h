#pragma once

// A program of build/bin started on a test's display with the xcb platform, and the processes it
// starts in turn: the test process adopts them (a child subreaper), so it can find and end them.

#include "tests/support/own_usr_bin.h"
#include "tests/x11/x11_session.h"

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ondara::test {

// The titles the programs' main windows have.
inline constexpr char kMainTitle[] = "Ondara V2 Vareveze";
inline constexpr char kToolTitle[] = "Automation Tool for Ondara V2 Vareveze";
// The Getting Started question of a first start.
inline constexpr char kQuestionTitle[] = "Ondara V2 Vareveze - Getting Started (IPv4)";

struct ProgramOptions {
    // NAME=value entries that replace the test's own (HOME, PATH, ...).
    std::vector<std::string> environment;
    // Runs as this user and group instead of the test's.
    std::optional<uid_t> user;
    // Runs with this /usr/bin instead of the machine's.
    const OwnUsrBin* usrBin = nullptr;
    // Finding no session bus named, libdbus starts one itself from a forked child that allocates
    // before its exec; under ASan that child can hang on the allocator's lock, and the program
    // waiting for it never shows. Programs are told there is no bus unless a test wants that start:
    // then no bus is named at all, as under pkexec.
    bool busAutolaunch = false;
    // A file its standard error goes to instead of the test's.
    std::string errorLog;
};

class DisplayProgram final {
public:
    DisplayProgram(const std::string& path, const std::vector<std::string>& arguments,
                   const std::string& display, const ProgramOptions& options = {});
    // Kills the program when it still runs and reaps it.
    ~DisplayProgram();
    DisplayProgram(const DisplayProgram&) = delete;
    DisplayProgram& operator=(const DisplayProgram&) = delete;

    pid_t Pid() const { return m_pid; }
    // The exit status (or 128 + signal) once it ended within the bound.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    bool Running();

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// Where a process is held: anywhere, as a busy machine holds a program; or, for a window manager,
// only where it waits in its event loop. In the middle of its work a window manager may hold the
// server grabbed (openbox does while it takes on a window), and every other client, the test's
// tools too, would then wait for it for as long as it is held, which no busy machine does.
enum class HoldAt { Anywhere, ItsEventLoop };

// Stops the process (SIGSTOP) at `at`, letting it go on and stopping it again until it stands
// there; true once it is held so within the bound.
bool StopProcess(pid_t pid, HoldAt at, std::chrono::milliseconds timeout);

// A process held as a busy machine may hold it (SIGSTOP): it goes on (SIGCONT) when let go, at
// the latest at the hold's end.
class HeldProcess final {
public:
    explicit HeldProcess(pid_t pid, HoldAt at = HoldAt::Anywhere);
    ~HeldProcess();
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;

    // False when the process could not be held.
    bool Holds() const { return m_pid > 0; }
    void LetGo();

private:
    pid_t m_pid = -1;
};

// Makes this process the reaper of every orphan below it (a program started by another).
void AdoptOrphans();
// The processes below this one whose executable is `path`, adopted ones included.
std::vector<pid_t> ProcessesOf(const std::string& path);
// Kills and reaps every child of this process but those in `keep`.
void EndChildren(const std::set<pid_t>& keep);

class DisplayWatch;
class ProgramHome;

// The start of a test with one program on a display: a network of the test's own (the program
// binds the fixed ports of its settings), a `width` x `height` display with the run's window
// manager (or the one given), the test's connection to it, and settings that go straight to the
// main window and trace. The reason where the display could not start, for the test to skip;
// empty otherwise.
std::string OpenProgramDisplay(int width, int height, ProgramHome& home,
                               std::unique_ptr<XvfbDisplay>& display, std::unique_ptr<DisplayWatch>& watch,
                               WindowManager manager = WindowManager::OfTheRun);

// Gives the window the focus as a user's click does, and waits until the window manager made it
// active and it has the keys.
void Activate(const XvfbDisplay& display, DisplayWatch& watch, unsigned long window);
// The window manager and the window's program have dealt with all that was sent before: the
// program is pinged twice, as its first answer may go out before what it follows reached it.
void CatchUp(const XvfbDisplay& display, DisplayWatch& watch, unsigned long window);
// A point of the window's client area (or of its title bar, y < 0) that the frame of `cover` (a
// question over it) leaves free; nothing where it covers the whole row.
std::optional<QPoint> FreePointOf(const XvfbDisplay& display, unsigned long window, unsigned long cover,
                                  bool titleBar);

// The end of a test with one program on a display: where it failed, pictures of the screen and
// the program's trace; then the test's connection, the program, whatever else runs on the display,
// and the display itself, in that order.
void EndProgramOnDisplay(bool failed, const std::string& trace, std::unique_ptr<DisplayWatch>& watch,
                         std::unique_ptr<DisplayProgram>& program, std::unique_ptr<XvfbDisplay>& display);

} // namespace ondara::test
