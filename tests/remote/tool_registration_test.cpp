// The main program counts the Automation tool's registered window only while the process that
// registered it runs: a tool that ended without clearing it (killed, or its clearing call lost while
// the program was stopped) leaves no tool behind, so the menu may open one again at once. Scenario
// mode lasts only as long as the process that entered it, likewise.

#include "automation_interface/automation_proxy.h"
#include "main_program/remote/automation_state.h"
#include "main_program/remote/rpc_server_thread.h"
#include "tests/support/fake_automation_services.h"
#include "tests/support/forked_child.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/support/trace_to_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kOwnPid = 0; // the window a process registers: its pid, as the tool does

// A process that registers a window over the RPC wire each time it is told to, each time on a
// connection of its own that it drops again, as the tool does, and reports that the call was
// answered; it never clears the registration. Forked before the server's threads exist.
class RegisteringProcess final {
public:
    RegisteringProcess(std::uint16_t port, std::int32_t window)
        : m_child([port, window](const test::ForkedChild::Report& report) {
              bool answered = false;
              {
                  platform::rpc::RpcBindingOptions options;
                  options.timeout = 10s;
                  AutomationProxy proxy("127.0.0.1", port, options);
                  answered = proxy.RegisterAutomationWindow(window == kOwnPid ? ::getpid() : window, 1).Ok();
              }
              report(answered ? 'a' : 'x');
          }),
          m_window(window == kOwnPid ? m_child.Pid() : window) {}

    std::int64_t Window() const { return m_window; }
    // True once its call was answered (bounded).
    bool Register() { return m_child.Go(20s) == 'a'; }
    void Kill() { m_child.Kill(); }

private:
    test::ForkedChild m_child;
    std::int64_t m_window;
};

TEST(ToolRegistration, AWindowCountsOnlyWhileTheProcessThatRegisteredItRuns) {
    const std::uint16_t port = static_cast<std::uint16_t>(test::FreePort());
    ASSERT_NE(port, 0);
    const struct {
        const char* name;
        std::int32_t window;
    } cases[] = {{"its own pid", kOwnPid}, {"a value that names no process", -2}};
    // Every process is made before the server runs threads.
    RegisteringProcess killed[] = {{port, cases[0].window}, {port, cases[1].window}};
    RegisteringProcess staying(port, kOwnPid);
    RegisteringProcess late(port, kOwnPid);

    test::InstalledFakes fakes;
    RpcServerThread thread(fakes.Services(), test::OwnRights());
    thread.Start(port, "");
    thread.WaitStarted();
    ASSERT_TRUE(thread.Serving());

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(killed[i].Register());
        EXPECT_EQ(fakes.automation.ToolWindow(), killed[i].Window());
        // Killed without clearing its registration: no tool, at once.
        killed[i].Kill();
        EXPECT_EQ(fakes.automation.ToolWindow(), 0);
    }

    // One that still runs stays registered, while others come and go.
    ASSERT_TRUE(staying.Register());
    EXPECT_EQ(fakes.automation.ToolWindow(), staying.Window());
    ASSERT_TRUE(late.Register());
    EXPECT_EQ(fakes.automation.ToolWindow(), late.Window());
    ASSERT_TRUE(staying.Register());
    late.Kill();
    EXPECT_EQ(fakes.automation.ToolWindow(), staying.Window());
    thread.Stop();
}

// A process that enters scenario mode over the RPC wire when told to, on a connection it drops
// again, as the tool's run does, and never leaves it. Forked before the server's threads exist.
class ScenarioProcess final {
public:
    explicit ScenarioProcess(std::uint16_t port)
        : m_child([port](const test::ForkedChild::Report& report) {
              bool answered = false;
              {
                  platform::rpc::RpcBindingOptions options;
                  options.timeout = 10s;
                  AutomationProxy proxy("127.0.0.1", port, options);
                  answered = proxy.PrepareODV2ForExecution(1, 0).Ok();
              }
              report(answered ? 'a' : 'x');
          }) {}

    pid_t Pid() const { return m_child.Pid(); }
    bool EnterScenario() { return m_child.Go(20s) == 'a'; }
    void Kill() { m_child.Kill(); }

private:
    test::ForkedChild m_child;
};

const std::vector<std::string> kScenarioStart = {"start", "title", "start button off", "menus off"};
// As PrepareODV2ForExecution(0, 0): the connections are left running.
const std::vector<std::string> kScenarioEnd = {"end", "title", "start button on", "menus on"};

TEST(ToolRegistration, ScenarioModeEndsWithTheProcessThatEnteredIt) {
    const std::uint16_t port = static_cast<std::uint16_t>(test::FreePort());
    ASSERT_NE(port, 0);
    ScenarioProcess killed(port);
    ScenarioProcess staying(port);
    ScenarioProcess next(port);

    test::TempDir dir;
    const std::string trace = dir.file("trace.log");
    const test::TraceToFile tracing(trace, kTraceGeneral);
    ASSERT_TRUE(tracing.Opened());
    test::InstalledFakes fakes;
    RpcServerThread thread(fakes.Services(), test::OwnRights());
    thread.Start(port, "");
    thread.WaitStarted();
    ASSERT_TRUE(thread.Serving());

    // A tool that still runs keeps its scenario mode, whatever the GUI thread's timer asks.
    ASSERT_TRUE(staying.EnterScenario());
    EXPECT_EQ(fakes.automation.ScenarioRunning(), 1);
    EXPECT_EQ(fakes.window.Calls(), kScenarioStart);
    for (int tick = 0; tick < 3; ++tick) {
        thread.FollowScenarioTool();
    }
    EXPECT_EQ(fakes.automation.ScenarioRunning(), 1);
    EXPECT_EQ(fakes.window.Calls(), kScenarioStart);

    // The mode belongs to the last process that entered it: once that one is killed, the next tick
    // leaves it as the end of a scenario would, and says why.
    ASSERT_TRUE(killed.EnterScenario());
    const pid_t killedPid = killed.Pid();
    fakes.window.ClearCalls();
    killed.Kill();
    thread.FollowScenarioTool();
    EXPECT_EQ(fakes.automation.ScenarioRunning(), 0);
    EXPECT_EQ(fakes.window.Calls(), kScenarioEnd);
    thread.FollowScenarioTool();
    EXPECT_EQ(fakes.window.Calls(), kScenarioEnd) << "left twice";
    const std::string line = "Scenario mode left: the Automation Tool (process " + std::to_string(killedPid) +
                             ") that entered it has ended";
    EXPECT_NE(test::ReadFile(trace).find(line), std::string::npos) << test::ReadFile(trace);

    // A tool started next enters it again, and keeps it while it runs.
    fakes.window.ClearCalls();
    ASSERT_TRUE(next.EnterScenario());
    thread.FollowScenarioTool();
    EXPECT_EQ(fakes.automation.ScenarioRunning(), 1);
    EXPECT_EQ(fakes.window.Calls(), kScenarioStart);
    thread.Stop();
}

} // namespace
} // namespace ondara
