/*
 * Runs the project's RPC client and server against each other over real loopback sockets in one
 * process. Most tests use a fixture that starts a server on a port the system picks, then call it
 * through an RpcBinding, or through a raw socket where the input must be malformed. Operation 2 of
 * the echo interface blocks until the test releases it or the server stops, which is how tests
 * hold calls and connections open. Such tests wait until the calls have entered before they check
 * limits, parallel service or stopping; without that wait the outcome would depend on thread
 * timing.
 */
#include "platform/rpc/rpc_client.h"
#include "platform/rpc/rpc_server.h"
#include "tests/rpc/echo_interface.h"
#include "tests/rpc_net/echo_calls.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <thread>

namespace ondara::platform::rpc {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using test::EchoInterface;

using test::Bounded;
using test::Int;
using test::IntOf;

// Polls a condition for at most 10 s.
template <typename F> bool Eventually(F condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    // One last look, for a condition that came true during the final sleep.
    return condition();
}

// Gives each test a server of its own, already listening. The options are a constructor parameter
// because the server takes them when it is built, so a derived fixture has to hand its limits up
// from its own constructor.
class RpcLoopbackTest : public ::testing::Test {
protected:
    explicit RpcLoopbackTest(RpcServerOptions options = {}) : server(test::OwnRights(), options) {
        server.RegisterInterface(echo);
        // EXPECT, not ASSERT: the ASSERT macros return from the function, which gtest does not
        // allow in a constructor.
        EXPECT_EQ(server.Listen(0), 0);
    }

    // Declared before the server, so it is built first and destroyed last.
    std::shared_ptr<EchoInterface> echo = std::make_shared<EchoInterface>();
    // The constructor's initializer replaces this default, so the options passed there are the
    // ones in force.
    RpcServer server{test::OwnRights()};
};

TEST_F(RpcLoopbackTest, ClientCallsOverBothLoopbackAddresses) {
    for (const char* host : {"127.0.0.1", "::1"}) {
        RpcBinding binding(host, server.Port(), EchoInterface::Id(), Bounded());
        const RpcCallResult result = binding.Call(0, Int(99));
        ASSERT_EQ(result.status, RpcStatus::kOk) << host;
        EXPECT_EQ(IntOf(result.stub), 100) << host;
    }
}

TEST_F(RpcLoopbackTest, LargeCallsTravelInFragmentsBothWays) {
    RpcBindingOptions options = Bounded();
    // The smallest fragment size makes the 20004-byte stub travel in many pieces.
    options.maxFragment = kMinFragmentSize;
    RpcBinding binding("127.0.0.1", server.Port(), EchoInterface::Id(), options);
    Bytes payload(20000);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // 13 is odd, so the bytes repeat only after 256 positions (index 0 gives 1, index 20 gives
        // 261, stored as 5), and a piece lost or out of place is likely to show.
        payload[i] = static_cast<std::uint8_t>(i * 13 + 1);
    }
    NdrWriter w;
    // Operation 1 takes a four-byte count and then the data. Its answer has the same layout, hence
    // the + 4 below.
    w.U32(static_cast<std::uint32_t>(payload.size()));
    w.Bytes(payload.data(), payload.size());
    const RpcCallResult result = binding.Call(1, w.Buffer());
    ASSERT_EQ(result.status, RpcStatus::kOk);
    ASSERT_EQ(result.stub.size(), payload.size() + 4);
    // Reading the payload backwards gives the expected answer without a reversed copy.
    EXPECT_TRUE(std::equal(payload.rbegin(), payload.rend(), result.stub.begin() + 4));
}

TEST_F(RpcLoopbackTest, ClientSeesFaultsAndRejections) {
    RpcBinding binding("127.0.0.1", server.Port(), EchoInterface::Id(), Bounded());
    // The interface has no operation 9. The fault must come back as a result with its code, not as
    // a lost connection.
    RpcCallResult result = binding.Call(9, Int(1));
    EXPECT_EQ(result.status, RpcStatus::kFault);
    EXPECT_EQ(result.faultStatus, kFaultOpRangeError);
    // One byte is too short for the integer that operation 0 reads.
    result = binding.Call(0, Bytes{1});
    EXPECT_EQ(result.faultStatus, kFaultBadStubData);
    EXPECT_EQ(binding.Call(0, Int(1)).status, RpcStatus::kOk); // still usable after faults

    // Constructing a binding reports nothing; the refusal of the unknown interface appears as the
    // status of the first call.
    RpcBinding unknown("127.0.0.1", server.Port(), {*ParseUuid("11111111-2222-3333-4444-555555555555"), 1, 0},
                       Bounded());
    EXPECT_EQ(unknown.Call(0, Int(1)).status, RpcStatus::kBindRejected);
    // The binding takes numeric addresses only, so a host name fails as a connect error even
    // though the server is running.
    RpcBinding notNumeric("localhost", server.Port(), EchoInterface::Id(), Bounded());
    EXPECT_EQ(notNumeric.Call(0, Int(1)).status, RpcStatus::kConnectFailed);
}

TEST_F(RpcLoopbackTest, ConcurrentCallersAreServedInParallel) {
    RpcBinding binding("127.0.0.1", server.Port(), EchoInterface::Id(), Bounded());
    // Two calls that block until released prove two connections are served at once.
    auto blocked1 = std::async(std::launch::async, [&] { return binding.Call(2, {}); });
    auto blocked2 = std::async(std::launch::async, [&] { return binding.Call(2, {}); });
    // Both handlers must be inside before the callers start, or the calls below might run with
    // nothing blocked.
    ASSERT_TRUE(echo->WaitEntered(2));
    std::vector<std::future<bool>> callers;
    for (int t = 0; t < 8; ++t) {
        callers.push_back(std::async(std::launch::async, [&, t] {
            bool ok = true;
            for (int i = 0; i < 25; ++i) {
                // Each caller has its own range of numbers, so an answer given to the wrong thread
                // shows: caller 3 in round 7 sends 3007 and must get 3008.
                const RpcCallResult r = binding.Call(0, Int(t * 1000 + i));
                ok = ok && r.status == RpcStatus::kOk && IntOf(r.stub) == t * 1000 + i + 1;
            }
            return ok;
        }));
    }
    for (auto& caller : callers) {
        EXPECT_TRUE(caller.get());
    }
    // Released only after all 200 short calls are done, so none of them can have waited for a
    // blocked one.
    echo->Release();
    // Operation 2 answers 1 when released and 0 when the server stops first.
    EXPECT_EQ(IntOf(blocked1.get().stub), 1);
    EXPECT_EQ(IntOf(blocked2.get().stub), 1);
}

// In a network of its own whose free-port range is two ports, the first the system picks for
// 127.0.0.1 is taken on ::1: any-port listening takes the other one on both addresses.
TEST(RpcAnyPort, APortTakenOnTheIPv6LoopbackIsPassedOver) {
    // Carries the reason for skipping out of the thread: a return in the lambda ends only the
    // lambda, so the skip itself is made in the test body.
    std::string skipped;
    // On Linux a network namespace belongs to a thread and passes to the threads it starts. A
    // separate thread keeps the rest of the test program in its usual network, while the server
    // started here gets the private one.
    std::thread([&] {
        if (skipped = test::EnterPrivateNetwork(); !skipped.empty()) {
            return;
        }
        constexpr int kLow = 40000;
        // A failed write to the stream raises no error here, so the range is read back and
        // compared. The writing stream is a temporary, closed at the end of its statement and thus
        // before the read.
        const auto portRange = [](int low, int high) {
            std::ofstream("/proc/sys/net/ipv4/ip_local_port_range") << low << ' ' << high << '\n';
            int setLow = 0;
            int setHigh = 0;
            std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> setLow >> setHigh;
            return setLow == low && setHigh == high;
        };
        if (!portRange(kLow, kLow + 1)) {
            skipped = "the port range of the private network cannot be set";
            return;
        }
        // The port the system gives first.
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, which asks the system to choose one; getsockname then tells which.
        sockaddr_in any4{};
        any4.sin_family = AF_INET;
        any4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof any4;
        ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&any4), sizeof any4), 0);
        ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&any4), &length), 0);
        const int first = ntohs(any4.sin_port);
        ::close(probe);
        ASSERT_TRUE(first == kLow || first == kLow + 1) << first;

        const int taken = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(taken, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        sockaddr_in6 loop6{};
        loop6.sin6_family = AF_INET6;
        loop6.sin6_addr = in6addr_loopback;
        loop6.sin6_port = htons(static_cast<std::uint16_t>(first));
        // Binding is enough to hold the port; the socket never needs to listen.
        if (::bind(taken, reinterpret_cast<sockaddr*>(&loop6), sizeof loop6) != 0) {
            skipped = "no IPv6 loopback";
            ::close(taken);
            return;
        }
        // The system may offer either port first, so a single round could pass by luck. Each
        // round's server is destroyed at its end, which frees the port for the next.
        for (int round = 0; round < 10; ++round) {
            RpcServer server{test::OwnRights()};
            server.RegisterInterface(std::make_shared<EchoInterface>());
            ASSERT_EQ(server.Listen(0), 0) << round;
            const int other = first == kLow ? kLow + 1 : kLow;
            EXPECT_EQ(server.Port(), other) << round;
            // Both ports of the narrow range are in use now, and an outgoing connection needs one
            // too. The range is narrowed again before the next round listens.
            ASSERT_TRUE(portRange(kLow + 100, kLow + 199)); // room for the callers' own ports
            for (const char* host : {"127.0.0.1", "::1"}) {
                RpcBinding binding(host, server.Port(), EchoInterface::Id(), Bounded());
                EXPECT_EQ(IntOf(binding.Call(0, Int(round)).stub), round + 1) << host;
            }
            ASSERT_TRUE(portRange(kLow, kLow + 1));
        }
        ::close(taken);
    }).join();
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
}

class RpcLimitTest : public RpcLoopbackTest {
protected:
    // Static, because it runs to produce the base class's argument, before the base is built. One
    // connection more than calls leaves room for a client that is connected but refused a call.
    static RpcServerOptions Limits() {
        RpcServerOptions options;
        options.maxCalls = 2;
        options.maxConnections = 3;
        return options;
    }
    RpcLimitTest() : RpcLoopbackTest(Limits()) {}
};

TEST_F(RpcLimitTest, CallsAndConnectionsBeyondTheLimits) {
    RpcBinding binding("127.0.0.1", server.Port(), EchoInterface::Id(), Bounded());
    auto blocked1 = std::async(std::launch::async, [&] { return binding.Call(2, {}); });
    auto blocked2 = std::async(std::launch::async, [&] { return binding.Call(2, {}); });
    ASSERT_TRUE(echo->WaitEntered(2));
    // The two blocked calls occupy their connections, so this one opens a third. It is refused
    // with a fault, and the connection stays open.
    const RpcCallResult busy = binding.Call(0, Int(1));
    EXPECT_EQ(busy.status, RpcStatus::kFault);
    EXPECT_EQ(busy.faultStatus, kFaultServerTooBusy);
    // Three connections are open now, the third idle once its refusal is sent: a fourth takes its
    // place and is served (the calls are still at their limit).
    ASSERT_TRUE(Eventually([&] { return server.IdleConnectionCount() == 1; }));
    EXPECT_EQ(server.ConnectionCount(), 3);
    RpcBinding extra("127.0.0.1", server.Port(), EchoInterface::Id(), Bounded());
    // A fault, not a lost connection, is the proof here: the newcomer was let in and got an answer
    // to its request.
    const RpcCallResult served = extra.Call(0, Int(1));
    EXPECT_EQ(served.status, RpcStatus::kFault);
    EXPECT_EQ(served.faultStatus, kFaultServerTooBusy);
    // Polled, as the count may take a moment to settle after one connection replaces another.
    EXPECT_TRUE(Eventually([&] { return server.ConnectionCount() == 3; }));
    echo->Release();
    EXPECT_EQ(blocked1.get().status, RpcStatus::kOk);
    EXPECT_EQ(blocked2.get().status, RpcStatus::kOk);
    // The binding's idle connection may have been the one that gave way; a caller must not notice.
    EXPECT_EQ(binding.Call(0, Int(1)).status, RpcStatus::kOk);
}

class RpcBusyLimitTest : public RpcLoopbackTest {
protected:
    // With as many calls as connections, both connections can be in a call at once, and then none
    // is idle to give way.
    static RpcServerOptions Limits() {
        RpcServerOptions options;
        options.maxCalls = 2;
        options.maxConnections = 2;
        return options;
    }
    RpcBusyLimitTest() : RpcLoopbackTest(Limits()) {}
};

TEST_F(RpcBusyLimitTest, ConnectionBeyondTheLimitIsClosedWhenAllAreInACall) {
    RpcBinding binding("127.0.0.1", server.Port(), EchoInterface::Id(), Bounded());
    auto blocked1 = std::async(std::launch::async, [&] { return binding.Call(2, {}); });
    auto blocked2 = std::async(std::launch::async, [&] { return binding.Call(2, {}); });
    ASSERT_TRUE(echo->WaitEntered(2));
    RpcBinding extra("127.0.0.1", server.Port(), EchoInterface::Id(), Bounded());
    // The connect itself succeeds and the server then closes, hence kConnectionLost and not
    // kConnectFailed.
    EXPECT_EQ(extra.Call(0, Int(1)).status, RpcStatus::kConnectionLost);
    echo->Release();
    EXPECT_EQ(blocked1.get().status, RpcStatus::kOk);
    EXPECT_EQ(blocked2.get().status, RpcStatus::kOk);
    // The same binding works again once there is room: a lost connection does not spoil it.
    EXPECT_EQ(extra.Call(0, Int(1)).status, RpcStatus::kOk);
}

// A raw client socket for malformed input.
int RawConnect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Bounds each read, so a server that keeps the connection open fails the test instead of
    // hanging it.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// Reads until the server closes; false when it did not close within the receive timeout.
bool ServerCloses(int fd) {
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A reset counts as closed too: TCP may send one when a socket is closed with input still
        // unread.
        if (n == 0 || (n < 0 && errno == ECONNRESET)) {
            return true;
        }
        if (n < 0) {
            return false;
        }
    }
}

TEST_F(RpcLoopbackTest, MalformedStreamsCloseTheConnectionOnly) {
    BindBody bind;
    bind.contexts.push_back({0, EchoInterface::Id(), {NdrTransferSyntax()}});
    const Bytes bindPdu = EncodeBind(PduType::kBind, 1, bind);
    // Sixteen bytes with no body after them, from a client that keeps its side open: the server
    // has to close on the header alone.
    Bytes oversize = {5, 0, 0, 3, 0x10, 0, 0, 0, 0xff, 0xff, 0, 0, 1, 0, 0, 0};
    Bytes garbage(64, 0xa5);
    const struct {
        const char* name;
        Bytes bytes;
        bool closeWrite; // the client closes its side after sending
    } cases[] = {
        {"oversize fragment", oversize, false},
        {"garbage", garbage, false},
        {"closed mid-header", Bytes(bindPdu.begin(), bindPdu.begin() + 10), true},
        {"closed mid-body", Bytes(bindPdu.begin(), bindPdu.begin() + 40), true},
    };
    for (const auto& c : cases) {
        const int fd = RawConnect(server.Port());
        ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.bytes.size()));
        // Ends only the sending direction. The server sees the end of input in the middle of a
        // PDU, while the client can still read and so observe the close.
        if (c.closeWrite) {
            ::shutdown(fd, SHUT_WR);
        }
        EXPECT_TRUE(ServerCloses(fd)) << c.name;
        ::close(fd);
    }
    // The client can see the close before the server has dropped the connection from its count.
    EXPECT_TRUE(Eventually([&] { return server.ConnectionCount() == 0; }));
    RpcBinding binding("127.0.0.1", server.Port(), EchoInterface::Id(), Bounded());
    EXPECT_EQ(binding.Call(0, Int(1)).status, RpcStatus::kOk);
}

TEST_F(RpcLoopbackTest, StopEndsIdleStalledAndWaitingConnections) {
    RpcBinding binding("127.0.0.1", server.Port(), EchoInterface::Id(), Bounded());
    ASSERT_EQ(binding.Call(0, Int(1)).status, RpcStatus::kOk); // leaves an idle connection
    const int stalled = RawConnect(server.Port());             // half a PDU, then silence
    ASSERT_EQ(::send(stalled, "\x05\x00\x0b", 3, MSG_NOSIGNAL), 3);
    auto blocked = std::async(std::launch::async, [&] { return binding.Call(2, {}); });
    ASSERT_TRUE(echo->WaitEntered(1));
    // The stop has to end a connection waiting for the rest of a PDU and a call still inside its
    // handler, and leave both counts at zero when it returns.
    server.Stop(200ms);
    EXPECT_EQ(server.ConnectionCount(), 0);
    EXPECT_EQ(server.ActiveCalls(), 0);
    const RpcCallResult result = blocked.get(); // the call saw the stop: "not released", or no reply
    // 200 ms may or may not be enough for the reply to leave, so both outcomes pass; only an
    // answer of 1, as if released, would be wrong.
    EXPECT_TRUE(result.status != RpcStatus::kOk || IntOf(result.stub) == 0);
    EXPECT_TRUE(ServerCloses(stalled));
    ::close(stalled);
    RpcBinding late("127.0.0.1", server.Port(), EchoInterface::Id(), Bounded());
    // Nothing listens any more, so the connect itself is refused.
    EXPECT_EQ(late.Call(0, Int(1)).status, RpcStatus::kConnectFailed);
}

TEST_F(RpcLoopbackTest, CallInProgressMayReplyWithinTheBound) {
    RpcBinding binding("127.0.0.1", server.Port(), EchoInterface::Id(), Bounded());
    auto blocked = std::async(std::launch::async, [&] { return binding.Call(2, {}); });
    ASSERT_TRUE(echo->WaitEntered(1));
    // The call sees the stop and returns 0 ("not released"): its reply still goes out.
    server.Stop(5s);
    // With 5 s to finish, the reply is required here, unlike in the test before, where it could be
    // lost.
    const RpcCallResult result = blocked.get();
    ASSERT_EQ(result.status, RpcStatus::kOk);
    EXPECT_EQ(IntOf(result.stub), 0);
}

TEST(RpcClientPool, ConnectionClosedByAServerRestartIsNotReused) {
    auto echo = std::make_shared<EchoInterface>();
    auto first = std::make_unique<RpcServer>(test::OwnRights());
    first->RegisterInterface(echo);
    ASSERT_EQ(first->Listen(0), 0);
    // Kept because the second server must take this very port for the binding to reach it.
    const std::uint16_t port = first->Port();
    RpcBinding binding("127.0.0.1", port, EchoInterface::Id(), Bounded());
    ASSERT_EQ(binding.Call(0, Int(1)).status, RpcStatus::kOk);
    first.reset(); // closes the pooled connection from the server's side
    RpcServer second{test::OwnRights()};
    second.RegisterInterface(echo);
    ASSERT_EQ(second.Listen(port), 0);
    // The pooled connection is dead, but the caller must get 6 on the first try, without seeing
    // kConnectionLost.
    const RpcCallResult result = binding.Call(0, Int(5));
    ASSERT_EQ(result.status, RpcStatus::kOk);
    EXPECT_EQ(IntOf(result.stub), 6);
}

TEST(RpcServerListen, TakenPortIsReported) {
    RpcServer first{test::OwnRights()};
    ASSERT_EQ(first.Listen(0), 0);
    RpcServer second{test::OwnRights()};
    // Listen returns 0 or an errno value, and a failed attempt must not leave the server marked as
    // listening.
    EXPECT_EQ(second.Listen(first.Port()), EADDRINUSE);
    EXPECT_FALSE(second.Listening());
}

} // namespace
} // namespace ondara::platform::rpc
