/*
 * Runs a sender connection into a peer that disappears, over UDP and over TCP, and checks that the
 * run ends by itself with the expected error text. The same connection number is then started
 * again towards a working peer through a shared fixture helper, so whatever the failed run left
 * behind would show in the second one. The tests start runs through the control object, read the
 * status fields, and take error messages from the recording observer.
 */
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/sender_control.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"
#include "tests/engine_sender/sender_test_support.h"
#include "tests/support/traffic_test.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara::test {
namespace {

using namespace std::chrono_literals;

constexpr int kUdp = 1;
constexpr int kTcp = 0;

// A run that fails on its peer, then a new run of the same connection to a working peer.
class SenderPeerFault : public TrafficTest {
protected:
    SenderCnxStatus& Status(int n) { return Sender(n); }
    // The exact packet count is the point: 20 after the second run means nothing was carried over
    // from the failed one. An ASSERT here leaves only this helper, not the calling test.
    void ExpectNextRunDelivers(int n, int protocol) {
        constexpr int kCount = 20;
        constexpr int kSize = 100;
        if (protocol == kUdp) {
            UdpPeer peer;
            ASSERT_EQ(control.Start(n, GeneratorSettings(kUdp, "127.0.0.1", peer.Port(), kCount, kSize)),
                      kStartResultOk);
            ASSERT_TRUE(control.WaitEnded(n, 30s));
            EXPECT_TRUE(peer.WaitFor(kCount));
        } else {
            TcpPeer peer;
            ASSERT_EQ(control.Start(n, GeneratorSettings(kTcp, "127.0.0.1", peer.Port(), kCount, kSize)),
                      kStartResultOk);
            ASSERT_TRUE(control.WaitEnded(n, 30s));
            // TCP keeps no packet boundaries, so the check is on 20 * 100 = 2000 bytes, and on the
            // close that follows them.
            EXPECT_TRUE(peer.WaitForBytes(kCount * kSize));
            EXPECT_TRUE(peer.WaitClosed());
            EXPECT_EQ(peer.Received(), std::string(kCount * kSize, 'A'));
        }
        EXPECT_EQ(Status(n).packetsSent.Load(), static_cast<std::uint64_t>(kCount));
        EXPECT_EQ(Status(n).state.Load(), kSenderIdle);
    }

    RecordingObserver observer{traffic};
    SenderControl control{traffic, observer, test::OwnRights()};
};

TEST_F(SenderPeerFault, UdpPortAnsweringUnreachableEndsTheRunAndTheNextRunWorks) {
    int port = 0;
    {
        // The inner scope destroys the peer and leaves its port number without a socket; the
        // kernel answers datagrams sent there with port unreachable.
        UdpPeer closed;
        port = closed.Port();
    }
    SenderRunSettings s = GeneratorSettings(kUdp, "127.0.0.1", port, 0, 32);
    s.record.generator.delayFixed = 20;
    ASSERT_EQ(control.Start(2, s), kStartResultOk);
    ASSERT_TRUE(control.WaitEnded(2, 30s));
    EXPECT_EQ(Status(2).statusText.Get(), LoadString(112));
    EXPECT_EQ(Status(2).failed.Load(), 1);
    ASSERT_FALSE(observer.Errors().empty());
    // Messages count connections from one: number 2 appears as #03.
    EXPECT_EQ(observer.Errors().front(),
              "Ondr: An existing connection was forcibly closed by the remote host.(Cnx #03)");
    ExpectNextRunDelivers(2, kUdp);
}

TEST_F(SenderPeerFault, TcpPeerResetMidRunEndsTheRunAndTheNextRunWorks) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof local;
    getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length);
    SenderRunSettings s = GeneratorSettings(kTcp, "127.0.0.1", ntohs(local.sin_port), 0, 100);
    s.record.generator.delayFixed = 5;
    ASSERT_EQ(control.Start(4, s), kStartResultOk);
    const int peer = accept(listener, nullptr, nullptr);
    close(listener);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(Eventually([this] { return Status(4).packetsSent.Load() > 2; }));
    // Linger switched on with zero seconds makes close() send a reset instead of an orderly end.
    const linger reset{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(peer);
    ASSERT_TRUE(control.WaitEnded(4, 30s));
    EXPECT_EQ(Status(4).running.Load(), 0);
    ASSERT_FALSE(observer.Errors().empty());
    EXPECT_EQ(observer.Errors().front(),
              "Ondr: An existing connection was forcibly closed by the remote host.(Cnx #05)");
    ExpectNextRunDelivers(4, kTcp);
}

} // namespace
} // namespace ondara::test
