// Connections that send nothing, half a PDU, a fragmented call that never ends, PDUs that get no
// answer, or calls whose answers they never read must not lock working clients out of the server.

#include "platform/rpc/rpc_client.h"
#include "platform/rpc/rpc_server.h"
#include "tests/rpc/echo_interface.h"
#include "tests/rpc/header_only_pdu.h"
#include "tests/rpc_net/echo_calls.h"
#include "tests/support/endless_fragments.h"
#include "tests/support/forked_child.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <limits>
#include <list>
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

// Waits up to `bound` for the server to close the connection (answers are read and dropped, their
// bytes added to `received`).
bool ClosedWithin(int fd, std::chrono::milliseconds bound, std::size_t* received = nullptr) {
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
        if (n > 0 && received != nullptr) {
            *received += static_cast<std::size_t>(n);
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
    void Start(RpcServerOptions options, std::uint16_t port = 0) {
        server = std::make_unique<RpcServer>(test::OwnRights(), options);
        server->RegisterInterface(echo);
        ASSERT_EQ(server->Listen(port), 0);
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

// A request whose fragments keep coming, each in time, with an alter_context now and then between
// them, each answered: the answers give the request no more time, it is cut at its bound from its
// first fragment.
TEST_F(RpcIdleTest, AnswersBetweenARequestsFragmentsGiveItNoMoreTime) {
    RpcServerOptions options;
    options.pduTimeout = 300ms;
    options.callTimeout = 1500ms;
    Start(options);
    const int feeding = Hold(Connect(server->Port()));
    SendAll(feeding, BindPdu());
    ExpectBound(feeding);
    BindBody alter;
    alter.contexts.push_back({1, EchoInterface::Id(), {NdrTransferSyntax()}});
    const Bytes alterContext = EncodeBind(PduType::kAlterContext, 3, alter);
    const Bytes middle = EncodeRequest(2, 0, 400, 0, 0, Bytes(8, 0));
    const auto began = std::chrono::steady_clock::now();
    SendAll(feeding, EncodeRequest(2, kPfcFirstFrag, 400, 0, 0, Bytes(8, 0)));
    // A middle fragment every 100 ms, an alter_context every 500 ms, for ten bounds at most.
    std::size_t answers = 0;
    bool closed = false;
    for (int i = 1; i <= 150 && !closed; ++i) {
        const Bytes& next = i % 5 == 0 ? alterContext : middle;
        if (::send(feeding, next.data(), next.size(), MSG_NOSIGNAL) < 0) {
            closed = true;
            break;
        }
        closed = ClosedWithin(feeding, 100ms, &answers);
    }
    EXPECT_TRUE(closed || ClosedWithin(feeding, 5s, &answers)) << "still fed after ten bounds";
    EXPECT_GE(std::chrono::steady_clock::now() - began, options.callTimeout);
    EXPECT_GT(answers, 0u) << "no alter_context was answered before the cut";
    RpcBinding other("127.0.0.1", server->Port(), EchoInterface::Id(), Bounded());
    EXPECT_EQ(other.Call(0, Int(1)).status, RpcStatus::kOk);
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

// A bound client that sends without pause PDUs no answer follows (a request that never ends, its
// fragments empty; orphaned calls; co_cancel or auth3, with or without a call) is cut at the
// request's size cap or at the request's bound, whichever comes first: an orphan starts neither
// again. Other clients are served meanwhile.
TEST_F(RpcIdleTest, PdusWithoutAnAnswerAreCutAtTheRequestCapOrBound) {
    using test::HeaderOnlyPdu;
    // A call of fragments up to just under the cap, then its orphan.
    Bytes orphaned = EncodeRequest(2, kPfcFirstFrag, 0, 0, 1, Bytes(4096));
    for (int i = 0; i < 14; ++i) {
        const Bytes middle = EncodeRequest(2, 0, 0, 0, 1, Bytes(4096));
        orphaned.insert(orphaned.end(), middle.begin(), middle.end());
    }
    const Bytes orphan = HeaderOnlyPdu(PduType::kOrphaned, 2);
    orphaned.insert(orphaned.end(), orphan.begin(), orphan.end());
    constexpr std::size_t kCap = 64 * 1024;
    ASSERT_LT(orphaned.size(), kCap);
    const struct {
        const char* name;
        Bytes first;
        Bytes next;
    } floods[] = {
        {"a request that never ends", EncodeRequest(2, kPfcFirstFrag, 0, 0, 0, {}),
         EncodeRequest(2, 0, 0, 0, 0, {})},
        {"orphaned calls", orphaned, orphaned},
        {"co_cancel without a call", HeaderOnlyPdu(PduType::kCoCancel, 2),
         HeaderOnlyPdu(PduType::kCoCancel, 2)},
        {"auth3 without a call", HeaderOnlyPdu(PduType::kAuth3, 2), HeaderOnlyPdu(PduType::kAuth3, 2)},
        {"co_cancel during a call", EncodeRequest(2, kPfcFirstFrag, 0, 0, 1, Bytes(8)),
         HeaderOnlyPdu(PduType::kCoCancel, 2)},
    };
    const struct {
        const char* name;
        std::size_t maxRequestSize;
        std::chrono::milliseconds callTimeout;
    } limits[] = {
        {"size cap", kCap, 60s},
        {"bound", std::numeric_limits<std::size_t>::max(), 1500ms},
    };
    for (const auto& flood : floods) {
        for (const auto& limit : limits) {
            SCOPED_TRACE(std::string(flood.name) + ", " + limit.name);
            RpcServerOptions options;
            options.maxRequestSize = limit.maxRequestSize;
            options.callTimeout = limit.callTimeout;
            Start(options);
            const int flooding = Hold(Connect(server->Port()));
            SendAll(flooding, BindPdu());
            ExpectBound(flooding);
            const std::atomic<bool> stop{false};
            auto cut = std::async(std::launch::async, [&] {
                return test::SendWithoutEnd(flooding, flood.first, flood.next, stop, 30s);
            });
            RpcBinding other("127.0.0.1", server->Port(), EchoInterface::Id(), Bounded());
            const RpcCallResult served = other.Call(0, Int(41));
            ASSERT_EQ(served.status, RpcStatus::kOk);
            EXPECT_EQ(IntOf(served.stub), 42);
            EXPECT_TRUE(cut.get()) << "the server still takes the PDUs";
            EXPECT_EQ(other.Call(0, Int(1)).status, RpcStatus::kOk);
            server.reset();
        }
    }
}

// Connects, binds and sends add-one calls back to back without ever reading, into a small receive
// buffer, and connects again each time the server cuts it, until `stop`.
void SendCallsNeverRead(std::uint16_t port, const std::atomic<bool>& stop, std::atomic<int>& cuts) {
    Bytes calls;
    for (std::uint32_t id = 2; calls.size() < 16 * 1024; ++id) {
        const Bytes call = EncodeRequest(id, kPfcFirstFrag | kPfcLastFrag, 4, 0, 0, Int(1));
        calls.insert(calls.end(), call.begin(), call.end());
    }
    const Bytes bind = BindPdu();
    while (!stop.load()) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        const timeval pause{0, 100'000}; // looks at `stop` between sends that cannot go on
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &pause, sizeof pause);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::send(fd, bind.data(), bind.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bind.size());
        std::size_t sent = 0;
        while (open && !stop.load()) {
            const ssize_t n = ::send(fd, calls.data() + sent, calls.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent = (sent + static_cast<std::size_t>(n)) % calls.size();
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                open = false;
            }
        }
        ::close(fd);
        if (!open) {
            cuts.fetch_add(1);
        }
    }
}

// As many clients as the server serves send calls back to back and never read the answers,
// connecting again when cut: once their answers no longer go, each is cut within the answer's bound
// or gives way to a new connection, and they never take every place for a call: a working client,
// another process, is answered meanwhile.
TEST_F(RpcIdleTest, ClientsThatNeverReadTheirAnswersLockNobodyOut) {
    const auto port = static_cast<std::uint16_t>(test::FreePort());
    // Forked before the server's threads exist: a new connection and one call each time it is told.
    test::ForkedChild working([port](const test::ForkedChild::Report& report) {
        RpcBindingOptions bounded = Bounded();
        bounded.timeout = 3s;
        RpcBinding binding("127.0.0.1", port, EchoInterface::Id(), bounded);
        const RpcCallResult r = binding.Call(0, Int(41));
        report(r.status == RpcStatus::kOk && r.stub == Int(42) ? 'y' : 'n');
    });
    ASSERT_TRUE(working.Started());
    RpcServerOptions options; // the program's own limits: 64 connections
    options.pduTimeout = 500ms;
    Start(options, port);
    std::atomic<bool> stop{false};
    std::atomic<int> cuts{0};
    std::list<std::thread> readers;
    for (int i = 0; i < options.maxConnections; ++i) {
        readers.emplace_back(SendCallsNeverRead, server->Port(), std::cref(stop), std::ref(cuts));
    }
    // Every one of them has been stuck in an answer and cut at least once.
    for (int i = 0; i < 600 && cuts.load() < options.maxConnections; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GE(cuts.load(), options.maxConnections);
    int answered = 0;
    for (int i = 0; i < 10; ++i) {
        answered += working.Go(10s) == std::optional<char>('y') ? 1 : 0;
    }
    // A new connection may still be the one that waited longest when room is needed.
    EXPECT_GE(answered, 8);
    stop.store(true);
    for (std::thread& reader : readers) {
        reader.join();
    }
}

} // namespace
} // namespace ondara::platform::rpc
