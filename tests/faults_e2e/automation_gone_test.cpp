#include "automation_interface/automation_interface.h"
#include "automation_interface/automation_proxy.h"
#include "main_program/resources/strings.h"
#include "tests/app_e2e/main_program_process.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;

constexpr int kStringScenarioRunning = 157;

platform::rpc::RpcBindingOptions Bounded() {
    platform::rpc::RpcBindingOptions options;
    options.timeout = 20s;
    return options;
}

// The automation tool in a child process: it waits until the program is ready, puts it into
// scenario mode, reports that through a pipe and is then left until it is killed.
pid_t StartToolThatEntersScenarioMode(std::uint16_t rpcPort, int* reported) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        AutomationProxy proxy("127.0.0.1", rpcPort, Bounded());
        // The marker exists before the RPC server listens: a call that failed is no answer (its
        // value 0 would read as "ready" and as success).
        const auto ready = [&proxy] {
            const AutomationCall call = proxy.IsODV2ReadyToExecuteScenario();
            return call.Ok() && call.value == kReady;
        };
        for (int i = 0; i < 600 && !ready(); ++i) {
            ::usleep(50'000);
        }
        const AutomationCall prepared = proxy.PrepareODV2ForExecution(1, 0);
        if (!prepared.Ok() || prepared.value != 0) {
            ::_exit(1);
        }
        (void)::write(pipeFds[1], "s", 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(pipeFds[1]);
    *reported = pipeFds[0];
    return pid;
}

std::string TraceText() {
    const std::string path = test::ProcessTempDir() + "/trace.log";
    return std::filesystem::exists(path) ? test::ReadFile(path) : std::string();
}

TEST(AutomationGone, MainProgramLeavesScenarioModeAnswersAndEndsCleanly) {
    const int rpcPort = test::FreePort();
    ASSERT_GT(rpcPort, 0);
    // No start context: the tool drives the program from its first moment, and a context opened
    // at start could race with that. The default ports serve nothing this test looks at.
    test::WriteMainSettings(rpcPort, 0x10003);
    test::MainProgramProcess program({});
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(test::Eventually([&] { return test::MainInstanceRunning() || !program.Running(); }));

    int reported = -1;
    const pid_t tool = StartToolThatEntersScenarioMode(static_cast<std::uint16_t>(rpcPort), &reported);
    ASSERT_GT(tool, 0);
    pollfd p{reported, POLLIN, 0};
    char c = 0;
    const bool entered = ::poll(&p, 1, 60000) == 1 && ::read(reported, &c, 1) == 1;
    ::kill(tool, SIGKILL);
    ::waitpid(tool, nullptr, 0);
    ::close(reported);
    ASSERT_TRUE(entered);

    // Scenario mode ends with the tool that entered it, and the trace says why.
    const std::string left = "Scenario mode left: the Automation Tool (process " + std::to_string(tool) +
                             ") that entered it has ended";
    EXPECT_TRUE(test::Eventually([&] { return TraceText().find(left) != std::string::npos; }, 20s))
        << TraceText();

    // Another client is still answered, and a tool started next may run.
    AutomationProxy other("127.0.0.1", static_cast<std::uint16_t>(rpcPort), Bounded());
    const AutomationCall version = other.VersionOfODV2();
    ASSERT_TRUE(version.Ok());
    EXPECT_EQ(version.value, 0x20700000);
    EXPECT_EQ(other.PoolServer().value, 1);
    EXPECT_EQ(other.IsODV2ReadyToExecuteScenario().value, kReady);
    EXPECT_TRUE(program.Running());

    // Closing no longer asks about a running scenario, and ends cleanly.
    ASSERT_TRUE(test::SendMainRequest("CLOSE"));
    EXPECT_EQ(program.WaitExit(20s), std::optional<int>(0));
    EXPECT_EQ(TraceText().find(LoadString(kStringScenarioRunning)), std::string::npos);
    EXPECT_FALSE(test::MainInstanceRunning());
    AutomationProxy late("127.0.0.1", static_cast<std::uint16_t>(rpcPort), Bounded());
    EXPECT_FALSE(late.VersionOfODV2().Ok());
}

} // namespace
} // namespace ondara
