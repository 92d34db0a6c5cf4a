#pragma once

// The traffic of one program run: the status records of the 32 connections and their display
// copies, the per-second rings, the throughput histories, the receive contexts, the send contexts'
// in-use marks, the second clock and the averaging period. The program creates one (`MainJob`) and
// hands it by reference to the controls, and to whoever shows or exports the traffic. Every thread
// the controls start co-owns it (shared_from_this), so one that shut-down lets go still counts into
// it after its maker is gone. About 10 MB of histories: it is built only by Make, on zeroed pages
// it does not touch, and a clear writes only the history blocks written since the last.

#include "common/owning_thread.h"
#include "main_program/core/readiness.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/receive_context.h"
#include "main_program/engine/run_log.h"
#include "main_program/engine/second_ring.h"
#include "main_program/engine/traffic_history.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ondara {

struct TrafficState;

// The sender run states the readiness rules read, and the refusals they report, over one state.
class TrafficSenderAccess final : public SenderStatusAccess {
public:
    explicit TrafficSenderAccess(TrafficState& state) : m_state(state) {}
    SenderRunState RunState(int n) const override;
    void ReportRefusal(int n, std::string_view text) override;

private:
    TrafficState& m_state;
};

struct TrafficState : std::enable_shared_from_this<TrafficState> {
    // Every counter, ring and history at 0; the histories are not written until used.
    static std::shared_ptr<TrafficState> Make();
    TrafficState(const TrafficState&) = delete;
    TrafficState& operator=(const TrafficState&) = delete;
    // Zeroed storage (calloc): the histories rely on it instead of initialisers.
    static void* operator new(std::size_t size);
    static void operator delete(void* storage) noexcept;

    // Written by the engine threads and the start/stop code, read anywhere: every field is atomic,
    // the texts are copied under their own lock.
    std::array<SenderCnxStatus, kCnxCount> SenderStatus;
    std::array<ReceiverCnxStatus, kCnxCount> ReceiverStatus;
    // Display copies: written and read whole under their lock (TakeSenderSnapshot, ReadSenderSnapshot).
    std::array<SenderCnxStatus, kCnxCount> SenderStatusSnapshot;
    std::array<ReceiverCnxStatus, kCnxCount> ReceiverStatusSnapshot;
    std::mutex senderSnapshotLock;
    std::mutex receiverSnapshotLock;
    // Each row's runs: marked by the row's own threads (a sender row's send thread; a receiver
    // row's receive thread, or the TCP listener that gives it a connection and the handler that
    // serves it); their records are queued for and taken by the part's export writer alone. The
    // counts are never cleared.
    std::array<RunLog<SenderCnxStatus>, kCnxCount> senderRuns;
    std::array<RunLog<ReceiverCnxStatus>, kCnxCount> receiverRuns;
    // Each sender row's runs whose send thread acknowledged its start (written by that thread
    // alone), so a starter knows its start took even when the run has already ended. The run log's
    // counts will not do: they count a run from the moment the row begins sending, and a start whose
    // thread failed before that (a connect refused) still counts as a start.
    std::array<SharedField<std::uint64_t>, kCnxCount> senderRunsAcknowledged{};

    // The rings of each entry: the connection's own thread. The histories: the GUI thread's
    // one-second sample and the graph (`gui`).
    std::array<CnxTrafficHistory, kCnxCount> SenderHistories;
    std::array<CnxTrafficHistory, kCnxCount> ReceiverHistories;
    // Per second, sender plus receiver totals; an idle part adds -1.0, so two idle parts give -2.0.
    ThroughputHistory TotalTxHistory;
    ThroughputHistory TotalRxHistory;
    // The slot written next, shared by every history; wraps from 19,799 to 0. Written by the GUI
    // thread only; atomic so the resets that reach it through the program thread stay defined.
    std::atomic<std::int32_t> HistoryIndex{0};

    // Written by every connection of its part and direction, under the matching lock.
    ByteRing SenderTxRing;
    ByteRing SenderRxRing;
    ByteRing ReceiverTxRing;
    ByteRing ReceiverRxRing;
    std::mutex SenderTxLock;
    std::mutex SenderRxLock;
    std::mutex ReceiverTxLock;
    std::mutex ReceiverRxLock;
    // Written by the connection's own thread only, no lock.
    std::array<SampleRing, kCnxCount> SenderJitterRings;
    std::array<SampleRing, kCnxCount> ReceiverJitterRings;
    std::array<SampleRing, kCnxCount> SenderRttRings;
    std::array<EventRing, kCnxCount> SenderErrorRings;
    std::array<EventRing, kCnxCount> ReceiverErrorRings;

    // The second clock and the averaging period: atomics, set by the GUI thread (tests before any
    // thread counts), read by every counting thread.
    TrafficClock clock;

    // Each belongs to the receive thread that set its inUse.
    std::array<ReceiveContext, kCnxCount> receiveContexts;
    // Set while a send thread owns the connection's send context (exchanged by the thread).
    std::array<std::atomic<bool>, kCnxCount> sendContextInUse{};
    // Shared by every ping connection of a family (IPv4, IPv6): taking a value and advancing is
    // one step. The values wrap at 16 bits on the wire.
    std::atomic<std::uint32_t> icmpIdentifier[2] = {1, 1};
    std::atomic<std::uint32_t> icmpSequence[2] = {1, 1};

    // The readiness rules' view of SenderStatus.
    TrafficSenderAccess senderAccess{*this};

    OwningThread gui;

private:
    TrafficState() = default;
};

} // namespace ondara
