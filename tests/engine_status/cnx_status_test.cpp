/*
 * Checks how status records are cleared, copied and explained. Dirty() puts counts, states and
 * texts into both parts; the tests then clear everything, or the share a load asks for, and look
 * at records, rings, history index and sampling period. Snapshots are separate rows, filled by a
 * Take call and returned by a Read call, so they hold the old values until the next Take. The last
 * test maps receiver problem codes to message strings.
 */
#include "main_program/engine/cnx_status.h"

#include "main_program/core/runtime_reset.h"
#include "main_program/engine/cnx_counters.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"
#include "tests/engine_status/fake_clocks.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>

namespace ondara {
namespace {

using test::g_fakeSecond;

class CnxStatusTest : public test::EngineStatusTest {
protected:
    // Counts, states and texts on both sides, and something in every kind of ring.
    void Dirty() {
        // Second 100 is slot 40 of a ring, the slot the tests look at after a clear.
        g_fakeSecond = 100;
        for (int cnx = 0; cnx < kCnxCount; ++cnx) {
            CountSenderSent(state, cnx, 100);
            CountReceiverReceived(state, cnx, 100);
            state.SenderStatus[cnx].state = kSenderSending;
            state.SenderStatus[cnx].running = 1;
            state.SenderStatus[cnx].SetFailure("failed");
            state.ReceiverStatus[cnx].started = 1;
            state.ReceiverStatus[cnx].problem = kProblemPortInUse;
        }
        // Jitter and errors go to connection 0 alone, so the checks on those rings use index 0.
        CountSenderJitter(state, 0, 5);
        CountSenderSeqError(state, 0);
        state.HistoryIndex = 9;
    }
    // Counts go back to 0, but rates and means go to -1, which stands for not measured and so
    // differs from a measured 0.
    static void ExpectSenderCleared(const SenderCnxStatus& status) {
        EXPECT_EQ(status.running, 0);
        EXPECT_EQ(status.state, kSenderIdle);
        EXPECT_EQ(status.failed, 0);
        EXPECT_EQ(status.bytesSent, 0u);
        EXPECT_EQ(status.statusText.Get(), "");
        EXPECT_DOUBLE_EQ(status.txThroughput, -1.0);
        EXPECT_DOUBLE_EQ(status.rxPacketRate, -1.0);
        EXPECT_EQ(status.jitter, -1);
        EXPECT_EQ(status.sequenceErrors, -1);
        EXPECT_EQ(status.rtt, -1);
        EXPECT_TRUE(status.resumeShaper.Get().ShaperIsActive(0));
    }
    static void ExpectReceiverCleared(const ReceiverCnxStatus& status) {
        EXPECT_EQ(status.started, 0);
        EXPECT_EQ(status.problem, kProblemNone);
        EXPECT_EQ(status.packetsReceived, 0u);
        EXPECT_DOUBLE_EQ(status.rxThroughput, -1.0);
        EXPECT_EQ(status.jitter, -1);
        EXPECT_EQ(status.sequenceErrors, -1);
    }
};

TEST_F(CnxStatusTest, ClearAllResetsRecordsRingsAndHistoriesButNotSnapshots) {
    Dirty();
    // Taken while the records are dirty: running and started are still 1 here after the clear,
    // which shows that it leaves the snapshot rows alone.
    TakeSenderSnapshots(state);
    TakeReceiverSnapshots(state);
    ClearAllCnxStatus(state);
    for (int cnx = 0; cnx < kCnxCount; ++cnx) {
        ExpectSenderCleared(state.SenderStatus[cnx]);
        ExpectReceiverCleared(state.ReceiverStatus[cnx]);
        EXPECT_EQ(state.SenderHistories[cnx].txRing.LastSecond(), 0u);
        EXPECT_EQ(state.ReceiverHistories[cnx].rxRing.Slot(TrafficKind::kBytes, 40), 0u);
        EXPECT_EQ(state.SenderStatusSnapshot[cnx].running, 1);
        EXPECT_EQ(state.ReceiverStatusSnapshot[cnx].started, 1);
    }
    EXPECT_EQ(state.SenderTxRing.Slot(ByteKind::kBytes, 40), 0u);
    EXPECT_EQ(state.ReceiverRxRing.LastSecond(), 0u);
    EXPECT_EQ(state.SenderJitterRings[0].Slot(SampleKind::kCount, 40), 0u);
    EXPECT_EQ(state.SenderErrorRings[0].LastSecond(), 0u);
    EXPECT_EQ(state.HistoryIndex, 0);
}

// A reset of all status records clears both sides and takes the new period but keeps the rings and
// HistoryIndex. A reset of one side leaves the other side, the rings and the period as they were.
TEST_F(CnxStatusTest, ResetClearsWhatALoadAsksFor) {
    struct Case {
        RunTimeReset what;
        bool sender, receiver, rings, period;
    } cases[] = {
        {RunTimeReset::AllStatistics, true, true, true, true},
        {RunTimeReset::AllStatusRecords, true, true, false, true},
        {RunTimeReset::SenderStatusRecords, true, false, false, false},
        {RunTimeReset::ReceiverStatusRecords, false, true, false, false},
    };
    auto loaded = std::make_unique<ContextImage>();
    loaded->samplingPeriod = 9; // what a loaded or defaulted image brings
    for (const Case& c : cases) {
        // Gives each case the same start, since the one before may have left counts or cleared
        // rows behind.
        ClearAllCnxStatus(state);
        Dirty();
        // The 5 differs from the image's 9, so the period tells whether the reset took it over.
        state.clock.SetSamplingPeriod(5);
        ResetCnxStatus(state, c.what, *loaded);
        EXPECT_EQ(state.SenderStatus[3].running, c.sender ? 0 : 1);
        EXPECT_EQ(state.ReceiverStatus[3].started, c.receiver ? 0 : 1);
        // Dirty() counted in second 100, so a ring that was kept still says 100 and a cleared one
        // says 0.
        EXPECT_EQ(state.SenderTxRing.LastSecond(), c.rings ? 0u : 100u);
        EXPECT_EQ(state.HistoryIndex, c.rings ? 0 : 9);
        EXPECT_EQ(state.clock.SamplingPeriod(), c.period ? 9 : 5) << "averages follow the new image at once";
    }
}

TEST_F(CnxStatusTest, SnapshotCopiesEveryMemberAndAtMost255Characters) {
    // Longer than the 255 characters a copy gives back, so the cut shows.
    const std::string longText(300, 'x');
    SenderCnxStatus& live = state.SenderStatus[4];
    live.statusText.Set(longText);
    // Needs more than 32 bits, so a copy that dropped the upper half would show.
    live.bytesReceived = 0x123456789ABCull;
    live.rtt = 17;
    live.errorReported = 1;
    live.pendingStart = 1;
    ThroughputShaper shaper;
    shaper.InitShaper(80, 2, true, false, 0);
    // Set by hand after InitShaper, so that the shaper in the copy can be recognised by it.
    shaper.perSecond[0] = 321;
    live.resumeShaper.Set(shaper);
    TakeSenderSnapshot(state, 4);
    const SenderCnxStatus copy = ReadSenderSnapshot(state, 4);
    EXPECT_EQ(copy.statusText.Get(), std::string(255, 'x'));
    EXPECT_EQ(copy.bytesReceived, 0x123456789ABCull);
    EXPECT_EQ(copy.rtt, 17);
    EXPECT_EQ(copy.errorReported, 1);
    EXPECT_EQ(copy.pendingStart, 1);
    EXPECT_EQ(copy.resumeShaper.Get().perSecond[0], 321u);
    EXPECT_TRUE(copy.resumeShaper.Get().ShaperIsActive(1));
    EXPECT_EQ(state.SenderStatusSnapshot[5].pendingStart, 0); // other rows untouched

    state.ReceiverStatus[2].notEchoed = 77;
    state.ReceiverStatus[2].generatorInUse = 1;
    // The read returns what the last Take stored, so the live record must be filled first.
    TakeReceiverSnapshot(state, 2);
    EXPECT_EQ(ReadReceiverSnapshot(state, 2).notEchoed, 77);
    EXPECT_EQ(ReadReceiverSnapshot(state, 2).generatorInUse, 1);
}

// Codes without a message, here 21 and -1, give string 0 just as kProblemNone does, so an id of 0
// alone does not prove that there is no problem.
TEST(ReceiverProblemTest, CodesMapToTheirStrings) {
    const std::pair<std::int32_t, int> cases[] = {
        {kProblemNone, 0},
        {kProblemDisabled, 184},
        {kProblemInvalidPort, 185},
        {kProblemCreationFailed, 183},
        {kProblemTcpInactivity, 249},
        {kProblemPortShared, 186},
        {kProblemSctpIPv6, 61280},
        {kProblemSctpUsedBySender, 61281},
        {kProblemPortNeedsRight, 61285},
        {kProblemPortHelperEnded, 61286},
        {21, 0},
        {-1, 0},
    };
    for (auto [problem, stringId] : cases) {
        EXPECT_EQ(ReceiverProblemStringId(problem), stringId) << problem;
    }
    // Looks the mapped ids up in the string table too, so a right id with a wrong text is caught.
    EXPECT_STREQ(LoadString(ReceiverProblemStringId(kProblemTcpInactivity)),
                 "Problem: disconnection due to TCP inactivity (cf registry).");
    EXPECT_STREQ(LoadString(ReceiverProblemStringId(kProblemPortShared)),
                 "Problem: the requested port is already used.");
}

} // namespace
} // namespace ondara
