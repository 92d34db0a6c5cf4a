#include "main_program/core/default_context.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/main_window/main_job.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

class MainJobTick : public ::testing::Test {
protected:
    void SetUp() override {
        FillDefaultContext(LiveContextImage);
        ClearAllCnxStatus();
        for (int n = 0; n < kCnxCount; ++n) {
            TakeSenderSnapshot(n);
        }
        HistoryIndex = 0;
    }
    void TearDown() override { ClearAllCnxStatus(); }

    MainJob job;
};

TEST_F(MainJobTick, RefreshEveryPeriodAndSampleFromTheSecondTick) {
    LiveContextImage.refreshPeriod = 2;
    SenderStatus[3].bytesSent = 77;
    // Ticks arrive a little early; 15 ms of slack still count them as whole seconds.
    const std::uint64_t ticks[] = {5000, 5995, 6990, 7985, 8980};
    const std::uint64_t expectedSnapshot[] = {0, 0, 77, 77, 99};
    const int expectedIndex[] = {0, 1, 2, 3, 4};
    for (int i = 0; i < 5; ++i) {
        if (i == 3) {
            SenderStatus[3].bytesSent = 99;
        }
        job.Tick(ticks[i]);
        SCOPED_TRACE(i);
        EXPECT_EQ(ReadSenderSnapshot(3).bytesSent.Load(), expectedSnapshot[i]);
        EXPECT_EQ(HistoryIndex, expectedIndex[i]);
    }
}

TEST_F(MainJobTick, IdleProgramSamplesMinusOne) {
    job.Tick(1000);
    job.Tick(2000);
    EXPECT_EQ(HistoryIndex, 1);
    EXPECT_DOUBLE_EQ(TotalTxHistory[0], -2.0);
    EXPECT_DOUBLE_EQ(TotalRxHistory[0], -2.0);
    EXPECT_DOUBLE_EQ(SenderHistories[0].txHistory[0], -1.0);
}

TEST_F(MainJobTick, StopRequestWithNothingRunningChangesNothing) {
    EXPECT_FALSE(job.AnyTrafficRunning());
    job.OnStopRequest();
    EXPECT_FALSE(job.AnyTrafficRunning());
}

} // namespace
} // namespace ondara
