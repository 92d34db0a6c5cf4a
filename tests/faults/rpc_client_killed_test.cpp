#include "automation_interface/automation_interface.h"
#include "automation_interface/automation_proxy.h"
#include "main_program/remote/automation_state.h"
#include "main_program/remote/rpc_server_thread.h"
#include "tests/support/fake_automation_services.h"

#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

// A client in a child process: forked before the server's threads exist, told to start through
// a pipe, reporting through another that its call is on the wire, then left until it is killed.
class CallerProcess final {
public:
    CallerProcess(std::uint16_t port, CallerConduct conduct) {
        int go[2], sent[2];
        if (::pipe(go) != 0 || ::pipe(sent) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(go[1]);
            ::close(sent[0]);
            char c;
            if (::read(go[0], &c, 1) != 1) {
                ::_exit(1);
            }
            Act(port, conduct, sent[1]);
            for (;;) {
                ::pause();
            }
        }
        ::close(go[0]);
        ::close(sent[1]);
        m_go = go[1];
        m_sent = sent[0];
    }
    ~CallerProcess() {
        Kill();
        ::close(m_go);
        ::close(m_sent);
    }
    CallerProcess(const CallerProcess&) = delete;
    CallerProcess& operator=(const CallerProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // Lets the child call; true once it has sent (bounded).
    bool CallAndWaitSent() {
        if (::write(m_go, "g", 1) != 1) {
            return false;
        }
        pollfd p{m_sent, POLLIN, 0};
        char c;
        return ::poll(&p, 1, 10000) == 1 && ::read(m_sent, &c, 1) == 1;
    }
    void Kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    static void Act(std::uint16_t port, CallerConduct conduct, int sent) {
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
            (void)::write(sent, "s", 1);
            return;
        }
        AutomationProxy proxy("127.0.0.1", port, Bounded(60s));
        // Known to answer at once; the next call then waits in the server for the window.
        if (!proxy.VersionOfODV2().Ok()) {
            ::_exit(2);
        }
        (void)::write(sent, "s", 1);
        proxy.PrepareODV2ForExecution(1, 0);
    }

    pid_t m_pid = -1;
    int m_go = -1;
    int m_sent = -1;
};

class RpcClientKilled : public ::testing::TestWithParam<CallerConduct> {};

TEST_P(RpcClientKilled, ServerAnswersOthersAndStopsCleanly) {
    const auto port = static_cast<std::uint16_t>(test::FreePort());
    CallerProcess caller(port, GetParam());
    ASSERT_TRUE(caller.Started());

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
        // The dead caller's scenario mode stays until the next end of scenario.
        EXPECT_TRUE(test::Eventually([&fakes] { return fakes.automation.scenarioRunning.load() == 1; }));
    }
    EXPECT_EQ(other.PrepareODV2ForExecution(0, 0).value, 0);
    EXPECT_EQ(fakes.automation.scenarioRunning.load(), 0);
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
