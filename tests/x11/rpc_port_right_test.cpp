// A plain start of a user's program on a desktop whose RPC port is the default 1003, with no right to
// ports below 1024 (neither the launcher's nor a build's capability): the box says what gives the
// right, in front of the main window and before the Getting Started question.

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

constexpr uid_t kUser = 65534;

TEST(RpcPortWithoutItsRight, IsSaidInFrontOfTheMainWindowBeforeTheQuestion) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user without rights needs root to be played";
    }
    if (!test::EnterPrivateNetwork().empty()) {
        GTEST_SKIP() << "the default ports are only the test's own in a network of its own";
    }
    auto display =
        std::make_unique<test::XvfbDisplay>(test::DisplaySetup{1366, 768, test::WindowManager::OfTheRun});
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

    // Its second paragraph, which the old text began with "Please check if".
    const std::optional<test::StartUpBox> shown =
        test::ExpectStartUpBox(*display, QStringLiteral("The TCP/IP port 1003"));
    ASSERT_TRUE(shown.has_value());
    if (const char* pictures = std::getenv("ONDARA_RPC_BOX_PICTURES")) {
        display->SavePictures(pictures);
    }
    ASSERT_NO_FATAL_FAILURE(test::ExpectQuestionAfter(*display, *shown));
    if (HasFailure()) {
        display->ReportPictures(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
}

} // namespace
} // namespace ondara
