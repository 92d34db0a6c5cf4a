// The server answers only its own user's processes (or the user an elevated start was made for):
// another local user's connection is closed before a byte is answered.

#include "platform/process_handle.h"
#include "platform/rpc/rpc_client.h"
#include "platform/rpc/rpc_server.h"
#include "platform/socket_owner.h"
#include "tests/rpc/echo_interface.h"
#include "tests/support/refused_calls.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ondara::platform::rpc {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using test::EchoInterface;

constexpr uid_t kOtherUser = 65534;
constexpr uid_t kInvokingUser = 65533;

Bytes BindPdu() {
    BindBody bind;
    bind.contexts.push_back({0, EchoInterface::Id(), {NdrTransferSyntax()}});
    return EncodeBind(PduType::kBind, 1, bind);
}

class PeerOwnerTest : public ::testing::Test {
protected:
    void Start(RpcServerOptions options) {
        server = std::make_unique<RpcServer>(test::OwnRights(), options);
        server->RegisterInterface(echo);
        ASSERT_EQ(server->Listen(0), 0);
    }

    // The size of the first answer a process of `user` gets to a bind; nullopt without root.
    std::optional<std::size_t> AnswerTo(uid_t user, const char* host) {
        const Bytes bind = BindPdu();
        const int port = server->Port();
        // Exit status: the answer's size, capped; 255 when nothing came in time.
        const std::optional<int> status = test::RunAsUser(user, [&] {
            const std::optional<std::size_t> size = test::FirstAnswerSize(host, port, bind);
            return size ? static_cast<int>(std::min<std::size_t>(*size, 200)) : 255;
        });
        if (!status) {
            return std::nullopt;
        }
        EXPECT_NE(*status, 255) << "no answer and no close within the bound";
        return static_cast<std::size_t>(*status);
    }

    bool OwnClientServed(const char* host) {
        RpcBindingOptions options;
        options.timeout = 10s;
        RpcBinding binding(host, server->Port(), EchoInterface::Id(), options);
        const Bytes one{1, 0, 0, 0};
        return binding.Call(0, one).status == RpcStatus::kOk;
    }

    std::shared_ptr<EchoInterface> echo = std::make_shared<EchoInterface>();
    std::unique_ptr<RpcServer> server;
};

TEST_F(PeerOwnerTest, KernelNamesTheOwnerOfALoopbackPeer) {
    Start({});
    test::LoopbackListener listener;
    ASSERT_TRUE(listener.Valid());
    const UniqueFd client(listener.Connect());
    ASSERT_TRUE(client.Valid());
    const UniqueFd accepted = listener.Accept();
    ASSERT_TRUE(accepted.Valid());
    EXPECT_EQ(platform::LoopbackPeerOwner(accepted.Get()), std::optional<uid_t>(::getuid()));
}

// A child that does `prepare`, then waits until it is killed. Its pid once it has prepared, else -1
// (the child then gone).
pid_t ForkWaiting(const std::function<bool()>& prepare) {
    int ready[2];
    if (::pipe(ready) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        (void)!::write(ready[1], prepare() ? "r" : "x", 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char c = 0;
    const bool prepared = child > 0 && ::read(ready[0], &c, 1) == 1 && c == 'r';
    ::close(ready[0]);
    if (child > 0 && !prepared) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return prepared ? child : -1;
}

// The process at the other end is held while it runs, whatever pid it is first looked for by; once
// it has ended, or closed its end, the connection has no process any more.
TEST(PeerProcess, KernelAndProcNameTheProcessOfALoopbackPeer) {
    test::LoopbackListener listener;
    ASSERT_TRUE(listener.Valid());
    UniqueFd own(listener.Connect());
    ASSERT_TRUE(own.Valid());
    const UniqueFd ownAccepted = listener.Accept();
    PeerProcessFinder finder;
    for (const pid_t likely : {::getpid(), pid_t{0}, pid_t{1}}) {
        const LoopbackPeer peer = finder.Find(ownAccepted.Get(), likely);
        EXPECT_EQ(peer.state, LoopbackPeer::State::kHeld) << likely;
        EXPECT_EQ(peer.pid, ::getpid()) << likely;
        EXPECT_TRUE(peer.process.Valid() && ProcessRunning(peer.process.Get())) << likely;
    }
    own.Reset();
    EXPECT_EQ(finder.Find(ownAccepted.Get(), ::getpid()).state, LoopbackPeer::State::kGone);

    const pid_t child = ForkWaiting([&] { return listener.Connect() >= 0; });
    ASSERT_GT(child, 0);
    const UniqueFd childAccepted = listener.Accept();
    LoopbackPeer peer = finder.Find(childAccepted.Get(), 0);
    EXPECT_EQ(peer.state, LoopbackPeer::State::kHeld);
    EXPECT_EQ(peer.pid, child);
    const pid_t likely[] = {::getpid(), 1, child};
    EXPECT_EQ(finder.Find(childAccepted.Get(), likely).pid, child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(peer.process.Valid() && ProcessRunning(peer.process.Get()));
    EXPECT_EQ(finder.Find(childAccepted.Get(), child).state, LoopbackPeer::State::kGone);

    // A socket that is not a connection: the kernel names no peer, so nothing is known.
    EXPECT_EQ(finder.Find(listener.Fd(), 0).state, LoopbackPeer::State::kUnknown);
}

// A process's start time names it while it runs, whatever its name holds; once it has ended there
// is none, as its pid may name another process by then.
TEST(PeerProcess, AStartTimeNamesTheProcessWhileItRuns) {
    const pid_t child = ForkWaiting([] { return ::prctl(PR_SET_NAME, "x) R 1 2 3 4 5") == 0; });
    ASSERT_GT(child, 0);
    const UniqueFd own(OpenProcessHandle(::getpid()));
    const UniqueFd process(OpenProcessHandle(child));
    if (!own.Valid() || !process.Valid()) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        GTEST_SKIP() << "no pidfd here";
    }
    const std::optional<std::uint64_t> ownStart = ProcessStartTime(::getpid(), own.Get());
    const std::optional<std::uint64_t> childStart = ProcessStartTime(child, process.Get());
    // Clock ticks since the boot, as /proc/uptime counts them now.
    std::ifstream uptime("/proc/uptime");
    double seconds = 0;
    uptime >> seconds;
    const auto now = static_cast<std::uint64_t>(seconds * static_cast<double>(::sysconf(_SC_CLK_TCK))) + 1;
    ASSERT_TRUE(ownStart.has_value());
    ASSERT_TRUE(childStart.has_value());
    EXPECT_LE(*ownStart, *childStart);
    EXPECT_LE(*childStart, now);
    EXPECT_GT(*childStart, 0u);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(ProcessStartTime(child, process.Get()), std::nullopt);
}

// A pidfd refused for want of the kernel's support or of the right is asked for once: no later
// lookup looks for a process it could not hold, and a closed end is still seen. A pidfd missing for
// another reason (no descriptor left) is asked for again.
TEST(PeerProcess, APidfdRefusedOnceIsNeverAskedForAgain) {
    const struct {
        const char* name;
        int error;
        bool refused;
    } cases[] = {
        {"no pidfd_open", ENOSYS, true},
        {"filtered out", EPERM, true},
        {"no descriptor left", EMFILE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LoopbackListener listener;
        ASSERT_TRUE(listener.Valid());
        UniqueFd own(listener.Connect());
        const UniqueFd accepted = listener.Accept();
        ASSERT_TRUE(accepted.Valid());
        int asked = 0;
        PeerProcessFinder finder([&](pid_t pid) {
            if (++asked == 1) {
                errno = c.error;
                return -1;
            }
            return OpenProcessHandle(pid);
        });
        EXPECT_EQ(finder.Find(accepted.Get(), ::getpid()).state, LoopbackPeer::State::kUnknown);
        EXPECT_EQ(finder.HoldsProcesses(), !c.refused);
        for (const pid_t likely : {::getpid(), pid_t{0}}) {
            const LoopbackPeer peer = finder.Find(accepted.Get(), likely);
            EXPECT_EQ(peer.state, c.refused ? LoopbackPeer::State::kUnknown : LoopbackPeer::State::kHeld)
                << likely;
            EXPECT_EQ(peer.process.Valid(), !c.refused) << likely;
        }
        EXPECT_EQ(asked, c.refused ? 1 : 3);
        own.Reset();
        EXPECT_EQ(finder.Find(accepted.Get(), ::getpid()).state, LoopbackPeer::State::kGone);
    }
}

// Under a seccomp filter that refuses pidfd_open, as some container profiles do, a connection's
// process is not known and no longer looked for, and a closed end is still seen.
TEST(PeerProcess, APidfdFilteredOutLeavesTheProcessUnknown) {
    test::LoopbackListener listener;
    ASSERT_TRUE(listener.Valid());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!test::RefuseCalls({{SYS_pidfd_open, EPERM}})) {
            ::_exit(2);
        }
        UniqueFd own(listener.Connect());
        const UniqueFd accepted = listener.Accept();
        PeerProcessFinder finder;
        bool right = finder.Find(accepted.Get(), ::getpid()).state == LoopbackPeer::State::kUnknown &&
                     !finder.HoldsProcesses() &&
                     finder.Find(accepted.Get(), 0).state == LoopbackPeer::State::kUnknown;
        own.Reset();
        right = right && finder.Find(accepted.Get(), ::getpid()).state == LoopbackPeer::State::kGone;
        ::_exit(right ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "no seccomp filter can be set here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PeerOwnerTest, AnotherUserIsClosedUnansweredWhileTheOwnerIsServed) {
    Start({});
    for (const char* host : {"127.0.0.1", "::1"}) {
        const std::optional<std::size_t> other = AnswerTo(kOtherUser, host);
        if (!other) {
            GTEST_SKIP() << "switching a process to another user needs root";
        }
        EXPECT_EQ(*other, 0u) << host;
        EXPECT_TRUE(OwnClientServed(host)) << host;
    }
}

TEST_F(PeerOwnerTest, AnotherUsersConnectionsTakeNoPlaceOfTheOwners) {
    RpcServerOptions options;
    options.maxConnections = 1;
    Start(options);
    RpcBindingOptions bounded;
    bounded.timeout = 10s;
    RpcBinding binding("127.0.0.1", server->Port(), EchoInterface::Id(), bounded);
    const Bytes one{1, 0, 0, 0};
    ASSERT_EQ(binding.Call(0, one).status, RpcStatus::kOk); // its connection stays, idle
    for (int i = 0; i < 3; ++i) {
        const std::optional<std::size_t> other = AnswerTo(kOtherUser, "127.0.0.1");
        if (!other) {
            GTEST_SKIP() << "switching a process to another user needs root";
        }
        EXPECT_EQ(*other, 0u);
    }
    EXPECT_EQ(server->ConnectionCount(), 1); // the owner's, never given up for another user's
    EXPECT_EQ(binding.Call(0, one).status, RpcStatus::kOk);
}

TEST_F(PeerOwnerTest, AnElevatedServerServesTheUserItWasStartedFor) {
    RpcServerOptions options;
    options.servedUsers = platform::ServedUsersOf(0, 0, std::to_string(kInvokingUser).c_str(), nullptr);
    Start(options);
    const std::optional<std::size_t> invoking = AnswerTo(kInvokingUser, "127.0.0.1");
    if (!invoking) {
        GTEST_SKIP() << "switching a process to another user needs root";
    }
    EXPECT_GE(*invoking, kHeaderSize); // the bind_ack
    EXPECT_EQ(AnswerTo(kOtherUser, "127.0.0.1"), std::optional<std::size_t>(0));
    EXPECT_TRUE(OwnClientServed("127.0.0.1"));
}

} // namespace
} // namespace ondara::platform::rpc
