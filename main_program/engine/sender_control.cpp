/*
 * Owns the send threads, one slot per connection, each slot holding the thread and the
 * SendRunControl it shares with that thread. Start joins a finished predecessor, launches the new
 * thread and waits for its acknowledgement. Stop and Shutdown only clear the running flag and set
 * signals; the thread ends by itself. m_lock guards the slots, and Start lets go of it before it
 * waits, so a slow start does not hold up the other connections. Shutdown keeps it to the end, so
 * no start can slip in between.
 */
#include "main_program/engine/sender_control.h"

#include "common/trace.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/send_thread.h"
#include "main_program/engine/traffic_state.h"

#include <system_error>

namespace ondara {

SenderControl::SenderControl(TrafficState& traffic, EngineObserver& observer, platform::NetworkRights& rights,
                             std::chrono::milliseconds acknowledgeTimeout)
    : m_traffic(traffic), m_rights(rights), m_observer(std::make_shared<ObserverGate>(observer)),
      m_acknowledgeTimeout(acknowledgeTimeout) {}

// Waits without a bound. A std::thread destroyed while still joinable would end the program, so
// each slot has to be joined or detached by then.
SenderControl::~SenderControl() {
    Shutdown();
}

int SenderControl::Start(int n, const SenderRunSettings& settings) {
    if (n < 0 || n >= kCnxCount)
        return kStartResultOk;
    std::shared_ptr<SendRunControl> control;
    {
        std::lock_guard lock(m_lock);
        if (m_letGo) {
            // Shut-down is over: a thread started now would be neither joined nor let go.
            Trace(kTraceGeneral, "Ondr:Send cnx %d not started: the program is ending", n + 1);
            return kStartResultRefused;
        }
        Slot& slot = m_slots[static_cast<std::size_t>(n)];
        if (slot.thread.joinable()) {
            if (!slot.control->Finished()) {
                Trace(kTraceGeneral, "Ondr:Context %d is already used", n + 1);
                return kStartResultRefused;
            }
            // A finished thread has at most its last instructions to run, so this is short. It is
            // needed, since assigning to a joinable std::thread ends the program.
            slot.thread.join();
        }
        // The previous thread has been joined and the new one does not exist yet, so no send
        // thread is using the record.
        m_traffic.SenderStatus[static_cast<std::size_t>(n)].Clear();
        control = std::make_shared<SendRunControl>(m_traffic);
        try {
            // shared_from_this needs the traffic object to be owned by a shared_ptr already.
            slot.thread = std::thread([n, settings, control, observer = m_observer,
                                       traffic = m_traffic.shared_from_this(), &rights = m_rights] {
                SendThread(n, settings, *observer, *control, *traffic, rights);
                control->MarkFinished();
            });
        } catch (const std::system_error&) {
            slot.control.reset();
            return kStartResultRefused;
        }
        slot.control = control;
    }
    // After a time-out the thread stays in its slot, and further starts of this connection are
    // refused until it has ended.
    if (!control->WaitAcknowledge(m_acknowledgeTimeout)) {
        Trace(kTraceGeneral, "Start acknowledge timeout for send cnx %d", n + 1);
        return kStartResultNotAcknowledged;
    }
    return kStartResultOk;
}

void SenderControl::Stop(int n) {
    if (n < 0 || n >= kCnxCount)
        return;
    // Cleared before the signal, so a wait that the signal ends finds the flag already at 0.
    m_traffic.SenderStatus[static_cast<std::size_t>(n)].running = 0;
    std::lock_guard lock(m_lock);
    if (const auto& control = m_slots[static_cast<std::size_t>(n)].control)
        control->RequestStop();
}

bool SenderControl::IsEnding(int n) const {
    if (n < 0 || n >= kCnxCount)
        return false;
    std::lock_guard lock(m_lock);
    const Slot& slot = m_slots[static_cast<std::size_t>(n)];
    return slot.control != nullptr && !slot.control->Finished();
}

// Looks every 2 ms and takes the lock only for each look, so Start and Stop can work in between. A
// timeout of 0 looks once.
bool SenderControl::WaitEnded(int n, std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (IsEnding(n)) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool SenderControl::Shutdown(std::chrono::milliseconds bound) {
    std::lock_guard lock(m_lock);
    bool allEnded = true;
    // All threads are told to stop before the first is waited for, so they wind down side by side.
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].control != nullptr && !m_slots[i].control->Finished()) {
            m_traffic.SenderStatus[i].running = 0;
            m_slots[i].control->RequestStop();
            m_slots[i].control->RequestQuit();
        }
    }
    // One start time serves all slots: with a bound of 500 ms, if the first thread takes 400,
    // about 100 are left for the rest together.
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        Slot& slot = m_slots[i];
        if (!slot.thread.joinable()) {
            slot.control.reset();
            continue;
        }
        // Without a bound there is nothing to poll for, and the join below does the waiting.
        while (bound != kNoBound && !slot.control->Finished() &&
               std::chrono::steady_clock::now() - start < bound) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (bound == kNoBound || slot.control->Finished()) {
            slot.thread.join();
        } else {
            // The process is ending: a thread stuck in a system call is not waited for.
            Trace(kTraceGeneral, "Ondr:Send thread of cnx %d did not end within %d ms",
                  static_cast<int>(i) + 1, static_cast<int>(bound.count()));
            slot.thread.detach();
            allEnded = false;
        }
        slot.control.reset();
    }
    if (!allEnded) {
        m_letGo = true;
        m_observer->Close();
    }
    return allEnded;
}

} // namespace ondara
