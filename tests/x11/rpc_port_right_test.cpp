// A plain start of a user's program on a desktop whose RPC port is the default 1003, with no right to
// ports below 1024 (neither the launcher's nor a build's capability): the box says what gives the
// right, in front of the main window and before the Getting Started question.

#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/x11/display_program.h"
#include "tests/x11/program_home.h"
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

constexpr uid_t kUser = 65534;

TEST(RpcPortWithoutItsRight, IsSaidInFrontOfTheMainWindowBeforeTheQuestion) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user without rights needs root to be played";
    }
    if (!test::EnterPrivateNetwork().empty()) {
        GTEST_SKIP() << "the default ports are only the test's own in a network of its own";
    }
    auto display = std::make_unique<test::XvfbDisplay>(test::DisplaySetup{1366, 768, true});
    if (display->Name().empty()) {
        GTEST_SKIP() << display->Error();
    }
    // A copy the user may run: the build's own may lie in a folder closed to them, and a build as root
    // gives it the capability.
    test::ProgramHome home(kUser);
    const std::string program = home.CopyProgram(ONDARA_MAIN_PROGRAM_PATH);
    home.Write(home.Profile(),
               "[Settings]\nRPCPort=1003\nDebugLevel=65537\nDebugFileName=" + home.Trace() + "\n");
    test::ProgramOptions options;
    options.environment = home.Environment("/usr/bin:/bin");
    options.user = kUser;
    const test::DisplayProgram run(program, {}, display->Name(), options);
    ASSERT_GT(run.Pid(), 0);

    const std::optional<WindowId> main = display->WaitFor(kMainTitle, {}, 120s);
    ASSERT_TRUE(main.has_value()) << "no main window";
    const std::optional<WindowId> box = display->WaitNewWindow({*main});
    ASSERT_TRUE(box.has_value()) << "nothing said";
    // Its second paragraph, which the old text began with "Please check if".
    EXPECT_TRUE(display
                    ->WaitForText(*box, QStringLiteral("The TCP/IP port 1003"), test::DefaultProgramFont(),
                                  QRectF(0, 0, 1, 1), 60s)
                    .has_value())
        << "not the box about the port's right, or not before the question";
    if (const char* pictures = std::getenv("ONDARA_RPC_BOX_PICTURES")) {
        display->SavePictures(pictures);
    }
    const std::string transient =
        display->Run({"xprop", "-id", std::to_string(*box), "WM_TRANSIENT_FOR"}).out;
    const std::size_t hash = transient.find('#');
    EXPECT_EQ(hash == std::string::npos ? 0 : std::strtoul(transient.c_str() + hash + 1, nullptr, 16), *main)
        << transient;
    const std::vector<WindowId> stack = display->StackingOrder();
    const auto at = [&](WindowId id) { return std::find(stack.begin(), stack.end(), id) - stack.begin(); };
    EXPECT_GT(at(*box), at(*main)) << "the box lies beneath the main window";

    // Once answered, the question comes, and nothing else is open.
    ASSERT_TRUE(display->Keys(*box, {"Return"}));
    ASSERT_TRUE(display->WaitUnmapped(*box));
    const std::optional<WindowId> question = display->WaitFor(kQuestionTitle, {}, 120s);
    ASSERT_TRUE(question.has_value()) << "no Getting Started question after the box";
    EXPECT_EQ(display->TitledWindows(), (std::set<WindowId>{*main, *question}));
    if (HasFailure()) {
        display->ReportPictures(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
}

} // namespace
} // namespace ondara
