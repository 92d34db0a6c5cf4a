#include "main_program/core/context_state.h"
#include "main_program/core/default_context.h"
#include "main_program/core/interface_list.h"
#include "main_program/core/settings.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/main_window/main_job.h"
#include "main_program/remote/automation_state.h"
#include "tests/support/quiet_context.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

namespace ondara {
namespace {

class MainJobTick : public ::testing::Test {
protected:
    void SetUp() override {
        FillDefaultContext(state->LiveContextImage, 0);
        ClearAllCnxStatus(traffic);
        for (int n = 0; n < kCnxCount; ++n) {
            TakeSenderSnapshot(traffic, n);
        }
        traffic.HistoryIndex = 0;
    }
    void TearDown() override { ClearAllCnxStatus(traffic); }

    std::unique_ptr<ContextState> state = std::make_unique<ContextState>();
    MainSettings settings;
    AutomationState automation;
    SystemInterfaceSource interfaces;
    MainJob job{*state, settings, automation, interfaces, test::OwnRights()};
    // The job's own traffic: what its ticks sample and refresh.
    TrafficState& traffic = job.Traffic();
};

TEST_F(MainJobTick, RefreshEveryPeriodAndSampleFromTheSecondTick) {
    state->LiveContextImage.refreshPeriod = 2;
    traffic.SenderStatus[3].bytesSent = 77;
    // Ticks arrive a little early; 15 ms of slack still count them as whole seconds.
    const std::uint64_t ticks[] = {5000, 5995, 6990, 7985, 8980};
    const std::uint64_t expectedSnapshot[] = {0, 0, 77, 77, 99};
    const int expectedIndex[] = {0, 1, 2, 3, 4};
    for (int i = 0; i < 5; ++i) {
        if (i == 3) {
            traffic.SenderStatus[3].bytesSent = 99;
        }
        job.Tick(ticks[i]);
        SCOPED_TRACE(i);
        EXPECT_EQ(ReadSenderSnapshot(traffic, 3).bytesSent.Load(), expectedSnapshot[i]);
        EXPECT_EQ(traffic.HistoryIndex, expectedIndex[i]);
    }
}

// A precise one-second timer still comes a few ms early or late, and a busy loop makes one tick
// late and the next on time. Every tick counts as a second: with a refresh period of 1 each tick
// refreshes (and writes the periodic export rows), with a period of 2 every second tick.
TEST_F(MainJobTick, EveryPeriodOfTicksRefreshesHoweverTheTicksJitter) {
    const std::int64_t jitter[] = {0, -50, 40, -30, 45, 0, -49, 49, -15, 30, 120, 0, -120, 10};
    for (const int period : {1, 2, 3}) {
        SCOPED_TRACE(period);
        MainJob fresh{*state, settings, automation, interfaces, test::OwnRights()};
        state->LiveContextImage.refreshPeriod = period;
        int refreshes = 0;
        std::vector<int> refreshedTicks;
        for (int k = 0; k <= 60; ++k) {
            const std::int64_t now = 100000 + k * 1000 + jitter[k % std::size(jitter)];
            if (fresh.Tick(static_cast<std::uint64_t>(now)).refreshed) {
                ++refreshes;
                refreshedTicks.push_back(k);
            }
        }
        // 60 seconds after the first tick: 60 / period refreshes, evenly spaced, none missing.
        EXPECT_EQ(refreshes, 60 / period);
        for (std::size_t i = 0; i < refreshedTicks.size(); ++i) {
            EXPECT_EQ(refreshedTicks[i], static_cast<int>(i + 1) * period);
        }
    }
}

TEST_F(MainJobTick, AStalledLoopRefreshesAtTheNextTick) {
    state->LiveContextImage.refreshPeriod = 3;
    EXPECT_FALSE(job.Tick(10000).refreshed);
    EXPECT_FALSE(job.Tick(11000).refreshed);
    // Two ticks only, but 3.5 s have passed.
    EXPECT_TRUE(job.Tick(14500).refreshed);
    EXPECT_FALSE(job.Tick(15500).refreshed);
}

TEST_F(MainJobTick, IdleProgramSamplesMinusOne) {
    job.Tick(1000);
    job.Tick(2000);
    EXPECT_EQ(traffic.HistoryIndex, 1);
    EXPECT_DOUBLE_EQ(traffic.TotalTxHistory[0], -2.0);
    EXPECT_DOUBLE_EQ(traffic.TotalRxHistory[0], -2.0);
    EXPECT_DOUBLE_EQ(traffic.SenderHistories[0].txHistory[0], -1.0);
}

TEST_F(MainJobTick, StopRequestWithNothingRunningChangesNothing) {
    EXPECT_FALSE(job.AnyTrafficRunning());
    job.OnStopRequest();
    EXPECT_FALSE(job.AnyTrafficRunning());
}

// Shut-down lets go a send thread and a receive thread held past its bound (here on the traffic's
// counting locks, where threads stuck in system calls would be). The job, its context and its
// settings are gone before they are released: they end on what they hold, reporting to nobody, and
// the traffic goes with the last of them.
TEST(MainJobShutdown, ThreadsLetGoEndOnWhatTheyHoldAfterTheJobIsGone) {
    auto state = std::make_unique<ContextState>();
    auto settings = std::make_unique<MainSettings>();
    AutomationState automation;
    SystemInterfaceSource interfaces;
    auto job = std::make_unique<MainJob>(*state, *settings, automation, interfaces, test::OwnRights());
    TrafficState& traffic = job->Traffic();
    const std::weak_ptr<TrafficState> left = traffic.weak_from_this();

    // Receiver row 0 generates back to whoever sends to it; sender row 0 sends to it.
    const int port = test::FreePort();
    ContextImage& image = state->LiveContextImage;
    FillDefaultContext(image, 0);
    test::DisableReceiverRows(image);
    CnxParameters& row = image.ReceiverCnx[0];
    test::LoopbackUdpRow(row, true, port);
    row.receiverMode = kReceiverGenerator;
    row.generator.generatorType = 1;
    row.generator.packetCount = 5;
    row.generator.sizeFixed = 100;
    job->LoadRows(false);
    SenderRunSettings sender;
    test::LoopbackUdpRow(sender.record, false, port);
    sender.record.generator.generatorType = 1;
    sender.record.generator.sizeFixed = 100;
    sender.record.generator.delayFixed = 5;

    std::unique_lock sent(traffic.SenderTxLock);
    std::unique_lock received(traffic.ReceiverRxLock);
    ASSERT_TRUE(job->Receivers().Start(*state, job->RowChecks(), *settings));
    ASSERT_EQ(traffic.ReceiverStatus[0].started.Load(), 1);
    ASSERT_EQ(job->Senders().Start(0, sender), kStartResultOk);
    // Both counted their first packet: they wait for the locks from here on.
    ASSERT_TRUE(test::Eventually([&traffic] {
        return traffic.SenderStatus[0].packetsSent.Load() > 0 &&
               traffic.ReceiverStatus[0].packetsReceived.Load() > 0;
    }));
    // It says so, each time it is asked: the program must then end without its static destructors.
    EXPECT_FALSE(job->Shutdown());
    EXPECT_FALSE(job->Shutdown());
    job.reset();
    settings.reset();
    state.reset();
    sent.unlock();
    received.unlock();
    EXPECT_TRUE(test::Eventually([&left] { return left.expired(); }));
}

} // namespace
} // namespace ondara
