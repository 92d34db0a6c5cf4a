// A first start of the main program on a desktop with a window manager, as a new user meets it: a
// profile of its own with nothing in it, the Getting Started question declined one way or another,
// and then the main Start button offers what the default context has ready; and the same start with
// the file-downloading port held by another program.

#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/x11/display_program.h"
#include "tests/x11/program_home.h"
#include "tests/x11/start_up_box.h"
#include "tests/x11/x11_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <unistd.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;
using test::kMainTitle;
using test::kQuestionTitle;
using test::WindowId;

// The main window's status strip, right: the main Start and Stop buttons.
const QRectF kMainButtons(0.75, 0.85, 0.25, 0.15);
const QRectF kButtonRow(0.0, 0.75, 1.0, 0.25);

// How the user turns the question down.
enum class Decline {
    No,           // its No button
    CloseCommand, // the window manager's close (Alt+F4 in openbox)
};

const char* NameOf(Decline decline) {
    return decline == Decline::No ? "NoButton" : "WindowCloseCommand";
}

void PrintTo(Decline decline, std::ostream* out) {
    *out << NameOf(decline);
}

class FreshStart : public testing::Test {
protected:
    void SetUp() override {
        // The default context's fixed ports are the program's alone in a network of the test's own.
        privateNetwork = test::EnterPrivateNetwork().empty();
        display =
            std::make_unique<test::XvfbDisplay>(test::DisplaySetup{1366, 768, test::WindowManager::OfTheRun});
        if (display->Name().empty()) {
            GTEST_SKIP() << display->Error();
        }
    }

    void TearDown() override {
        if (display && HasFailure()) {
            display->ReportPictures(testing::UnitTest::GetInstance()->current_test_info()->name());
        }
        // The program starts nothing of its own here; the display ends its window manager itself.
        program.reset();
        display.reset();
    }

    // The program with a home and a profile folder that nothing has used yet.
    void StartFresh() {
        test::ProgramOptions options;
        options.environment = home.Environment("/usr/bin:/bin");
        if (!privateNetwork) {
            // Only the remote-control port of its own; the question stays on.
            home.Write(home.Profile(), "[Settings]\nRPCPort=" + std::to_string(test::FreePort()) + "\n");
        }
        program = std::make_unique<test::DisplayProgram>(ONDARA_MAIN_PROGRAM_PATH, std::vector<std::string>{},
                                                         display->Name(), options);
        ASSERT_GT(program->Pid(), 0);
    }

    bool privateNetwork = false;
    test::ProgramHome home;
    std::unique_ptr<test::XvfbDisplay> display;
    std::unique_ptr<test::DisplayProgram> program;
};

class FirstStart : public FreshStart, public testing::WithParamInterface<Decline> {};

TEST_P(FirstStart, DecliningTheQuestionLeavesStartReceiverEnabled) {
    ASSERT_NO_FATAL_FAILURE(StartFresh());
    const std::optional<WindowId> main = display->WaitFor(kMainTitle, {}, 120s);
    ASSERT_TRUE(main.has_value()) << "no main window";
    const std::optional<WindowId> question = display->WaitFor(kQuestionTitle, {}, 120s);
    ASSERT_TRUE(question.has_value()) << "no Getting Started question on a first start";

    switch (GetParam()) {
    case Decline::No: {
        const std::optional<QPoint> no =
            display->WaitForText(*question, QStringLiteral("No"), test::DialogFont(), kButtonRow);
        ASSERT_TRUE(no.has_value()) << "no No button";
        ASSERT_TRUE(display->Click(*question, *no));
        break;
    }
    case Decline::CloseCommand:
        ASSERT_TRUE(display->Keys(*question, {"alt+F4"}));
        break;
    }
    ASSERT_TRUE(display->WaitUnmapped(*question)) << "the question stayed open";

    // The default context has a receiver row ready and no sender row: Start Receiver, enabled
    // (dark ink).
    EXPECT_TRUE(display
                    ->WaitForText(*main, QStringLiteral("Start Receiver"), test::DefaultProgramFont(),
                                  kMainButtons, 60s)
                    .has_value())
        << "\"Start Receiver\" is not shown enabled";
    EXPECT_FALSE(display->Find(std::string(kQuestionTitle) + " - Step 1/3").has_value())
        << "the wizard went on";
    EXPECT_TRUE(program->Running());
}

INSTANTIATE_TEST_SUITE_P(Declined, FirstStart, testing::Values(Decline::No, Decline::CloseCommand),
                         [](const testing::TestParamInfo<Decline>& info) { return NameOf(info.param); });

} // namespace
} // namespace ondara

namespace ondara {
namespace {

// The default context's file-downloading port, held by another program: the start says so once,
// in a box in front of the main window, before the Getting Started question.
TEST_F(FreshStart, AFileDownloadingPortInUseIsSaidOnceInFrontOfTheMainWindow) {
    if (!privateNetwork) {
        GTEST_SKIP() << "the default port is only the test's own in a network of its own (root)";
    }
    const int holder = test::HoldPort(2500);
    ASSERT_GE(holder, 0);

    ASSERT_NO_FATAL_FAILURE(StartFresh());
    const std::optional<test::StartUpBox> shown =
        test::ExpectStartUpBox(*display, QStringLiteral("The port number defined"));
    ASSERT_TRUE(shown.has_value());
    const WindowId main = shown->main;
    const WindowId box = shown->box;
    QRect boxFrame;
    QRect mainFrame;
    EXPECT_TRUE(test::Eventually(
        [&] {
            boxFrame = display->ClientGeometry(box).marginsAdded(display->FrameExtents(box));
            mainFrame = display->ClientGeometry(main).marginsAdded(display->FrameExtents(main));
            const QPoint off = boxFrame.center() - mainFrame.center();
            return !display->FrameExtents(box).isNull() && std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
        },
        30s))
        << "the box's frame " << boxFrame.x() << "," << boxFrame.y() << " " << boxFrame.width() << "x"
        << boxFrame.height() << " is not centred over the main window's " << mainFrame.x() << ","
        << mainFrame.y() << " " << mainFrame.width() << "x" << mainFrame.height();

    // Once answered, the question comes, and no other copy of the box is left anywhere.
    ASSERT_NO_FATAL_FAILURE(test::ExpectQuestionAfter(*display, *shown));
    ::close(holder);
}

} // namespace
} // namespace ondara
