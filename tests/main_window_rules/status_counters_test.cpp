// The status groups' texts from the states and protocols of the 16 rows of each part.

#include "main_program/core/formatting.h"
#include "main_program/main_window/status_counters.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

// Only the listed connection rows are copied into the inputs. The others keep the defaults of
// SenderCounterInputs, which the "nothing active" case shows to count as idle.
struct SenderCase {
    const char* name;
    bool enabled;
    std::vector<std::pair<std::int32_t, std::int32_t>> rows; // state, protocol
    double sending;
    double receiving;
    StatusCounterTexts expected;
};

TEST(StatusCounters, SenderTexts) {
    // The expected text comes from the formatter with the same second argument, 0, that
    // SenderCounterTexts receives, so the cases do not depend on how a rate is worded.
    const std::string rate = FormatBitRate(1200000.0, 0);
    // In the "each protocol in every state" case the row in state 0 is left out: six rows give 2 +
    // 1 + 1 + 1 = 5. A rate of -1.0 reads "N/A" in an enabled group.
    const SenderCase cases[] = {
        {"disabled group",
         false,
         {{1, kProtocolTcp}},
         1200000.0,
         5.0,
         {" ", "[ TCP (0) UDP (0) SCTP (0) ICMP (0) ]", " ", " "}},
        {"nothing active",
         true,
         {},
         -1.0,
         -1.0,
         {"0", "[ TCP (0) UDP (0) SCTP (0) ICMP (0) ]", "N/A", "N/A"}},
        {"one TCP, one UDP",
         true,
         {{1, kProtocolTcp}, {2, kProtocolUdp}},
         1200000.0,
         -1.0,
         {"2", "[ TCP (1) UDP (1) SCTP (0) ICMP (0) ]", rate, "N/A"}},
        // Every state other than idle counts: sending, pending, failed, waiting, reset.
        {"each protocol in every state",
         true,
         {{1, kProtocolTcp},
          {3, kProtocolTcp},
          {4, kProtocolUdp},
          {5, kProtocolSctp},
          {2, kProtocolIcmp},
          {0, kProtocolIcmp}},
         -1.0,
         1200000.0,
         {"5", "[ TCP (2) UDP (1) SCTP (1) ICMP (1) ]", "N/A", rate}},
        // A protocol outside the table still counts in the total only.
        {"unknown protocol",
         true,
         {{1, 9}},
         -1.0,
         -1.0,
         {"1", "[ TCP (0) UDP (0) SCTP (0) ICMP (0) ]", "N/A", "N/A"}},
    };
    for (const SenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New inputs for each case, because only the listed rows are overwritten. With the six
        // rows of the previous case left in, "unknown protocol" would count 5 active rows instead
        // of 1.
        SenderCounterInputs in;
        in.enabled = c.enabled;
        for (std::size_t n = 0; n < c.rows.size(); ++n) {
            in.states[n] = c.rows[n].first;
            in.protocols[n] = c.rows[n].second;
        }
        in.sendingBits = c.sending;
        in.receivingBits = c.receiving;
        const StatusCounterTexts out = SenderCounterTexts(in, 0);
        EXPECT_EQ(out.active, c.expected.active);
        EXPECT_EQ(out.protocols, c.expected.protocols);
        EXPECT_EQ(out.sending, c.expected.sending);
        EXPECT_EQ(out.receiving, c.expected.receiving);
    }
}

// Both flags are needed because the protocol decides which one counts: started for UDP, active for
// TCP and SCTP.
struct ReceiverRow {
    bool started;
    bool active;
    std::int32_t protocol;
};

struct ReceiverCase {
    const char* name;
    bool enabled;
    std::vector<ReceiverRow> rows;
    StatusCounterTexts expected;
};

TEST(StatusCounters, ReceiverTexts) {
    // In "peers connected" the TCP row that is not started still counts, which gives TCP 2 and a
    // total of 4. The last case has the same flags on a UDP row and expects 0.
    const ReceiverCase cases[] = {
        {"disabled group", false, {{true, true, kProtocolUdp}}, {"", "[ TCP (0) UDP (0) SCTP (0) ]", "", ""}},
        // UDP counts once it listens; TCP and SCTP once a peer is connected.
        {"listening only",
         true,
         {{true, false, kProtocolUdp}, {true, false, kProtocolTcp}, {true, false, kProtocolSctp}},
         {"1", "[ TCP (0) UDP (1) SCTP (0) ]", "N/A", "N/A"}},
        {"peers connected",
         true,
         {{true, true, kProtocolUdp},
          {true, true, kProtocolTcp},
          {false, true, kProtocolTcp},
          {true, true, kProtocolSctp}},
         {"4", "[ TCP (2) UDP (1) SCTP (1) ]", "N/A", "N/A"}},
        {"a UDP row not started",
         true,
         {{false, true, kProtocolUdp}},
         {"0", "[ TCP (0) UDP (0) SCTP (0) ]", "N/A", "N/A"}},
    };
    for (const ReceiverCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rates keep their defaults here, hence "N/A" in each enabled case. Rows left over
        // from "peers connected" would make the last case count 3 instead of 0.
        ReceiverCounterInputs in;
        in.enabled = c.enabled;
        for (std::size_t n = 0; n < c.rows.size(); ++n) {
            in.started[n] = c.rows[n].started;
            in.active[n] = c.rows[n].active;
            in.protocols[n] = c.rows[n].protocol;
        }
        const StatusCounterTexts out = ReceiverCounterTexts(in, 0);
        EXPECT_EQ(out.active, c.expected.active);
        EXPECT_EQ(out.protocols, c.expected.protocols);
        EXPECT_EQ(out.sending, c.expected.sending);
        EXPECT_EQ(out.receiving, c.expected.receiving);
    }
}

TEST(StatusCounters, ReceiverRatesAreFormattedLikeTheSender) {
    // No connection row is filled in, so the sending rate has to appear even though nothing counts
    // as active.
    ReceiverCounterInputs in;
    in.enabled = true;
    in.sendingBits = 64000.0;
    in.receivingBits = -1.0;
    const StatusCounterTexts out = ReceiverCounterTexts(in, 0);
    EXPECT_EQ(out.sending, FormatBitRate(64000.0, 0));
    EXPECT_EQ(out.receiving, "N/A");
}

} // namespace
} // namespace ondara
