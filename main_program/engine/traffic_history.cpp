#include "main_program/engine/traffic_history.h"

#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_state.h"

#include <algorithm>

namespace ondara {

namespace {

// One connection direction: bits/s into its history, whole packets/s into its status record.
template <typename Status>
void SampleDirection(const TrafficClock& clock, const TrafficRing& ring, double* history, int index,
                     Status& status, SharedField<double> Status::*packetRate) {
    const ThroughputAverage average = *AverageThroughput(clock, ring, -1);
    history[index] = average.bits;
    (status.*packetRate) = average.packets;
}

} // namespace

void RecordThroughputSample(TrafficState& state, const ContextImage& live) {
    state.gui.Check();
    RefreshSamplingPeriod(state.clock, live);
    const TrafficClock& clock = state.clock;
    int index = state.HistoryIndex.load(std::memory_order_relaxed);
    if (index < 0 || index >= kHistorySize) {
        index = 0;
    }
    state.TotalTxHistory[index] = *AverageThroughput(clock, state.SenderTxRing, -1) +
                                  *AverageThroughput(clock, state.ReceiverTxRing, -1);
    state.TotalRxHistory[index] = *AverageThroughput(clock, state.SenderRxRing, -1) +
                                  *AverageThroughput(clock, state.ReceiverRxRing, -1);
    for (int cnx = 0; cnx < kCnxCount; ++cnx) {
        CnxTrafficHistory& sender = state.SenderHistories[cnx];
        CnxTrafficHistory& receiver = state.ReceiverHistories[cnx];
        SampleDirection(clock, sender.txRing, sender.txHistory, index, state.SenderStatus[cnx],
                        &SenderCnxStatus::txPacketRate);
        SampleDirection(clock, sender.rxRing, sender.rxHistory, index, state.SenderStatus[cnx],
                        &SenderCnxStatus::rxPacketRate);
        SampleDirection(clock, receiver.rxRing, receiver.rxHistory, index, state.ReceiverStatus[cnx],
                        &ReceiverCnxStatus::rxPacketRate);
        SampleDirection(clock, receiver.txRing, receiver.txHistory, index, state.ReceiverStatus[cnx],
                        &ReceiverCnxStatus::txPacketRate);
    }
    state.HistoryIndex.store(index + 1 == kHistorySize ? 0 : index + 1);
}

void ClearThroughputHistories(TrafficState& state) {
    std::fill(std::begin(state.TotalTxHistory), std::end(state.TotalTxHistory), 0.0);
    std::fill(std::begin(state.TotalRxHistory), std::end(state.TotalRxHistory), 0.0);
    for (auto* histories : {&state.SenderHistories, &state.ReceiverHistories}) {
        for (CnxTrafficHistory& history : *histories) {
            std::fill(std::begin(history.txHistory), std::end(history.txHistory), 0.0);
            std::fill(std::begin(history.rxHistory), std::end(history.rxHistory), 0.0);
        }
    }
}

void ClearTrafficHistories(TrafficState& state) {
    for (auto* histories : {&state.SenderHistories, &state.ReceiverHistories}) {
        for (CnxTrafficHistory& history : *histories) {
            history.txRing.Clear();
            history.rxRing.Clear();
        }
    }
    ClearThroughputHistories(state);
    state.HistoryIndex.store(0);
}

} // namespace ondara
