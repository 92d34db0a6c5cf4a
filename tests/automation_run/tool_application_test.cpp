/*
 * Drives ToolApplication through BeginInstance, FinishInstance and ExitInstance against a settings
 * profile of its own, and checks the boxes shown, the event log reports and the length of the
 * exit. Before each test the fixture stores a port nobody listens on, which the tool takes over as
 * its RPC port. The last test replaces it with a port that is held but stays silent.
 */
#include "automation/engine/tool_application.h"

#include "automation/engine/os_level.h"
#include "common/trace.h"
#include "tests/automation_run/run_fakes.h"
#include "tests/support/recording_event_log.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/support/trace_to_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara {
namespace {

// A loopback port nobody listens on.
std::int32_t ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // The port stays 0 from the initialization, so bind picks a free one and getsockname reads it
    // back.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port comes back in network byte order: 8080 is stored as the bytes 1F 90, which a
    // little-endian machine would read as 36895.
    return ntohs(address.sin_port);
}

class ToolApplicationTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store->WriteDword("Settings", "RPCPort", static_cast<std::uint32_t>(port)));
    }

    // The order matters: the directory exists before the variables point into it, and both are set
    // before the store is opened. Destruction runs the other way round.
    test::TempDir dir;
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", dir.file("config")};
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path()};
    test::RecordingPrompt prompt;
    test::RecordingEventLog log;
    std::unique_ptr<platform::SettingsStore> store =
        platform::SettingsStore::ForProfile(kToolProfileVendor, kToolProfileName);
    std::int32_t port = ClosedPort();
};

TEST_F(ToolApplicationTest, AnotherSystemVersionIsRefusedWithABox) {
    ToolApplication tool(6, 2);
    // The box appears even with a start switch, unlike the refusal of a second instance.
    EXPECT_FALSE(tool.BeginInstance({"-START:/x.scn"}, nullptr));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{VersionRefusalText()});
}

TEST_F(ToolApplicationTest, AShortCommandLineEndsSilently) {
    ToolApplication tool;
    EXPECT_FALSE(tool.BeginInstance({"ab"}, nullptr));
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_EQ(log.reports.size(), 1u);
}

TEST_F(ToolApplicationTest, ASecondInstanceIsRefused) {
    ToolApplication first;
    ASSERT_TRUE(first.BeginInstance({}, nullptr));
    // Without a start switch there is no launch to ask for, so the answer is false though the
    // instance is valid.
    EXPECT_FALSE(first.FinishInstance());
    // Its watch ends; its marker stays until it is destroyed.
    first.ExitInstance();

    ToolApplication second;
    EXPECT_FALSE(second.BeginInstance({}, nullptr));
    ToolApplication silent;
    EXPECT_FALSE(silent.BeginInstance({"-START:/x.scn"}, nullptr));
    const std::string text = "Only one instance of the Automation Tool for Ondara V2 can be active.";
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{text});
    // Both refusals are logged, but only the one without a start switch shows a box: two reports,
    // one text.
    EXPECT_EQ(log.reports, (std::vector<std::string>{text, text}));
}

TEST_F(ToolApplicationTest, AStartSwitchAsksForTheLaunchAndThePathIsStored) {
    ToolApplication tool;
    ASSERT_TRUE(tool.BeginInstance({"-START:/data/Run.scn"}, nullptr));
    EXPECT_TRUE(tool.State().silentFlag.load());
    EXPECT_EQ(tool.Settings().rpcPort, port);
    EXPECT_TRUE(tool.FinishInstance());
    tool.ExitInstance();
    EXPECT_EQ(tool.CommandLine().path, "/data/Run.scn");
    EXPECT_TRUE(store->ReadString("Settings", "AutomatonPath").has_value());
}

// A process on the RPC port that takes the connection and never answers: the tool's exit, which
// unregisters its window, waits for it 5 s at most and traces why it gave up.
TEST_F(ToolApplicationTest, TheExitWaitsForASilentMainProgramNoLongerThanTheQuickBound) {
    const int silentPort = test::FreePort();
    const int silent = test::HoldPort(silentPort);
    ASSERT_GE(silent, 0);
    // Replaces the port from SetUp, and must precede BeginInstance, after which the settings
    // already hold the port.
    ASSERT_TRUE(store->WriteDword("Settings", "RPCPort", static_cast<std::uint32_t>(silentPort)));
    const std::string trace = dir.file("trace.txt");
    ToolApplication tool;
    ASSERT_TRUE(tool.BeginInstance({}, nullptr));
    {
        const test::TraceToFile tracing(trace, kTraceGeneral);
        ASSERT_TRUE(tracing.Opened());
        EXPECT_FALSE(tool.FinishInstance());
        // Runs on its own thread so that the wait can be timed: 8 s lies between one bound of 5 s
        // and two, 10 s.
        auto exit = std::async(std::launch::async, [&] { tool.ExitInstance(); });
        // Room for a slow machine, not for a second bound.
        EXPECT_EQ(exit.wait_for(std::chrono::seconds(8)), std::future_status::ready);
        // Even after a timeout the exit must be over before the trace closes and is read.
        exit.wait();
    }
    ::close(silent);
    EXPECT_NE(
        test::ReadFile(trace).find("RegisterAutomationWindow failed: Ondara V2 did not answer on port " +
                                   std::to_string(silentPort) + " within 5 s of the tool's end"),
        std::string::npos)
        << test::ReadFile(trace);
}

} // namespace
} // namespace ondara
