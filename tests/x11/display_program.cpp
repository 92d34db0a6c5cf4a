/*
 * Starts a program on a test's X display by fork and execve, waits for it, holds it with stop
 * signals and clears away what it leaves running. DisplayProgram keeps the pid and, once
 * collected, the exit status; WaitExit does the collecting for Running and the destructor too.
 * OpenProgramDisplay makes the test process a subreaper, and EndProgramOnDisplay counts on that
 * when it ends orphans as children of its own.
 */
#include "tests/x11/display_program.h"

#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/x11/display_watch.h"
#include "tests/x11/program_home.h"
#include "tests/x11/x11_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <thread>

extern char** environ;

namespace ondara::test {

namespace {

std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The parent process id from /proc/<pid>/stat; -1 when the process is gone.
pid_t ParentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line) || line.rfind(')') == std::string::npos) {
        return -1;
    }
    // "pid (comm) state ppid ...": the name may hold blanks.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string state;
    pid_t parent = -1;
    fields >> state >> parent;
    return parent;
}

char StateOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line) || line.rfind(')') == std::string::npos) {
        return '?';
    }
    return line.size() > line.rfind(')') + 2 ? line[line.rfind(')') + 2] : '?';
}

// The stopped process waits for events in its loop: a poll on several descriptors (the display's
// and the loop's own), not on the display's alone, as Xlib and xcb wait for a reply. Where the
// system does not say (no /proc/<pid>/syscall for this process), anywhere will do.
bool WaitsInItsEventLoop(pid_t pid) {
    // "7 0x5639e1eda1e0 0x2 0xffffffff ...": the system call and its arguments; "-1 ..." outside one.
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    if (!in) {
        return true;
    }
    long call = -1;
    std::string descriptors;
    std::string count;
    // A process that is not blocked shows just "running", which is no number, so the read fails
    // and it counts as not waiting. The descriptors' address is read only to reach the count
    // behind it.
    if (!(in >> call >> descriptors >> count)) {
        return false;
    }
    constexpr long kPoll = 7;
    constexpr long kPpoll = 271;
    return (call == kPoll || call == kPpoll) && std::strtoul(count.c_str(), nullptr, 16) >= 2;
}

std::vector<pid_t> AllProcesses() {
    std::vector<pid_t> pids;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (end != nullptr && *end == '\0' && pid > 0) {
                pids.push_back(static_cast<pid_t>(pid));
            }
        }
        ::closedir(proc);
    }
    return pids;
}

// Climbs from parent to parent: with the test as 100, its program as 200 and that one's child as
// 300, 300 leads to 200 and then to 100. A process that vanishes on the way gives -1 and ends the
// climb.
bool Below(pid_t pid, pid_t ancestor) {
    for (int depth = 0; depth < 32 && pid > 1; ++depth) {
        pid = ParentOf(pid);
        if (pid == ancestor) {
            return true;
        }
    }
    return false;
}

} // namespace

// A step that fails in the child shows up as its exit status from WaitExit: 124 for the error log,
// 125 for the own /usr/bin, 126 for the user, 127 for the exec. The path goes to execve as it is,
// with no search in PATH.
DisplayProgram::DisplayProgram(const std::string& path, const std::vector<std::string>& arguments,
                               const std::string& display, const ProgramOptions& options) {
    std::vector<std::string> args{path};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::string> overrides = options.environment;
    // Looks at the list as it stands at the time of the call, so the DISPLAY and QT_QPA_PLATFORM
    // added below also push out the test's own entries in the copying loop.
    const auto named = [&](const std::string& name) {
        return std::any_of(overrides.begin(), overrides.end(),
                           [&](const std::string& o) { return NameOf(o) == name; });
    };
    // A session's display environment (XvfbDisplay::ProgramEnvironment) replaces Xvfb's.
    if (!named("DISPLAY")) {
        overrides.push_back("DISPLAY=" + display);
    }
    if (!named("QT_QPA_PLATFORM")) {
        overrides.push_back("QT_QPA_PLATFORM=xcb");
    }
    const char* const bus = "DBUS_SESSION_BUS_ADDRESS";
    if (!options.busAutolaunch) {
        overrides.push_back(std::string(bus) + "=disabled:");
    }
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = NameOf(entry);
        // Inherited bus, Wayland and authority entries are dropped even when nothing replaces
        // them; the filter does not touch the overrides, which may name them again.
        if (name != "WAYLAND_DISPLAY" && name != "XAUTHORITY" && name != bus && !named(name)) {
            env.push_back(entry);
        }
    }
    // NAME= leaves the variable unset.
    std::copy_if(overrides.begin(), overrides.end(), std::back_inserter(env),
                 [](const std::string& o) { return o.back() != '='; });
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    // fork rather than posix_spawn: the child may have to change its user first. Only system
    // calls run between fork and exec.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Opened before the change of user, so the file is made with the test's rights. O_CLOEXEC
        // does not pass to the copy on 2, which stays open across the exec.
        if (!options.errorLog.empty()) {
            const int log = ::open(options.errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (log < 0 || ::dup2(log, 2) < 0) {
                ::_exit(124);
            }
        }
        if (options.usrBin != nullptr && options.usrBin->EnterInChild() != 0) {
            ::_exit(125);
        }
        if (options.user) {
            const gid_t group = static_cast<gid_t>(*options.user);
            // Groups go first: after setuid an ordinary user may no longer change them. The group
            // has the user's number, so 1000 runs as 1000:1000.
            if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(*options.user) != 0) {
                ::_exit(126);
            }
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // This is -1 after a failed fork. The m_pid > 0 tests elsewhere matter for that: kill with -1
    // would signal every process the test may reach.
    m_pid = pid;
}

DisplayProgram::~DisplayProgram() {
    // Once the status is collected the pid may belong to another process, so nothing is killed
    // then.
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, SIGKILL);
        WaitExit(std::chrono::seconds(20));
    }
}

// waitpid hands out a status once, so it is kept in m_status and later calls return that. Empty
// when the time runs out or the fork failed.
std::optional<int> DisplayProgram::WaitExit(std::chrono::milliseconds timeout) {
    if (m_pid <= 0) {
        return std::nullopt;
    }
    Eventually(
        [&] {
            int status = 0;
            if (!m_status && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // An exit with 3 gives 3, an end by SIGKILL (9) gives 137.
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            return m_status.has_value();
        },
        timeout);
    return m_status;
}

bool DisplayProgram::Running() {
    return m_pid > 0 && !WaitExit(std::chrono::milliseconds(0));
}

bool StopProcess(pid_t pid, HoldAt at, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (pid <= 0 || ::kill(pid, SIGSTOP) != 0) {
            return false;
        }
        // The signal is sent: held once the process has taken it ("T" in its stat).
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // Where it waits is looked at only after it has stopped, as a running process could leave
        // the poll between the look and the stop.
        if (Eventually([&] { return StateOf(pid) == 'T'; }, std::max(left, std::chrono::milliseconds(0))) &&
            (at == HoldAt::Anywhere || WaitsInItsEventLoop(pid))) {
            return true;
        }
        ::kill(pid, SIGCONT);
        // The SIGCONT comes before this test, so a failed attempt does not leave the process
        // stopped.
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        // A moment to go on with its work before the next try.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

HeldProcess::HeldProcess(pid_t pid, HoldAt at) {
    if (StopProcess(pid, at, std::chrono::seconds(30))) {
        m_pid = pid;
    }
}

HeldProcess::~HeldProcess() {
    LetGo();
}

void HeldProcess::LetGo() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGCONT);
        m_pid = -1;
    }
}

void AdoptOrphans() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

// The kernel's link holds the resolved path and is compared as text, so `path` must be absolute
// and free of symbolic links.
std::vector<pid_t> ProcessesOf(const std::string& path) {
    std::vector<pid_t> found;
    const pid_t self = ::getpid();
    for (const pid_t pid : AllProcesses()) {
        char target[4096];
        const std::string link = "/proc/" + std::to_string(pid) + "/exe";
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            continue;
        }
        target[n] = '\0';
        // A zombie keeps no executable; a program replaced while it runs shows " (deleted)".
        if ((std::string(target) == path || std::string(target) == path + " (deleted)") && Below(pid, self)) {
            found.push_back(pid);
        }
    }
    return found;
}

void EndChildren(const std::set<pid_t>& keep) {
    const pid_t self = ::getpid();
    for (const pid_t pid : AllProcesses()) {
        if (keep.count(pid) == 0 && ParentOf(pid) == self) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
}

std::string OpenProgramDisplay(int width, int height, ProgramHome& home,
                               std::unique_ptr<XvfbDisplay>& display, std::unique_ptr<DisplayWatch>& watch,
                               WindowManager manager) {
    EnterPrivateNetwork();
    display = std::make_unique<XvfbDisplay>(DisplaySetup{width, height, manager});
    if (display->Name().empty()) {
        return display->Error();
    }
    AdoptOrphans();
    watch = std::make_unique<DisplayWatch>(display->Name(), display->Authority());
    EXPECT_TRUE(watch->Connected());
    home.Write(home.Profile(), "[Settings]\nRPCPort=" + std::to_string(FreePort()) +
                                   "\nStartingMode=1\nDebugLevel=1\nDebugFileName=" + home.Trace() + "\n");
    return {};
}

// A failed ASSERT leaves only this function; the caller goes on unless it looks for the failure.
// The window manager's active window and the server's focus change separately, so both are
// awaited.
void Activate(const XvfbDisplay& display, DisplayWatch& watch, WindowId window) {
    ASSERT_TRUE(display.Focus(window));
    ASSERT_TRUE(Eventually([&] { return display.ActiveWindow() == window && watch.InputFocus() == window; },
                           std::chrono::seconds(60)));
}

// The window manager comes before the pings so that what it passes on to the program is ahead of
// them, and again after, for what the program sent in answer.
void CatchUp(const XvfbDisplay& display, DisplayWatch& watch, WindowId window) {
    ASSERT_TRUE(display.WindowManagerCaughtUp());
    ASSERT_TRUE(watch.Ping(window, std::chrono::seconds(60)) && watch.Ping(window, std::chrono::seconds(60)))
        << "the program did not answer";
    ASSERT_TRUE(display.WindowManagerCaughtUp());
}

std::optional<QPoint> FreePointOf(const XvfbDisplay& display, WindowId window, WindowId cover,
                                  bool titleBar) {
    const QRect coverFrame = display.ClientGeometry(cover).marginsAdded(display.FrameExtents(cover));
    const QRect client = display.ClientGeometry(window);
    const int y = titleBar ? -display.FrameExtents(window).top() / 2 : client.height() / 2;
    // Measured from the client area's corner, every 20 pixels with the edges left out: a width of
    // 400 tries 30, 50 and so on to 350, and a width of 70 or less tries nothing.
    for (int x = 30; x < client.width() - 40; x += 20) {
        if (!coverFrame.contains(client.topLeft() + QPoint(x, y))) {
            return QPoint(x, y);
        }
    }
    return std::nullopt;
}

void EndProgramOnDisplay(bool failed, const std::string& trace, std::unique_ptr<DisplayWatch>& watch,
                         std::unique_ptr<DisplayProgram>& program, std::unique_ptr<XvfbDisplay>& display) {
    if (display && failed) {
        display->ReportPictures(testing::UnitTest::GetInstance()->current_test_info()->name());
        if (std::filesystem::exists(trace)) {
            std::cerr << "Trace:\n" << ReadFile(trace) << "\n";
        }
    }
    // The watch goes first, as its end lets go a process it still holds. The program must go
    // before EndChildren, which would otherwise take the status its destructor waits for.
    watch.reset();
    program.reset();
    if (display) {
        EndChildren(display->OwnPids());
    }
    display.reset();
}

} // namespace ondara::test
