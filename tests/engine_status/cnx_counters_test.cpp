/*
 * Checks where a counted packet ends up: in the connection's own status record, in that
 * connection's ring of seconds, and in the ring that all connections of the sender or receiver
 * part share. A receive also refreshes the averaged fields of the record from the sample and error
 * rings, so the tests count in one second and step the fake clock before they expect a mean. The
 * last two tests count from real threads, against a reader taking snapshots and against each
 * other.
 */
#include "main_program/engine/cnx_counters.h"

#include "main_program/engine/cnx_status.h"
#include "main_program/engine/second_ring.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/engine/traffic_state.h"
#include "tests/engine_status/fake_clocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace ondara {
namespace {

using test::g_fakeSecond;

class CnxCountersTest : public test::EngineStatusTest {};

// The slot is the second modulo the 60 slots: second 100 is in slot 40, and so would be second
// 160. The slot does not tell which one it holds, so ask for a second just counted.
std::uint64_t BytesIn(const TrafficRing& ring, std::uint64_t second) {
    return ring.Slot(TrafficKind::kBytes, static_cast<int>(second % kRingSlots));
}

TEST_F(CnxCountersTest, SentPacketsGoToRecordConnectionRingAndPartRing) {
    g_fakeSecond = 100;
    CountSenderSent(state, 2, 1460);
    CountSenderSent(state, 2, 1460);
    CountSenderSent(state, 5, 100);
    // One batch call adds 3000 bytes and 3 packets, so connection 5 ends at 1 + 3 = 4 packets and
    // 100 + 3000 = 3100 bytes.
    CountSenderSentBatch(state, 5, 3000, 3);
    EXPECT_EQ(state.SenderStatus[2].packetsSent, 2u);
    EXPECT_EQ(state.SenderStatus[2].bytesSent, 2920u);
    EXPECT_EQ(state.SenderStatus[5].packetsSent, 4u);
    EXPECT_EQ(state.SenderStatus[5].bytesSent, 3100u);
    EXPECT_EQ(BytesIn(state.SenderHistories[2].txRing, 100), 2920u);
    EXPECT_EQ(state.SenderHistories[5].txRing.Slot(TrafficKind::kPackets, 40), 4u);
    EXPECT_EQ(state.SenderTxRing.Slot(ByteKind::kBytes, 40), 6020u);
    EXPECT_EQ(state.SenderRxRing.Slot(ByteKind::kBytes, 40), 0u);

    CountReceiverSent(state, 2, 700);
    CountReceiverReceived(state, 3, 800);
    EXPECT_EQ(state.ReceiverStatus[2].bytesSent, 700u);
    EXPECT_EQ(state.ReceiverStatus[3].packetsReceived, 1u);
    EXPECT_EQ(BytesIn(state.ReceiverHistories[2].txRing, 100), 700u);
    EXPECT_EQ(BytesIn(state.ReceiverHistories[3].rxRing, 100), 800u);
    EXPECT_EQ(state.ReceiverTxRing.Slot(ByteKind::kBytes, 40), 700u);
    EXPECT_EQ(state.ReceiverRxRing.Slot(ByteKind::kBytes, 40), 800u);
}

TEST_F(CnxCountersTest, SenderReceiveRefreshesMeansJitterOnlyWhileSending) {
    struct Case {
        std::int32_t state;
        std::int64_t jitter;
    } cases[] = {{kSenderSending, 12}, {kSenderWaitingEchoes, -1}, {kSenderPending, -1}};
    for (const Case& c : cases) {
        ClearAllCnxStatus(state);
        // Means leave out the current second, so the samples go into second 99 and the receive
        // runs in second 100, whose 5 s window is 95 to 99.
        g_fakeSecond = 99;
        CountSenderJitter(state, 1, 12);
        CountRtt(state, 1, 30);
        CountRtt(state, 1, 40);
        CountSenderSeqError(state, 1);
        CountSenderSeqError(state, 1);
        g_fakeSecond = 100;
        state.SenderStatus[1].state = c.state;
        CountSenderReceived(state, 1, 500);
        // Outside kSenderSending the jitter keeps the -1 of the cleared record although its ring
        // holds a 12. The round-trip time, (30 + 40) / 2 = 35, and the two errors are refreshed in
        // all three states.
        EXPECT_EQ(state.SenderStatus[1].jitter, c.jitter) << c.state;
        EXPECT_EQ(state.SenderStatus[1].rtt, 35) << c.state;
        EXPECT_EQ(state.SenderStatus[1].sequenceErrors, 2) << c.state;
        EXPECT_EQ(state.SenderStatus[1].bytesReceived, 500u);
    }
}

TEST_F(CnxCountersTest, ReceiverReceiveRefreshesJitterAndErrors) {
    state.ReceiverStatus[4].sequenceErrors = -1;
    g_fakeSecond = 100;
    CountReceiverReceived(state, 4, 100);
    // Without samples the jitter is -1, not measured, while an empty error ring sums to 0, which
    // replaces the -1 set above.
    EXPECT_EQ(state.ReceiverStatus[4].jitter, -1);
    EXPECT_EQ(state.ReceiverStatus[4].sequenceErrors, 0);
    CountReceiverJitter(state, 4, 8);
    CountReceiverJitter(state, 4, 4);
    CountReceiverSeqError(state, 4);
    g_fakeSecond = 101;
    CountReceiverReceived(state, 4, 100);
    EXPECT_EQ(state.ReceiverStatus[4].jitter, 6);
    EXPECT_EQ(state.ReceiverStatus[4].sequenceErrors, 1);
}

// The sample is the arrival step less the send step, without its sign: 120 - 100 gives 20, 50 -
// 100 gives 50, and a send time that goes back, 10 - (-50), gives 60. The steps are 32-bit
// differences, so across the wrap they are still 32 and 48, which gives 16. A last arrival of 0
// means none is kept, so no sample is made.
TEST_F(CnxCountersTest, TransitTimeGivesTheAbsoluteTransitDifference) {
    struct Case {
        const char* name;
        std::uint32_t lastArrival, lastSend, arrival, send;
        std::int64_t jitter; // -1: no sample
    } cases[] = {
        {"later arrival", 5000, 9000, 5120, 9100, 20},
        {"earlier arrival", 5000, 9000, 5050, 9100, 50},
        {"out of order", 5000, 9000, 5010, 8950, 60},
        {"across the clock wrap", 0xFFFFFFF0u, 0xFFFFFF00u, 0x10, 0xFFFFFF30u, 16},
        {"no arrival kept", 0, 9000, 5120, 9100, -1},
    };
    for (const Case& c : cases) {
        ClearAllCnxStatus(state);
        g_fakeSecond = 100;
        state.ReceiverStatus[0].firstRecordSeen = 1;
        TransitTimes times{c.lastArrival, c.lastSend};
        AccountTransitTime(state, 0, c.send, times, c.arrival);
        // The new times are stored even when no sample was made, so the next packet has something
        // to be compared with.
        EXPECT_EQ(times.lastArrival, c.arrival);
        EXPECT_EQ(times.lastSendTime, c.send);
        g_fakeSecond = 101;
        EXPECT_EQ(*MeanOverPeriod(state.clock, state.ReceiverJitterRings[0], -1), c.jitter) << c.name;
    }
}

// The first header sets firstRecordSeen and leaves its times behind; the second makes the one
// sample, 130 - 100 = 30.
TEST_F(CnxCountersTest, FirstHeaderOnlyStartsTheJitter) {
    g_fakeSecond = 100;
    TransitTimes times;
    AccountTransitTime(state, 6, 9000, times, 5000);
    EXPECT_EQ(state.ReceiverStatus[6].firstRecordSeen, 1);
    AccountTransitTime(state, 6, 9100, times, 5130);
    g_fakeSecond = 101;
    EXPECT_EQ(*MeanOverPeriod(state.clock, state.ReceiverJitterRings[6], -1), 30);
    EXPECT_EQ(state.ReceiverJitterRings[6].Slot(SampleKind::kCount, 40), 1u);
}

// A reader copies the record while the connection's thread counts: every 64-bit value it sees is
// whole, never goes back, and the counts are all there at the end.
TEST_F(CnxCountersTest, SnapshotsSeeWholeCountsWhileAThreadCounts) {
    // Both 32-bit halves are 1, so after n batches each half holds n. Halves from two different
    // writes, such as 5 and 6, leave a remainder.
    constexpr std::uint64_t kBatchBytes = 0x100000001u; // a torn value would not be a multiple
    constexpr int kBatches = 100000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kBatches; ++i) {
            if (i % 1000 == 0) {
                // This makes 100 steps in all, more than the ring's 60 slots, so slots are reused
                // while the reader may be averaging.
                g_fakeSecond.fetch_add(1);
            }
            CountSenderSentBatch(state, 0, kBatchBytes, 1);
        }
        done = true;
    });
    std::uint64_t lastBytes = 0;
    int torn = 0;
    int ahead = 0;
    int backwards = 0;
    while (!done) {
        TakeSenderSnapshot(state, 0);
        const SenderCnxStatus copy = ReadSenderSnapshot(state, 0);
        const std::uint64_t bytes = copy.bytesSent;
        torn += (bytes % kBatchBytes != 0) ? 1 : 0;
        // A copy may hold a packet whose bytes are not in it yet, but not bytes without their
        // packet.
        ahead += (bytes / kBatchBytes > copy.packetsSent) ? 1 : 0;
        backwards += (bytes < lastBytes) ? 1 : 0;
        lastBytes = bytes;
        const auto average = AverageThroughput(state.clock, state.SenderHistories[0].txRing, -1);
        ASSERT_TRUE(average.has_value());
        (void)AverageThroughput(state.clock, state.SenderTxRing, -1);
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(ahead, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(state.SenderStatus[0].packetsSent, static_cast<std::uint64_t>(kBatches));
    EXPECT_EQ(state.SenderStatus[0].bytesSent, kBatchBytes * kBatches);
}

// Every connection of a part counts into the part's ring at once; its lock loses no count.
TEST_F(CnxCountersTest, PartRingLosesNoCountFromConcurrentConnections) {
    constexpr int kThreads = 4;
    constexpr int kPackets = 20000;
    // The clock stands still so that all threads hit slot 40, which must end at 4 * 20000 * 100 =
    // 8,000,000 bytes.
    g_fakeSecond = 100;
    std::vector<std::thread> threads;
    for (int cnx = 0; cnx < kThreads; ++cnx) {
        threads.emplace_back([this, cnx] {
            for (int i = 0; i < kPackets; ++i) {
                // Each thread counts for its own connection, so the part ring is what they contend
                // for.
                CountReceiverReceived(state, cnx, 100);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(state.ReceiverRxRing.Slot(ByteKind::kBytes, 40), std::uint64_t{kThreads} * kPackets * 100);
    for (int cnx = 0; cnx < kThreads; ++cnx) {
        EXPECT_EQ(state.ReceiverStatus[cnx].packetsReceived, static_cast<std::uint64_t>(kPackets));
        EXPECT_EQ(BytesIn(state.ReceiverHistories[cnx].rxRing, 100), std::uint64_t{kPackets} * 100);
    }
}

} // namespace
} // namespace ondara
