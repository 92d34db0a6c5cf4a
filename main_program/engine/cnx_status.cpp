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

void LockedText::Set(std::string_view text) {
    Field field{};
    CopyText(field.text, text);
    m_text.Set(field);
}

std::string LockedText::Get() const {
    const Field field = m_text.Get();
    return std::string(TextOf(field.text));
}

void SenderCnxStatus::SetNotMeasured() {
    rxThroughput = -1.0;
    txThroughput = -1.0;
    txPacketRate = -1.0;
    rxPacketRate = -1.0;
    jitter = -1;
    sequenceErrors = -1;
    rtt = -1;
}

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

int ReceiverProblemStringId(std::int32_t problem) {
    for (const ProblemText& entry : kProblemTexts) {
        if (entry.problem == problem) {
            return entry.stringId;
        }
    }
    return 0;
}

void TakeSenderSnapshot(TrafficState& state, int cnx) {
    std::lock_guard lock(state.senderSnapshotLock);
    state.SenderStatusSnapshot[cnx] = state.SenderStatus[cnx];
}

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

SenderCnxStatus ReadSenderSnapshot(TrafficState& state, int cnx) {
    std::lock_guard lock(state.senderSnapshotLock);
    return state.SenderStatusSnapshot[cnx];
}

ReceiverCnxStatus ReadReceiverSnapshot(TrafficState& state, int cnx) {
    std::lock_guard lock(state.receiverSnapshotLock);
    return state.ReceiverStatusSnapshot[cnx];
}

namespace {

template <typename Record>
void AddRatesOverPeriod(const TrafficState& state, const CnxTrafficHistory& h, Record& r) {
    if (const auto tx = AverageThroughput(state.clock, h.txRing, -1)) {
        r.txThroughput = tx->bits;
        r.txPacketRate = tx->packets;
    }
    if (const auto rx = AverageThroughput(state.clock, h.rxRing, -1)) {
        r.rxThroughput = rx->bits;
        r.rxPacketRate = rx->packets;
    }
}

} // namespace

void MarkSenderRunStarted(TrafficState& state, int cnx) {
    const auto n = static_cast<std::size_t>(cnx);
    state.senderRuns[n].MarkStarted(state.SenderStatus[n]);
}

void MarkSenderRunEnded(TrafficState& state, int cnx) {
    const auto n = static_cast<std::size_t>(cnx);
    if (!state.senderRuns[n].Open()) {
        return;
    }
    SenderCnxStatus final = state.SenderStatus[n];
    AddRatesOverPeriod(state, state.SenderHistories[n], final);
    state.senderRuns[n].MarkEnded(final);
}

void MarkReceiverRunStarted(TrafficState& state, int cnx) {
    const auto n = static_cast<std::size_t>(cnx);
    state.receiverRuns[n].MarkStarted(state.ReceiverStatus[n]);
}

void MarkReceiverRunEnded(TrafficState& state, int cnx) {
    const auto n = static_cast<std::size_t>(cnx);
    if (!state.receiverRuns[n].Open()) {
        return;
    }
    ReceiverCnxStatus final = state.ReceiverStatus[n];
    AddRatesOverPeriod(state, state.ReceiverHistories[n], final);
    state.receiverRuns[n].MarkEnded(final);
}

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

void ClearAllCnxStatus(TrafficState& state) {
    ClearSecondRings(state);
    ClearTrafficHistories(state);
    ClearSenderStatus(state);
    ClearReceiverStatus(state);
}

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
