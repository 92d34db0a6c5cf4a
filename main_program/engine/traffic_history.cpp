#include "main_program/engine/traffic_history.h"

#include "main_program/engine/cnx_status.h"

#include <algorithm>

namespace ondara {

std::array<CnxTrafficHistory, kCnxCount> SenderHistories;
std::array<CnxTrafficHistory, kCnxCount> ReceiverHistories;
double TotalTxHistory[kHistorySize];
double TotalRxHistory[kHistorySize];
std::int32_t HistoryIndex = 0;

namespace {

// One connection direction: bits/s into its history, whole packets/s into its status record.
template <typename Status>
void SampleDirection(const TrafficRing& ring, double* history, int index, Status& status,
                     SharedField<double> Status::*packetRate) {
    const ThroughputAverage average = *AverageThroughput(ring, -1);
    history[index] = average.bits;
    (status.*packetRate) = average.packets;
}

} // namespace

void RecordThroughputSample(const ContextImage& live) {
    RefreshSamplingPeriod(live);
    if (HistoryIndex < 0 || HistoryIndex >= kHistorySize) {
        HistoryIndex = 0;
    }
    const int index = HistoryIndex;
    TotalTxHistory[index] = *AverageThroughput(SenderTxRing, -1) + *AverageThroughput(ReceiverTxRing, -1);
    TotalRxHistory[index] = *AverageThroughput(SenderRxRing, -1) + *AverageThroughput(ReceiverRxRing, -1);
    for (int cnx = 0; cnx < kCnxCount; ++cnx) {
        CnxTrafficHistory& sender = SenderHistories[cnx];
        CnxTrafficHistory& receiver = ReceiverHistories[cnx];
        SampleDirection(sender.txRing, sender.txHistory, index, SenderStatus[cnx],
                        &SenderCnxStatus::txPacketRate);
        SampleDirection(sender.rxRing, sender.rxHistory, index, SenderStatus[cnx],
                        &SenderCnxStatus::rxPacketRate);
        SampleDirection(receiver.rxRing, receiver.rxHistory, index, ReceiverStatus[cnx],
                        &ReceiverCnxStatus::rxPacketRate);
        SampleDirection(receiver.txRing, receiver.txHistory, index, ReceiverStatus[cnx],
                        &ReceiverCnxStatus::txPacketRate);
    }
    HistoryIndex = index + 1 == kHistorySize ? 0 : index + 1;
}

void ClearThroughputHistories() {
    std::fill(std::begin(TotalTxHistory), std::end(TotalTxHistory), 0.0);
    std::fill(std::begin(TotalRxHistory), std::end(TotalRxHistory), 0.0);
    for (auto* histories : {&SenderHistories, &ReceiverHistories}) {
        for (CnxTrafficHistory& history : *histories) {
            std::fill(std::begin(history.txHistory), std::end(history.txHistory), 0.0);
            std::fill(std::begin(history.rxHistory), std::end(history.rxHistory), 0.0);
        }
    }
}

void ClearTrafficHistories() {
    for (auto* histories : {&SenderHistories, &ReceiverHistories}) {
        for (CnxTrafficHistory& history : *histories) {
            history.txRing.Clear();
            history.rxRing.Clear();
        }
    }
    ClearThroughputHistories();
    HistoryIndex = 0;
}

} // namespace ondara
