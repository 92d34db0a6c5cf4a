#include "main_program/engine/traffic_history.h"

#include "main_program/engine/cnx_counters.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_state.h"
#include "tests/engine_status/fake_clocks.h"

#include <gtest/gtest.h>

#include <memory>

namespace ondara {
namespace {

using test::g_fakeSecond;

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

} // namespace
} // namespace ondara
