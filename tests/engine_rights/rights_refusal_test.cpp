// A start refused for want of a network right says why on the row, in its ERROR row and in the
// trace: receiver and sender rows, UDP and TCP, IPv4 and IPv6, and Ping rows, for a run that never
// had the rights and for one whose rights helper has ended. A port already used still says so.

#include "common/trace.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/receiver_control.h"
#include "main_program/engine/sender_control.h"
#include "main_program/resources/strings.h"
#include "main_program/statistics/statistic_cells.h"
#include "platform/network_rights.h"
#include "tests/engine_receiver/receiver_fixture.h"
#include "tests/engine_sender/sender_test_support.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/support/trace_to_file.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace ondara::test {
namespace {

using namespace std::chrono_literals;
using platform::RightsLack;

constexpr char kAlreadyUsed[] = "Problem: the requested port is already used.";
constexpr char kAlreadyUsedCause[] =
    " : Only one usage of each socket address (protocol/network address/port) is normally permitted.";

// The rights of a program whose helper has ended: the helper's end of the pair is closed and its
// process is gone.
std::unique_ptr<platform::NetworkRights> EndedHelperRights() {
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return nullptr;
    ::close(pair[1]);
    platform::RightsHelper helper;
    helper.channel = platform::UniqueFd(pair[0]);
    helper.rawIcmp = true;
    helper.lowPorts = true;
    return std::make_unique<platform::HelperNetworkRights>(std::move(helper));
}

// What the engine told the pages, by row.
class RowsHeard final : public EngineObserver {
public:
    explicit RowsHeard(const TrafficState& traffic) : m_traffic(traffic) {}
    void RefreshSenderRow(int cnx) override {
        const SenderCnxStatus& s = m_traffic.SenderStatus[static_cast<std::size_t>(cnx)];
        std::lock_guard lock(m_lock);
        if (s.state.Load() == kSenderFailed)
            m_failedTexts[cnx] = s.statusText.Get();
    }
    void SenderErrorRow(int cnx, const std::string& message) override {
        std::lock_guard lock(m_lock);
        m_errorRows[{false, cnx}].push_back(message);
    }
    void ReceiverErrorRow(int cnx, const std::string& message) override {
        std::lock_guard lock(m_lock);
        m_errorRows[{true, cnx}].push_back(message);
    }
    // The text the row showed while in its failed state; empty when it never was.
    std::string FailedText(int cnx) {
        std::lock_guard lock(m_lock);
        return m_failedTexts[cnx];
    }
    std::vector<std::string> ErrorRows(bool receiver, int cnx) {
        std::lock_guard lock(m_lock);
        return m_errorRows[{receiver, cnx}];
    }

private:
    const TrafficState& m_traffic;
    std::mutex m_lock;
    std::map<int, std::string> m_failedTexts;
    std::map<std::pair<bool, int>, std::vector<std::string>> m_errorRows;
};

bool EndsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Whether the kernel refuses this thread a raw ICMP socket and a ping socket, IPv4 and IPv6.
bool PingSocketsRefused() {
    for (const int family : {AF_INET, AF_INET6}) {
        const int protocol = family == AF_INET ? IPPROTO_ICMP : IPPROTO_ICMPV6;
        Fd raw(::socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol));
        Fd ping(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol));
        if (raw.get() >= 0 || ping.get() >= 0)
            return false;
    }
    return true;
}

// A socket of `type` on every IPv4 address and a free port above 1023: that port is already used.
Fd HeldPort(int type, int& port) {
    port = FreePort();
    Fd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    sockaddr_in any = Loopback4("0.0.0.0", port);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
        (type == SOCK_STREAM && ::listen(fd.get(), 1) != 0))
        return Fd();
    return fd;
}

struct LackCase {
    const char* name;
    RightsLack lack;
    const char* receiverText; // the receiver list's problem text
    const char* senderText;   // a sender row's failure text after a refused source port
    const char* pingText;     // a Ping row's failure text
    const char* portCause;    // the end of the ERROR row and trace line of a refused port
    const char* pingCause;    // ... and of a refused Ping socket
};

const LackCase kLacks[] = {
    {"never given", RightsLack::kNeverGiven, "Problem: this port needs ElevateOndaraV2 or file capabilities.",
     "Connection failed: a source port below 1024 needs ElevateOndaraV2 or file capabilities.",
     "Connection failed: Ondara V2 can't create this Ping socket. It needs ElevateOndaraV2 or file "
     "capabilities.",
     " cause 10013 : A port below 1024 needs ElevateOndaraV2 or a copy with file capabilities.",
     " cause 10013 : A raw ICMP socket needs ElevateOndaraV2 or a copy with file capabilities."},
    {"helper ended", RightsLack::kHelperEnded, "Problem: the rights helper has ended: start Ondara V2 again.",
     "Connection failed: the rights helper for ports below 1024 has ended: start Ondara V2 again.",
     "Connection failed: Ondara V2 can't create this Ping socket. The rights helper has ended: start Ondara "
     "V2 "
     "again.",
     " cause 10013 : The rights helper for ports below 1024 has ended: start Ondara V2 again.",
     " cause 10013 : The rights helper for raw ICMP sockets has ended: start Ondara V2 again."},
};

// One receiver or sender row: its protocol and family, and its port (a source port for a sender):
// below 1024, or above it and already used.
struct RowCase {
    const char* name;
    bool receiver;
    std::int32_t protocol;
    bool ipv6;
    int lowPort; // 0: a port above 1023 that another socket holds
};

const RowCase kRows[] = {
    {"receiver UDP IPv4", true, kProtocolUdp, false, 101},
    {"receiver UDP IPv6", true, kProtocolUdp, true, 102},
    {"receiver TCP IPv4", true, kProtocolTcp, false, 103},
    {"receiver TCP IPv6", true, kProtocolTcp, true, 104},
    {"receiver UDP, port already used", true, kProtocolUdp, false, 0},
    {"receiver TCP, port already used", true, kProtocolTcp, false, 0},
    {"sender UDP IPv4", false, kProtocolUdp, false, 105},
    {"sender UDP IPv6", false, kProtocolUdp, true, 106},
    {"sender TCP IPv4", false, kProtocolTcp, false, 107},
    {"sender TCP IPv6", false, kProtocolTcp, true, 108},
    {"sender TCP, source port already used", false, kProtocolTcp, false, 0},
    {"sender Ping IPv4", false, kProtocolIcmp, false, 0},
    {"sender Ping IPv6", false, kProtocolIcmp, true, 0},
};

class RightsRefusal : public ReceiverTest {
protected:
    // Runs every row of the table at once with `rights`, then checks each. Rows 0.. of each part
    // take the table's rows in order.
    void RunRows(platform::NetworkRights& rights, const LackCase& lack) {
        ASSERT_EQ(rights.Lack(platform::NetworkRight::kRawIcmp), lack.lack);
        ASSERT_EQ(rights.Lack(platform::NetworkRight::kLowPort), lack.lack);
        RowsHeard heard(traffic);
        ReceiverControl receivers(traffic, heard, rights);
        SenderControl senders(traffic, heard, rights);
        std::vector<Fd> holders;
        std::map<const RowCase*, int> index;
        std::map<const RowCase*, int> heldPort;
        int receiverRows = 0;
        int senderRows = 0;
        for (const RowCase& row : kRows) {
            int port = row.lowPort;
            if (port == 0 && row.protocol != kProtocolIcmp) {
                holders.push_back(HeldPort(row.protocol == kProtocolTcp ? SOCK_STREAM : SOCK_DGRAM, port));
                ASSERT_GE(holders.back().get(), 0) << row.name;
                heldPort[&row] = port;
            }
            if (row.receiver) {
                const int n = receiverRows++;
                SetRow(n, row.protocol, port, kReceiverAbsorber);
                Row(n).ipVersion = row.ipv6 ? kIpVersion6 : kIpVersion4;
                index[&row] = n;
            }
        }
        ASSERT_TRUE(receivers.Start(*context, pages, settings));
        for (const RowCase& row : kRows) {
            if (row.receiver)
                continue;
            const int n = senderRows++;
            index[&row] = n;
            // The destination does not matter: the row ends before it sends.
            SenderRunSettings s = GeneratorSettings(row.protocol, row.ipv6 ? "::1" : "127.0.0.1", 9, 1, 32,
                                                    row.ipv6 ? kIpVersion6 : kIpVersion4);
            if (row.protocol != kProtocolIcmp) {
                s.record.useSourcePort = 1;
                s.record.sourcePort = row.lowPort != 0 ? row.lowPort : heldPort[&row];
            }
            ASSERT_EQ(senders.Start(n, s), kStartResultOk) << row.name;
        }
        for (int n = 0; n < senderRows; ++n)
            ASSERT_TRUE(senders.WaitEnded(n, 30s)) << n;
        ASSERT_TRUE(Eventually([&] {
            for (int n = 0; n < receiverRows; ++n) {
                if (Status(n).problem.Load() == kProblemNone || Status(n).waiting.Load() != 0)
                    return false;
            }
            return true;
        }));

        for (const RowCase& row : kRows) {
            SCOPED_TRACE(row.name);
            const int n = index[&row];
            const std::vector<std::string> errors = heard.ErrorRows(row.receiver, n);
            ASSERT_EQ(errors.size(), 1u);
            const std::string& error = errors[0];
            EXPECT_NE(Trace().find(error), std::string::npos) << error;
            const bool refused = row.lowPort != 0 || row.protocol == kProtocolIcmp;
            if (row.receiver) {
                EXPECT_EQ(BuildReceiverRow(Status(n), Row(n), *image, true, 0).text,
                          refused ? lack.receiverText : kAlreadyUsed);
                const std::string head = row.protocol == kProtocolTcp ? "Ondr:Rcv TCP " : "Ondr:Rcv UDP ";
                EXPECT_EQ(error.rfind(head + (row.ipv6 ? "IPv6" : "IPv4") + " Can't bind socket ", 0), 0u)
                    << error;
                const std::string ending =
                    refused ? FormatText("port %d", row.lowPort) + lack.portCause
                            : FormatText("port %d cause", heldPort[&row]) + kAlreadyUsedCause;
                EXPECT_TRUE(EndsWith(error, ending)) << error;
                continue;
            }
            const SenderCnxStatus& s = Sender(n);
            EXPECT_EQ(s.state.Load(), kSenderIdle);
            if (!refused) {
                // Any other bind failure leaves the row its pending text.
                EXPECT_EQ(s.statusText.Get(), LoadString(111));
                EXPECT_EQ(s.failed.Load(), 0);
                EXPECT_EQ(heard.FailedText(n), "");
                EXPECT_TRUE(EndsWith(error, FormatText("port %d cause", heldPort[&row]) + kAlreadyUsedCause))
                    << error;
                continue;
            }
            const char* text = row.protocol == kProtocolIcmp ? lack.pingText : lack.senderText;
            // Shown as a failed start while the run ends, then kept as the row's text.
            EXPECT_EQ(heard.FailedText(n), text);
            EXPECT_EQ(s.statusText.Get(), text);
            EXPECT_EQ(s.failed.Load(), 1);
            if (row.protocol == kProtocolIcmp) {
                EXPECT_EQ(error, std::string(row.ipv6 ? "Ondr:Can't create ICMPV6 socket"
                                                      : "Ondr:Can't create ICMP socket") +
                                     lack.pingCause);
            } else {
                const char* kind = row.protocol == kProtocolTcp ? (row.ipv6 ? "TCP IPv6" : "TCP IPv4")
                                                                : (row.ipv6 ? "UDP IPv6" : "UDP IPV4");
                EXPECT_EQ(error.rfind(std::string("Ondr: Snd ") + kind + " Can't bind socket ", 0), 0u)
                    << error;
                EXPECT_TRUE(EndsWith(error, FormatText("port %d", row.lowPort) + lack.portCause)) << error;
            }
        }
        receivers.Stop(context->rows);
        receivers.JoinThreads();
    }

    std::string Trace() { return ReadFile(m_trace.file("trace.log")); }

    void SetUp() override {
        ReceiverTest::SetUp();
        ASSERT_TRUE(m_tracing.Opened());
    }

private:
    TempDir m_trace;
    const TraceToFile m_tracing{m_trace.file("trace.log"), kTraceGeneral};
};

TEST_F(RightsRefusal, ARowRefusedARightSaysWhatGivesItOrThatTheHelperEnded) {
    bool refused = false;
    for (const LackCase& lack : kLacks) {
        SCOPED_TRACE(lack.name);
        std::unique_ptr<platform::NetworkRights> ended =
            lack.lack == RightsLack::kHelperEnded ? EndedHelperRights() : nullptr;
        platform::NetworkRights* rights = ended != nullptr ? ended.get() : &NeverGivenRights();
        RunWithoutNetworkRights([&] {
            refused = LowPortRefused(99) && PingSocketsRefused();
            if (refused)
                RunRows(*rights, lack);
        });
        if (!refused)
            GTEST_SKIP() << "this thread is given ports below 1024 or ICMP sockets without the rights";
        ClearAllCnxStatus(traffic);
    }
}

} // namespace
} // namespace ondara::test
