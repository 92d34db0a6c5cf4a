// Both programs in GNOME's Wayland session, with Qt's wayland plugin installed and no platform
// chosen by the user: they run as X clients of the session's Xwayland, so the window manager does
// what their windows need as on X11. The main window shows whole on the screen, a question over it
// belongs to it and blocks it, each program brings the other's window to the top, and a download's
// progress window shows without taking the keyboard. A user who chooses Wayland gets it.

#include "common/trace.h"
#include "main_program/core/context_file.h"
#include "tests/support/quiet_context.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/x11/display_program.h"
#include "tests/x11/display_watch.h"
#include "tests/x11/program_home.h"
#include "tests/x11/slow_download.h"
#include "tests/x11/x11_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ondara {
namespace {

using namespace std::chrono_literals;
using test::WindowId;

constexpr char kServingTitle[] = "Ondara V2 Vareveze - File downloading in Progress from a Remote";
constexpr int kWidth = 1366;
constexpr int kHeight = 768;

// The socket inodes of the process's open descriptors.
std::set<std::string> SocketsOf(pid_t pid) {
    std::set<std::string> inodes;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (target.rfind("socket:[", 0) == 0) {
            inodes.insert(target.substr(8, target.size() - 9));
        }
    }
    return inodes;
}

// Whether the process holds a connection accepted on the listening socket at one of `paths` (the
// server's end names the path, the client's end is its peer).
bool ConnectedTo(const test::XvfbDisplay& display, pid_t pid, const std::vector<std::string>& paths) {
    const std::set<std::string> own = SocketsOf(pid);
    // "u_str ESTAB 0 0 /run/wayland-0 31337 * 31338": the server's end, then its peer's inode.
    std::istringstream lines(display.Run({"ss", "-x", "-n", "-H", "state", "established"}).out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string netid, recvQ, sendQ, local, inode, peer, peerInode;
        fields >> netid >> recvQ >> sendQ >> local >> inode >> peer >> peerInode;
        if (std::find(paths.begin(), paths.end(), local) != paths.end() && own.count(peerInode) != 0) {
            return true;
        }
    }
    return false;
}

// The text as a regular expression that matches it.
std::string Literal(const std::string& text) {
    std::string pattern;
    for (const char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

// The X server's sockets for the display ":N" (the path and the abstract one).
std::vector<std::string> XSockets(const std::string& display) {
    const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
    return {path, "@" + path};
}

class WaylandSession : public testing::Test {
protected:
    void SetUp() override {
        // scripts/deps.sh installs mutter and Xwayland: a session that does not start fails the
        // stage rather than leaving it unchecked.
        const std::string error = test::OpenProgramDisplay(kWidth, kHeight, home, display, watch,
                                                           test::WindowManager::MutterWayland);
        ASSERT_EQ(error, "") << "GNOME's Wayland session did not start";
        ASSERT_TRUE(watch->Connected()) << "no connection to Xwayland with its authorization";
        auto image = test::QuietContext();
        port = image->fileTransferPort;
        context = home.File("session.ctx");
        ASSERT_TRUE(SaveContextFile(context, *image));
        home.Own(context);
        WriteProfile(true);
    }

    // Settings that go straight to the main window, or to the Getting Started question of a first
    // start; the trace in a file.
    void WriteProfile(bool straightToTheMainWindow) {
        home.Write(home.Profile(), "[Settings]\nRPCPort=" + std::to_string(test::FreePort()) +
                                       (straightToTheMainWindow ? "\nStartingMode=1" : "") +
                                       "\nDebugLevel=" + std::to_string(kTraceGeneral | kTraceToFile) +
                                       "\nDebugFileName=" + home.Trace() + "\n");
    }

    void TearDown() override {
        test::EndProgramOnDisplay(HasFailure(), home.Trace(), watch, program, display);
    }

    // The main program on the context, started as the session starts a user's programs (with the
    // user's own choice of platform added, where given); its standard error kept.
    void Start(const std::vector<std::string>& userChoice = {}) {
        StartWith({"-CONTEXT:" + context}, userChoice);
    }
    void StartWith(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& userChoice = {}) {
        test::ProgramOptions options;
        options.environment = display->ProgramEnvironment();
        const std::vector<std::string> own = home.Environment("/usr/bin:/bin");
        options.environment.insert(options.environment.end(), own.begin(), own.end());
        for (const std::string& choice : userChoice) {
            std::replace_if(
                options.environment.begin(), options.environment.end(),
                [&](const std::string& e) {
                    return e.substr(0, e.find('=')) == choice.substr(0, choice.find('='));
                },
                choice);
        }
        options.errorLog = home.File("stderr.txt");
        program = std::make_unique<test::DisplayProgram>(ONDARA_MAIN_PROGRAM_PATH, arguments, display->Name(),
                                                         options);
    }

    // The windows whose title starts with `title`, as a user finds them with xdotool.
    std::vector<WindowId> Search(const std::string& title) const {
        std::vector<WindowId> found;
        std::istringstream ids(
            display->Run({"xdotool", "search", "--onlyvisible", "--name", "^" + Literal(title)}).out);
        for (std::string id; std::getline(ids, id);) {
            if (!id.empty()) {
                found.push_back(std::stoul(id));
            }
        }
        return found;
    }
    WindowId WaitSearch(const std::string& title) const {
        std::vector<WindowId> found;
        test::Eventually(
            [&] {
                found = Search(title);
                return !found.empty();
            },
            120s);
        return found.empty() ? 0 : found.front();
    }

    // The window's frame on the screen, once the window manager framed it.
    QRect Frame(WindowId window) const {
        const QRect client = display->ClientGeometry(window);
        const QMargins frame = display->FrameExtents(window);
        return client.isEmpty() || frame.isNull() ? QRect() : client.marginsAdded(frame);
    }
    void ExpectWholeOnTheScreen(WindowId window, const char* what) {
        QRect frame;
        EXPECT_TRUE(test::Eventually(
            [&] {
                frame = Frame(window);
                return !frame.isEmpty();
            },
            60s))
            << what << " was not framed";
        EXPECT_TRUE(QRect(0, 0, kWidth, kHeight).contains(frame))
            << what << "'s frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height() << " leaves the " << kWidth << "x" << kHeight << " screen";
    }

    WindowId Active() const { return display->ActiveWindow(); }
    bool Above(WindowId upper, WindowId lower) const { return display->Above(upper, lower); }
    void Activate(WindowId window) { test::Activate(*display, *watch, window); }
    // The window manager and the program have dealt with all that was sent before.
    void CatchUp(WindowId window) { test::CatchUp(*display, *watch, window); }

    // The menu's "Bring ... to the Top" (its mnemonic B) from `from` brings `brought` active and on
    // top. It is enabled once the program knows the other's window: until then the key closes
    // nothing and the menu is closed again.
    bool BringsToTheTop(WindowId from, const std::string& menu, WindowId brought) {
        return test::Eventually(
                   [&] {
                       if (!display->Focus(from) ||
                           !test::Eventually([&] { return Active() == from; }, 30s) ||
                           !display->OpenMenu(from, menu) || !display->KeysHere({"b"})) {
                           return false;
                       }
                       if (test::Eventually([&] { return Active() == brought; }, 5s)) {
                           return true;
                       }
                       display->KeysHere({"Escape", "Escape"});
                       return false;
                   },
                   120s) &&
               test::Eventually([&] { return Above(brought, from); }, 30s);
    }

    test::ProgramHome home;
    std::unique_ptr<test::XvfbDisplay> display;
    std::unique_ptr<test::DisplayWatch> watch;
    std::unique_ptr<test::DisplayProgram> program;
    int port = 0;
    std::string context;
};

TEST_F(WaylandSession, BothProgramsAreXClientsOfXwaylandWholeOnTheScreenAndBringEachOtherToTheTop) {
    const auto started = std::chrono::steady_clock::now();
    Start();
    const WindowId mainWindow = WaitSearch(test::kMainTitle);
    ASSERT_NE(mainWindow, 0u) << "no main window on the Xwayland display";
    EXPECT_EQ(watch->ProcessOf(mainWindow), program->Pid());
    EXPECT_TRUE(ConnectedTo(*display, program->Pid(), XSockets(display->Name())));
    EXPECT_FALSE(ConnectedTo(*display, program->Pid(), {display->WaylandSocket()}))
        << "the main program speaks Wayland too";
    ExpectWholeOnTheScreen(mainWindow, "the main window");
    std::cerr << "The main window showed "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                       started)
                     .count()
              << " ms after the program's start\n";

    // The tool, started from the main program's menu, inherits the session.
    ASSERT_TRUE(display->OpenMenu(mainWindow, "alt+a"));
    ASSERT_TRUE(display->KeysHere({"o"}));
    const WindowId tool = WaitSearch(test::kToolTitle);
    ASSERT_NE(tool, 0u) << "no Automation Tool window on the Xwayland display";
    const long toolPid = watch->ProcessOf(tool);
    ASSERT_GT(toolPid, 0);
    EXPECT_NE(toolPid, program->Pid());
    EXPECT_TRUE(ConnectedTo(*display, static_cast<pid_t>(toolPid), XSockets(display->Name())));
    ExpectWholeOnTheScreen(tool, "the tool's window");
    // The tool's "Ondara V2" menu is there with a scenario open.
    ASSERT_TRUE(display->Keys(tool, {"ctrl+n"}));

    EXPECT_TRUE(BringsToTheTop(mainWindow, "alt+a", tool)) << "the tool was not brought to the top";
    EXPECT_TRUE(BringsToTheTop(tool, "alt+o", mainWindow)) << "the main program was not brought to the top";

    // Qt was told its platform: it said nothing of one (a plugin it could not find or load).
    const std::string errors = test::ReadFile(home.File("stderr.txt"));
    EXPECT_EQ(errors.find("platform plugin"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("qt.qpa"), std::string::npos) << errors;
}

// A first start's Getting Started question, over the main window.
TEST_F(WaylandSession, AQuestionOverTheMainWindowBelongsToItAndBlocksIt) {
    WriteProfile(false);
    StartWith({});
    const WindowId mainWindow = WaitSearch(test::kMainTitle);
    ASSERT_NE(mainWindow, 0u) << "no main window on the Xwayland display";
    const WindowId box = WaitSearch(test::kQuestionTitle);
    ASSERT_NE(box, 0u) << "no Getting Started question";
    EXPECT_EQ(watch->Word(box, "WM_TRANSIENT_FOR"), std::optional<std::uint32_t>(mainWindow))
        << "the question is not transient for the main window";
    ASSERT_TRUE(test::Eventually([&] { return Active() == box; }, 60s)) << "the question did not come active";
    ExpectWholeOnTheScreen(mainWindow, "the main window");
    ExpectWholeOnTheScreen(box, "the question");
    EXPECT_TRUE(Above(box, mainWindow)) << "the question lies beneath the main window";

    // A click into the main window, on its File menu (the menu bar's first item; xwd gives no
    // picture of a window under another on Xwayland to find it in), does not reach it, nor brings
    // it above.
    const QPoint file(12, 10);
    const std::set<WindowId> mapped = display->MappedWindows();
    ASSERT_TRUE(display->Click(mainWindow, file));
    ASSERT_NO_FATAL_FAILURE(CatchUp(mainWindow));
    const std::set<WindowId> after = display->MappedWindows();
    EXPECT_TRUE(std::includes(mapped.begin(), mapped.end(), after.begin(), after.end()))
        << "the click opened the main window's menu beside the question";
    EXPECT_TRUE(Above(box, mainWindow)) << "the click brought the main window above its question";

    // Declined, the question goes and the program runs on.
    // mutter takes its own keys (Alt+F4) from its input, not from the test's keys on Xwayland.
    const std::optional<QPoint> no =
        display->WaitForText(box, QStringLiteral("No"), test::DialogFont(), QRectF(0.0, 0.7, 1.0, 0.3), 60s);
    ASSERT_TRUE(no.has_value()) << "no No button";
    ASSERT_TRUE(display->Click(box, *no));
    ASSERT_TRUE(display->WaitUnmapped(box, 60s)) << "the question stayed open";
    EXPECT_TRUE(program->Running());
}

TEST_F(WaylandSession, ADownloadsProgressWindowShowsWithoutTakingTheKeyboard) {
    const std::string folder = home.Home() + "/Public/Corvane/Ondara V2/Ondara V2 Files";
    std::filesystem::create_directories(folder);
    const std::string served = folder + "/large.bin";
    home.Write(served, "");
    std::filesystem::resize_file(served, 256u << 20);
    Start();
    const WindowId mainWindow = WaitSearch(test::kMainTitle);
    ASSERT_NE(mainWindow, 0u) << "no main window on the Xwayland display";
    // The user types in another program's window as a peer's download begins.
    const WindowId other = watch->MakeWindow("Another program's window");
    ASSERT_TRUE(test::Eventually([&] { return watch->Word(other, "WM_STATE") == 1u; }, 60s));
    ASSERT_NO_FATAL_FAILURE(Activate(other));

    test::SlowDownload download(port, served);
    ASSERT_TRUE(download.Answered()) << "the program did not serve the file";
    const WindowId serving = display->WaitFor(kServingTitle, {}, 60s).value_or(0);
    ASSERT_NE(serving, 0u) << "the progress window did not show";
    watch->WatchFocus(serving);
    ASSERT_TRUE(test::Eventually(
        [&] { return watch->Viewable(serving) && watch->Word(serving, "WM_STATE") == 1u; }, 60s))
        << "the progress window is not shown";
    ASSERT_NO_FATAL_FAILURE(CatchUp(serving));
    EXPECT_TRUE(watch->Viewable(serving));
    EXPECT_EQ(Active(), other) << "the progress window became active";
    EXPECT_EQ(watch->InputFocus(), other) << "the keyboard left the other program";
    EXPECT_EQ(watch->FocusesTaken(), 0u) << "it took the keyboard on the way";
}

// QT_QPA_PLATFORM=wayland, the user's own: the program talks Wayland to mutter, not X to Xwayland.
TEST_F(WaylandSession, TheUsersChoiceOfWaylandRunsTheProgramNatively) {
    Start({"QT_QPA_PLATFORM=wayland"});
    ASSERT_TRUE(test::Eventually(
        [&] { return ConnectedTo(*display, program->Pid(), {display->WaylandSocket()}); }, 120s))
        << "the program did not connect to the Wayland session: " << test::ReadFile(home.File("stderr.txt"));
    ASSERT_TRUE(test::Eventually(
        [&] {
            return std::filesystem::exists(home.Trace()) &&
                   test::ReadFile(home.Trace()).find("Main window ready") != std::string::npos;
        },
        120s))
        << "the main window was not made: " << test::ReadFile(home.File("stderr.txt"));
    EXPECT_TRUE(program->Running()) << test::ReadFile(home.File("stderr.txt"));
    EXPECT_FALSE(ConnectedTo(*display, program->Pid(), XSockets(display->Name())))
        << "the program is an X client";
    EXPECT_TRUE(Search(test::kMainTitle).empty()) << "a main window on the Xwayland display";
}

} // namespace
} // namespace ondara
