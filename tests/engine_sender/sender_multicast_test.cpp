#include "main_program/engine/cnx_status.h"
#include "main_program/engine/sender_control.h"
#include "main_program/engine/traffic_state.h"
#include "tests/engine_sender/sender_test_support.h"
#include "tests/support/test_env.h"
#include "tests/support/traffic_test.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara::test {
namespace {

using namespace std::chrono_literals;

// Moves the calling thread into a new network namespace whose loopback also routes IPv6
// multicast. Threads it starts afterwards live there too. Empty on success, else the reason.
std::string EnterMulticastNetwork() {
    if (std::string reason = EnterPrivateNetwork(); !reason.empty())
        return reason;
    // A new namespace's loopback has no IPv6 multicast route of its own.
    const int fd6 = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    in6_rtmsg route{};
    inet_pton(AF_INET6, "ff00::", &route.rtmsg_dst);
    route.rtmsg_dst_len = 8;
    route.rtmsg_ifindex = static_cast<int>(if_nametoindex("lo"));
    route.rtmsg_metric = 1;
    route.rtmsg_flags = RTF_UP;
    const int routed = ioctl(fd6, SIOCADDRT, &route);
    close(fd6);
    return routed == 0 ? std::string() : std::string("cannot route IPv6 multicast: ") + std::strerror(errno);
}

struct GroupCase {
    const char* group;
    const char* anyAddress;
    int ipVersion;
    const char* membershipTable; // of the calling thread's namespace
    const char* groupHex;        // the group as that table writes it
    // Linux does not hand IPv6 multicast sent on the loopback back to its members.
    bool delivered;
};

// Sockets of the calling thread's namespace that joined the group.
int GroupUsers(const GroupCase& c) {
    const std::string table = ReadFile(c.membershipTable);
    const std::size_t at = table.find(c.groupHex);
    return at == std::string::npos ? 0 : std::atoi(table.c_str() + at + std::strlen(c.groupHex));
}

std::string Join(int fd, const GroupCase& c) {
    int rc = 0;
    if (c.ipVersion == 1) {
        ipv6_mreq join{};
        inet_pton(AF_INET6, c.group, &join.ipv6mr_multiaddr);
        join.ipv6mr_interface = if_nametoindex("lo");
        rc = setsockopt(fd, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &join, sizeof join);
    } else {
        ip_mreq join{};
        inet_pton(AF_INET, c.group, &join.imr_multiaddr);
        join.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
        rc = setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join);
    }
    return rc == 0 ? std::string() : std::string("the receiver cannot join: ") + std::strerror(errno);
}

struct MulticastOutcome {
    std::string skipped;
    std::vector<Datagram> received;
    std::uint64_t sent = 0;
    int usersWhileRunning = -1;
    int usersAfter = -1;
};

using SenderMulticast = TrafficTest;

TEST_F(SenderMulticast, JoinsTheGroupSendsWithItsHopLimitAndLeaves) {
    const GroupCase cases[] = {
        {"239.1.2.3", "0.0.0.0", 0, "/proc/thread-self/net/igmp", "030201EF", true},
        {"ff15::1234", "::", 1, "/proc/thread-self/net/igmp6", "ff150000000000000000000000001234", false},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.group);
        MulticastOutcome outcome;
        std::thread inside([&] {
            outcome.skipped = EnterMulticastNetwork();
            if (!outcome.skipped.empty())
                return;
            UdpPeer peer(c.anyAddress);
            outcome.skipped = Join(peer.Fd(), c);
            if (!outcome.skipped.empty())
                return;
            SenderControl control{traffic, quiet, test::OwnRights()};
            SenderRunSettings s = GeneratorSettings(1, c.group, peer.Port(), 0, 80, c.ipVersion);
            s.interfaceChosen = true;
            s.binding.ipv4Address = htonl(INADDR_LOOPBACK);
            inet_pton(AF_INET6, "::1", s.binding.ipv6Address.data());
            s.binding.ipv6IfIndex = if_nametoindex("lo");
            s.binding.zoneIndices[kZoneLink] = s.binding.ipv6IfIndex;
            s.record.generator.ttl = 3;
            s.record.generator.delayFixed = 10;
            if (control.Start(0, s) != kStartResultOk)
                return;
            if (c.delivered)
                peer.WaitFor(4);
            else
                Eventually([this] { return Sender(0).packetsSent.Load() >= 4; });
            outcome.usersWhileRunning = GroupUsers(c);
            control.Stop(0);
            if (!control.WaitEnded(0, 30s))
                return;
            outcome.usersAfter = GroupUsers(c);
            outcome.sent = Sender(0).packetsSent.Load();
            // The last datagrams may still be on their way to the peer's thread.
            if (c.delivered)
                peer.WaitFor(outcome.sent);
            outcome.received = peer.Received();
        });
        inside.join();
        if (!outcome.skipped.empty())
            GTEST_SKIP() << outcome.skipped;
        EXPECT_GE(outcome.sent, 4u);
        if (c.delivered) {
            EXPECT_EQ(outcome.sent, outcome.received.size());
        }
        // The sender joins the group itself and leaves it at the end of its run.
        EXPECT_EQ(outcome.usersWhileRunning, 2);
        EXPECT_EQ(outcome.usersAfter, 1);
        for (const Datagram& d : outcome.received) {
            EXPECT_EQ(d.bytes.size(), 80u);
            EXPECT_EQ(d.ttl, 3); // the multicast TTL or hop limit, not the unicast one
        }
    }
}

} // namespace
} // namespace ondara::test
