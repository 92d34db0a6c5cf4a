// Connections that send nothing, half a PDU or a fragmented call that never ends must not lock
// working clients out of the server.

#include "platform/rpc/rpc_client.h"
#include "platform/rpc/rpc_server.h"
#include "tests/rpc/echo_interface.h"
#include "tests/rpc_net/echo_calls.h"
#include "tests/support/endless_fragments.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <limits>
#include <thread>
#include <vector>

namespace ondara::platform::rpc {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using test::EchoInterface;

using test::Bounded;
using test::Int;
using test::IntOf;

int Connect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

void SendAll(int fd, const Bytes& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Waits up to `bound` for the server to close the connection (answers are read and dropped).
bool ClosedWithin(int fd, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    std::uint8_t buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) {
            return true;
        }
    }
}

Bytes BindPdu() {
    BindBody bind;
    bind.contexts.push_back({0, EchoInterface::Id(), {NdrTransferSyntax()}});
    return EncodeBind(PduType::kBind, 1, bind);
}

// Reads the bind_ack that answers BindPdu.
void ExpectBound(int fd) {
    std::uint8_t buffer[1024];
    pollfd pfd{fd, POLLIN, 0};
    ASSERT_GT(::poll(&pfd, 1, 10000), 0);
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GE(n, static_cast<ssize_t>(kHeaderSize));
    EXPECT_EQ(buffer[2], static_cast<std::uint8_t>(PduType::kBindAck));
}

class RpcIdleTest : public ::testing::Test {
protected:
    void Start(RpcServerOptions options) {
        server = std::make_unique<RpcServer>(test::OwnRights(), options);
        server->RegisterInterface(echo);
        ASSERT_EQ(server->Listen(0), 0);
    }
    void TearDown() override {
        for (int fd : held) {
            ::close(fd);
        }
    }
    int Hold(int fd) {
        held.push_back(fd);
        return fd;
    }

    std::shared_ptr<EchoInterface> echo = std::make_shared<EchoInterface>();
    std::unique_ptr<RpcServer> server;
    std::vector<int> held;
};

TEST_F(RpcIdleTest, SilentAndHalfSentConnectionsNeverLockAClientOut) {
    Start({}); // the program's own limits: 64 connections
    RpcBinding binding("127.0.0.1", server->Port(), EchoInterface::Id(), Bounded());
    ASSERT_EQ(binding.Call(0, Int(1)).status, RpcStatus::kOk); // a working client, idle between calls
    const Bytes bind = BindPdu();
    for (int i = 0; i < 100; ++i) {
        const int fd = Hold(Connect(server->Port()));
        switch (i % 3) {
        case 0:
            break; // sends nothing
        case 1:
            SendAll(fd, Bytes(bind.begin(), bind.begin() + 7)); // half a header
            break;
        default:
            SendAll(fd, Bytes(bind.begin(), bind.begin() + 30)); // a header and part of its body
            break;
        }
    }
    // The held connections stay open on the client side; every call still goes through, on the
    // client's pooled connection or on a new one.
    for (int i = 0; i < 20; ++i) {
        const RpcCallResult r = binding.Call(0, Int(i));
        ASSERT_EQ(r.status, RpcStatus::kOk) << i;
        EXPECT_EQ(IntOf(r.stub), i + 1);
    }
    RpcBinding newcomer("127.0.0.1", server->Port(), EchoInterface::Id(), Bounded());
    EXPECT_EQ(newcomer.Call(0, Int(7)).status, RpcStatus::kOk);
    EXPECT_LE(server->ConnectionCount(), 64);
}

TEST_F(RpcIdleTest, UnfinishedInputIsClosedAfterItsBound) {
    RpcServerOptions options;
    options.firstPduTimeout = 300ms;
    options.pduTimeout = 300ms;
    options.callTimeout = 800ms;
    Start(options);
    const Bytes bind = BindPdu();

    const int silent = Hold(Connect(server->Port()));
    const int halfHeader = Hold(Connect(server->Port()));
    SendAll(halfHeader, Bytes(bind.begin(), bind.begin() + 5));
    EXPECT_TRUE(ClosedWithin(silent, 5s));
    EXPECT_TRUE(ClosedWithin(halfHeader, 5s));

    // Bound, then a PDU that stops in its middle.
    const int stalled = Hold(Connect(server->Port()));
    SendAll(stalled, bind);
    ExpectBound(stalled);
    const Bytes request = EncodeRequest(2, kPfcFirstFrag | kPfcLastFrag, 4, 0, 0, Int(1));
    SendAll(stalled, Bytes(request.begin(), request.begin() + 20));
    EXPECT_TRUE(ClosedWithin(stalled, 5s));

    // A fragmented call whose fragments keep coming, each in time, but whose last never does.
    const int endless = Hold(Connect(server->Port()));
    SendAll(endless, bind);
    ExpectBound(endless);
    const auto began = std::chrono::steady_clock::now();
    bool closed = false;
    for (int i = 0; i < 40 && !closed; ++i) {
        const std::uint8_t flags = i == 0 ? kPfcFirstFrag : 0;
        const Bytes fragment = EncodeRequest(3, flags, 400, 0, 0, Bytes(8, 0));
        if (::send(endless, fragment.data(), fragment.size(), MSG_NOSIGNAL) < 0) {
            closed = true;
            break;
        }
        closed = ClosedWithin(endless, 100ms);
    }
    EXPECT_TRUE(closed || ClosedWithin(endless, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - began, 700ms);

    // An idle bound connection is kept: it only gives way when room is needed.
    RpcBinding binding("127.0.0.1", server->Port(), EchoInterface::Id(), Bounded());
    ASSERT_EQ(binding.Call(0, Int(1)).status, RpcStatus::kOk);
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(server->ConnectionCount(), 1);
    EXPECT_EQ(binding.Call(0, Int(2)).status, RpcStatus::kOk);
}

TEST_F(RpcIdleTest, AtTheLimitTheLongestWaitingUnfinishedConnectionGivesWayFirst) {
    RpcServerOptions options;
    options.maxConnections = 3;
    Start(options);
    RpcBinding worker("127.0.0.1", server->Port(), EchoInterface::Id(), Bounded());
    ASSERT_EQ(worker.Call(0, Int(1)).status, RpcStatus::kOk); // idle, has worked
    const int older = Hold(Connect(server->Port()));
    std::this_thread::sleep_for(20ms);
    const int newer = Hold(Connect(server->Port()));
    // A fourth connection: the silent one that waited longest is closed, nobody else.
    RpcBinding newcomer("127.0.0.1", server->Port(), EchoInterface::Id(), Bounded());
    EXPECT_EQ(newcomer.Call(0, Int(5)).status, RpcStatus::kOk);
    EXPECT_TRUE(ClosedWithin(older, 5s));
    EXPECT_FALSE(ClosedWithin(newer, 200ms));
    EXPECT_EQ(worker.Call(0, Int(2)).status, RpcStatus::kOk);
}

// A bound client whose request never ends, its empty fragments sent without pause, is cut at the
// request's size cap or at the request's bound, whichever comes first; other clients are served
// meanwhile.
TEST_F(RpcIdleTest, ARequestSentWithoutPauseAndWithoutEndIsCut) {
    struct Case {
        const char* name;
        std::size_t maxRequestSize;
        std::chrono::milliseconds callTimeout;
    };
    const Case cases[] = {
        {"size cap", 64 * 1024, 60s},
        {"bound", std::numeric_limits<std::size_t>::max(), 1500ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RpcServerOptions options;
        options.maxRequestSize = c.maxRequestSize;
        options.callTimeout = c.callTimeout;
        Start(options);
        const int endless = Hold(Connect(server->Port()));
        SendAll(endless, BindPdu());
        ExpectBound(endless);
        const std::atomic<bool> stop{false};
        auto cut = std::async(std::launch::async, [&] {
            return test::SendWithoutEnd(endless, EncodeRequest(2, kPfcFirstFrag, 0, 0, 0, {}),
                                        EncodeRequest(2, 0, 0, 0, 0, {}), stop, 30s);
        });
        RpcBinding other("127.0.0.1", server->Port(), EchoInterface::Id(), Bounded());
        const RpcCallResult served = other.Call(0, Int(41));
        ASSERT_EQ(served.status, RpcStatus::kOk);
        EXPECT_EQ(IntOf(served.stub), 42);
        EXPECT_TRUE(cut.get()) << "the server still takes the request";
        EXPECT_EQ(other.Call(0, Int(1)).status, RpcStatus::kOk);
        server.reset();
    }
}

} // namespace
} // namespace ondara::platform::rpc
