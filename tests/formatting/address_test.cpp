/*
 * Checks how addresses are written, read and resolved, with the expected texts spelled out in full
 * so that a change of wording shows up. The formatting and parsing tests run tables of inputs
 * through plain functions. The ResolveAddress tests first use the system's resolver with literals
 * and localhost, then FakeResolver, which serves a fixed list of entries and keeps the service,
 * the hints and the number of releases for the test to read afterwards. A fake has to outlive the
 * call it serves, because the functions it hands out point back to it.
 */
#include "main_program/core/address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace ondara {
namespace {

using Bytes16 = std::array<std::uint8_t, 16>;

// Lays the groups out high byte first, whatever the host's byte order, as an IPv6 address stands
// in memory: 0x2001 becomes 0x20, 0x01. The cases can then be written as the groups a reader sees.
Bytes16 Groups(std::array<std::uint16_t, 8> groups) {
    Bytes16 bytes{};
    for (int i = 0; i < 8; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(groups[i] & 0xFF);
    }
    return bytes;
}

// These texts are not the usual shortest form. The first and last groups are written even when
// they belong to the zero run, so loopback gives 0::1 and the all-zero address 0::0. Of two runs
// the first is shortened: 1, 0, 0, 2, 0, 0, 3, 4 gives 1::2:0:0:3:4.
TEST(FormatIPv6, OwnCompressionRules) {
    const std::pair<std::array<std::uint16_t, 8>, const char*> cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 1}, "0::1"},
        {{0xfe80, 0, 0, 0, 1, 0, 0, 2}, "fe80::1:0:0:2"},
        {{0x2001, 0xdb8, 0, 0, 0, 0, 0, 0}, "2001:db8::0"},
        {{0, 0, 0, 0, 0, 0, 0, 0}, "0::0"},
        {{0, 1, 0, 0, 0, 0, 0, 0}, "0:1::0"},
        {{0, 0, 0, 0, 0, 0xffff, 0x102, 0x304}, "0::ffff:102:304"},
        {{1, 0, 0, 2, 0, 0, 3, 4}, "1::2:0:0:3:4"},
        {{1, 2, 3, 4, 5, 0, 0, 8}, "1:2:3:4:5::8"},
        {{1, 2, 3, 4, 5, 6, 0, 0}, "1:2:3:4:5:6:0:0"}, // groups 6 and 7 never compress
        {{1, 0, 2, 0, 3, 0, 4, 0}, "1:0:2:0:3:0:4:0"}, // a single zero group stays
        {{0xa0b, 0xab00, 0xab, 0x1000, 0xffff, 0x10, 1, 0x100}, "a0b:ab00:ab:1000:ffff:10:1:100"},
    };
    for (const auto& [groups, expected] : cases) {
        EXPECT_EQ(FormatIPv6(Groups(groups)), expected);
    }
}

// Copies the value out byte by byte in memory order, so the comparison holds on hosts of either
// byte order.
std::array<int, 4> BytesOf(std::uint32_t networkOrder) {
    std::uint8_t b[4];
    std::memcpy(b, &networkOrder, 4);
    return {b[0], b[1], b[2], b[3]};
}

// Text that is no number counts as 0, missing parts stay 0 and a fifth part is ignored. Of each
// number the low eight bits are kept: 300 is 256 + 44 and gives 44, -1 gives 255, 256 gives 0. The
// twenty nines overflow, where strtol returns LONG_MAX, whose low byte is 255.
TEST(ParseIPv4, StrtolPerPartLowEightBits) {
    const std::pair<const char*, std::array<int, 4>> cases[] = {
        {"10.0.0.300", {10, 0, 0, 44}},
        {"192.168.1.2", {192, 168, 1, 2}},
        {"1.2", {1, 2, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"a.b.c.d", {0, 0, 0, 0}},
        {"-1.256.257.12x", {255, 0, 1, 12}},
        {"1.2.3.4.5", {1, 2, 3, 4}},
        {"1..3.4", {1, 0, 3, 4}},
        {" 7.99999999999999999999.3.4", {7, 255, 3, 4}},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(BytesOf(ParseIPv4(text)), bytes) << text;
    }
}

TEST(FormatIPv4, BytesInMemoryOrder) {
    EXPECT_EQ(FormatIPv4(htonl(0x7F000001)), "127.0.0.1");
    // The reduced last part survives the way back to text, so both functions agree on the byte
    // order.
    EXPECT_EQ(FormatIPv4(ParseIPv4("10.0.0.300")), "10.0.0.44");
    EXPECT_EQ(FormatIPv4(0xFFFFFFFF), "255.255.255.255");
}

// What the text holds after a failed resolution, in place of whatever the caller had in it.
constexpr const char* kInitialText = "IP Protocol: Unspecified / IP Address: Unspecified";

// Version 2 leaves the choice to the resolver's answer, and the text says so with "automatically
// selected". The flag after the port selects the socket type: true gives SOCK_STREAM.
TEST(ResolveAddress, Ipv4LiteralInEitherMode) {
    ResolvedAddress out;
    std::string text;
    ASSERT_TRUE(ResolveAddress("127.0.0.1", 2009, true, &out, &text, 2));
    EXPECT_EQ(text, "IP Address after resolution: 127.0.0.1 (IPv4)\nIP Version: IPv4 automatically selected");
    EXPECT_EQ(out.family, AF_INET);
    EXPECT_EQ(out.socketType, SOCK_STREAM);
    EXPECT_EQ(out.length, 16u);
    // The stored address is copied into a sockaddr_in rather than read through a cast pointer,
    // which keeps clear of the aliasing rules. Port and address are in network order and need
    // ntohs and ntohl.
    sockaddr_in in4;
    std::memcpy(&in4, &out.address, sizeof in4);
    EXPECT_EQ(ntohs(in4.sin_port), 2009);
    EXPECT_EQ(ntohl(in4.sin_addr.s_addr), 0x7F000001u);
}

// Version 0 asks for IPv4 and 1 for IPv6, and the text then names the version without
// "automatically selected". The false flag gives a datagram socket.
TEST(ResolveAddress, FixedVersionsNameTheirVersion) {
    ResolvedAddress out;
    std::string text;
    ASSERT_TRUE(ResolveAddress("127.0.0.1", 5000, false, &out, &text, 0));
    EXPECT_EQ(text, "IP Address after resolution: 127.0.0.1 (IPv4)\nIP Version: IPv4");
    EXPECT_EQ(out.socketType, SOCK_DGRAM);

    ASSERT_TRUE(ResolveAddress("::1", 5000, false, &out, &text, 1));
    EXPECT_EQ(text, "IP Address after resolution: 0::1 (IPv6)\nIP Version: IPv6");
    EXPECT_EQ(out.family, AF_INET6);
    EXPECT_EQ(out.length, 28u);
    sockaddr_in6 in6;
    std::memcpy(&in6, &out.address, sizeof in6);
    EXPECT_EQ(ntohs(in6.sin6_port), 5000);
    EXPECT_TRUE(IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr));

    // Either output may be null: here only the text is wanted, and below neither, so the return
    // value alone is checked.
    ASSERT_TRUE(ResolveAddress("::1", 5000, true, nullptr, &text, 2));
    EXPECT_EQ(text, "IP Address after resolution: 0::1 (IPv6)\nIP Version: IPv6 automatically selected");
    EXPECT_TRUE(ResolveAddress("localhost", 5000, true, nullptr, nullptr, 2));
}

TEST(ResolveAddress, FailureKeepsTheInitialTextAndLeavesOutAlone) {
    struct Case {
        const char* host;
        std::uint32_t port;
        std::int32_t version;
    };
    const Case cases[] = {
        {"::1", 2009, 0},        // IPv6 literal asked as IPv4
        {"127.0.0.1", 2009, 1},  // and the other way round
        {"127.0.0.1", 70000, 2}, // no such port: glibc would wrap it to 4464
        {"not an address", 2009, 2},
    };
    for (const Case& c : cases) {
        ResolvedAddress out;
        // A value no real family has here, so that any write to the output on failure is noticed.
        out.family = 12345;
        std::string text = "old";
        EXPECT_FALSE(ResolveAddress(c.host, c.port, true, &out, &text, c.version)) << c.host;
        EXPECT_EQ(text, kInitialText);
        EXPECT_EQ(out.family, 12345);
    }
}

// An injected resolver: serves a fixed entry list and records what it was asked.
class FakeResolver final {
public:
    // The entries point into both vectors, through ai_addr and ai_next, so the vectors get their
    // final size first and must not grow later. Their elements start zeroed, which leaves the
    // fields not set here at zero or null.
    explicit FakeResolver(std::vector<int> families)
        : m_sockaddrs(families.size()), m_entries(families.size()) {
        for (std::size_t i = 0; i < families.size(); ++i) {
            sockaddr_storage& storage = m_sockaddrs[i];
            addrinfo& entry = m_entries[i];
            entry.ai_family = families[i];
            entry.ai_socktype = SOCK_STREAM;
            entry.ai_protocol = IPPROTO_TCP;
            entry.ai_addr = reinterpret_cast<sockaddr*>(&storage);
            entry.ai_next = i + 1 < families.size() ? &m_entries[i + 1] : nullptr;
            if (families[i] == AF_INET6) {
                sockaddr_in6 in6{};
                in6.sin6_family = AF_INET6;
                in6.sin6_addr.s6_addr[15] = static_cast<std::uint8_t>(i + 1); // ::1, ::2, ...
                std::memcpy(&storage, &in6, sizeof in6);
                entry.ai_addrlen = sizeof in6;
            } else {
                // Families other than AF_INET6 take this branch too. An AF_UNIX entry thus has the
                // IPv4 layout and length and differs only in its family number, which is enough to
                // test an address that can't be formatted.
                sockaddr_in in4{};
                in4.sin_family = static_cast<sa_family_t>(families[i]);
                in4.sin_addr.s_addr = htonl(0x7F000000u + static_cast<std::uint32_t>(i + 1)); // 127.0.0.1, .2
                std::memcpy(&storage, &in4, sizeof in4);
                entry.ai_addrlen = sizeof in4;
            }
        }
    }

    // Gives a lookup and a release function in the manner of getaddrinfo and freeaddrinfo. Both
    // capture this, so the fake must stay alive and in place while they are used.
    AddressResolver resolver() {
        return {[this](const char*, const char* service, const addrinfo* hints, addrinfo** result) {
                    m_service = service;
                    m_hints = *hints;
                    *result = m_entries.empty() ? nullptr : m_entries.data();
                    return m_fail ? EAI_NONAME : 0;
                },
                [this](addrinfo* result) {
                    // The list has to come back by its head, not by the entry that was chosen from
                    // it.
                    EXPECT_EQ(result, m_entries.data());
                    ++m_releases;
                }};
    }

    // Set before the call to make the lookup return EAI_NONAME.
    bool m_fail = false;
    std::string m_service;
    addrinfo m_hints{};
    int m_releases = 0;

private:
    std::vector<sockaddr_storage> m_sockaddrs;
    std::vector<addrinfo> m_entries;
};

// A fixed version takes the head of the list, whatever its family. Any other version, 7 as well as
// 2, takes an IPv4 entry if there is one, otherwise the last entry: two IPv6 entries give 0::2.
// The last digit of the address is the entry's position counted from 1, which shows the one
// chosen.
TEST(ResolveAddress, EntryChoice) {
    struct Case {
        std::vector<int> families;
        std::int32_t version;
        const char* expected;
    };
    const Case cases[] = {
        {{AF_INET6, AF_INET},
         2,
         "IP Address after resolution: 127.0.0.2 (IPv4)\nIP Version: IPv4 automatically selected"},
        {{AF_INET6, AF_INET6},
         2,
         "IP Address after resolution: 0::2 (IPv6)\nIP Version: IPv6 automatically selected"},
        {{AF_INET6}, 2, "IP Address after resolution: 0::1 (IPv6)\nIP Version: IPv6 automatically selected"},
        {{AF_INET, AF_INET6},
         2,
         "IP Address after resolution: 127.0.0.1 (IPv4)\nIP Version: IPv4 automatically selected"},
        {{AF_INET6, AF_INET}, 1, "IP Address after resolution: 0::1 (IPv6)\nIP Version: IPv6"},
        {{AF_INET6, AF_INET}, 0, "IP Address after resolution: 0::1 (IPv6)\nIP Version: IPv4"},
        {{AF_INET6, AF_UNIX},
         7,
         "IP Address after resolution: Unspecified\nIP Version: IPv4 automatically selected"},
    };
    for (const Case& c : cases) {
        FakeResolver fake(c.families);
        ResolvedAddress out;
        std::string text;
        ASSERT_TRUE(ResolveAddress("host", 2009, true, &out, &text, c.version, fake.resolver()));
        EXPECT_EQ(text, c.expected);
        // The AF_UNIX entry counts as 16 here because the fake builds it from a sockaddr_in.
        EXPECT_EQ(out.length, out.family == AF_INET6 ? 28u : 16u);
        EXPECT_EQ(out.protocol, IPPROTO_TCP);
        // The list is given back exactly once, so the result must have been copied out of it.
        EXPECT_EQ(fake.m_releases, 1);
        EXPECT_EQ(fake.m_service, "2009");
        EXPECT_EQ(fake.m_hints.ai_flags, 0);
        // Only versions 0 and 1 narrow the lookup itself; the others ask for both families and
        // choose afterwards.
        EXPECT_EQ(fake.m_hints.ai_family, c.version == 0 ? AF_INET : c.version == 1 ? AF_INET6 : AF_UNSPEC);
        EXPECT_EQ(fake.m_hints.ai_socktype, SOCK_STREAM);
        EXPECT_EQ(fake.m_hints.ai_protocol, 0);
    }
}

// Two ways to get nothing: the lookup reports an error although a list is set, or it succeeds with
// a null list. Both count as failure, and neither calls the release function.
TEST(ResolveAddress, ResolverFailureOrEmptyListFails) {
    for (const bool emptyList : {false, true}) {
        FakeResolver fake(emptyList ? std::vector<int>{} : std::vector<int>{AF_INET});
        fake.m_fail = !emptyList;
        std::string text;
        EXPECT_FALSE(ResolveAddress("host", 1, false, nullptr, &text, 2, fake.resolver()));
        EXPECT_EQ(text, kInitialText);
        EXPECT_EQ(fake.m_releases, 0);
        EXPECT_EQ(fake.m_hints.ai_socktype, SOCK_DGRAM);
    }
}

} // namespace
} // namespace ondara
