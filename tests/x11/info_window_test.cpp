// The information window ("Automation Tool, what for? ...") on a display with the run's window
// manager: it stays above the main window, not above another program's window that the user
// makes active, and the program's questions come and stay above it, whatever the user does with
// it; it still closes with its title's button while one is up.

#include "common/program_names.h"
#include "main_program/core/context_file.h"
#include "platform/instance_socket.h"
#include "tests/support/quiet_context.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/x11/display_program.h"
#include "tests/x11/display_watch.h"
#include "tests/x11/program_home.h"
#include "tests/x11/x11_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ondara {
namespace {

using namespace std::chrono_literals;
using test::kMainTitle;
using test::WindowId;

constexpr char kInfoTitle[] = "Ondara V2 Vareveze - Automation Tool for Ondara V2 Vareveze, what for?";
// The main window's status strip, with the main Start and Stop buttons.
const QRectF kBottomRight(0.75, 0.85, 0.25, 0.15);

// How the close question comes.
enum class CloseBy { OtherProgram, FileExit };

class InformationWindowOnDisplay : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string error =
                test::OpenProgramDisplay(screen.width(), screen.height(), home, display, watch);
            !error.empty()) {
            GTEST_SKIP() << error;
        }
        ASSERT_TRUE(watch->Connected());
    }

    void TearDown() override {
        test::EndProgramOnDisplay(HasFailure(), home.Trace(), watch, program, display);
    }

    // Starts the program on a context whose first rows exchange UDP on loopback, running them where
    // asked, and waits for its main window.
    void Start(bool running) {
        auto image = test::QuietContext();
        test::LoopbackUdpTraffic(*image, test::FreePort());
        const std::string context = home.File("info.ctx");
        ASSERT_TRUE(SaveContextFile(context, *image));
        home.Own(context);
        std::vector<std::string> switches{"-CONTEXT:" + context};
        if (running) {
            switches.insert(switches.end(), {"-R", "-S01"});
        }
        test::ProgramOptions options;
        options.environment = home.Environment("/usr/bin:/bin");
        program = std::make_unique<test::DisplayProgram>(ONDARA_MAIN_PROGRAM_PATH, switches, display->Name(),
                                                         options);
        mainWindow = display->WaitFor(std::string(kMainTitle) + " - " + context, {}, 120s).value_or(0);
        ASSERT_NE(mainWindow, 0u) << "the main window did not show";
        if (running) {
            ASSERT_TRUE(display->WaitForText(mainWindow, QStringLiteral("Stop Sender"),
                                             test::DefaultProgramFont(), kBottomRight, 120s))
                << "no connection runs";
        }
    }

    // Automation Tool > "Automation Tool, what for? ...", as the user opens it: framed, and clicked
    // where the window manager left it without the focus (on a busy machine mutter weighs the map
    // against the user's keys).
    void OpenInformationWindow() {
        ASSERT_TRUE(display->OpenMenu(mainWindow, "alt+a"));
        ASSERT_TRUE(display->KeysHere({"Return"}));
        info = display->WaitFor(kInfoTitle, {}, 60s).value_or(0);
        ASSERT_NE(info, 0u) << "the information window did not show";
        ASSERT_TRUE(test::Eventually([&] { return !display->FrameExtents(info).isNull(); }, 30s));
        if (!test::Eventually([&] { return display->ActiveWindow() == info; }, 10s)) {
            ASSERT_TRUE(display->Focus(info));
        }
        ASSERT_NO_FATAL_FAILURE(CatchUp());
    }

    // The window manager and the program have dealt with everything sent before: the program is
    // pinged twice, as its first answer may go out before what it follows reached it.
    void CatchUp() {
        ASSERT_TRUE(display->WindowManagerCaughtUp());
        ASSERT_TRUE(watch->Ping(mainWindow, 60s) && watch->Ping(mainWindow, 60s))
            << "the program did not answer";
        ASSERT_TRUE(display->WindowManagerCaughtUp());
    }

    // The close question comes (traffic runs), asked as `by` asks it.
    void AskToClose(CloseBy by, WindowId& box) {
        if (by == CloseBy::OtherProgram) {
            const test::ScopedEnv space("XDG_RUNTIME_DIR", home.Runtime());
            ASSERT_TRUE(platform::InstanceSocket::SendRequest(kMainProgramInstanceName, "CLOSE"))
                << "the program did not take the close request";
        } else {
            ASSERT_TRUE(display->OpenMenu(mainWindow, "alt+f"));
            ASSERT_TRUE(display->KeysHere({"x"}));
        }
        ASSERT_TRUE(test::Eventually(
            [&] {
                const std::set<WindowId> boxes = Boxes();
                box = boxes.size() == 1 ? *boxes.begin() : 0;
                return box != 0;
            },
            60s))
            << "no question showed";
        ASSERT_NO_FATAL_FAILURE(CatchUp());
    }

    bool Above(WindowId upper, WindowId lower) const { return display->Above(upper, lower); }

    // The program's boxes: titled with the product's name alone.
    std::set<WindowId> Boxes() const {
        std::set<WindowId> boxes;
        for (const test::XWindow& window : display->Windows()) {
            if (window.title == kMainTitle) {
                boxes.insert(window.id);
            }
        }
        return boxes;
    }

    QSize screen{1600, 1200};
    test::ProgramHome home;
    std::unique_ptr<test::XvfbDisplay> display;
    std::unique_ptr<test::DisplayWatch> watch;
    std::unique_ptr<test::DisplayProgram> program;
    WindowId mainWindow = 0;
    WindowId info = 0;
};

// Above the main window as the user works in it, as the window the main window owns; under another
// program's window once the user makes that one active.
TEST_F(InformationWindowOnDisplay, StaysAboveTheMainWindowAndNotAboveAnotherProgram) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    ASSERT_NO_FATAL_FAILURE(OpenInformationWindow());
    EXPECT_EQ(watch->Word(info, "WM_TRANSIENT_FOR"), std::optional<std::uint32_t>(mainWindow))
        << "the information window is not kept above the main window";

    // A click into the main window beside it.
    const QRect infoFrame = display->ClientGeometry(info).marginsAdded(display->FrameExtents(info));
    const QRect main = display->ClientGeometry(mainWindow);
    const QPoint beside = infoFrame.left() - main.left() > 40 ? QPoint(20, main.height() / 2)
                                                              : QPoint(main.width() - 20, main.height() / 2);
    ASSERT_FALSE(infoFrame.contains(main.topLeft() + beside))
        << "the information window covers the main window";
    ASSERT_TRUE(display->Click(mainWindow, beside));
    ASSERT_TRUE(test::Eventually([&] { return display->ActiveWindow() == mainWindow; }, 30s));
    ASSERT_NO_FATAL_FAILURE(CatchUp());
    EXPECT_TRUE(Above(info, mainWindow)) << "the main window clicked came above the information window";

    // Another program's window made active, as its task bar entry does.
    const WindowId other = watch->MakeWindow("Another program's window");
    ASSERT_NE(other, 0u);
    ASSERT_TRUE(test::Eventually([&] { return watch->Word(other, "WM_STATE") == 1u; }, 30s));
    ASSERT_TRUE(display->Focus(other));
    ASSERT_NO_FATAL_FAILURE(CatchUp());
    EXPECT_EQ(display->ActiveWindow(), other);
    EXPECT_TRUE(Above(other, info)) << "the information window stays above another program's window";
}

class InformationWindowAndQuestion : public InformationWindowOnDisplay,
                                     public testing::WithParamInterface<CloseBy> {};

// Traffic running, a close asks its question while the information window is open: the question
// comes above it, where the user sees it, and the information window still closes with its title's
// button. The question then decides.
TEST_P(InformationWindowAndQuestion, TheQuestionComesAboveItAndItClosesWhileTheQuestionIsUp) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NO_FATAL_FAILURE(OpenInformationWindow());
    WindowId box = 0;
    ASSERT_NO_FATAL_FAILURE(AskToClose(GetParam(), box));
    EXPECT_TRUE(Above(box, info)) << "the question opened under the information window";
    const QString question = QStringLiteral("At least one connection is running.");
    // What the screen shows where the question is: the question itself.
    EXPECT_TRUE(test::Eventually(
        [&] {
            const QImage shown = display->CaptureShown(box);
            return !shown.isNull() && test::FindText(shown, question, test::DefaultProgramFont()).has_value();
        },
        30s))
        << "the question is not seen";

    // The information window's close button, where the question leaves it free.
    const QRect boxFrame = display->ClientGeometry(box).marginsAdded(display->FrameExtents(box));
    const QRect infoClient = display->ClientGeometry(info);
    const QMargins infoFrame = display->FrameExtents(info);
    const QPoint closeButton =
        infoClient.topLeft() + QPoint(infoClient.width() + infoFrame.right() - 13, -infoFrame.top() / 2);
    ASSERT_FALSE(boxFrame.contains(closeButton))
        << "the question covers the information window's close button";
    ASSERT_TRUE(display->ClickCloseButton(info));
    EXPECT_TRUE(display->WaitUnmapped(info))
        << "the information window did not close while the question is up";
    ASSERT_NO_FATAL_FAILURE(CatchUp());
    EXPECT_EQ(Boxes(), std::set<WindowId>{box}) << "the question went with the information window";

    // No: the program goes on.
    ASSERT_TRUE(display->Keys(box, {"alt+n"}));
    ASSERT_TRUE(display->WaitUnmapped(box, 60s)) << "No did not answer the question";
    ASSERT_NO_FATAL_FAILURE(CatchUp());
    EXPECT_TRUE(program->Running());
}

INSTANTIATE_TEST_SUITE_P(Close, InformationWindowAndQuestion,
                         testing::Values(CloseBy::OtherProgram, CloseBy::FileExit),
                         [](const testing::TestParamInfo<CloseBy>& info) {
                             return info.param == CloseBy::OtherProgram ? "ByTheOtherProgram" : "ByFileExit";
                         });

// On a small screen the information window and the question overlap. The user clicks into the
// information window, and drags it by its title bar, while the other program's close asks its
// question: the question stays on top of the program's windows with the keyboard, each time.
class InformationWindowUnderTheQuestion : public InformationWindowOnDisplay {
protected:
    InformationWindowUnderTheQuestion() { screen = QSize(1024, 600); }

    // The question above every other window of the program and the window manager's active one,
    // after what the user did has been dealt with.
    void ExpectTheQuestionOnTop(WindowId box, const char* after) {
        ASSERT_NO_FATAL_FAILURE(CatchUp());
        const auto onTop = [&] {
            return display->ActiveWindow() == box && Above(box, info) && Above(box, mainWindow);
        };
        EXPECT_TRUE(test::Eventually(onTop, 30s)) << "the question is not on top and active after " << after;
        // And stays there once everything is dealt with.
        ASSERT_NO_FATAL_FAILURE(CatchUp());
        EXPECT_TRUE(onTop()) << "the question went under after " << after;
    }
};

TEST_F(InformationWindowUnderTheQuestion, ClickedOrMovedItLeavesTheQuestionOnTopWithTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NO_FATAL_FAILURE(OpenInformationWindow());
    WindowId box = 0;
    ASSERT_NO_FATAL_FAILURE(AskToClose(CloseBy::OtherProgram, box));
    ASSERT_NO_FATAL_FAILURE(ExpectTheQuestionOnTop(box, "it opened"));

    const std::optional<QPoint> inside = test::FreePointOf(*display, info, box, false);
    ASSERT_TRUE(inside.has_value()) << "the question covers the information window";
    ASSERT_TRUE(display->Click(info, *inside));
    ASSERT_NO_FATAL_FAILURE(ExpectTheQuestionOnTop(box, "a click into the information window"));

    const std::optional<QPoint> title = test::FreePointOf(*display, info, box, true);
    ASSERT_TRUE(title.has_value()) << "the question covers the information window's title bar";
    ASSERT_TRUE(display->Click(info, *title));
    ASSERT_NO_FATAL_FAILURE(ExpectTheQuestionOnTop(box, "a click on the information window's title bar"));

    const QRect before = display->ClientGeometry(info);
    ASSERT_TRUE(display->Drag(info, *title, QPoint(before.left() > 100 ? -60 : 60, 40)));
    ASSERT_NO_FATAL_FAILURE(CatchUp());
    EXPECT_NE(display->ClientGeometry(info).topLeft(), before.topLeft())
        << "the information window did not move";
    ASSERT_NO_FATAL_FAILURE(ExpectTheQuestionOnTop(box, "a drag of the information window"));

    // The keyboard answers it: No, the program goes on.
    ASSERT_TRUE(display->KeysHere({"alt+n"}));
    ASSERT_TRUE(display->WaitUnmapped(box, 60s)) << "the question did not take the keyboard";
    ASSERT_NO_FATAL_FAILURE(CatchUp());
    EXPECT_TRUE(program->Running());
}

} // namespace
} // namespace ondara
