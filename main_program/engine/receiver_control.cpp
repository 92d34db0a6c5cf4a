/*
 * Decides which receiver rows can run, starts their threads and brings those threads to an end.
 * Start joins the previous run's threads, copies the image, settings, bindings and plan into one
 * shared ReceiverRunConfig, then starts the planned rows one by one, waiting for each to
 * acknowledge. ReceiverThreads carries the running flag, the live marks and the acknowledgement
 * slots; the threads co-own it, so it can outlive the control. Stop only signals, and the joining
 * is left to the next Start or to Shutdown, which lets go of threads that miss its bound.
 */
#include "main_program/engine/receiver_control.h"

#include "common/program_names.h"
#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/core/readiness.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/engine_string_ids.h"
#include "main_program/engine/tcp_listener.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/engine/udp_receiver.h"
#include "main_program/resources/strings.h"
#include "platform/wait_delay.h"

#include <chrono>
#include <condition_variable>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace ondara {

namespace {

// Applies to each row in turn, as Start waits for one row before creating the next: 16 silent
// threads would hold the caller for 64 seconds.
constexpr auto kAcknowledgeWait = std::chrono::milliseconds(4000);

// Clears the status record, keeping the row's taking-part byte.
void ClearKeepingWaiting(TrafficState& traffic, int n) {
    ReceiverCnxStatus& status = traffic.ReceiverStatus[static_cast<std::size_t>(n)];
    const std::uint8_t waiting = status.waiting;
    status.Clear();
    status.waiting = waiting;
}

bool SameIPv6(const InterfaceBinding& a, const InterfaceBinding& b) {
    return a.ipv6Address == b.ipv6Address;
}

} // namespace

// Walks the rows upwards; each accepted row settles the later rows that clash with it or share its
// listener, and marks them handled so that their own turn is skipped. The lowest row therefore
// wins. With rows 0 and 3 on the same port and address, UDP gives row 0 the thread and row 3
// kProblemPortInUse, while TCP accepts both and gives row 3 the leader 0 and no thread of its own.
ReceiverPlan PlanReceiverRows(const ContextImage& image, const CnxRows& rows,
                              const SenderStatusAccess& senders) {
    ReceiverPlan plan{};
    for (int i = 0; i < kCnxCount; ++i) {
        ReceiverRowPlan& row = plan[static_cast<std::size_t>(i)];
        if (row.handled)
            continue;
        std::int32_t code = 0;
        if (!CheckReceiverCnx(i, &code, image, rows, senders)) {
            row.problem = code;
            continue;
        }
        const CnxParameters& ri = image.ReceiverCnx[i];
        const std::int32_t protocol = ri.protocol;
        row.accepted = true;
        // Start copies this into the waiting byte. A UDP row gets that byte only just before its
        // thread is created.
        row.takingPart = protocol != kProtocolUdp;
        row.ownThread = protocol == kProtocolTcp || protocol == kProtocolUdp;
        row.leader = protocol == kProtocolTcp ? i : -1;
        const InterfaceBinding bi = rows.Binding(true, i);
        for (int j = i + 1; j < kCnxCount; ++j) {
            const CnxParameters& rj = image.ReceiverCnx[j];
            std::int32_t ignored = 0;
            // A later row must pass its own check before it is compared, so an invalid one is not
            // handled here and reports its own problem when its turn comes.
            if (rj.protocol != protocol || !CheckReceiverCnx(j, &ignored, image, rows, senders) ||
                rj.port != ri.port)
                continue;
            const InterfaceBinding bj = rows.Binding(true, j);
            const bool v6i = ri.ipv6Destination != 0;
            const bool v6j = rj.ipv6Destination != 0;
            ReceiverRowPlan& other = plan[static_cast<std::size_t>(j)];
            if (protocol == kProtocolUdp) {
                // IPv4 and IPv6 rows never collide with each other. An IPv4 row without a chosen
                // interface collides with every later valid IPv4 UDP row on its port, whatever
                // address that row is bound to.
                const bool collide =
                    v6i ? (v6j && SameIPv6(bi, bj))
                        : (!v6j && (bi.ipv4Address == bj.ipv4Address || !IsInterfaceChosen(ri)));
                if (collide) {
                    other.problem = kProblemPortInUse;
                    other.takingPart = false;
                    other.handled = true;
                }
            } else if (protocol == kProtocolTcp) {
                // Two rows of the same IP version that both leave the interface open share a
                // listener even if their bindings differ.
                const bool undefinedBoth = !IsInterfaceChosen(ri) && !IsInterfaceChosen(rj);
                const bool share = (!v6i && !v6j && bi.ipv4Address == bj.ipv4Address) ||
                                   (v6i && v6j && SameIPv6(bi, bj)) || (v6i && v6j && undefinedBoth) ||
                                   (!v6i && !v6j && undefinedBoth);
                if (share) {
                    other.accepted = true;
                    other.takingPart = true;
                    other.problem = row.problem;
                    other.handled = true;
                    other.leader = i;
                }
            }
        }
    }
    return plan;
}

ReceiverThreads::ReceiverThreads(TrafficState& traffic) : m_traffic(traffic) {}

// Only the descriptor's number is kept, not its ownership. It has to be unwatched before it is
// closed, or RequestStop could shut down another socket that has since been given the same number.
void ReceiverThreads::WatchReceives(int n, int fd) {
    std::lock_guard lock(m_receivesLock);
    m_watchedReceives[static_cast<std::size_t>(n)] = fd;
}

void ReceiverThreads::UnwatchReceives(int n) {
    std::lock_guard lock(m_receivesLock);
    m_watchedReceives[static_cast<std::size_t>(n)] = -1;
}

void ReceiverThreads::RequestStop() {
    // The flag is cleared before the event is set, so a thread woken by the event already finds
    // the run stopped.
    m_running.store(false);
    m_stop.Set();
    // A watch taken after this finds the flag cleared before its first receive; one taken before
    // is shut here. A datagram socket's shut-down fails with ENOTCONN yet marks the socket and
    // wakes its waiting receives, as it is meant to.
    std::lock_guard lock(m_receivesLock);
    for (const int fd : m_watchedReceives) {
        if (fd >= 0)
            ::shutdown(fd, SHUT_RD);
    }
}

void ReceiverThreads::SetLive(Live& live, int n, bool running) {
    {
        // The mark changes under the lock so that a waiter cannot miss it between testing its
        // condition and going to sleep.
        std::lock_guard lock(m_liveLock);
        live[static_cast<std::size_t>(n)] = running;
    }
    m_liveChanged.notify_all();
}

// The caller holds m_liveLock, as WaitThreadsEnded does; no lock is taken here.
bool ReceiverThreads::AnyLive() const {
    for (std::size_t i = 0; i < kCnxCount; ++i) {
        if (m_rowLive[i] || m_handlerLive[i])
            return true;
    }
    return false;
}

// Call with m_threadLock held and the slot not joinable, since assigning over a joinable
// std::thread terminates the process. The live array has to be a member of this object, because
// the thread keeps a reference to it.
bool ReceiverThreads::StartTracked(Threads& threads, Live& live, int n, std::function<void()> body) {
    std::thread& slot = threads[static_cast<std::size_t>(n)];
    // Marked live before the thread exists: a body that ends at once would otherwise clear the
    // mark first and then have it set again for good.
    SetLive(live, n, true);
    try {
        // The two shared pointers keep this object and the traffic counters alive until the thread
        // has finished, even if it was detached and their other owners are gone.
        slot = std::thread([self = shared_from_this(), traffic = m_traffic.shared_from_this(), &live, n,
                            body = std::move(body)] {
            body();
            self->SetLive(live, n, false);
        });
    } catch (const std::system_error&) {
        // No thread will run to clear the mark, and a later wait for the threads to end would
        // never see it go.
        SetLive(live, n, false);
        return false;
    }
    return true;
}

void ReceiverThreads::JoinAll(Threads& threads) {
    Threads taken;
    {
        std::lock_guard lock(m_threadLock);
        // The threads are taken out under the lock but joined without it: a listener being joined
        // may still need m_threadLock in StartHandlerThread, and both would wait for ever.
        taken.swap(threads);
    }
    for (std::thread& t : taken) {
        if (t.joinable())
            t.join();
    }
}

// Has to run before the row's thread is created, otherwise it could wipe out a quick answer, or
// leave the last run's answer to be taken for this one's.
void ReceiverThreads::ResetAck(int n) {
    AckSlot& slot = m_acks[static_cast<std::size_t>(n)];
    std::lock_guard lock(slot.lock);
    slot.state = AckState::Pending;
}

void ReceiverThreads::AcknowledgeStart(int n, bool ok) {
    // Set before the slot changes, because WaitStartAcknowledge clears this byte again for TCP
    // once it sees the new state; the other order could leave it set.
    if (ok)
        m_traffic.ReceiverStatus[static_cast<std::size_t>(n)].started = 1;
    AckSlot& slot = m_acks[static_cast<std::size_t>(n)];
    {
        std::lock_guard lock(slot.lock);
        slot.state = ok ? AckState::Started : AckState::Failed;
    }
    slot.changed.notify_all();
}

// True only if the thread reported success in time. A reported failure and a timeout both give
// false, but only the timeout is traced here.
bool ReceiverThreads::WaitStartAcknowledge(int n, std::int32_t protocol) {
    AckSlot& slot = m_acks[static_cast<std::size_t>(n)];
    AckState state;
    {
        std::unique_lock lock(slot.lock);
        slot.changed.wait_for(lock, kAcknowledgeWait, [&slot] { return slot.state != AckState::Pending; });
        state = slot.state;
    }
    if (state == AckState::Pending)
        Trace(kTraceGeneral, "Start acknowledge timeout for recv cnx %d", CnxNumber(n));
    if (state != AckState::Started)
        return false;
    // A TCP row is acknowledged by its listener thread, so the byte AcknowledgeStart set is taken
    // back; a UDP row keeps it.
    if (protocol != kProtocolUdp)
        m_traffic.ReceiverStatus[static_cast<std::size_t>(n)].started = 0;
    return true;
}

bool ReceiverThreads::StartHandlerThread(int k, std::function<void()> body) {
    std::lock_guard lock(m_threadLock);
    // Read under the same lock LeaveThreads holds while it sets the flag and detaches, so a
    // handler is either detached there or refused here.
    if (m_letGo) {
        // Nobody joins or lets go a thread started now: its owner's end would terminate the process.
        Trace(kTraceThreads, "Ondr:TCP handler of cnx %d not started: the program is ending", CnxNumber(k));
        return false;
    }
    std::thread& slot = m_handlerThreads[static_cast<std::size_t>(k)];
    // A handler that has ended stays joinable until joined. The join holds m_threadLock, so the
    // row's earlier handler should be at its end, as WaitHandlerEnded can tell; while it runs,
    // everyone else who needs the lock waits too.
    if (slot.joinable())
        slot.join();
    return StartTracked(m_handlerThreads, m_handlerLive, k, std::move(body));
}

// Returns at once if the row has no handler thread. A handler must not call it for its own row, as
// a thread cannot join itself.
void ReceiverThreads::JoinHandler(int k) {
    std::thread finished;
    {
        std::lock_guard lock(m_threadLock);
        finished.swap(m_handlerThreads[static_cast<std::size_t>(k)]);
    }
    if (finished.joinable())
        finished.join();
}

// True means that the handler's body has returned; its thread still has to be joined.
bool ReceiverThreads::WaitHandlerEnded(int k, std::chrono::milliseconds bound) {
    std::unique_lock lock(m_liveLock);
    return m_liveChanged.wait_for(lock, bound,
                                  [this, k] { return !m_handlerLive[static_cast<std::size_t>(k)]; });
}

// Runs report through the gate, not to the observer directly, which lets LeaveThreads close it
// while threads live on.
ReceiverControl::ReceiverControl(TrafficState& traffic, EngineObserver& observer,
                                 platform::NetworkRights& rights)
    : m_traffic(traffic), m_rights(rights), m_observer(std::make_shared<ObserverGate>(observer)),
      m_threads(std::make_shared<ReceiverThreads>(traffic)) {}

ReceiverControl::~ReceiverControl() {
    // Threads already let go have been detached, so nothing is left to wait for or join.
    if (!m_left)
        Shutdown();
}

void ReceiverControl::JoinThreads() {
    // Listeners first: once they are gone no handler can be started.
    m_threads->JoinAll(m_threads->m_rowThreads);
    m_threads->JoinAll(m_threads->m_handlerThreads);
}

// True means that every body has returned, so the joins that follow are short. When the bound
// passes, the lock is still held while the late threads are traced, so the list matches the state
// that made the wait fail.
bool ReceiverControl::WaitThreadsEnded(std::chrono::milliseconds bound) {
    ReceiverThreads& t = *m_threads;
    std::unique_lock lock(t.m_liveLock);
    const auto ended = [&t] { return !t.AnyLive(); };
    if (bound == kNoBound) {
        t.m_liveChanged.wait(lock, ended);
        return true;
    }
    if (t.m_liveChanged.wait_for(lock, bound, ended))
        return true;
    for (int n = 0; n < kCnxCount; ++n) {
        const std::size_t i = static_cast<std::size_t>(n);
        if (t.m_rowLive[i])
            Trace(kTraceGeneral, "Ondr:Receive thread of cnx %d did not end within %d ms", CnxNumber(n),
                  static_cast<int>(bound.count()));
        if (t.m_handlerLive[i])
            Trace(kTraceGeneral, "Ondr:TCP handler thread of cnx %d did not end within %d ms", CnxNumber(n),
                  static_cast<int>(bound.count()));
    }
    return false;
}

void ReceiverControl::LeaveThreads() {
    m_left = true;
    // The gate is closed before the threads are detached, as they may run on after the observer
    // has gone.
    m_observer->Close();
    std::lock_guard lock(m_threads->m_threadLock);
    m_threads->m_letGo = true;
    for (auto* threads : {&m_threads->m_rowThreads, &m_threads->m_handlerThreads}) {
        for (std::thread& t : *threads) {
            // Destroying a std::thread that is still joinable would terminate the process.
            if (t.joinable())
                t.detach();
        }
    }
}

// Returns false if threads were still running at the bound; they are then detached and this
// control refuses any later Start.
bool ReceiverControl::Shutdown(std::chrono::milliseconds bound) {
    m_threads->RequestStop();
    if (WaitThreadsEnded(bound)) {
        JoinThreads();
        return true;
    }
    LeaveThreads();
    return false;
}

// False means that nothing was started. True says only that the run began: a row that was refused
// or failed shows it in its ReceiverStatus entry.
bool ReceiverControl::Start(ContextState& context, CnxPageServices& pages, const MainSettings& settings,
                            const ReceiverStartOptions& options) {
    ContextImage& image = context.LiveContextImage;
    CnxRows& rows = context.rows;
    ReceiverThreads& threads = *m_threads;
    // After a shut-down that let threads go, nothing starts: those threads may still hold the ports.
    if (m_left || threads.Running())
        return false;
    // Joining comes before the stop event is reset, because a thread of the last run still waiting
    // on it could miss its stop. It also empties the slots the new threads are assigned to.
    JoinThreads();
    threads.m_stop.Reset();
    rows.receivingStarted = true;
    rows.receivingFlag = true;
    // Set before any thread is created, as StopRequested would otherwise end a new thread's work
    // at once.
    threads.m_running.store(true);

    for (int n = 0; n < kCnxCount; ++n) {
        ReceiverCnxStatus& status = m_traffic.ReceiverStatus[static_cast<std::size_t>(n)];
        status.errorReported = 0;
        status.pairedAtStart = 0;
        CnxParameters& record = image.ReceiverCnx[n];
        if (options.interfaces != nullptr) {
            InterfaceBinding binding = rows.Binding(true, n);
            BuildInterfaceList(*options.interfaces, record, binding, nullptr, context.ipv6Available);
            rows.SetBinding(true, n, binding);
            RefreshCnxInterface(context, pages, *options.interfaces, record, binding, n,
                                m_traffic.senderAccess);
            rows.SetBinding(true, n, binding);
        }
        // Written here, on the caller's thread, not by the receive thread as it starts.
        if (TextOf(record.address) == kAnyAddress)
            record.ipv6Destination = record.ipVersion == kIpVersion6 ? 1 : 0;
    }

    auto config = std::make_shared<ReceiverRunConfig>();
    // Copied only after the loop above has refreshed interfaces and ipv6Destination in the live
    // records, so the threads see those values and no later edits.
    config->image = image;
    config->settings = settings;
    config->usedUnit = context.sharedUnit;
    config->observer = m_observer;
    config->traffic = &m_traffic;
    config->rights = &m_rights;
    config->stop = &threads.StopEvent();
    config->threads = m_threads;
    const ReceiverPlan plan = PlanReceiverRows(image, rows, m_traffic.senderAccess);
    for (int n = 0; n < kCnxCount; ++n) {
        const std::size_t i = static_cast<std::size_t>(n);
        config->bindings[i] = rows.Binding(true, n);
        config->modes[i] = rows.Receiver(n).modeSelection;
        // With TCP rows 2 and 5 sharing a listener, both entries are 2; UDP rows and rows that
        // were not accepted get -1.
        config->leaderOf[i] = plan[i].accepted ? plan[i].leader : -1;
        const CnxParameters& record = image.ReceiverCnx[n];
        // Only rows that take part have a peer to expect: resolving the others (NO_ADDRESS
        // among them) would only ask the name service for nothing.
        if (plan[i].accepted && TextOf(record.address) != kAnyAddress) {
            ResolvedAddress resolved;
            if (ResolveAddress(std::string(TextOf(record.address)), 2009, record.protocol == kProtocolTcp,
                               &resolved, nullptr, record.ipVersion))
                config->expectedPeers[i] = resolved;
        }
    }

    // Every row is settled before the first thread starts: a listener that fails to bind then
    // marks the rows of its group, and nothing overwrites that.
    for (int n = 0; n < kCnxCount; ++n) {
        const ReceiverRowPlan& row = plan[static_cast<std::size_t>(n)];
        ReceiverCnxStatus& status = m_traffic.ReceiverStatus[static_cast<std::size_t>(n)];
        status.problem = row.problem;
        status.waiting = row.takingPart ? 1 : 0;
        status.pairedAtStart = row.handled ? 1 : 0;
    }
    for (int n = 0; n < kCnxCount; ++n) {
        const ReceiverRowPlan& row = plan[static_cast<std::size_t>(n)];
        ReceiverCnxStatus& status = m_traffic.ReceiverStatus[static_cast<std::size_t>(n)];
        if (!row.accepted || !row.ownThread)
            continue;
        const std::int32_t protocol = image.ReceiverCnx[n].protocol;
        ClearKeepingWaiting(m_traffic, n);
        status.waiting = 1;
        status.problem = kProblemNone;
        threads.ResetAck(n);
        bool created = true;
        {
            // The lock is released before the wait for the acknowledgement, since a listener
            // started earlier in this loop may need it to start a handler. The thread's copy of
            // config keeps the configuration alive as long as the thread needs it.
            std::lock_guard lock(threads.m_threadLock);
            created = threads.StartTracked(threads.m_rowThreads, threads.m_rowLive, n, [n, config, protocol] {
                if (protocol == kProtocolTcp)
                    RecvTCPThread(n, config);
                else
                    RecvUDPThread(n, config);
            });
        }
        if (!created) {
            m_observer->ShowMessage(kProductTitle, LoadString(kStringNoResourceToWait));
            status.waiting = 0;
        } else if (!threads.WaitStartAcknowledge(n, protocol)) {
            // Only the waiting byte is cleared, so a problem recorded while the thread was
            // starting stays visible.
            status.waiting = 0;
        }
    }
    return true;
}

// Returns without waiting for the threads. The status records are reset before the stop is
// signalled.
void ReceiverControl::Stop(CnxRows& rows) {
    rows.receivingStarted = false;
    rows.receivingFlag = false;
    for (ReceiverCnxStatus& status : m_traffic.ReceiverStatus) {
        status.started = 0;
        status.problem = kProblemNone;
        status.waiting = 1;
    }
    m_threads->RequestStop();
}

} // namespace ondara
