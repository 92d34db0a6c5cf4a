/*
 * Once a second, turns the averages of the byte rings into one new slot in every throughput
 * history, and resets those histories. All histories share one slot index, which moves on only
 * after each has been written, so a slot number means the same second in all of them. Each history
 * also marks the blocks it writes, and a clear depends on those marks to find what to zero.
 */
#include "main_program/engine/traffic_history.h"

#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_state.h"

#include <algorithm>
#include <bit>

namespace ondara {

// The slot is not range-checked, so the caller keeps it within 0 to 19,799. Slot 1000, for
// example, sets bit 1, as 1000 / 512 = 1.
void ThroughputHistory::Set(int slot, double value) {
    m_values[slot] = value;
    m_written |= std::uint64_t{1} << (slot / kBlockSlots);
}

void ThroughputHistory::Clear() {
    // Each pass handles the lowest marked block, then blocks & (blocks - 1) drops that bit.
    for (std::uint64_t blocks = m_written; blocks != 0; blocks &= blocks - 1) {
        const int first = std::countr_zero(blocks) * kBlockSlots;
        // The last block is short: block 38 starts at 19,456 and must stop at 19,800, not 19,968.
        std::fill(m_values + first, m_values + std::min(first + kBlockSlots, kHistorySize), 0.0);
    }
    m_written = 0;
}

namespace {

// One connection direction: bits/s into its history, whole packets/s into its status record.
template <typename Status>
void SampleDirection(const TrafficClock& clock, const TrafficRing& ring, ThroughputHistory& history,
                     int index, Status& status, SharedField<double> Status::*packetRate) {
    const ThroughputAverage average = *AverageThroughput(clock, ring, -1);
    history.Set(index, average.bits);
    (status.*packetRate) = average.packets;
}

} // namespace

void RecordThroughputSample(TrafficState& state, const ContextImage& live) {
    state.gui.Check();
    // Refreshed before any average is taken, so the whole sample uses one period.
    RefreshSamplingPeriod(state.clock, live);
    const TrafficClock& clock = state.clock;
    int index = state.HistoryIndex.load(std::memory_order_relaxed);
    if (index < 0 || index >= kHistorySize) {
        index = 0;
    }
    state.TotalTxHistory.Set(index, *AverageThroughput(clock, state.SenderTxRing, -1) +
                                        *AverageThroughput(clock, state.ReceiverTxRing, -1));
    state.TotalRxHistory.Set(index, *AverageThroughput(clock, state.SenderRxRing, -1) +
                                        *AverageThroughput(clock, state.ReceiverRxRing, -1));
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
    // Slot 19,799 is followed by 0, so the oldest samples are overwritten next.
    state.HistoryIndex.store(index + 1 == kHistorySize ? 0 : index + 1);
}

void ClearThroughputHistories(TrafficState& state) {
    state.TotalTxHistory.Clear();
    state.TotalRxHistory.Clear();
    for (auto* histories : {&state.SenderHistories, &state.ReceiverHistories}) {
        for (CnxTrafficHistory& history : *histories) {
            history.txHistory.Clear();
            history.rxHistory.Clear();
        }
    }
}

// Clears the per-connection rings as well; the four total byte rings keep their counts.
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
