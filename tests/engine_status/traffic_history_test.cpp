/*
 * Checks how counted traffic becomes throughput histories in a TrafficState, and how those are
 * cleared. A test sets g_fakeSecond, counts packets for a row, moves the second on and calls
 * RecordThroughputSample, which averages the finished seconds of the sampling period and writes
 * one slot per history at HistoryIndex. A direction without traffic is stored as -1.0 and enters
 * the totals as that number. Clearing and resetting are checked by comparing the histories of a
 * used state with those of a fresh one.
 */
#include "main_program/engine/traffic_history.h"

#include "main_program/core/runtime_reset.h"
#include "main_program/engine/cnx_counters.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_state.h"
#include "tests/engine_status/fake_clocks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ondara {
namespace {

using test::g_fakeSecond;

// The order fixes the numbers FirstDifference reports: 0 and 1 are the totals, then come Tx and Rx
// of each sender row, then of each receiver row. Sender row 5 Rx is 2 + 2 * 5 + 1 = 13. The
// pointers lead into the state, so it must outlive the list.
std::vector<const ThroughputHistory*> HistoriesOf(const TrafficState& state) {
    std::vector<const ThroughputHistory*> all{&state.TotalTxHistory, &state.TotalRxHistory};
    for (const auto* histories : {&state.SenderHistories, &state.ReceiverHistories}) {
        for (const CnxTrafficHistory& history : *histories) {
            all.push_back(&history.txHistory);
            all.push_back(&history.rxHistory);
        }
    }
    return all;
}

// The first slot where two states' histories differ, or "" when every slot matches.
std::string FirstDifference(const TrafficState& a, const TrafficState& b) {
    const auto left = HistoriesOf(a);
    const auto right = HistoriesOf(b);
    for (std::size_t h = 0; h < left.size(); ++h) {
        for (int slot = 0; slot < kHistorySize; ++slot) {
            // The comparison is exact on purpose: a cleared slot has to equal the fresh value, not
            // merely come close to it.
            if ((*left[h])[slot] != (*right[h])[slot]) {
                return "history " + std::to_string(h) + " slot " + std::to_string(slot) + ": " +
                       std::to_string((*left[h])[slot]) + " vs " + std::to_string((*right[h])[slot]);
            }
        }
    }
    return "";
}

class TrafficHistoryTest : public test::EngineStatusTest {
protected:
    void SetUp() override {
        EngineStatusTest::SetUp();
        live->samplingPeriod = 5;
    }

    std::unique_ptr<ContextImage> live = std::make_unique<ContextImage>();
};

TEST_F(TrafficHistoryTest, IdleSampleIsNotMeasuredEverywhere) {
    g_fakeSecond = 100;
    RecordThroughputSample(state, *live);
    EXPECT_DOUBLE_EQ(state.TotalTxHistory[0], -2.0); // two idle parts
    EXPECT_DOUBLE_EQ(state.TotalRxHistory[0], -2.0);
    for (int cnx = 0; cnx < kCnxCount; ++cnx) {
        EXPECT_DOUBLE_EQ(state.SenderHistories[cnx].txHistory[0], -1.0);
        EXPECT_DOUBLE_EQ(state.ReceiverHistories[cnx].rxHistory[0], -1.0);
        EXPECT_DOUBLE_EQ(state.SenderStatus[cnx].txPacketRate, -1.0);
        EXPECT_DOUBLE_EQ(state.ReceiverStatus[cnx].rxPacketRate, -1.0);
    }
    EXPECT_EQ(state.HistoryIndex, 1);
}

// The clock stands at 100 when the sample is taken, so the five seconds 95 to 99 are the finished
// ones. Row 3 sent 1,000 bytes in each, which is 8,000 bits per second and 1 packet per second;
// row 7 received 2 * 500 bytes, the same bits in 2 packets.
TEST_F(TrafficHistoryTest, SampleTakesEachDirectionAndTheTotals) {
    for (std::uint64_t second = 95; second < 100; ++second) {
        g_fakeSecond = second;
        CountSenderSent(state, 3, 1000);
        CountReceiverReceived(state, 7, 500);
        CountReceiverReceived(state, 7, 500);
    }
    g_fakeSecond = 100;
    state.HistoryIndex = 42;
    RecordThroughputSample(state, *live);
    EXPECT_DOUBLE_EQ(state.SenderHistories[3].txHistory[42], 8000.0);
    EXPECT_DOUBLE_EQ(state.SenderHistories[3].rxHistory[42], -1.0);
    EXPECT_DOUBLE_EQ(state.SenderStatus[3].txPacketRate, 1.0);
    EXPECT_DOUBLE_EQ(state.ReceiverHistories[7].rxHistory[42], 8000.0);
    EXPECT_DOUBLE_EQ(state.ReceiverStatus[7].rxPacketRate, 2.0);
    EXPECT_DOUBLE_EQ(state.TotalTxHistory[42], 8000.0 - 1.0); // the idle receiver Tx adds -1.0
    EXPECT_DOUBLE_EQ(state.TotalRxHistory[42], -1.0 + 8000.0);
    EXPECT_EQ(state.HistoryIndex, 43);
}

TEST_F(TrafficHistoryTest, SampleReadsTheConfiguredPeriod) {
    g_fakeSecond = 99;
    CountSenderSent(state, 0, 1000);
    g_fakeSecond = 100;
    // The period is taken from the context at each sample. One second of 1,000 bytes gives 8,000
    // over a period of 1; spread over the fixture's 5 seconds it would be 1,600.
    live->samplingPeriod = 1;
    RecordThroughputSample(state, *live);
    EXPECT_EQ(state.clock.SamplingPeriod(), 1);
    EXPECT_DOUBLE_EQ(state.SenderHistories[0].txHistory[0], 8000.0);
    live->samplingPeriod = 5;
}

TEST_F(TrafficHistoryTest, IndexWrapsAfterTheLastSample) {
    state.HistoryIndex = kHistorySize - 1;
    g_fakeSecond = 100;
    RecordThroughputSample(state, *live);
    EXPECT_DOUBLE_EQ(state.TotalTxHistory[kHistorySize - 1], -2.0);
    EXPECT_EQ(state.HistoryIndex, 0);
    RecordThroughputSample(state, *live);
    EXPECT_DOUBLE_EQ(state.TotalTxHistory[0], -2.0);
    EXPECT_EQ(state.HistoryIndex, 1);
}

// A graph reset leaves the place of the next sample and the per-second rings alone, so
// HistoryIndex stays 1 and the ring still knows second 99.
TEST_F(TrafficHistoryTest, GraphResetZeroesHistoriesOnly) {
    g_fakeSecond = 99;
    CountSenderSent(state, 2, 1000);
    g_fakeSecond = 100;
    RecordThroughputSample(state, *live);
    ClearThroughputHistories(state);
    EXPECT_DOUBLE_EQ(state.TotalTxHistory[0], 0.0);
    EXPECT_DOUBLE_EQ(state.SenderHistories[2].txHistory[0], 0.0);
    EXPECT_DOUBLE_EQ(state.ReceiverHistories[15].rxHistory[0], 0.0);
    EXPECT_EQ(state.HistoryIndex, 1);
    EXPECT_EQ(state.SenderHistories[2].txRing.LastSecond(), 99u);
}

TEST_F(TrafficHistoryTest, ClearZeroesEverySlotWrittenSinceTheLastClear) {
    // Run one after the other on the same histories: each clear must also find what was written
    // after the previous one.
    const struct Case {
        const char* what;
        std::vector<int> slots;
    } cases[] = {
        {"the first slot", {0}},
        {"the last, shorter block", {kHistorySize - 1}},
        {"both sides of a block boundary", {511, 512}},
        {"two blocks far apart", {100, 15000}},
        {"nothing", {}},
        {"one slot again and again", {7, 7, 7}},
    };
    const auto fresh = TrafficState::Make();
    ThroughputHistory& history = state.SenderHistories[5].rxHistory;
    for (const Case& c : cases) {
        for (int slot : c.slots) {
            // The value names its slot: a leftover 1000511 in the failure text comes from slot
            // 511. The totals are written too, since a clear has to cover every history and not
            // just the row's.
            history.Set(slot, 1.0e6 + slot);
            state.TotalTxHistory.Set(slot, -2.0);
        }
        ClearThroughputHistories(state);
        EXPECT_EQ(FirstDifference(state, *fresh), "") << c.what;
    }
    for (int slot = 0; slot < kHistorySize; ++slot) {
        history.Set(slot, 5.0);
    }
    ClearThroughputHistories(state);
    EXPECT_EQ(FirstDifference(state, *fresh), "");
}

TEST_F(TrafficHistoryTest, UsedThenResetReadsAsAFreshState) {
    // A row with traffic, sampled across the wrap of the index and a graph reset, then a new
    // configuration: the state reads as a fresh one, and samples as one from then on.
    const auto used = TrafficState::Make();
    used->clock.SetSecondClock(&test::FakeSecond);
    ClearAllCnxStatus(*used);
    // 600 slots are left before the wrap: second 699 fills the last one and second 700 writes slot
    // 0, after which the graph reset runs. The 699 samples from 701 to 1399 then land in slots 1
    // to 699, so the full reset below has histories, rings and an advanced index to undo.
    used->HistoryIndex = kHistorySize - 600;
    for (std::uint64_t second = 100; second < 1400; ++second) {
        g_fakeSecond = second;
        CountSenderSent(*used, 4, 1000);
        CountReceiverReceived(*used, 9, 500);
        RecordThroughputSample(*used, *live);
        if (second == 700) {
            ClearThroughputHistories(*used);
        }
    }
    // Without this the comparison after the reset could pass just because nothing had been
    // recorded.
    ASSERT_NE(FirstDifference(*used, state), "");
    ResetCnxStatus(*used, RunTimeReset::AllStatistics, *live);
    EXPECT_EQ(FirstDifference(*used, state), "");
    EXPECT_EQ(used->HistoryIndex, 0);

    // Both states get the same ten seconds, one after the other; the shared clock goes back to
    // 1400 for the second state, which has counted nothing yet. The first sample covers 1395 to
    // 1399, so old traffic left in rows 4 or 9 would show up in slot 0.
    for (TrafficState* s : {used.get(), &state}) {
        // Right after the reset, so a ring left uncleared would still show the last seconds.
        for (std::uint64_t second = 1400; second < 1410; ++second) {
            g_fakeSecond = second;
            CountSenderSent(*s, 1, 2000);
            RecordThroughputSample(*s, *live);
        }
    }
    EXPECT_EQ(FirstDifference(*used, state), "");
    EXPECT_EQ(used->HistoryIndex, state.HistoryIndex);
    for (int cnx = 0; cnx < kCnxCount; ++cnx) {
        EXPECT_DOUBLE_EQ(used->SenderStatus[cnx].txPacketRate, state.SenderStatus[cnx].txPacketRate) << cnx;
        EXPECT_DOUBLE_EQ(used->ReceiverStatus[cnx].rxPacketRate, state.ReceiverStatus[cnx].rxPacketRate)
            << cnx;
    }
}

} // namespace
} // namespace ondara
