// The main program counts the Automation tool's registered window only while the process that
// registered it runs: a tool that ended without clearing it (killed, or its clearing call lost while
// the program was stopped) leaves no tool behind, so the menu may open one again at once.

#include "automation_interface/automation_proxy.h"
#include "main_program/remote/automation_state.h"
#include "main_program/remote/rpc_server_thread.h"
#include "tests/support/fake_automation_services.h"
#include "tests/support/forked_child.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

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

} // namespace
} // namespace ondara
