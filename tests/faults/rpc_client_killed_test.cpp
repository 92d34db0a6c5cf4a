#include "automation_interface/automation_interface.h"
#include "automation_interface/automation_proxy.h"
#include "main_program/remote/automation_state.h"
#include "main_program/remote/rpc_server_thread.h"
#include "tests/support/fake_automation_services.h"
#include "tests/support/forked_child.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/support/trace_to_file.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;

platform::rpc::RpcBindingOptions Bounded(std::chrono::milliseconds timeout) {
    platform::rpc::RpcBindingOptions options;
    options.timeout = timeout;
    return options;
}

enum class CallerConduct { HalfAPdu, WaitingCall };

// A client in a child process forked before the server's threads exist: told to start, it reports
// that its call is on the wire, then is left until it is killed.
class CallerProcess final {
public:
    CallerProcess(std::uint16_t port, CallerConduct conduct)
        : m_child([port, conduct](const test::ForkedChild::Report& report) { Act(port, conduct, report); }) {}

    bool Started() const { return m_child.Started(); }
    // Lets the child call; true once it has sent (bounded).
    bool CallAndWaitSent() { return m_child.Go(10s).has_value(); }
    void Kill() { m_child.Kill(); }

private:
    static void Act(std::uint16_t port, CallerConduct conduct, const test::ForkedChild::Report& sent) {
        if (conduct == CallerConduct::HalfAPdu) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // The first bytes of a bind PDU header (version 5.0, type 11), then nothing more.
            const unsigned char part[] = {5, 0, 11, 3, 0x10, 0, 0, 0, 0x48, 0};
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                (void)::send(fd, part, sizeof part, MSG_NOSIGNAL);
            }
            sent('s');
            return;
        }
        AutomationProxy proxy("127.0.0.1", port, Bounded(60s));
        // Known to answer at once; the next call then waits in the server for the window.
        if (!proxy.VersionOfODV2().Ok()) {
            ::_exit(2);
        }
        sent('s');
        proxy.PrepareODV2ForExecution(1, 0);
    }

    test::ForkedChild m_child;
};

class RpcClientKilled : public ::testing::TestWithParam<CallerConduct> {};

TEST_P(RpcClientKilled, ServerAnswersOthersAndStopsCleanly) {
    const auto port = static_cast<std::uint16_t>(test::FreePort());
    CallerProcess caller(port, GetParam());
    ASSERT_TRUE(caller.Started());

    test::TempDir dir;
    const std::string trace = dir.file("trace.log");
    const test::TraceToFile tracing(trace, kTraceGeneral);
    ASSERT_TRUE(tracing.Opened());
    test::InstalledFakes fakes;
    fakes.window.guiReady = GetParam() != CallerConduct::WaitingCall;
    RpcServerThread server(fakes.Services(), test::OwnRights());
    server.Start(port, "");
    server.WaitStarted();
    ASSERT_TRUE(server.Serving());

    ASSERT_TRUE(caller.CallAndWaitSent());
    if (GetParam() == CallerConduct::WaitingCall) {
        // The call has reached the server once it asks for the window.
        ASSERT_TRUE(test::Eventually([&fakes] { return fakes.window.guiReadyAsked.load() > 0; }));
    } else {
        std::this_thread::sleep_for(200ms); // half a PDU: the outcome holds whether it was read or not
    }
    caller.Kill();
    fakes.window.guiReady = true;

    AutomationProxy other("127.0.0.1", port, Bounded(10s));
    const AutomationCall version = other.VersionOfODV2();
    ASSERT_TRUE(version.Ok()) << platform::rpc::RpcStatusText(version.status);
    EXPECT_EQ(version.value, 0x20700000);
    if (GetParam() == CallerConduct::WaitingCall) {
        // The dead caller's wait ends without scenario mode: nobody would be left to end it.
        EXPECT_TRUE(test::Eventually([&trace] {
            return test::ReadFile(trace).find("Scenario mode not entered: its caller has gone") !=
                   std::string::npos;
        }));
        EXPECT_EQ(fakes.automation.ScenarioRunning(), 0);
        EXPECT_TRUE(fakes.window.Calls().empty());
    }
    EXPECT_EQ(other.PrepareODV2ForExecution(0, 0).value, 0);
    EXPECT_EQ(fakes.automation.ScenarioRunning(), 0);
    EXPECT_EQ(other.PoolServer().value, 1);

    server.Stop(3s);
    EXPECT_FALSE(server.Serving());
    EXPECT_TRUE(fakes.prompt.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Conducts, RpcClientKilled,
                         ::testing::Values(CallerConduct::HalfAPdu, CallerConduct::WaitingCall),
                         [](const auto& info) {
                             return info.param == CallerConduct::HalfAPdu ? std::string("HalfAPdu")
                                                                          : std::string("WaitingCall");
                         });

} // namespace
} // namespace ondara
