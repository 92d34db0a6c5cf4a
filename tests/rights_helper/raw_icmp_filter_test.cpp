// A raw ICMP socket from the helper reads what the program's ICMP rows read (echo replies and the
// errors that quote a packet) and nothing else of the machine's ICMP traffic, whatever its holder
// does to it. Every test sends real packets through the loopback of a network of its own.

#include "common/program_names.h"
#include "main_program/engine/icmp_echo.h"
#include "platform/rights_helper.h"
#include "platform/rights_wire.h"
#include "platform/unique_fd.h"
#include "rights_helper/rights_server.h"
#include "tests/rights_helper/rights_channel.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/filter.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ondara::rights {
namespace {

using namespace std::chrono_literals;
using platform::UniqueFd;

// The tag of the echo reply that ends a read: everything sent before it was decided by then.
constexpr std::uint32_t kLast = 0x4C415354;

struct Message {
    std::uint8_t type = 0;
    std::uint32_t tag = 0; // the four bytes after the checksum: an echo's identifier and sequence
    bool operator==(const Message&) const = default;
};

std::uint8_t EchoReply(int family) {
    return family == AF_INET ? ICMP_ECHOREPLY : ICMP6_ECHO_REPLY;
}

std::uint8_t EchoRequest(int family) {
    return family == AF_INET ? ICMP_ECHO : ICMP6_ECHO_REQUEST;
}

const char* Name(int family) {
    return family == AF_INET ? "IPv4" : "IPv6";
}

UniqueFd RawSocket(int family) {
    return UniqueFd(
        ::socket(family, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC,
                 family == AF_INET ? static_cast<int>(IPPROTO_ICMP) : static_cast<int>(IPPROTO_ICMPV6)));
}

// The families this network carries: IPv6 where the machine has it.
std::vector<int> Families() {
    std::vector<int> families{AF_INET};
    if (RawSocket(AF_INET6).Valid()) {
        families.push_back(AF_INET6);
    }
    return families;
}

// A message of `type` with `tag` and eight bytes after it, to the loopback address of `family`.
bool SendIcmp(int fd, int family, std::uint8_t type, std::uint32_t tag) {
    std::uint8_t message[16] = {};
    message[0] = type;
    std::memcpy(message + 4, &tag, sizeof tag);
    sockaddr_storage to{};
    socklen_t length = 0;
    if (family == AF_INET) {
        const std::uint16_t sum = InternetChecksum(message, sizeof message);
        std::memcpy(message + 2, &sum, sizeof sum);
        auto& a = reinterpret_cast<sockaddr_in&>(to);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof a;
    } else {
        // The kernel sums an ICMPv6 message itself.
        auto& a = reinterpret_cast<sockaddr_in6&>(to);
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        length = sizeof a;
    }
    return ::sendto(fd, message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&to), length) ==
           static_cast<ssize_t>(sizeof message);
}

// What `fd` reads until the echo reply tagged `last` (which is not listed); nullopt when it did
// not come within the bound.
std::optional<std::vector<Message>> ReadUntil(int fd, int family, std::uint32_t last) {
    std::vector<Message> read;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) {
            continue;
        }
        std::uint8_t packet[2048];
        const ssize_t n = ::recv(fd, packet, sizeof packet, MSG_DONTWAIT);
        if (n <= 0) {
            continue;
        }
        // A raw IPv4 socket reads the IP header first.
        const std::size_t at = family == AF_INET ? static_cast<std::size_t>(packet[0] & 0x0F) * 4 : 0;
        if (static_cast<std::size_t>(n) < at + 8) {
            continue;
        }
        Message m;
        m.type = packet[at];
        std::memcpy(&m.tag, packet + at + 4, sizeof m.tag);
        if (m == Message{EchoReply(family), last}) {
            return read;
        }
        read.push_back(m);
    }
    return std::nullopt;
}

bool Contains(const std::vector<Message>& messages, const Message& m) {
    return std::find(messages.begin(), messages.end(), m) != messages.end();
}

// Root in a network of its own, whose loopback nothing else uses, on one CPU: every packet the
// test sends (or a child it forks) then passes that CPU's one loopback queue in the order sent, so
// what came before the last echo reply was decided once it is read.
class RawIcmpFilter : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "raw sockets in a network of the test's own need root";
        }
        if (const std::string why = test::EnterPrivateNetwork(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        ASSERT_EQ(::sched_getaffinity(0, sizeof m_cpus, &m_cpus), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
        m_pinned = true;
    }

    void TearDown() override {
        if (m_pinned) {
            ::sched_setaffinity(0, sizeof m_cpus, &m_cpus);
        }
    }

private:
    cpu_set_t m_cpus{};
    bool m_pinned = false;
};

TEST_F(RawIcmpFilter, PassesEchoRepliesAndTheErrorsThatQuoteAPacket) {
    struct Case {
        int family;
        std::uint8_t type;
        bool passed;
        const char* what;
    };
    const Case cases[] = {
        {AF_INET, ICMP_ECHOREPLY, true, "echo reply"},
        {AF_INET, ICMP_DEST_UNREACH, true, "destination unreachable"},
        {AF_INET, ICMP_SOURCE_QUENCH, true, "source quench"},
        {AF_INET, ICMP_TIME_EXCEEDED, true, "time exceeded"},
        {AF_INET, ICMP_PARAMETERPROB, true, "parameter problem"},
        {AF_INET, ICMP_ECHO, false, "echo request"},
        {AF_INET, ICMP_REDIRECT, false, "redirect"},
        {AF_INET, 9, false, "router advertisement"},
        {AF_INET, ICMP_TIMESTAMP, false, "timestamp request"},
        {AF_INET, ICMP_TIMESTAMPREPLY, false, "timestamp reply"},
        {AF_INET, ICMP_ADDRESS, false, "address mask request"},
        {AF_INET6, ICMP6_ECHO_REPLY, true, "echo reply"},
        {AF_INET6, ICMP6_DST_UNREACH, true, "destination unreachable"},
        {AF_INET6, ICMP6_PACKET_TOO_BIG, true, "packet too big"},
        {AF_INET6, ICMP6_TIME_EXCEEDED, true, "time exceeded"},
        {AF_INET6, ICMP6_PARAM_PROB, true, "parameter problem"},
        {AF_INET6, 127, false, "a type of the error range that no error has"},
        {AF_INET6, ICMP6_ECHO_REQUEST, false, "echo request"},
        {AF_INET6, MLD_LISTENER_QUERY, false, "listener query"},
        {AF_INET6, ND_ROUTER_SOLICIT, false, "router solicitation"},
        {AF_INET6, ND_NEIGHBOR_SOLICIT, false, "neighbour solicitation"},
        {AF_INET6, ND_REDIRECT, false, "redirect"},
    };
    // Eight option bytes put the ICMP header 28 bytes into an IPv4 packet.
    const std::vector<std::uint8_t> noOptions;
    const std::vector<std::uint8_t> options(8, IPOPT_NOOP);
    for (const int family : Families()) {
        for (const auto* ipOptions : {&noOptions, &options}) {
            if (family == AF_INET6 && !ipOptions->empty()) {
                continue;
            }
            SCOPED_TRACE(std::string(Name(family)) + (ipOptions->empty() ? "" : " with IP options"));
            platform::RightsRequest request;
            request.kind = platform::kRightsRawIcmp;
            request.family = family;
            int made = -1;
            ASSERT_EQ(Answer(request, -1, made), 0);
            const UniqueFd handed(made);
            // The sender's own raw socket reads everything: it shows each message did arrive.
            const UniqueFd sender = RawSocket(family);
            ASSERT_TRUE(sender.Valid());
            if (!ipOptions->empty()) {
                ASSERT_EQ(::setsockopt(sender.Get(), IPPROTO_IP, IP_OPTIONS, ipOptions->data(),
                                       static_cast<socklen_t>(ipOptions->size())),
                          0);
            }
            std::uint32_t tag = 0;
            for (const Case& c : cases) {
                ++tag;
                if (c.family == family) {
                    ASSERT_TRUE(SendIcmp(sender.Get(), family, c.type, tag))
                        << c.what << ": " << std::strerror(errno);
                }
            }
            ASSERT_TRUE(SendIcmp(sender.Get(), family, EchoReply(family), kLast));
            const std::optional<std::vector<Message>> read = ReadUntil(handed.Get(), family, kLast);
            const std::optional<std::vector<Message>> sent = ReadUntil(sender.Get(), family, kLast);
            ASSERT_TRUE(read.has_value()) << "the echo reply sent last was not read";
            ASSERT_TRUE(sent.has_value());
            tag = 0;
            for (const Case& c : cases) {
                ++tag;
                if (c.family == family) {
                    EXPECT_TRUE(Contains(*sent, {c.type, tag})) << c.what << " never arrived";
                    EXPECT_EQ(Contains(*read, {c.type, tag}), c.passed) << c.what;
                }
            }
        }
    }
}

// A raw socket receives from its making on; what it queued before its filter came is not read.
TEST_F(RawIcmpFilter, WhatASocketQueuedBeforeItsFilterIsNotRead) {
    for (const int family : Families()) {
        SCOPED_TRACE(Name(family));
        const UniqueFd raw = RawSocket(family);
        const UniqueFd sender = RawSocket(family);
        ASSERT_TRUE(raw.Valid() && sender.Valid());
        const std::uint8_t refused = family == AF_INET ? ICMP_TIMESTAMP : ND_REDIRECT;
        ASSERT_TRUE(SendIcmp(sender.Get(), family, refused, 1));
        ASSERT_TRUE(test::Eventually([&] {
            pollfd queued{raw.Get(), POLLIN, 0};
            return ::poll(&queued, 1, 0) == 1;
        }));
        ASSERT_EQ(RestrictRawIcmpReceive(raw.Get(), family), 0);
        ASSERT_TRUE(SendIcmp(sender.Get(), family, EchoReply(family), kLast));
        EXPECT_EQ(ReadUntil(raw.Get(), family, kLast), std::vector<Message>{});
    }
}

// The real helper over its pair: an empty message is refused and the helper goes on; the raw
// socket it hands over reads the echo replies to its own requests, not the requests and the
// timestamp or redirect another process sends; its filter stays; the helper ends with the pair.
TEST_F(RawIcmpFilter, ASocketFromTheHelperReadsOnlyWhatItsRowsRead) {
    std::string problem;
    const UniqueFd program = platform::OpenHelperProgram(kRightsHelperExecutable, true, problem);
    ASSERT_TRUE(program.Valid()) << problem;
    platform::RightsHelper started = platform::StartRightsHelper(
        program, [] { return true; }, problem);
    ASSERT_TRUE(started.channel.Valid()) << problem;
    UniqueFd& channel = started.channel;
    const pid_t helper = started.pid;
    ASSERT_GT(helper, 0);

    const char empty = 0;
    const platform::RightsAnswer refused = Ask(channel.Get(), &empty, 0, {}, nullptr);
    EXPECT_EQ(refused.error, EINVAL);

    for (const int family : Families()) {
        SCOPED_TRACE(Name(family));
        platform::RightsRequest request;
        request.kind = platform::kRightsRawIcmp;
        request.family = family;
        UniqueFd handed;
        const platform::RightsAnswer answer = Ask(channel.Get(), &request, sizeof request, {}, &handed);
        ASSERT_EQ(answer.error, 0);
        ASSERT_TRUE(handed.Valid());

        // Its holder may neither take the filter off nor put another on.
        sock_filter everything = BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFu);
        const sock_fprog widened{1, &everything};
        const int off = 0;
        struct Change {
            const char* what;
            int option;
            const void* value;
            socklen_t length;
        };
        for (const Change& c : {Change{"detached", SO_DETACH_FILTER, &off, sizeof off},
                                Change{"replaced", SO_ATTACH_FILTER, &widened, sizeof widened},
                                Change{"unlocked", SO_LOCK_FILTER, &off, sizeof off}}) {
            errno = 0;
            EXPECT_EQ(::setsockopt(handed.Get(), SOL_SOCKET, c.option, c.value, c.length), -1) << c.what;
            EXPECT_EQ(errno, EPERM) << c.what;
        }

        // Another process's echo request, and a timestamp request (IPv6: a redirect); the machine
        // answers the first with an echo reply, which any echo reading socket sees.
        constexpr std::uint32_t kOther = 0x4F544852;
        const std::uint8_t informational = family == AF_INET ? ICMP_TIMESTAMP : ND_REDIRECT;
        const UniqueFd witness = RawSocket(family);
        ASSERT_TRUE(witness.Valid());
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            const UniqueFd own = RawSocket(family);
            const bool sent = SendIcmp(own.Get(), family, EchoRequest(family), kOther) &&
                              SendIcmp(own.Get(), family, informational, kOther);
            ::_exit(sent ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(other, &status, 0), other);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        // Its own request: the machine's reply is read.
        ASSERT_TRUE(SendIcmp(handed.Get(), family, EchoRequest(family), kLast));
        const std::optional<std::vector<Message>> read = ReadUntil(handed.Get(), family, kLast);
        ASSERT_TRUE(read.has_value()) << "the reply to its own request was not read";
        for (const Message& m : *read) {
            EXPECT_EQ(m.type, EchoReply(family)) << "read a message of type " << int(m.type);
        }
        const std::optional<std::vector<Message>> seen = ReadUntil(witness.Get(), family, kLast);
        ASSERT_TRUE(seen.has_value());
        EXPECT_TRUE(Contains(*seen, {EchoRequest(family), kOther}));
        EXPECT_TRUE(Contains(*seen, {informational, kOther}));
        EXPECT_TRUE(Contains(*seen, {EchoRequest(family), kLast}));
    }

    // The next request is still answered; the helper ends once the program's end closes.
    platform::RightsRequest unknown;
    unknown.kind = 99;
    EXPECT_EQ(Ask(channel.Get(), &unknown, sizeof unknown, {}, nullptr).error, EINVAL);
    channel.Reset();
    int status = -1;
    EXPECT_TRUE(test::Eventually([&] { return ::waitpid(helper, &status, WNOHANG) == helper; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace ondara::rights
