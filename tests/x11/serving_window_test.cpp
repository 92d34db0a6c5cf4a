// The serving window of the main program on a display with the run's window manager, shown as
// peers download files of the program one after another while the user works in another program:
// it never takes the focus from that program, shows restored whatever it was left as (minimized as
// the last download ended), and asks for the user's attention. While the user works in the
// program, it shows above the program's windows, a modal dialog included, stays above the main
// window as a question comes, the keyboard stays where the user types, and nothing asks for
// attention.

#include "common/program_names.h"
#include "main_program/core/context_file.h"
#include "platform/instance_socket.h"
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
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;
using test::SlowDownload;
using test::WindowId;

constexpr char kServingTitle[] = "Ondara V2 Vareveze - File downloading in Progress from a Remote";
constexpr char kAttention[] = "_NET_WM_STATE_DEMANDS_ATTENTION";

// The processor time the process has used so far, in its threads and the kernel for it
// (/proc/<pid>/stat: utime and stime).
double ProcessorSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which may hold spaces: state is the 3rd, utime the 14th.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string skipped;
    for (int field = 3; field < 14; ++field) {
        fields >> skipped;
    }
    unsigned long long user = 0;
    unsigned long long system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

class ServingWindowOnDisplay : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string error =
                test::OpenProgramDisplay(screen.width(), screen.height(), home, display, watch);
            !error.empty()) {
            GTEST_SKIP() << error;
        }
        ASSERT_TRUE(watch->Connected());
        auto image = test::QuietContext();
        if (traffic) {
            test::LoopbackUdpTraffic(*image, test::FreePort());
        }
        port = image->fileTransferPort;
        const std::string context = home.File("serving.ctx");
        ASSERT_TRUE(SaveContextFile(context, *image));
        home.Own(context);
        // A file of the folder the program serves, larger than any test reads of it.
        const std::string folder = home.Home() + "/Public/Corvane/Ondara V2/Ondara V2 Files";
        std::filesystem::create_directories(folder);
        served = folder + "/large.bin";
        home.Write(served, "");
        std::filesystem::resize_file(served, 256u << 20);

        test::ProgramOptions options;
        options.environment = home.Environment("/usr/bin:/bin");
        program = std::make_unique<test::DisplayProgram>(
            ONDARA_MAIN_PROGRAM_PATH,
            traffic ? std::vector<std::string>{"-CONTEXT:" + context, "-R", "-S01"}
                    : std::vector<std::string>{"-CONTEXT:" + context},
            display->Name(), options);
        mainWindow = display->WaitFor(std::string(test::kMainTitle) + " - " + context, {}, 120s).value_or(0);
        ASSERT_NE(mainWindow, 0u) << "the main window did not show";
        other = watch->MakeWindow("Another program's window");
        ASSERT_TRUE(test::Eventually([&] { return watch->Word(other, "WM_STATE") == 1u; }, 60s));
    }

    void TearDown() override {
        test::EndProgramOnDisplay(HasFailure(), home.Trace(), watch, program, display);
    }

    WindowId Active() { return watch->Word(watch->Root(), "_NET_ACTIVE_WINDOW").value_or(0); }
    bool HasAttention(WindowId window) {
        const std::vector<std::string> states = watch->States(window);
        return std::find(states.begin(), states.end(), kAttention) != states.end();
    }
    // Mapped and Normal on the desktop shown, above the program's main window.
    bool ShownRestored(WindowId window) {
        const std::vector<WindowId> order = display->StackingOrder();
        const auto at = std::find(order.begin(), order.end(), window);
        return watch->Viewable(window) && watch->Word(window, "WM_STATE") == 1u &&
               at > std::find(order.begin(), order.end(), mainWindow) && at != order.end();
    }
    // Gives a window the focus as a user's click does.
    void Activate(WindowId window) { test::Activate(*display, *watch, window); }
    // The window manager and the program have dealt with all that was sent before.
    void CatchUp(WindowId serving) { test::CatchUp(*display, *watch, serving); }
    // The serving window shown for the download, restored, once the window manager and the program
    // caught up; 0 where it was not.
    WindowId ServingShown(SlowDownload& download) {
        if (!download.Answered()) {
            ADD_FAILURE() << "the program did not serve the file";
            return 0;
        }
        const WindowId serving = display->WaitFor(kServingTitle, {}, 60s).value_or(0);
        if (serving == 0) {
            ADD_FAILURE() << "the serving window did not show";
            return 0;
        }
        if (!test::Eventually([&] { return ShownRestored(serving); }, 60s)) {
            ADD_FAILURE() << "not shown restored: " << Describe(serving);
            return 0;
        }
        CatchUp(serving);
        return HasFatalFailure() ? 0 : serving;
    }
    std::string Describe(WindowId window) {
        std::ostringstream out;
        out << "WM_STATE " << watch->Word(window, "WM_STATE").value_or(0) << ", viewable "
            << watch->Viewable(window) << ", states";
        for (const std::string& state : watch->States(window)) {
            out << " " << state;
        }
        out << "; active " << Active() << ", input focus " << watch->InputFocus() << " (serving " << window
            << ", main " << mainWindow << ", the other's " << other << ")";
        return out.str();
    }
    // The other program's Close, while traffic runs: the program's question (the close's, or its
    // refusal while a file is served), come active; 0 where it did not.
    WindowId CloseFromTheOtherProgram() {
        const std::set<WindowId> before = display->TitledWindows();
        {
            const test::ScopedEnv space("XDG_RUNTIME_DIR", home.Runtime());
            if (!platform::InstanceSocket::SendRequest(kMainProgramInstanceName, "CLOSE")) {
                ADD_FAILURE() << "the program did not take the close request";
                return 0;
            }
        }
        const WindowId box = display->WaitNewWindow(before, 60s).value_or(0);
        if (box == 0 || !test::Eventually([&] { return Active() == box; }, 60s)) {
            ADD_FAILURE() << "no question came active";
            return 0;
        }
        return box;
    }
    // Above `lower` in the window manager's stack.
    bool Above(WindowId upper, WindowId lower) const { return display->Above(upper, lower); }
    // The first row's parameters dialog, opened with its button as the user does; 0 where it did
    // not open. It comes active, with the keys.
    WindowId OpenRowParameters() {
        const std::optional<QPoint> button =
            display->WaitForText(mainWindow, QStringLiteral("Parameters #01"), test::DefaultProgramFont(),
                                 QRectF(0, 0, 1, 1), 60s);
        if (!button) {
            ADD_FAILURE() << "no Parameters #01 button";
            return 0;
        }
        const std::set<WindowId> before = display->TitledWindows();
        if (!display->Click(mainWindow, *button)) {
            return 0;
        }
        const WindowId dialog = display->WaitNewWindow(before, 60s).value_or(0);
        EXPECT_TRUE(test::Eventually(
            [&] { return dialog != 0 && Active() == dialog && watch->InputFocus() == dialog; }, 60s))
            << "the row's parameters dialog did not come with the keys";
        return dialog;
    }
    // Shown restored while the other program's window keeps the focus, and asking for attention.
    void ExpectShownWithoutTheFocus(WindowId serving) {
        ASSERT_TRUE(test::Eventually([&] { return ShownRestored(serving) && HasAttention(serving); }, 60s))
            << Describe(serving);
        ASSERT_NO_FATAL_FAILURE(CatchUp(serving));
        EXPECT_TRUE(ShownRestored(serving)) << Describe(serving);
        EXPECT_EQ(Active(), other) << Describe(serving);
        EXPECT_EQ(watch->InputFocus(), other) << "the keyboard left the other program: " << Describe(serving);
    }

    QSize screen{1366, 768};
    // Started with its rows' traffic running.
    bool traffic = false;
    test::ProgramHome home;
    std::unique_ptr<test::XvfbDisplay> display;
    std::unique_ptr<test::DisplayWatch> watch;
    std::unique_ptr<test::DisplayProgram> program;
    int port = 0;
    std::string served;
    WindowId mainWindow = 0;
    WindowId other = 0;
};

TEST_F(ServingWindowOnDisplay,
       ShowsForAPeersDownloadWithoutTakingTheFocusFromAnotherProgramRestoredEachTime) {
    // The user works in another program as a peer's download begins.
    ASSERT_NO_FATAL_FAILURE(Activate(other));
    auto first = std::make_unique<SlowDownload>(port, served);
    ASSERT_TRUE(first->Answered()) << "the program did not serve the file";
    const WindowId serving = display->WaitFor(kServingTitle, {}, 60s).value_or(0);
    ASSERT_NE(serving, 0u) << "the serving window did not show";
    ASSERT_NO_FATAL_FAILURE(ExpectShownWithoutTheFocus(serving));

    // Minimized by the user while the download runs, hidden as it ends: the next one shows it
    // restored, still without taking the focus. mutter lets no dialog be minimized.
    if (display->Manager() != test::WindowManager::Mutter) {
        ASSERT_EQ(display->Run({"xdotool", "windowminimize", std::to_string(serving)}).status, 0);
        ASSERT_TRUE(test::Eventually([&] { return watch->Word(serving, "WM_STATE") == 3u; }, 60s));
    }
    ASSERT_TRUE(watch->Ping(serving, 60s));
    first->End();
    ASSERT_TRUE(test::Eventually([&] { return watch->Withdrawn(serving); }, 60s))
        << "not hidden as the download ended: " << Describe(serving);
    ASSERT_NO_FATAL_FAILURE(Activate(other));
    watch->WatchFocus(serving);
    auto second = std::make_unique<SlowDownload>(port, served);
    ASSERT_TRUE(second->Answered());
    ASSERT_NO_FATAL_FAILURE(ExpectShownWithoutTheFocus(serving));
    EXPECT_EQ(watch->FocusesTaken(), 0u) << "it took the focus on the way";
    second->End();
    ASSERT_TRUE(test::Eventually([&] { return watch->Withdrawn(serving); }, 60s));

    // While the user works in the program, the next download's window comes above its window and
    // the keyboard stays there; the user is looking, no attention is asked.
    ASSERT_NO_FATAL_FAILURE(Activate(mainWindow));
    watch->WatchFocus(serving);
    SlowDownload third(port, served);
    ASSERT_TRUE(third.Answered());
    ASSERT_TRUE(test::Eventually([&] { return ShownRestored(serving); }, 60s)) << Describe(serving);
    ASSERT_NO_FATAL_FAILURE(CatchUp(serving));
    EXPECT_TRUE(ShownRestored(serving)) << Describe(serving);
    EXPECT_EQ(Active(), mainWindow) << Describe(serving);
    EXPECT_EQ(watch->InputFocus(), mainWindow) << "the keyboard left the main window: " << Describe(serving);
    EXPECT_EQ(watch->FocusesTaken(), 0u) << "it took the focus on the way";
    // None, not even one the window manager marked itself on a window it mapped without the focus
    // over the focused one (metacity, mutter, kwin).
    EXPECT_TRUE(test::Eventually([&] { return !HasAttention(serving); }, 60s)) << Describe(serving);
}

// The user types into a row's parameters dialog (modal, over the main window) as a peer's download
// begins: its window comes above the dialog, the keyboard stays in the dialog, and nothing asks for
// attention (the user is in the program).
TEST_F(ServingWindowOnDisplay, ComesAboveTheRowParametersDialogTheUserTypesInWhichKeepsTheKeys) {
    ASSERT_NO_FATAL_FAILURE(Activate(mainWindow));
    const WindowId dialog = OpenRowParameters();
    ASSERT_NE(dialog, 0u);
    SlowDownload download(port, served);
    ASSERT_TRUE(download.Answered()) << "the program did not serve the file";
    const WindowId serving = display->WaitFor(kServingTitle, {}, 60s).value_or(0);
    ASSERT_NE(serving, 0u) << "the serving window did not show";
    ASSERT_TRUE(test::Eventually([&] { return ShownRestored(serving) && Above(serving, dialog); }, 60s))
        << Describe(serving);
    ASSERT_NO_FATAL_FAILURE(CatchUp(serving));
    EXPECT_TRUE(Above(serving, dialog)) << "under the dialog: " << Describe(serving);
    EXPECT_TRUE(ShownRestored(serving)) << Describe(serving);
    EXPECT_EQ(Active(), dialog) << Describe(serving);
    EXPECT_EQ(watch->InputFocus(), dialog) << "the keyboard left the dialog: " << Describe(serving);
    EXPECT_TRUE(test::Eventually([&] { return !HasAttention(serving); }, 60s)) << Describe(serving);
}

// A question of the program's while a peer downloads (the main window's close, refused while the
// file is served): the download's window stays above the main window, as the question comes and
// after it is answered, and under the question. kwin raises a window with the question it
// activates, and keeps a dialog without a parent above no other window of its program. openbox
// raises a window and its questions as one, directly above each other, and takes no window between
// them (a restack's sibling it ignores): there the download's window stays under the main window
// while the question is up.
TEST_F(ServingWindowOnDisplay, StaysAboveTheMainWindowAsAQuestionComesAndGoes) {
    ASSERT_NO_FATAL_FAILURE(Activate(mainWindow));
    SlowDownload download(port, served);
    const WindowId serving = ServingShown(download);
    ASSERT_NE(serving, 0u);

    const std::set<WindowId> before = display->TitledWindows();
    ASSERT_TRUE(display->Keys(mainWindow, {"alt+F4"}));
    const WindowId box = display->WaitNewWindow(before, 60s).value_or(0);
    ASSERT_NE(box, 0u) << "no question";
    ASSERT_TRUE(test::Eventually([&] { return Active() == box; }, 60s)) << "the question did not come active";
    ASSERT_NO_FATAL_FAILURE(CatchUp(serving));
    if (display->Manager() != test::WindowManager::Openbox) {
        EXPECT_TRUE(Above(serving, mainWindow))
            << "under the main window with the question: " << Describe(serving);
    }
    EXPECT_TRUE(Above(box, serving)) << "the question under the download's window";

    ASSERT_TRUE(display->Keys(box, {"Escape"}));
    ASSERT_TRUE(display->WaitUnmapped(box));
    EXPECT_TRUE(test::Eventually([&] { return Above(serving, mainWindow); }, 60s))
        << "under the main window after the question: " << Describe(serving);
    ASSERT_NO_FATAL_FAILURE(CatchUp(serving));
    EXPECT_TRUE(Above(serving, mainWindow))
        << "under the main window after the question: " << Describe(serving);
}

// The user in the program, another program's window under the download's window, a later window
// of the program up (Help > About): the download's window keeps its place without asking the
// window manager again and again (openbox raises or lowers a window whole, whatever the sibling a
// restack names): for 10 s at most a few changes of the window manager's stack and little of the
// program's processor time, the later window above it, and it still above the other program's
// window; once the later window is gone it is back above the main window.
TEST_F(ServingWindowOnDisplay, KeepsItsPlaceWithoutFightingTheWindowManagerWhileALaterWindowIsUp) {
    ASSERT_NO_FATAL_FAILURE(Activate(mainWindow));
    SlowDownload download(port, served);
    const WindowId serving = ServingShown(download);
    ASSERT_NE(serving, 0u);
    ASSERT_TRUE(Above(serving, other)) << "under the other program's window before the later one";

    const std::set<WindowId> before = display->TitledWindows();
    ASSERT_TRUE(display->OpenMenu(mainWindow, "alt+h")) << "the Help menu did not open";
    ASSERT_TRUE(display->KeysHere({"Up", "Return"}));
    const WindowId about = display->WaitNewWindow(before, 60s).value_or(0);
    ASSERT_NE(about, 0u) << "no About window";
    ASSERT_TRUE(test::Eventually([&] { return Active() == about; }, 60s)) << "About did not come active";
    ASSERT_NO_FATAL_FAILURE(CatchUp(serving));

    const double used = ProcessorSeconds(program->Pid());
    const std::size_t changes = watch->RootChanges("_NET_CLIENT_LIST_STACKING", 10s);
    const double cost = ProcessorSeconds(program->Pid()) - used;
    RecordProperty("stacking_changes", static_cast<int>(changes));
    RecordProperty("processor_ms", static_cast<int>(cost * 1000));
    EXPECT_LE(changes, 4u) << "the stack changed " << changes << " times in 10 s";
    EXPECT_LT(cost, 0.5) << "the program used " << cost << " s of processor time in 10 s";
    EXPECT_TRUE(Above(serving, other)) << "under the other program's window: " << Describe(serving);
    EXPECT_TRUE(Above(about, serving)) << "About under the download's window";

    ASSERT_TRUE(display->Keys(about, {"Escape"}));
    ASSERT_TRUE(display->WaitUnmapped(about));
    EXPECT_TRUE(test::Eventually([&] { return Above(serving, mainWindow); }, 60s))
        << "under the main window after About: " << Describe(serving);
}

class ServingWindowOnDisplayWithTraffic : public ServingWindowOnDisplay {
protected:
    ServingWindowOnDisplayWithTraffic() { traffic = true; }
};

// The other program's Close while a peer downloads and the traffic runs: the refusal comes above
// the download's window, active, each time (kwin opened it under it, holding the keyboard unseen).
TEST_F(ServingWindowOnDisplayWithTraffic, TheRefusalOfTheOtherProgramsCloseComesAboveIt) {
    SlowDownload download(port, served);
    const WindowId serving = ServingShown(download);
    ASSERT_NE(serving, 0u);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const WindowId box = CloseFromTheOtherProgram();
        ASSERT_NE(box, 0u) << "no refusal";
        ASSERT_NO_FATAL_FAILURE(CatchUp(serving));
        EXPECT_TRUE(Above(box, serving)) << "the refusal under the download's window: " << Describe(serving);
        EXPECT_EQ(Active(), box);
        ASSERT_TRUE(display->Keys(box, {"Return"}));
        ASSERT_TRUE(display->WaitUnmapped(box));
        ASSERT_NO_FATAL_FAILURE(CatchUp(serving));
    }
}

// On a small screen the download's window and the program's question overlap. The user clicks
// into the download's window, on its title bar, and drags it by its title bar while a question is
// up (the refusal of the other program's close), asked after the download began or before (the
// next download begins while it is up): the question stays above it, active, with the keyboard,
// each time.
class ServingWindowUnderTheQuestion : public ServingWindowOnDisplay,
                                      public testing::WithParamInterface<bool> {
protected:
    ServingWindowUnderTheQuestion() {
        traffic = true;
        screen = QSize(1024, 600);
    }

    void ExpectTheQuestionOnTop(WindowId box, WindowId serving, const char* after) {
        ASSERT_NO_FATAL_FAILURE(CatchUp(serving));
        const auto onTop = [&] { return Active() == box && Above(box, serving) && Above(box, mainWindow); };
        EXPECT_TRUE(test::Eventually(onTop, 30s))
            << "the question is not on top and active after " << after << ": " << Describe(serving);
        // And stays there once everything is dealt with.
        ASSERT_NO_FATAL_FAILURE(CatchUp(serving));
        EXPECT_TRUE(onTop()) << "the question went under after " << after << ": " << Describe(serving);
    }
};

TEST_P(ServingWindowUnderTheQuestion, ClickedOrMovedItLeavesTheQuestionOnTopWithTheKeyboard) {
    // openbox keeps it under the main window while the main window's question is up (see
    // StaysAboveTheMainWindowAsAQuestionComesAndGoes): there the user cannot reach it.
    const bool reachable = display->Manager() != test::WindowManager::Openbox;
    auto download = std::make_unique<SlowDownload>(port, served);
    WindowId serving = ServingShown(*download);
    ASSERT_NE(serving, 0u);
    const WindowId box = CloseFromTheOtherProgram();
    ASSERT_NE(box, 0u) << "no refusal";
    if (GetParam()) {
        // The download ends and the next one begins while the refusal is up.
        download->End();
        ASSERT_TRUE(test::Eventually([&] { return watch->Withdrawn(serving); }, 60s))
            << "not hidden as the download ended: " << Describe(serving);
        download = std::make_unique<SlowDownload>(port, served);
        if (reachable) {
            serving = ServingShown(*download);
        } else {
            ASSERT_TRUE(download->Answered()) << "the program did not serve the file";
            ASSERT_TRUE(test::Eventually(
                [&] { return watch->Viewable(serving) && watch->Word(serving, "WM_STATE") == 1u; }, 60s))
                << Describe(serving);
        }
        ASSERT_NE(serving, 0u);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTheQuestionOnTop(box, serving, "both showed"));

    if (reachable) {
        const std::optional<QPoint> inside = test::FreePointOf(*display, serving, box, false);
        ASSERT_TRUE(inside.has_value()) << "the question covers the download's window";
        ASSERT_TRUE(display->Click(serving, *inside));
        ASSERT_NO_FATAL_FAILURE(ExpectTheQuestionOnTop(box, serving, "a click into the download's window"));

        const std::optional<QPoint> title = test::FreePointOf(*display, serving, box, true);
        ASSERT_TRUE(title.has_value()) << "the question covers the download's window's title bar";
        ASSERT_TRUE(display->Click(serving, *title));
        ASSERT_NO_FATAL_FAILURE(
            ExpectTheQuestionOnTop(box, serving, "a click on the download's window's title bar"));

        const QRect before = display->ClientGeometry(serving);
        ASSERT_TRUE(display->Drag(serving, *title, QPoint(before.left() > 100 ? -60 : 60, 40)));
        ASSERT_NO_FATAL_FAILURE(CatchUp(serving));
        EXPECT_NE(display->ClientGeometry(serving).topLeft(), before.topLeft())
            << "the download's window did not move";
        ASSERT_NO_FATAL_FAILURE(ExpectTheQuestionOnTop(box, serving, "a drag of the download's window"));
    }

    // The keyboard answers it; the program goes on, the download's window back above the main
    // window.
    ASSERT_TRUE(display->KeysHere({"Escape"}));
    ASSERT_TRUE(display->WaitUnmapped(box, 60s)) << "the question did not take the keyboard";
    EXPECT_TRUE(test::Eventually([&] { return Above(serving, mainWindow); }, 60s))
        << "under the main window after the question: " << Describe(serving);
    ASSERT_NO_FATAL_FAILURE(CatchUp(serving));
    EXPECT_TRUE(program->Running());
}

INSTANTIATE_TEST_SUITE_P(Asked, ServingWindowUnderTheQuestion, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "BeforeTheNextDownload" : "AfterTheDownloadBegan";
                         });

// The user works in another program's full-screen window as a peer's download begins: every window
// manager here keeps a window it maps without the focus under the active full-screen one (its
// layer is above the others'), whatever the program asks. The window is shown, restored, and asks
// for the user's attention; the keyboard stays where it is.
TEST_F(ServingWindowOnDisplay, UnderAnotherProgramsFullScreenWindowAsksForAttention) {
    ASSERT_NO_FATAL_FAILURE(Activate(other));
    ASSERT_TRUE(watch->AskState(other, "_NET_WM_STATE_FULLSCREEN", true));
    ASSERT_TRUE(test::Eventually(
        [&] {
            const std::vector<std::string> states = watch->States(other);
            return std::find(states.begin(), states.end(), "_NET_WM_STATE_FULLSCREEN") != states.end();
        },
        60s))
        << "the other program's window did not go full screen";
    SlowDownload download(port, served);
    ASSERT_TRUE(download.Answered()) << "the program did not serve the file";
    const WindowId serving = display->WaitFor(kServingTitle, {}, 60s).value_or(0);
    ASSERT_NE(serving, 0u) << "the serving window did not show";
    ASSERT_TRUE(test::Eventually(
        [&] { return watch->Word(serving, "WM_STATE") == 1u && HasAttention(serving); }, 60s))
        << Describe(serving);
    ASSERT_NO_FATAL_FAILURE(CatchUp(serving));
    EXPECT_TRUE(Above(other, serving)) << "the window manager put it above the full-screen window";
    EXPECT_TRUE(HasAttention(serving)) << Describe(serving);
    EXPECT_EQ(Active(), other) << Describe(serving);
    EXPECT_EQ(watch->InputFocus(), other) << "the keyboard left the other program: " << Describe(serving);
}

} // namespace
} // namespace ondara
