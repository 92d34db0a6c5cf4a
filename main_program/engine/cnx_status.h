#pragma once

// Run-time status of the 16 sender and 16 receiver connections: written by the engine threads and
// the start/stop code, read by the pages, the export writer and the remote commands. Every field is
// atomic (no torn 64-bit value) and the texts are copied under a lock; the records are kept in
// memory only, never stored or sent, so their layout is free.

#include "main_program/core/context_image.h"
#include "main_program/core/runtime_reset.h"
#include "main_program/core/sender_state.h"
#include "main_program/engine/run_log.h"
#include "main_program/engine/throughput_shaper.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace ondara {

// One field shared between threads. Copying loads and stores, so records copy member by member.
template <typename T> class SharedField final {
public:
    constexpr SharedField() noexcept = default;
    constexpr explicit SharedField(T value) noexcept : m_value(value) {}
    SharedField(const SharedField& other) noexcept : m_value(other.Load()) {}
    SharedField& operator=(const SharedField& other) noexcept {
        Store(other.Load());
        return *this;
    }
    SharedField& operator=(T value) noexcept {
        Store(value);
        return *this;
    }
    operator T() const noexcept { return Load(); }

    T Load() const noexcept { return m_value.load(std::memory_order_acquire); }
    void Store(T value) noexcept { m_value.store(value, std::memory_order_release); }
    // The value before, replaced in one step (two threads setting a flag: one sees it clear).
    T Exchange(T value) noexcept { return m_value.exchange(value, std::memory_order_acq_rel); }
    // For the field's single writer (a counter): a plain load and store, no locked instruction.
    void Add(T delta) noexcept { Store(static_cast<T>(m_value.load(std::memory_order_relaxed) + delta)); }

private:
    std::atomic<T> m_value{};
};

// A value too large to be atomic, read and written whole under its own lock.
template <typename T> class LockedValue final {
public:
    LockedValue() = default;
    LockedValue(const LockedValue& other) : m_value(other.Get()) {}
    LockedValue& operator=(const LockedValue& other) {
        if (this != &other) {
            Set(other.Get());
        }
        return *this;
    }

    T Get() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void Set(const T& value) {
        std::lock_guard lock(m_mutex);
        m_value = value;
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};

inline constexpr std::size_t kStatusTextSize = 256;

// The status text of a connection: several threads write it (send thread, readiness checks,
// scheduler), the pages read it; it is never seen half-written. At most 255 characters.
class LockedText final {
public:
    LockedText() = default;
    LockedText(const LockedText& other) : m_text(other.m_text) {}
    LockedText& operator=(const LockedText& other) {
        m_text = other.m_text;
        return *this;
    }

    void Set(std::string_view text);
    std::string Get() const;

private:
    struct Field {
        char text[kStatusTextSize];
    };
    LockedValue<Field> m_text;
};

struct SenderCnxStatus {
    // Rates over the averaging period; -1.0 when not measured.
    SharedField<double> rxThroughput; // bits/s
    SharedField<double> txThroughput;
    SharedField<double> txPacketRate; // packets/s
    SharedField<double> rxPacketRate;
    SharedField<std::uint64_t> bytesSent; // since the start, headers included
    SharedField<std::uint64_t> bytesReceived;
    SharedField<std::int64_t> jitter; // mean over the period, ms; -1 none
    SharedField<std::uint64_t> packetsSent;
    SharedField<std::uint64_t> packetsReceived;
    SharedField<std::uint64_t> volumeToSend;
    SharedField<std::uint64_t> remainingVolume;
    SharedField<std::int64_t> sequenceErrors; // over the period; -1 not measured
    SharedField<std::int64_t> rtt;            // mean over the period, ms; -1 none
    // The start/stop handshake: the send thread sets it to acknowledge its start, the toggle clears
    // it to ask for the stop.
    SharedField<std::uint8_t> running;
    SharedField<std::int32_t> state; // SenderState
    LockedText statusText;
    SharedField<std::int32_t> hasSent;
    SharedField<std::int32_t> failed;
    SharedField<std::int32_t> failureState;
    SharedField<std::uint8_t> echoed;
    SharedField<std::uint8_t> firstEchoSeen;
    SharedField<std::uint8_t> sctpBusy;
    SharedField<std::uint8_t> resumePending;
    SharedField<std::int32_t> resumePacketCount;
    SharedField<std::uint8_t> sctpStarted;
    LockedValue<ThroughputShaper> resumeShaper;
    SharedField<std::uint32_t> resumeTime;
    SharedField<std::int32_t> resumeDelay;
    SharedField<std::uint64_t> resumeSent;
    SharedField<std::uint64_t> resumeRemaining;
    SharedField<std::int32_t> pendingStart;
    SharedField<std::uint8_t> errorReported;

    // Every field to 0 (the shaper inactive).
    void Clear() { *this = SenderCnxStatus{}; }
    // Rates -1.0; jitter, sequenceErrors and rtt -1.
    void SetNotMeasured();
    // A failure text: statusText, then failed = 1.
    void SetFailure(std::string_view text);
};

// Values of ReceiverCnxStatus::problem; the receiver list shows ReceiverProblemStringId's text.
enum ReceiverProblem : std::int32_t {
    kProblemNone = 0,
    kProblemDisabled = 1,
    kProblemPortInUse = 2,
    kProblemPortUsedByDownloading = 3,
    kProblemInvalidPort = 4,
    kProblemSourceMissing = 5,
    kProblemInvalidSource = 6,
    kProblemFileNameMissing = 7,
    kProblemCreationFailed = 8,
    kProblemTcpInactivity = 9,
    kProblemBroadcastForbidden = 10,
    kProblemSctpLibrary = 11,
    kProblemSctpParameters = 12,
    kProblemSctpSetting = 13,
    kProblemSctpRegisterInstance = 14,
    kProblemSctpMode = 15,
    kProblemPortShared = 16,
    kProblemSctpIPv6 = 17,
    kProblemSctpUsedBySender = 18,
    // A port below 1024 refused for want of the right: never given, or its rights helper ended.
    kProblemPortNeedsRight = 19,
    kProblemPortHelperEnded = 20,
};

// The string id of a problem code; 0 for none or an unknown code.
int ReceiverProblemStringId(std::int32_t problem);

struct ReceiverCnxStatus {
    SharedField<double> txThroughput; // bits/s; -1.0 not measured
    SharedField<double> rxThroughput;
    SharedField<double> txPacketRate;
    SharedField<double> rxPacketRate;
    SharedField<std::uint64_t> bytesSent;
    SharedField<std::uint64_t> bytesReceived;
    SharedField<std::uint64_t> packetsSent;
    SharedField<std::uint64_t> packetsReceived;
    SharedField<std::int64_t> jitter;         // ms; -1 none
    SharedField<std::int64_t> sequenceErrors; // -1 not measured
    SharedField<std::uint8_t> started;        // the receive thread's start acknowledgement
    SharedField<std::uint8_t> active;
    SharedField<std::uint8_t> waiting;
    SharedField<std::int32_t> problem; // ReceiverProblem
    SharedField<std::uint64_t> volumeToSend;
    SharedField<std::uint64_t> remainingVolume;
    SharedField<std::uint8_t> firstRecordSeen;
    SharedField<std::int32_t> notEchoed;
    SharedField<std::uint8_t> pairedAtStart;
    SharedField<std::uint8_t> errorReported;
    SharedField<std::uint8_t> generatorInUse;

    void Clear() { *this = ReceiverCnxStatus{}; }
    // Rates -1.0; jitter and sequenceErrors -1.
    void SetNotMeasured();
};

struct TrafficState;
struct CnxTrafficHistory;

// Copy live records into the snapshots, under the snapshot's lock, so two takers never mix records.
void TakeSenderSnapshot(TrafficState& state, int cnx);
void TakeSenderSnapshots(TrafficState& state);
void TakeReceiverSnapshot(TrafficState& state, int cnx);
void TakeReceiverSnapshots(TrafficState& state);
// One snapshot record, copied whole under the same lock.
SenderCnxStatus ReadSenderSnapshot(TrafficState& state, int cnx);
ReceiverCnxStatus ReadReceiverSnapshot(TrafficState& state, int cnx);

// The runs of a row (TrafficState::senderRuns, receiverRuns), marked by the row's threads with its
// live record and the wall-clock time `now` reads (WallClockNow) under the run log's lock, so the
// export writer's looks never fall between a mark's time and the mark: a sender run starts as the
// row begins sending and ends as its thread puts it back to idle; a receiver run starts as the row
// becomes active and ends as it stops being active. An end records the rates over the period at
// that moment, as the page's refresh computes them.
enum class RowPart { Sender, Receiver };
void MarkRunStarted(TrafficState& state, RowPart part, int cnx, const WallClock& now);
void MarkRunEnded(TrafficState& state, RowPart part, int cnx, const WallClock& now);
// A failure of the row as its thread meets it, for its ERROR export row: kept with the run going
// (its first failure only), or, with no run going, standing alone when it is the first the row
// reports since its start (errorReported, which both set).
void MarkRunFailed(TrafficState& state, RowPart part, int cnx, const std::string& message,
                   const WallClock& now);
// The same marks at a time known before (replays, tests).
void MarkRunStarted(TrafficState& state, RowPart part, int cnx, WallTime at);
void MarkRunEnded(TrafficState& state, RowPart part, int cnx, WallTime at);
void MarkRunFailed(TrafficState& state, RowPart part, int cnx, const std::string& message, WallTime at);
inline WallTime WallClockNow() {
    return std::chrono::system_clock::now();
}

// The rates over the averaging period of a row's histories, as the page shows them and END rows
// record them; a direction without an average keeps its values.
void StoreRatesOverPeriod(const TrafficState& state, const CnxTrafficHistory& history, SenderCnxStatus& r);
void StoreRatesOverPeriod(const TrafficState& state, const CnxTrafficHistory& history, ReceiverCnxStatus& r);

// The 16 records of one side zeroed, then their not-measured values (snapshots untouched).
void ClearSenderStatus(TrafficState& state);
void ClearReceiverStatus(TrafficState& state);

// Start-up and File New: both sides' records, every ring, every history and HistoryIndex cleared,
// then the not-measured values set. The snapshots are left as they are.
void ClearAllCnxStatus(TrafficState& state);

// The run-time reset of loads and File New; a whole new configuration also brings its averaging
// period. The receiver's running flag is not part of it.
void ResetCnxStatus(TrafficState& state, RunTimeReset what, const ContextImage& live);

} // namespace ondara
