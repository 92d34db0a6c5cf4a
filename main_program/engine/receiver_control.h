#pragma once

// Start and Stop Receiving for the 16 receiver rows, without the page: validation and grouping of
// the rows (one TCP listener per port group, colliding UDP rows refused), one thread per listener
// and per UDP row, each start acknowledged only once its socket is bound. The threads belong to a
// ReceiverControl, owned by the program: a new Start first joins the previous run's threads (Stop
// has woken them), so it can bind the same ports at once.

#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/core/context_state.h"
#include "main_program/core/readiness.h"
#include "main_program/core/settings.h"
#include "main_program/engine/engine_observer.h"
#include "main_program/engine/observer_gate.h"
#include "main_program/engine/receive_context.h"
#include "platform/wait_delay.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ondara {

// How Start Receiving settles one row.
struct ReceiverRowPlan {
    bool accepted = false;   // CheckReceiverCnx accepted it and no earlier row took it
    bool ownThread = false;  // gets a thread: a UDP row or the first TCP row of its port group
    bool takingPart = false; // the waiting byte at start
    bool handled = false;    // settled by an earlier row's grouping
    int leader = -1;         // TCP: the row whose listener serves it (itself for a leader)
    std::int32_t problem = 0;
};
using ReceiverPlan = std::array<ReceiverRowPlan, kCnxCount>;

// The grouping of Start Receiving: one listener for TCP rows that share a port (same family and
// interface address, or both "Undefined"); a later UDP row that would bind the same port and
// address as an earlier one is refused (problem 2). Rows are checked with CheckReceiverCnx.
ReceiverPlan PlanReceiverRows(const ContextImage& image, const CnxRows& rows,
                              const SenderStatusAccess& senders);

class InterfaceSource;

struct ReceiverStartOptions {
    // Re-read the rows' interfaces from it before the start (the page does it); none: keep the
    // bindings (tests that bind to extra loopback addresses keep their own).
    InterfaceSource* interfaces = nullptr;
};

// What the run's threads share with their control: the running flag, the start acknowledgements,
// the threads and the matching lock. The control and every run hold it, and each thread it starts
// holds it and the traffic, so a thread let go at exit never outlives either.
class ReceiverThreads final : public std::enable_shared_from_this<ReceiverThreads> {
public:
    explicit ReceiverThreads(TrafficState& traffic);
    ReceiverThreads(const ReceiverThreads&) = delete;
    ReceiverThreads& operator=(const ReceiverThreads&) = delete;

    // Set between Start and Stop Receiving; the receiver threads serve only while it is set.
    bool Running() const { return m_running.load(std::memory_order_acquire); }
    // Signalled by Stop Receiving: every wait of the run ends at once.
    const platform::AbortEvent& StopEvent() const { return m_stop; }

    // The thread of row n acknowledges its start (ok) or reports that it could not start.
    void AcknowledgeStart(int n, bool ok);
    // Up to 4,000 ms for row n's acknowledgement; for a row that is not UDP, started is cleared again.
    bool WaitStartAcknowledge(int n, std::int32_t protocol);
    // For the TCP listeners: starts the handler of row k (after joining the row's previous handler,
    // which has ended or is ending). False when no thread could be created, or once the control
    // let its threads go.
    bool StartHandlerThread(int k, std::function<void()> body);
    // Waits for the handler of row k to end (it has already given the row up).
    void JoinHandler(int k);
    // Waits up to `bound` for the handler of row k to end, which it may not have given the row up
    // yet; true once it has ended.
    bool WaitHandlerEnded(int k, std::chrono::milliseconds bound);
    // The matching lock of the TCP connection filters: two listeners never match at the same time.
    std::mutex& MatchingLock() { return m_matchingLock; }
    // Row n waits for datagrams inside its receive calls on fd, where the stop event cannot reach
    // it: the stop shuts fd for reading, which ends such a call at once. Withdrawn (Unwatch) before
    // fd is closed.
    void WatchReceives(int n, int fd);
    void UnwatchReceives(int n);

private:
    friend class ReceiverControl;
    enum class AckState { Pending, Started, Failed };
    struct AckSlot {
        std::mutex lock;
        std::condition_variable changed;
        AckState state = AckState::Pending;
    };
    using Threads = std::array<std::thread, kCnxCount>;
    using Live = std::array<bool, kCnxCount>;

    // Clears the running flag and ends every wait of the run: the stop event and the watched
    // receives.
    void RequestStop();
    void ResetAck(int n);
    void SetLive(Live& live, int n, bool running);
    bool AnyLive() const;
    bool StartTracked(Threads& threads, Live& live, int n, std::function<void()> body);
    void JoinAll(Threads& threads);

    TrafficState& m_traffic;
    std::atomic<bool> m_running{false};
    platform::AbortEvent m_stop;
    std::array<AckSlot, kCnxCount> m_acks;
    std::mutex m_threadLock;
    Threads m_rowThreads;     // UDP receivers and TCP listeners
    Threads m_handlerThreads; // TCP connection handlers
    bool m_letGo = false;     // under m_threadLock: the threads were let go, none starts any more
    std::mutex m_matchingLock;
    std::mutex m_receivesLock;
    std::array<int, kCnxCount> m_watchedReceives = MakeUnwatched(); // under m_receivesLock; -1: none
    static std::array<int, kCnxCount> MakeUnwatched() {
        std::array<int, kCnxCount> fds{};
        fds.fill(-1);
        return fds;
    }
    // Which threads of the last run are still running, for a bounded wait on their end.
    std::mutex m_liveLock;
    std::condition_variable m_liveChanged;
    Live m_rowLive{};
    Live m_handlerLive{};
};

// Start and Stop Receiving for every starter (receiver page, remote commands, command line, main
// Start and Stop). One per program; tests build their own.
class ReceiverControl final {
public:
    // The runs count into traffic and report to observer, which outlives the control's Shutdown;
    // their binds go through rights, which outlives every thread they start.
    ReceiverControl(TrafficState& traffic, EngineObserver& observer, platform::NetworkRights& rights);
    // Stops and ends the threads as Shutdown() does.
    ~ReceiverControl();
    ReceiverControl(const ReceiverControl&) = delete;
    ReceiverControl& operator=(const ReceiverControl&) = delete;

    bool Running() const { return m_threads->Running(); }
    TrafficState& Traffic() const { return m_traffic; }

    // Start Receiving: every row checked (CheckReceiverCnx), grouped and started one after the
    // other, each waiting for its thread's acknowledgement. Writes the rows' started, waiting
    // (taking part), problem and pairedAtStart (handled) fields, from the context's live image and
    // rows: a row with "ANY_ADDRESS" gets its ipv6Destination from its ipVersion. The rows whose
    // interfaces are read again are checked again, and the pages hear of it. False when receiving
    // already runs, or after a Shutdown that let threads go.
    bool Start(ContextState& context, CnxPageServices& pages, const MainSettings& settings,
               const ReceiverStartOptions& options = {});
    // Stop Receiving: every row's started and problem cleared and waiting set, then every thread
    // is told to end (they end on their own, at once; Stop does not wait for them).
    void Stop(CnxRows& rows);
    // Waits for the threads of the last run to end (after Stop).
    void JoinThreads();
    // Waits up to bound for every thread of the last run to end (after Stop), so their last counts
    // are in the status records; false, with each late thread in the trace, when some did not.
    bool WaitThreadsEnded(std::chrono::milliseconds bound);
    static constexpr std::chrono::milliseconds kNoBound = std::chrono::milliseconds::max();
    // Tells the threads to end and joins them; a thread still running after bound is let go, and
    // the answer is false: the observer hears nothing more from the control's threads.
    bool Shutdown(std::chrono::milliseconds bound = kNoBound);

private:
    // Threads that did not end in time are let go rather than waited for.
    void LeaveThreads();

    TrafficState& m_traffic;
    platform::NetworkRights& m_rights;
    const std::shared_ptr<ObserverGate> m_observer;
    std::shared_ptr<ReceiverThreads> m_threads;
    bool m_left = false; // some threads were let go: nothing is waited for any more
};

} // namespace ondara
