#include "main_program/engine/cnx_status.h"

#include "common/text_field.h"
#include "main_program/core/context_state.h"
#include "main_program/engine/second_ring.h"
#include "main_program/engine/traffic_history.h"

namespace ondara {

std::array<SenderCnxStatus, kCnxCount> SenderStatus;
std::array<ReceiverCnxStatus, kCnxCount> ReceiverStatus;
std::array<SenderCnxStatus, kCnxCount> SenderStatusSnapshot;
std::array<ReceiverCnxStatus, kCnxCount> ReceiverStatusSnapshot;

namespace {

std::mutex g_senderSnapshotLock;
std::mutex g_receiverSnapshotLock;

struct ProblemText {
    std::int32_t problem;
    int stringId;
};

constexpr ProblemText kProblemTexts[] = {
    {kProblemDisabled, 184},
    {kProblemPortInUse, 186},
    {kProblemPortUsedByDownloading, 187},
    {kProblemInvalidPort, 185},
    {kProblemSourceMissing, 188},
    {kProblemInvalidSource, 189},
    {kProblemFileNameMissing, 190},
    {kProblemCreationFailed, 183},
    {kProblemTcpInactivity, 249},
    {kProblemBroadcastForbidden, 61272},
    {kProblemSctpLibrary, 61275},
    {kProblemSctpParameters, 61276},
    {kProblemSctpSetting, 61277},
    {kProblemSctpRegisterInstance, 61278},
    {kProblemSctpMode, 61279},
    {kProblemPortShared, 186},
    {kProblemSctpIPv6, 61280},
    {kProblemSctpUsedBySender, 61281},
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

void TakeSenderSnapshot(int cnx) {
    std::lock_guard lock(g_senderSnapshotLock);
    SenderStatusSnapshot[cnx] = SenderStatus[cnx];
}

void TakeSenderSnapshots() {
    std::lock_guard lock(g_senderSnapshotLock);
    SenderStatusSnapshot = SenderStatus;
}

void TakeReceiverSnapshot(int cnx) {
    std::lock_guard lock(g_receiverSnapshotLock);
    ReceiverStatusSnapshot[cnx] = ReceiverStatus[cnx];
}

void TakeReceiverSnapshots() {
    std::lock_guard lock(g_receiverSnapshotLock);
    ReceiverStatusSnapshot = ReceiverStatus;
}

SenderCnxStatus ReadSenderSnapshot(int cnx) {
    std::lock_guard lock(g_senderSnapshotLock);
    return SenderStatusSnapshot[cnx];
}

ReceiverCnxStatus ReadReceiverSnapshot(int cnx) {
    std::lock_guard lock(g_receiverSnapshotLock);
    return ReceiverStatusSnapshot[cnx];
}

void ClearSenderStatus() {
    for (SenderCnxStatus& status : SenderStatus) {
        status.Clear();
        status.SetNotMeasured();
    }
}

void ClearReceiverStatus() {
    for (ReceiverCnxStatus& status : ReceiverStatus) {
        status.Clear();
        status.SetNotMeasured();
    }
}

void ClearAllCnxStatus() {
    ClearSecondRings();
    ClearTrafficHistories();
    ClearSenderStatus();
    ClearReceiverStatus();
}

void ResetCnxStatus(RunTimeReset what) {
    switch (what) {
    case RunTimeReset::AllStatistics:
        ClearAllCnxStatus();
        // A new configuration averages over its own period from the first refresh on. The reset
        // hook carries no state: the period comes from the program's one context.
        RefreshSamplingPeriod(TransitionalContextState().LiveContextImage);
        break;
    case RunTimeReset::AllStatusRecords:
        ClearSenderStatus();
        ClearReceiverStatus();
        RefreshSamplingPeriod(TransitionalContextState().LiveContextImage);
        break;
    case RunTimeReset::SenderStatusRecords:
        ClearSenderStatus();
        break;
    case RunTimeReset::ReceiverStatusRecords:
        ClearReceiverStatus();
        break;
    }
}

} // namespace ondara
