// A first start of the main program on a desktop with a window manager, as a new user meets it: a
// profile of its own with nothing in it, the Getting Started question declined one way or another,
// and then the main Start button offers what the default context has ready.

#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/x11/display_program.h"
#include "tests/x11/program_home.h"
#include "tests/x11/x11_session.h"

#include <gtest/gtest.h>

#include <memory>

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

class FirstStart : public testing::TestWithParam<Decline> {
protected:
    void SetUp() override {
        // The default context's fixed ports are the program's alone in a network of the test's own.
        privateNetwork = test::EnterPrivateNetwork().empty();
        display = std::make_unique<test::XvfbDisplay>(test::DisplaySetup{1366, 768, true});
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
