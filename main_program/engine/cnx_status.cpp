/*
 * Keeps the status records of the connections: marks values as not measured, copies live records
 * to snapshots, logs the start, end and failure of runs, and resets everything between runs.
 * Counting threads write the live records, while readers take copies of the snapshots under one
 * lock per part. The run marks share one template for both parts, reached through WithMarks, which
 * picks the log, record and history of the row. Resets clear whole parts at a time and, where both
 * parts are cleared, also refresh the sampling period.
 */
#include "main_program/engine/cnx_status.h"

#include "common/text_field.h"
#include "main_program/core/context_state.h"
#include "main_program/engine/engine_string_ids.h"
#include "main_program/engine/second_ring.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/engine/traffic_state.h"

namespace ondara {

namespace {

struct ProblemText {
    std::int32_t problem;
    int stringId;
};

// Searched by problem value, so the order of entries is free. Two problems may share a text, as
// kProblemPortShared and kProblemPortInUse do. A problem without an entry here has no text.
constexpr ProblemText kProblemTexts[] = {
    {kProblemDisabled, kStringProblemDisabled},
    {kProblemPortInUse, kStringProblemPortInUse},
    {kProblemPortUsedByDownloading, kStringProblemPortUsedByDownloading},
    {kProblemInvalidPort, kStringProblemInvalidPort},
    {kProblemSourceMissing, kStringProblemSourceMissing},
    {kProblemInvalidSource, kStringProblemInvalidSource},
    {kProblemFileNameMissing, kStringProblemFileNameMissing},
    {kProblemCreationFailed, kStringProblemCreationFailed},
    {kProblemTcpInactivity, kStringProblemTcpInactivity},
    {kProblemBroadcastForbidden, kStringProblemBroadcastForbidden},
    {kProblemSctpLibrary, kStringProblemSctpLibrary},
    {kProblemSctpParameters, kStringProblemSctpParameters},
    {kProblemSctpSetting, kStringProblemSctpSetting},
    {kProblemSctpRegisterInstance, kStringProblemSctpRegisterInstance},
    {kProblemSctpMode, kStringProblemSctpMode},
    {kProblemPortShared, kStringProblemPortInUse},
    {kProblemSctpIPv6, kStringProblemSctpIPv6},
    {kProblemSctpUsedBySender, kStringProblemSctpUsedBySender},
    {kProblemPortNeedsRight, kStringProblemPortNeedsRight},
    {kProblemPortHelperEnded, kStringProblemPortHelperEnded},
};

} // namespace

// The text is built in a zeroed local field first, so m_text receives one complete value instead
// of being filled piece by piece.
void LockedText::Set(std::string_view text) {
    Field field{};
    CopyText(field.text, text);
    m_text.Set(field);
}

std::string LockedText::Get() const {
    const Field field = m_text.Get();
    return std::string(TextOf(field.text));
}

// -1 stands for "no measurement yet", which keeps it apart from a measured 0, such as a jitter of
// 0 ms. The packet and byte counters are not touched.
void SenderCnxStatus::SetNotMeasured() {
    rxThroughput = -1.0;
    txThroughput = -1.0;
    txPacketRate = -1.0;
    rxPacketRate = -1.0;
    jitter = -1;
    sequenceErrors = -1;
    rtt = -1;
}

// The text goes in before the flag; the other way round, another thread could see failed set
// beside the old text.
void SenderCnxStatus::SetFailure(std::string_view text) {
    statusText.Set(text);
    failed = 1;
}

void ReceiverCnxStatus::SetNotMeasured() {
    txThroughput = -1.0;
    rxThroughput = -1.0;
    txPacketRate = -1.0;
    rxPacketRate = -1.0;
    jitter = -1;
    sequenceErrors = -1;
}

// Gives 0 for a value that is not in the table, so callers must test for 0 before loading a
// string.
int ReceiverProblemStringId(std::int32_t problem) {
    for (const ProblemText& entry : kProblemTexts) {
        if (entry.problem == problem) {
            return entry.stringId;
        }
    }
    return 0;
}

// The lock guards the snapshot, not the live record, which the counting routines update without
// taking it. Totals in a snapshot may therefore be a packet apart from each other.
void TakeSenderSnapshot(TrafficState& state, int cnx) {
    std::lock_guard lock(state.senderSnapshotLock);
    state.SenderStatusSnapshot[cnx] = state.SenderStatus[cnx];
}

// One lock spans the whole array, so a reader gets a row from before or after this refresh, not
// one half copied.
void TakeSenderSnapshots(TrafficState& state) {
    std::lock_guard lock(state.senderSnapshotLock);
    state.SenderStatusSnapshot = state.SenderStatus;
}

void TakeReceiverSnapshot(TrafficState& state, int cnx) {
    std::lock_guard lock(state.receiverSnapshotLock);
    state.ReceiverStatusSnapshot[cnx] = state.ReceiverStatus[cnx];
}

void TakeReceiverSnapshots(TrafficState& state) {
    std::lock_guard lock(state.receiverSnapshotLock);
    state.ReceiverStatusSnapshot = state.ReceiverStatus;
}

// The copy to return is made before the lock is released, so the caller can use it without holding
// anything.
SenderCnxStatus ReadSenderSnapshot(TrafficState& state, int cnx) {
    std::lock_guard lock(state.senderSnapshotLock);
    return state.SenderStatusSnapshot[cnx];
}

ReceiverCnxStatus ReadReceiverSnapshot(TrafficState& state, int cnx) {
    std::lock_guard lock(state.receiverSnapshotLock);
    return state.ReceiverStatusSnapshot[cnx];
}

namespace {

// Works on either record type, as both have the same rate fields. A direction without an average
// keeps its previous rates, which may still be the -1 of SetNotMeasured.
template <typename Record> void StoreRates(const TrafficState& state, const CnxTrafficHistory& h, Record& r) {
    if (const auto tx = AverageThroughput(state.clock, h.txRing, -1)) {
        r.txThroughput = tx->bits;
        r.txPacketRate = tx->packets;
    }
    if (const auto rx = AverageThroughput(state.clock, h.rxRing, -1)) {
        r.rxThroughput = rx->bits;
        r.rxPacketRate = rx->packets;
    }
}

// One row's marks, the same for both parts.
template <typename Record> struct RowMarks {
    const TrafficState& state;
    RunLog<Record>& log;
    Record& live;
    const CnxTrafficHistory& history;

    void Started(const WallClock& now) const { log.MarkStarted(live, now); }
    // Does nothing when no run is open in the log. Otherwise the rates go into a copy of the
    // record, so the log gets rates computed at the end of the run while the live record stays as
    // it was.
    void Ended(const WallClock& now) const {
        if (!log.Open()) {
            return;
        }
        Record final = live;
        StoreRates(state, history, final);
        log.MarkEnded(final, now);
    }
    void Failed(const std::string& message, const WallClock& now) const {
        // Set before the log looks, so of two threads of the row failing outside a run one row
        // stands alone.
        const bool first = live.errorReported.Exchange(1) == 0;
        log.MarkFailed(message, now, first);
    }
};

// Calls act on the row's marks of its part.
template <typename Act> void WithMarks(TrafficState& state, RowPart part, int cnx, Act act) {
    // The two parts have different record types, so act must accept either; the callers below pass
    // generic lambdas. A part other than Sender is taken as the receiver, and cnx is not
    // range-checked.
    const auto n = static_cast<std::size_t>(cnx);
    if (part == RowPart::Sender) {
        act(RowMarks<SenderCnxStatus>{state, state.senderRuns[n], state.SenderStatus[n],
                                      state.SenderHistories[n]});
    } else {
        act(RowMarks<ReceiverCnxStatus>{state, state.receiverRuns[n], state.ReceiverStatus[n],
                                        state.ReceiverHistories[n]});
    }
}

} // namespace

// These two overloads are the way in for other code, since the template itself is local to this
// file.
void StoreRatesOverPeriod(const TrafficState& state, const CnxTrafficHistory& history, SenderCnxStatus& r) {
    StoreRates(state, history, r);
}

void StoreRatesOverPeriod(const TrafficState& state, const CnxTrafficHistory& history, ReceiverCnxStatus& r) {
    StoreRates(state, history, r);
}

void MarkRunStarted(TrafficState& state, RowPart part, int cnx, const WallClock& now) {
    WithMarks(state, part, cnx, [&](const auto& marks) { marks.Started(now); });
}

void MarkRunEnded(TrafficState& state, RowPart part, int cnx, const WallClock& now) {
    WithMarks(state, part, cnx, [&](const auto& marks) { marks.Ended(now); });
}

void MarkRunFailed(TrafficState& state, RowPart part, int cnx, const std::string& message,
                   const WallClock& now) {
    WithMarks(state, part, cnx, [&](const auto& marks) { marks.Failed(message, now); });
}

// Wraps a fixed time as a clock that keeps returning it, so both forms share one path.
void MarkRunStarted(TrafficState& state, RowPart part, int cnx, WallTime at) {
    MarkRunStarted(state, part, cnx, [at] { return at; });
}

void MarkRunEnded(TrafficState& state, RowPart part, int cnx, WallTime at) {
    MarkRunEnded(state, part, cnx, [at] { return at; });
}

void MarkRunFailed(TrafficState& state, RowPart part, int cnx, const std::string& message, WallTime at) {
    MarkRunFailed(state, part, cnx, message, [at] { return at; });
}

// SetNotMeasured comes after Clear, so the -1 marks stand whatever Clear leaves in those fields.
void ClearSenderStatus(TrafficState& state) {
    for (SenderCnxStatus& status : state.SenderStatus) {
        status.Clear();
        status.SetNotMeasured();
    }
}

void ClearReceiverStatus(TrafficState& state) {
    for (ReceiverCnxStatus& status : state.ReceiverStatus) {
        status.Clear();
        status.SetNotMeasured();
    }
}

// The rings go along with the records: the next received packet recomputes averages from them and
// could otherwise bring values from before the reset back into a cleared record.
void ClearAllCnxStatus(TrafficState& state) {
    ClearSecondRings(state);
    ClearTrafficHistories(state);
    ClearSenderStatus(state);
    ClearReceiverStatus(state);
}

// The narrower resets clear records only and leave rings and histories filled. The resets of a
// single part also leave the sampling period alone, as its clock serves both parts.
void ResetCnxStatus(TrafficState& state, RunTimeReset what, const ContextImage& live) {
    switch (what) {
    case RunTimeReset::AllStatistics:
        ClearAllCnxStatus(state);
        // A new configuration averages over its own period from the first refresh on.
        RefreshSamplingPeriod(state.clock, live);
        break;
    case RunTimeReset::AllStatusRecords:
        ClearSenderStatus(state);
        ClearReceiverStatus(state);
        RefreshSamplingPeriod(state.clock, live);
        break;
    case RunTimeReset::SenderStatusRecords:
        ClearSenderStatus(state);
        break;
    case RunTimeReset::ReceiverStatusRecords:
        ClearReceiverStatus(state);
        break;
    }
}

} // namespace ondara
