/*
 * Tests ICMP echo from the byte level up to real pings over loopback. The first tests check the
 * checksums, the request layout and the matching of replies on fixed buffers, and need no
 * privileges. The last two run a SenderControl against loopback addresses and are skipped where a
 * raw socket cannot be opened. They wait for the run to end before they read its counters.
 */
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/icmp_echo.h"
#include "main_program/engine/sender_control.h"
#include "main_program/engine/traffic_state.h"
#include "tests/engine_sender/sender_test_support.h"
#include "tests/support/traffic_test.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara::test {
namespace {

using namespace std::chrono_literals;

using IcmpEcho = TrafficTest;

TEST_F(IcmpEcho, InternetChecksumFollowsRfc1071) {
    // As 16-bit words: 0001 + f203 + f4f5 + f6f7 = 2ddf0. Folding the carry gives ddf0 + 2 = ddf2,
    // and its complement is 220d.
    const std::uint8_t data[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    const std::uint16_t sum = InternetChecksum(data, sizeof data);
    std::uint8_t bytes[2];
    // Comparing bytes in memory avoids any dependence on host byte order: the result is meant to
    // be copied into a packet as it stands.
    std::memcpy(bytes, &sum, 2);
    EXPECT_EQ(bytes[0], 0x22);
    EXPECT_EQ(bytes[1], 0x0d);
    // An odd length adds the last byte alone; a message with its checksum in place sums to 0.
    std::uint8_t odd[] = {0x08, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56};
    // The last byte counts as the high half of a word: 0800 + 1234 + 5600 = 7034, complement 8fcb.
    // The checksum field at offset 2 must be zero while this is computed.
    const std::uint16_t c = InternetChecksum(odd, sizeof odd);
    std::memcpy(odd + 2, &c, 2);
    EXPECT_EQ(InternetChecksum(odd, sizeof odd), 0);
    EXPECT_EQ(ChecksumBuffer(odd, sizeof odd), 0);
}

TEST_F(IcmpEcho, Icmpv6ChecksumCoversThePseudoHeader) {
    in6_addr source{};
    in6_addr destination{};
    inet_pton(AF_INET6, "fe80::1", &source);
    inet_pton(AF_INET6, "fe80::2", &destination);
    std::uint8_t message[21];
    // The length is 14 plus the size argument, here 14 + 7 = 21. The odd total also takes the
    // checksum through its last-byte case.
    const std::size_t length = BuildEchoRequest(message, true, 7, 9, 1234, 0x55, 7);
    ASSERT_EQ(length, 21u);
    const std::uint16_t c = ICMPv6Checksum(source, destination, message, static_cast<int>(length));
    std::memcpy(message + 2, &c, 2);
    EXPECT_EQ(ICMPv6Checksum(source, destination, message, static_cast<int>(length)), 0);
    // A different source gives a different sum: the pseudo-header is part of it.
    inet_pton(AF_INET6, "fe80::3", &source);
    // The message still carries the sum made for fe80::1, so checking it against fe80::3 leaves a
    // remainder.
    EXPECT_NE(ICMPv6Checksum(source, destination, message, static_cast<int>(length)), 0);
}

TEST_F(IcmpEcho, RequestLayout) {
    std::uint8_t m[64];
    ASSERT_EQ(BuildEchoRequest(m, false, 0x0102, 0x0304, 0xA1B2C3D4u, 'z', 20), 34u);
    // Identifier, sequence and time are expected low byte first: 0x0102 becomes 02 01. The
    // checksum at bytes 2 and 3 is still zero, for the caller to fill in.
    const std::uint8_t head[16] = {8, 0, 0, 0, 0x02, 0x01, 0x04, 0x03, 0, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1};
    EXPECT_EQ(std::memcmp(m, head, 16), 0);
    for (int i = 16; i < 34; ++i)
        EXPECT_EQ(m[i], 'z');
    // A size of 2 gives just the 16 bytes before the fill. Type 128 is the ICMPv6 echo request;
    // IPv4 uses 8.
    EXPECT_EQ(BuildEchoRequest(m, true, 1, 1, 0, 0, 2), 16u);
    EXPECT_EQ(m[0], 128);
}

TEST_F(IcmpEcho, RepliesMatchOnTypeCodeIdentifierAndSequence) {
    std::uint8_t reply[64] = {};
    BuildEchoRequest(reply + 24, false, 42, 7, 5555, 0, 10);
    reply[0] = 0x46; // IPv4 with one option word: a 24-byte header
    // Byte 8 of an IPv4 header is the TTL, which a match must report back.
    reply[8] = 61;
    reply[24] = 0; // echo reply
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint8_t type;
        std::uint8_t code;
        std::uint16_t id;
        std::uint16_t seq;
        // False stands for a ping socket, where Linux puts its own identifier in the request, so
        // the caller's value cannot be compared.
        bool checkId;
        // The time value stored in the request, 5555, or -1 when the packet is not the awaited
        // reply.
        std::int64_t expected;
    };
    const Case cases[] = {
        {"match", 24, 0, 0, 42, 7, true, 5555},
        {"own request", 24, 8, 0, 42, 7, true, -1},
        {"other code", 24, 0, 1, 42, 7, true, -1},
        {"other identifier", 24, 0, 0, 43, 7, true, -1},
        {"ping socket ignores the identifier", 24, 0, 0, 43, 7, false, 5555},
        {"other sequence", 24, 0, 0, 42, 8, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Type and code are written anew for each case, so one case cannot affect the next.
        reply[24] = c.type;
        reply[25] = c.code;
        int ttl = 0;
        EXPECT_EQ(MatchEchoReply(reply, 48, false, true, c.checkId, c.id, c.seq, &ttl), c.expected);
        if (c.expected >= 0) {
            EXPECT_EQ(ttl, 61);
        }
    }
    reply[24] = 0;
    reply[25] = 0;
    // 39 bytes leave 15 after the 24-byte IP header, one short of the 16 needed. Type and code
    // were reset above so that the length alone causes the -1.
    EXPECT_EQ(MatchEchoReply(reply, 39, false, true, true, 42, 7, nullptr), -1); // cut short
    std::uint8_t v6[32] = {};
    BuildEchoRequest(v6, true, 3, 4, 99, 0, 10);
    v6[0] = 129;
    // The ICMPv6 message starts at byte 0, as raw ICMPv6 sockets deliver no IP header. Type 129 is
    // the echo reply.
    EXPECT_EQ(MatchEchoReply(v6, 24, true, false, true, 3, 4, nullptr), 99);
}

// Tries the real operation instead of checking the user id, so a process with the capability but
// without root also passes.
bool CanUseRawSockets() {
    const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

TEST_F(IcmpEcho, PingsLoopbackAndCountsEveryReply) {
    if (!CanUseRawSockets())
        GTEST_SKIP() << "raw ICMP sockets need root or CAP_NET_RAW";
    struct Case {
        const char* address;
        int ipVersion;
        int family;
        int protocol;
        std::uint8_t requestType;
    };
    for (const Case& c :
         {Case{"127.0.0.1", 0, AF_INET, IPPROTO_ICMP, 8}, Case{"::1", 1, AF_INET6, IPPROTO_ICMPV6, 128}}) {
        SCOPED_TRACE(c.address);
        // A second raw socket sees the requests as they go out.
        const int sniffer = socket(c.family, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, c.protocol);
        ASSERT_GE(sniffer, 0);
        SenderControl control{traffic, quiet, test::OwnRights()};
        SenderRunSettings s = GeneratorSettings(2, c.address, 0, 3, 100, c.ipVersion);
        // Waiting out this delay after each of three requests would take about 3000 ms, over the
        // 2500 ms limit below.
        s.record.generator.delayFixed = 1000;
        const auto before = std::chrono::steady_clock::now();
        ASSERT_EQ(control.Start(0, s), kStartResultOk);
        ASSERT_TRUE(control.WaitEnded(0, 30s));
        // Replies come at once, so the three requests do not wait for their delay.
        EXPECT_LT(std::chrono::steady_clock::now() - before, 2500ms);
        const SenderCnxStatus& status = Sender(0);
        // Both rounds use index 0 and expect 3, not 6 in the second, so each start has to count
        // from zero.
        EXPECT_EQ(status.packetsSent.Load(), 3u);
        EXPECT_EQ(status.packetsReceived.Load(), 3u);
        EXPECT_EQ(status.bytesSent.Load(), 0u);
        EXPECT_EQ(status.echoed.Load(), 1);

        std::uint8_t buffer[2048];
        int requests = 0;
        for (;;) {
            const ssize_t n = recv(sniffer, buffer, sizeof buffer, 0);
            // The socket is non-blocking, so an empty queue ends the loop. This works because the
            // run is over and its packets are already queued.
            if (n < 0)
                break;
            // Raw IPv4 sockets deliver the IP header, whose length is the low four bits in 32-bit
            // words: 5 gives 20 bytes.
            const std::size_t offset =
                c.family == AF_INET ? static_cast<std::size_t>(buffer[0] & 0x0F) * 4 : 0;
            const std::uint8_t* m = buffer + offset;
            // The length is tested first so that m[0] is not read from a short packet. Replies
            // also arrive on loopback and are dropped by their type.
            if (static_cast<std::size_t>(n) < offset + 16 || m[0] != c.requestType)
                continue;
            ++requests;
            // 14 plus the configured size of 100.
            EXPECT_EQ(static_cast<std::size_t>(n) - offset, 114u);
            EXPECT_EQ(m[1], 0);
            EXPECT_EQ(m[8] | m[9] | m[10] | m[11], 0);
            for (std::size_t k = 16; k < 114; ++k)
                ASSERT_EQ(m[k], 'A');
            // The ICMPv6 sum also covers the addresses, which recv does not supply, so the check
            // is limited to IPv4.
            if (c.family == AF_INET) {
                EXPECT_EQ(InternetChecksum(m, 114), 0);
            }
        }
        close(sniffer);
        EXPECT_EQ(requests, 3);
    }
}

TEST_F(IcmpEcho, UnansweredRequestsCountAsSequenceErrors) {
    if (!CanUseRawSockets())
        GTEST_SKIP() << "raw ICMP sockets need root or CAP_NET_RAW";
    SenderControl control{traffic, quiet, test::OwnRights()};
    SenderRunSettings s = GeneratorSettings(2, "127.0.0.1", 0, 2, 100);
    // Even loopback replies come too late with a zero wait, so both requests count as sent and
    // none as received.
    s.record.generator.delayFixed = 0; // no time for any reply
    ASSERT_EQ(control.Start(1, s), kStartResultOk);
    ASSERT_TRUE(control.WaitEnded(1, 30s));
    EXPECT_EQ(Sender(1).packetsSent.Load(), 2u);
    EXPECT_EQ(Sender(1).packetsReceived.Load(), 0u);
}

} // namespace
} // namespace ondara::test
