/*
 * Runs NetSocket, WaitUntil and DeadlineOfTick against the real kernel, over loopback sockets and
 * an eventfd. The helpers build on each other: Bound makes a socket on a port the kernel picks,
 * PortOf reads that port back, and ConnectPair and ClosedPort use both to get a live TCP
 * connection or an address that refuses traffic. The sockets do not block, so a test waits with
 * WaitUntil before it accepts, receives or asks for a connect's result. Deadlines are absolute
 * monotonic nanoseconds, and the last argument of WaitUntil is a descriptor that ends the wait
 * early, or -1 for none.
 */
#include "main_program/engine/deadline_wait.h"
#include "main_program/engine/net_errors.h"
#include "main_program/engine/net_socket.h"
#include "platform/clock.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace ondara {
namespace {

constexpr std::uint64_t kMs = 1'000'000;

// An address with the length of its own family's structure, as the socket calls expect it. The
// pointer from get() points into the object, so the object must outlive the call that uses it.
struct Loopback {
    sockaddr_storage address{};
    socklen_t length = 0;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// Port 0 lets the kernel choose a free port at bind. The port is given in host order and stored in
// network order.
Loopback LoopbackAddress(int family, std::uint16_t port) {
    Loopback l;
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&l.address);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        a->sin6_port = htons(port);
        l.length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&l.address);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a->sin_port = htons(port);
        l.length = sizeof(sockaddr_in);
    }
    return l;
}

// Reads the port the kernel assigned, in host order, so it can go straight back into
// LoopbackAddress.
std::uint16_t PortOf(const NetSocket& s) {
    sockaddr_storage a{};
    socklen_t n = 0;
    EXPECT_EQ(s.LocalAddress(a, n), 0);
    return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                   : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

// A socket bound to a free loopback port; invalid when the family is not available here.
NetSocket Bound(int family, int type) {
    int error = 0;
    NetSocket s = NetSocket::Create(family, type, 0, error);
    if (!s.Valid())
        return s;
    EXPECT_EQ(s.SetReuseAddress(), 0);
    const Loopback any = LoopbackAddress(family, 0);
    // A failed bind is not reported here: the caller gets an invalid socket and must check Valid()
    // before using it.
    if (s.Bind(any.get(), any.length, test::OwnRights()) != 0)
        return NetSocket();
    return s;
}

// A TCP connection on loopback: the connecting end and the accepted one (both invalid on a failure,
// which is reported).
void ConnectPair(NetSocket& client, NetSocket& peer) {
    // The listener lives only in this function. Closing it on return does not touch the connection
    // already accepted from it.
    NetSocket listener = Bound(AF_INET, SOCK_STREAM);
    ASSERT_TRUE(listener.Valid());
    ASSERT_EQ(listener.Listen(1), 0);
    int error = 0;
    client = NetSocket::Create(AF_INET, SOCK_STREAM, 0, error);
    const Loopback target = LoopbackAddress(AF_INET, PortOf(listener));
    const int rc = client.StartConnect(target.get(), target.length);
    // A connect that does not block either finishes at once or goes on in the background, which
    // EINPROGRESS tells; both are fine here.
    ASSERT_TRUE(rc == 0 || rc == EINPROGRESS);
    // The listener turns readable once a connection is queued. Accepting earlier could find the
    // queue empty and fail.
    ASSERT_EQ(WaitUntil(listener.Fd(), POLLIN, platform::MonotonicNs() + 2000 * kMs, -1).status,
              WaitStatus::Ready);
    peer = listener.Accept(nullptr, nullptr, error);
    ASSERT_TRUE(peer.Valid()) << error;
    // Writable means the connect has ended, so callers can send at once or read its outcome with
    // ConnectResult.
    ASSERT_EQ(WaitUntil(client.Fd(), POLLOUT, platform::MonotonicNs() + 2000 * kMs, -1).status,
              WaitStatus::Ready);
}

// A loopback port with nothing behind it.
std::uint16_t ClosedPort(int family, int type) {
    // The socket is closed when this function returns, which frees the port again, so the number
    // names a port that was just in use and now has no owner. 0 means that the family is not
    // available.
    NetSocket s = Bound(family, type);
    return s.Valid() ? PortOf(s) : 0;
}

// The descriptor number is kept outside the inner scope, so that it can still be queried once the
// owner is gone. Moving must leave -1 behind, or two objects would close the same descriptor.
TEST(NetSocketTest, OwnsItsDescriptor) {
    NetSocket none;
    EXPECT_EQ(none.Fd(), -1);
    EXPECT_FALSE(none.Valid());
    int fd = -1;
    {
        NetSocket s = Bound(AF_INET, SOCK_DGRAM);
        ASSERT_TRUE(s.Valid());
        fd = s.Fd();
        EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        NetSocket moved = std::move(s);
        EXPECT_EQ(s.Fd(), -1);
        EXPECT_EQ(moved.Fd(), fd);
    }
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "closed with its owner";
    EXPECT_EQ(errno, EBADF);
}

// A datagram to a port nobody listens on comes back as ICMP port unreachable: with the error
// queue on, the sender sees it as the reset of its connection, and the socket stops signalling.
TEST(NetSocketTest, UdpPortUnreachableIsAConnectionReset) {
    // IPv4 comes first, so its checks have already run when a machine without IPv6 skips the rest.
    for (int family : {AF_INET, AF_INET6}) {
        NetSocket sender = Bound(family, SOCK_DGRAM);
        if (!sender.Valid()) {
            ASSERT_EQ(family, AF_INET6) << "IPv4 loopback must work";
            GTEST_SKIP() << "no IPv6 loopback here";
        }
        // Linux does not report ICMP errors to an unconnected UDP socket unless its error queue is
        // enabled; without this call the wait below would run into its deadline.
        ASSERT_EQ(sender.EnableErrorQueue(), 0);
        const Loopback target = LoopbackAddress(family, ClosedPort(family, SOCK_DGRAM));
        const char data[] = "probe";
        ASSERT_TRUE(sender.SendTo(data, sizeof data, target.get(), target.length).Ok());
        const WaitOutcome got = WaitUntil(sender.Fd(), POLLIN, platform::MonotonicNs() + 2000 * kMs, -1);
        ASSERT_EQ(got.status, WaitStatus::Ready) << family;
        // poll reports POLLERR even though only POLLIN was asked for, which is why an error ends
        // this wait too.
        EXPECT_NE(got.revents & POLLERR, 0);
        const int error = sender.TakePendingError();
        EXPECT_EQ(error, ECONNREFUSED) << family;
        EXPECT_EQ(WinsockError(error, sender.IsDatagram()), kWsaEConnReset);
        // An error left in the queue would keep raising POLLERR and wake each later wait at once.
        // A quiet 20 ms shows that taking it emptied the queue.
        EXPECT_EQ(WaitUntil(sender.Fd(), POLLIN, platform::MonotonicNs() + 20 * kMs, -1).status,
                  WaitStatus::Deadline)
            << "the error was taken";
        char buffer[16];
        EXPECT_EQ(sender.Receive(buffer, sizeof buffer).error, EAGAIN);
    }
}

TEST(NetSocketTest, RefusedTcpConnect) {
    int error = 0;
    NetSocket s = NetSocket::Create(AF_INET, SOCK_STREAM, 0, error);
    ASSERT_TRUE(s.Valid());
    const Loopback target = LoopbackAddress(AF_INET, ClosedPort(AF_INET, SOCK_STREAM));
    // A refusal on loopback may come back from the call itself or only later, so both paths must
    // lead to the same error.
    int rc = s.StartConnect(target.get(), target.length);
    if (rc == EINPROGRESS) {
        // A connect that failed also makes the socket writable; only ConnectResult tells failure
        // from success.
        ASSERT_EQ(WaitUntil(s.Fd(), POLLOUT, platform::MonotonicNs() + 2000 * kMs, -1).status,
                  WaitStatus::Ready);
        rc = s.ConnectResult();
    }
    EXPECT_EQ(rc, ECONNREFUSED);
    EXPECT_EQ(ConnectFailureMessage(WinsockError(rc), 1),
              "Ondr:No connection could be made because the target machine actively refused it (Cnx #01)");
}

TEST(NetSocketTest, SendToAResetPeerFailsWithoutSignal) {
    NetSocket client;
    NetSocket peer;
    ASSERT_NO_FATAL_FAILURE(ConnectPair(client, peer));
    ASSERT_EQ(client.ConnectResult(), 0);
    // With this set, closing sends a reset instead of the orderly end of a stream, after which the
    // client's sends must fail.
    ASSERT_EQ(peer.ResetOnClose(), 0);
    peer.Close();
    // Without MSG_NOSIGNAL the second send would raise SIGPIPE and end this test program.
    const char data[100] = {};
    IoResult sent;
    // The reset may arrive after the first sends have succeeded, so up to 50 are tried, 2 ms
    // apart. The loop relies on a default IoResult being Ok.
    for (int i = 0; i < 50 && sent.Ok(); ++i) {
        sent = client.Send(data, sizeof data);
        if (sent.Ok())
            WaitUntil(-1, 0, platform::MonotonicNs() + 2 * kMs, -1);
    }
    ASSERT_FALSE(sent.Ok());
    // Which error comes depends on when the reset is noticed: ECONNRESET reports it, EPIPE follows
    // on a connection already known to be broken. Both must map to the same Winsock code.
    EXPECT_TRUE(sent.error == ECONNRESET || sent.error == EPIPE) << sent.error;
    EXPECT_EQ(WinsockError(sent.error), kWsaEConnReset);
}

// A stream receive tells what the socket still holds after it; without the hint asked, nothing
// is known.
TEST(NetSocketTest, StreamReceiveTellsTheBytesStillQueued) {
    NetSocket client;
    NetSocket peer;
    ASSERT_NO_FATAL_FAILURE(ConnectPair(client, peer));
    const char data[100] = {};
    ASSERT_EQ(client.Send(data, sizeof data).bytes, sizeof data);
    ASSERT_EQ(WaitUntil(peer.Fd(), POLLIN, platform::MonotonicNs() + 2000 * kMs, -1).status,
              WaitStatus::Ready);
    char buffer[100];
    int queued = 0;
    // Takes 10 of the 100 bytes, so 90 stay queued, but the hint is not enabled yet and the count
    // comes back as -1, not 0.
    EXPECT_EQ(peer.Receive(buffer, 10, queued).bytes, 10u);
    EXPECT_EQ(queued, -1);
    ASSERT_TRUE(peer.TellQueuedBytes());
    struct Step {
        std::size_t asked, got;
        int queued;
    };
    // Of the 90 bytes left, asking for 30 leaves 60; asking for 100 then gets those 60 and leaves
    // 0.
    for (const Step step : {Step{30, 30, 60}, Step{100, 60, 0}}) {
        const IoResult r = peer.Receive(buffer, step.asked, queued);
        EXPECT_EQ(r.bytes, step.got) << step.asked;
        EXPECT_EQ(queued, step.queued) << step.asked;
    }
    EXPECT_EQ(peer.Receive(buffer, sizeof buffer, queued).error, EAGAIN);
}

// Gives each test a quiet bound receiver and an eventfd as the abort descriptor. SendToReceiver
// makes the first readable, Abort the second.
class WaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_receiver = Bound(AF_INET, SOCK_DGRAM);
        ASSERT_TRUE(m_receiver.Valid());
        m_abort = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ASSERT_GE(m_abort, 0);
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at a failed assertion, before the eventfd existed.
        if (m_abort >= 0)
            close(m_abort);
    }
    // The sender is gone on return, but its datagram stays queued at the receiver.
    void SendToReceiver() {
        NetSocket sender = Bound(AF_INET, SOCK_DGRAM);
        const Loopback target = LoopbackAddress(AF_INET, PortOf(m_receiver));
        ASSERT_TRUE(sender.SendTo("x", 1, target.get(), target.length).Ok());
    }
    void Abort() const {
        // An eventfd takes writes of exactly eight bytes. It then stays readable until someone
        // reads it.
        const std::uint64_t one = 1;
        ASSERT_EQ(write(m_abort, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }

    NetSocket m_receiver;
    int m_abort = -1;
};

TEST_F(WaitTest, ReturnsOnData) {
    SendToReceiver();
    const WaitOutcome got = WaitUntil(m_receiver.Fd(), POLLIN, platform::MonotonicNs() + 5000 * kMs, m_abort);
    EXPECT_EQ(got.status, WaitStatus::Ready);
    EXPECT_NE(got.revents & POLLIN, 0);
}

TEST_F(WaitTest, ReturnsAtTheDeadlineNotBefore) {
    for (std::uint64_t wait : {0ull, 1ull, 15ull}) {
        const std::uint64_t deadline = platform::MonotonicNs() + wait * kMs;
        EXPECT_EQ(WaitUntil(m_receiver.Fd(), POLLIN, deadline, m_abort).status, WaitStatus::Deadline);
        EXPECT_GE(platform::MonotonicNs(), deadline) << wait;
    }
    // A deadline already past still reports data that is there.
    SendToReceiver();
    EXPECT_EQ(WaitUntil(m_receiver.Fd(), POLLIN, 0, m_abort).status, WaitStatus::Ready);
}

TEST_F(WaitTest, ReturnsOnAbortWhichWinsOverData) {
    // The stopper first sleeps 10 ms, by waiting on no descriptor, so that the abort normally
    // arrives while the main thread is already waiting.
    std::thread stopper([this] {
        WaitUntil(-1, 0, platform::MonotonicNs() + 10 * kMs, -1);
        Abort();
    });
    const WaitOutcome got =
        WaitUntil(m_receiver.Fd(), POLLIN, platform::MonotonicNs() + 10000 * kMs, m_abort);
    stopper.join();
    EXPECT_EQ(got.status, WaitStatus::Aborted);
    // Now both descriptors are ready. The abort was not used up by the first wait, so it must win
    // again over the datagram.
    SendToReceiver();
    EXPECT_EQ(WaitUntil(m_receiver.Fd(), POLLIN, platform::MonotonicNs() + 5000 * kMs, m_abort).status,
              WaitStatus::Aborted);
}

// The deadline is the start of the given millisecond on the nanosecond clock. With the tick just
// read, tick + 5 lies 4 to 5 ms ahead; the bounds of 3 and 6 ms leave room for the clock moving on
// between the two reads.
TEST(DeadlineOfTickTest, TickToMonotonicTime) {
    const std::uint32_t tick = platform::MonotonicMs();
    const std::uint64_t now = platform::MonotonicNs();
    const std::uint64_t ahead = DeadlineOfTick(tick + 5);
    EXPECT_GT(ahead, now + 3 * kMs);
    EXPECT_LE(ahead, now + 6 * kMs);
    EXPECT_EQ(ahead % kMs, 0u);
    const std::uint64_t past = DeadlineOfTick(tick - 100);
    EXPECT_LE(past, platform::MonotonicNs());
    WaitUntil(-1, 0, ahead, -1);
    // The signed difference stays right when the 32-bit tick wraps between the two values.
    EXPECT_GE(static_cast<std::int32_t>(platform::MonotonicMs() - (tick + 5)), 0);
}

} // namespace
} // namespace ondara
