/*
 * Checks how the tool follows the main program: a background watch registers the tool with it
 * while it runs, the menu state and the close command depend on what the watch stored, and a
 * failed start is shown to the user. A fake server stands in for the main program and records the
 * calls it gets, while claiming the instance marker makes the program count as running. The watch
 * and the test share the tool state. A separate table checks how system versions map to levels.
 */
#include "automation/engine/main_program_watch.h"
#include "automation/engine/os_level.h"
#include "automation/engine/tool_settings.h"

#include "common/program_names.h"
#include "platform/instance_socket.h"
#include "tests/automation_run/run_fakes.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;

// Each start fails with ENOENT, so no test launches a real process.
class NoStarter final : public ProcessStarter {
public:
    int Start(const std::vector<std::string>&) override { return ENOENT; }
};

class WatchTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Listen());
        test::WriteFile(dir.file(kMainProgramExecutable), "");
        // The stored path names an existing empty file, so the finder has something to find
        // although it can never run.
        ASSERT_TRUE(store->WriteString("Settings", "ODV2Path", dir.file(kMainProgramExecutable)));
    }

    test::TempDir dir;
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", dir.file("config")};
    std::unique_ptr<platform::SettingsStore> store =
        platform::SettingsStore::ForProfile(kToolProfileVendor, kToolProfileName);
    test::FakeMainProgram server;
    NoStarter starter;
    ToolState state;
    MainProgramFinder finder{*store, starter, nullptr};
    MainProgramClient client{[this] { return static_cast<std::int32_t>(server.Port()); }};
};

TEST_F(WatchTest, RegistersTheToolOnlyWhileTheMainProgramRuns) {
    {
        MainProgramWatch watch(finder, client, state, 5ms);
        watch.Start();
        // At a 5 ms period this leaves time for about ten rounds, none of which may register.
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(server.servant.CallsOf(6).empty());
    EXPECT_EQ(MainProgramMenuUpdate(finder, state), (MainProgramMenu{true, false, false}));
    EXPECT_FALSE(CloseMainProgram(state));

    platform::InstanceSocket running;
    ASSERT_EQ(running.ClaimMarker(kMainProgramInstanceName, nullptr, nullptr, ::getuid()),
              platform::InstanceSocket::Claim::kClaimed);
    MainProgramWatch watch(finder, client, state, 5ms);
    watch.Start();
    // Waits for two calls, to see that registration is repeated, and gives up after about 10
    // seconds (2000 times 5 ms).
    for (int i = 0; i < 2000 && server.servant.CallsOf(6).size() < 2; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    // Stopped before the checks, so the watch no longer changes the state or the client while they
    // are read.
    watch.Stop();
    EXPECT_GE(server.servant.CallsOf(6).size(), 2u);
    EXPECT_EQ(state.mainProgramWindow.load(), 4242);
    EXPECT_FALSE(client.Bound());
    EXPECT_EQ(MainProgramMenuUpdate(finder, state), (MainProgramMenu{false, true, true}));
    EXPECT_TRUE(CloseMainProgram(state));
}

TEST_F(WatchTest, OpenReportsAMainProgramThatCannotStart) {
    test::RecordingPrompt prompt;
    OpenMainProgram(finder, state);
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"Error: impossible to run the scenario. Your version of "
                                       "Ondara V2 is not compatible with the Automation Tool. "
                                       "Please contact Corvane for upgrade."});
}

TEST(OsLevel, MapsVersionsAndRefusesTheOthers) {
    // Each row is major, minor, expected level, with 0 for a refused version. An unlisted minor is
    // not treated alike everywhere: 5.7 gives 3, but 4.1 and 6.2 give 0.
    const int cases[][3] = {{4, 0, 1}, {4, 10, 2}, {4, 90, 2}, {4, 1, 0}, {5, 0, 3},  {5, 1, 4}, {5, 2, 5},
                            {5, 7, 3}, {6, 0, 6},  {6, 1, 7},  {6, 2, 0}, {3, 51, 0}, {10, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(OsLevelOf(c[0], c[1]), c[2]) << c[0] << "." << c[1];
    }
}

} // namespace
} // namespace ondara
