/*
 * Checks on real loopback sockets that a DSCP mark reaches the packets of the marked IPv4 socket
 * and no longer does after removal. MakePair builds a sender and a bound receiver that asks the
 * kernel for the TOS byte, SendAndReadTos passes one datagram between them and digs that byte out
 * of the control data. The tests put AddDSCPValue and RemoveDSCPValue around such sends.
 */
#include "main_program/engine/deadline_wait.h"
#include "main_program/engine/dscp.h"
#include "main_program/engine/net_socket.h"
#include "platform/clock.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <optional>

namespace ondara {
namespace {

struct Pair {
    NetSocket receiver;
    NetSocket sender;
    sockaddr_storage target{};
    socklen_t targetLength = 0;
};

// A sender and a receiver on the loopback of one family; the receiver reports the TOS or traffic
// class of each datagram.
std::optional<Pair> MakePair(int family) {
    Pair p;
    int error = 0;
    p.receiver = NetSocket::Create(family, SOCK_DGRAM, 0, error);
    p.sender = NetSocket::Create(family, SOCK_DGRAM, 0, error);
    if (!p.receiver.Valid() || !p.sender.Valid())
        return std::nullopt;
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&p.target);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        p.targetLength = sizeof(sockaddr_in6);
        // Without this option, or IP_RECVTOS for IPv4, the kernel attaches no such control message
        // and SendAndReadTos would return -1 even for a datagram that arrived.
        if (p.receiver.SetOption(IPPROTO_IPV6, IPV6_RECVTCLASS, 1) != 0)
            return std::nullopt;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&p.target);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        p.targetLength = sizeof(sockaddr_in);
        if (p.receiver.SetOption(IPPROTO_IP, IP_RECVTOS, 1) != 0)
            return std::nullopt;
    }
    if (p.receiver.Bind(reinterpret_cast<sockaddr*>(&p.target), p.targetLength, test::OwnRights()) != 0)
        return std::nullopt;
    // The port in target was zero at the bind, so the kernel chose one. It is read back here, as
    // the sender needs the real port.
    sockaddr_storage bound{};
    socklen_t length = 0;
    p.receiver.LocalAddress(bound, length);
    std::memcpy(&p.target, &bound, length);
    p.targetLength = length;
    return p;
}

// Sends one datagram and returns the TOS byte (traffic class) it arrived with, -1 when none came.
int SendAndReadTos(Pair& p) {
    const char data[] = "dscp";
    EXPECT_TRUE(
        p.sender.SendTo(data, sizeof data, reinterpret_cast<sockaddr*>(&p.target), p.targetLength).Ok());
    // The wait ends after two seconds, so a lost datagram gives -1 instead of blocking in recvmsg.
    // An unmarked one gives 0, which keeps the two apart.
    if (WaitUntil(p.receiver.Fd(), POLLIN, platform::MonotonicNs() + 2'000'000'000ull, -1).status !=
        WaitStatus::Ready)
        return -1;
    char buffer[64];
    alignas(cmsghdr) char control[128];
    iovec io{buffer, sizeof buffer};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(p.receiver.Fd(), &message, 0) < 0)
        return -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TOS)
            return *reinterpret_cast<unsigned char*>(CMSG_DATA(c));
        // IPv6 delivers the class as an int, whereas the IPv4 message above carries a single byte,
        // so each needs its own way of reading.
        if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_TCLASS) {
            int tclass = 0;
            std::memcpy(&tclass, CMSG_DATA(c), sizeof tclass);
            return tclass;
        }
    }
    return -1;
}

// DSCP fills the upper six bits of the TOS byte, so the value is shifted left by two: 0x2E becomes
// 0xB8 and 0x3F becomes 0xFC. 0x40 no longer fits in six bits and is refused, as is 0; the packets
// then leave with 0.
TEST(DscpTest, MarksTheConnectionsIPv4PacketsUntilRemoved) {
    struct Case {
        std::uint32_t dscp;
        bool added;
        int tos;
    };
    const Case cases[] = {{0x2E, true, 0xB8}, {0x0A, true, 0x28},  {0x3F, true, 0xFC},
                          {0x01, true, 0x04}, {0x00, false, 0x00}, {0x40, false, 0x00}};
    for (const Case& c : cases) {
        std::optional<Pair> p = MakePair(AF_INET);
        ASSERT_TRUE(p.has_value());
        DscpMarking marking;
        EXPECT_EQ(AddDSCPValue(p->sender, AF_INET, c.dscp, marking), c.added) << c.dscp;
        EXPECT_EQ(SendAndReadTos(*p), c.tos) << c.dscp;
        // Marking twice must not need two removals: the single RemoveDSCPValue below brings the
        // byte back to 0.
        EXPECT_EQ(AddDSCPValue(p->sender, AF_INET, c.dscp, marking), c.added) << "marking again";
        EXPECT_EQ(RemoveDSCPValue(marking), c.added);
        EXPECT_EQ(SendAndReadTos(*p), 0) << "after the run the socket is no longer marked";
        EXPECT_EQ(marking.socket, nullptr);
    }
}

TEST(DscpTest, OtherSocketsAndIPv6AreNotMarked) {
    std::optional<Pair> marked = MakePair(AF_INET);
    std::optional<Pair> other = MakePair(AF_INET);
    ASSERT_TRUE(marked.has_value() && other.has_value());
    DscpMarking marking;
    ASSERT_TRUE(AddDSCPValue(marked->sender, AF_INET, 0x2E, marking));
    EXPECT_EQ(SendAndReadTos(*other), 0);

    std::optional<Pair> v6 = MakePair(AF_INET6);
    if (!v6.has_value())
        GTEST_SKIP() << "no IPv6 loopback here";
    DscpMarking v6Marking;
    // A refused mark leaves nothing to remove, so RemoveDSCPValue returns false as well.
    EXPECT_FALSE(AddDSCPValue(v6->sender, AF_INET6, 0x2E, v6Marking));
    EXPECT_EQ(SendAndReadTos(*v6), 0);
    EXPECT_FALSE(RemoveDSCPValue(v6Marking));
}

} // namespace
} // namespace ondara
