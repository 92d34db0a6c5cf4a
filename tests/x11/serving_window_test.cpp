// The serving window of the main program on a display that openbox manages, shown as peers
// download files of the program one after another while the user works in another program: it
// never takes the focus from that program, shows restored whatever it was left as (minimized as
// the last download ended), and asks for the user's attention. While the user works in the
// program, it shows above the program's window and the keyboard stays where the user types.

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
#include <sstream>

namespace ondara {
namespace {

using namespace std::chrono_literals;
using test::SlowDownload;
using test::WindowId;

constexpr char kServingTitle[] = "Ondara V2 Vareveze - File downloading in Progress from a Remote";
constexpr char kAttention[] = "_NET_WM_STATE_DEMANDS_ATTENTION";

class ServingWindowOnDisplay : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string error = test::OpenProgramDisplay(1366, 768, home, display, watch);
            !error.empty()) {
            GTEST_SKIP() << error;
        }
        ASSERT_TRUE(watch->Connected());
        auto image = test::QuietContext();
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
        program = std::make_unique<test::DisplayProgram>(ONDARA_MAIN_PROGRAM_PATH,
                                                         std::vector<std::string>{"-CONTEXT:" + context},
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
    void Activate(WindowId window) {
        ASSERT_TRUE(display->Focus(window));
        ASSERT_TRUE(
            test::Eventually([&] { return Active() == window && watch->InputFocus() == window; }, 60s));
    }
    // The window manager and the program have dealt with all that was sent before.
    void CatchUp(WindowId serving) {
        ASSERT_TRUE(display->WindowManagerCaughtUp());
        ASSERT_TRUE(watch->Ping(serving, 60s)) << "the program did not answer";
        ASSERT_TRUE(display->WindowManagerCaughtUp());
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
    // Shown restored while the other program's window keeps the focus, and asking for attention.
    void ExpectShownWithoutTheFocus(WindowId serving) {
        ASSERT_TRUE(test::Eventually([&] { return ShownRestored(serving) && HasAttention(serving); }, 60s))
            << Describe(serving);
        ASSERT_NO_FATAL_FAILURE(CatchUp(serving));
        EXPECT_TRUE(ShownRestored(serving)) << Describe(serving);
        EXPECT_EQ(Active(), other) << Describe(serving);
        EXPECT_EQ(watch->InputFocus(), other) << "the keyboard left the other program: " << Describe(serving);
    }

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

} // namespace
} // namespace ondara
