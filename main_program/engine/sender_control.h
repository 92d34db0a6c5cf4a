#pragma once

// The engine-level start and stop of sender connections, for every starter (statistics page,
// remote commands, command line, automatic scheduler). Each run gets its own thread, owned here
// and joined before the next run of the same connection or at shut-down. A thread holds what it
// uses: its settings (a copy), the traffic (co-owned) and the observer's gate.

#include "main_program/engine/engine_observer.h"
#include "main_program/engine/observer_gate.h"
#include "main_program/engine/send_context.h"

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace ondara {

class SendRunControl;
struct TrafficState;

inline constexpr int kStartResultOk = 0;
inline constexpr int kStartResultNotAcknowledged = 27;
inline constexpr int kStartResultRefused = 28;

class SenderControl final {
public:
    static constexpr std::chrono::milliseconds kAcknowledgeTimeout{4000};

    // The runs count into traffic and report to observer, which outlives the control's Shutdown;
    // their raw ICMP sockets and binds go through rights, which outlives every thread they start.
    SenderControl(TrafficState& traffic, EngineObserver& observer, platform::NetworkRights& rights,
                  std::chrono::milliseconds acknowledgeTimeout = kAcknowledgeTimeout);
    ~SenderControl();
    SenderControl(const SenderControl&) = delete;
    SenderControl& operator=(const SenderControl&) = delete;

    TrafficState& Traffic() const { return m_traffic; }

    // Zeroes the connection's status record and starts its send thread with a copy of settings.
    // 0 started; 27 the thread did not acknowledge in time (the start is cancelled and the late
    // thread ends without running); 28 the previous run's thread is still ending, no thread could
    // be created, or a shut-down let a thread go. An index outside 0..15 gives 0 and does nothing.
    int Start(int n, const SenderRunSettings& settings);
    // The stop request: clears the running flag and ends the run's waits. The thread still waits
    // for late echoes and ends by itself.
    void Stop(int n);
    // A thread of connection n exists and has not ended yet.
    bool IsEnding(int n) const;
    // Waits (bounded) until connection n's thread has ended; true when it has or none exists.
    bool WaitEnded(int n, std::chrono::milliseconds timeout) const;
    static constexpr std::chrono::milliseconds kNoBound = std::chrono::milliseconds::max();
    // Stops every connection, cuts the late-echo waits short and joins every thread; a thread
    // still running after bound (counted from the call) is traced and let go; false then, the
    // observer hears nothing more from this control's threads, and every later Start is refused
    // (28).
    bool Shutdown(std::chrono::milliseconds bound = kNoBound);

private:
    struct Slot {
        std::thread thread;
        std::shared_ptr<SendRunControl> control;
    };

    TrafficState& m_traffic;
    platform::NetworkRights& m_rights;
    const std::shared_ptr<ObserverGate> m_observer;
    const std::chrono::milliseconds m_acknowledgeTimeout;
    mutable std::mutex m_lock;
    std::array<Slot, kCnxCount> m_slots;
    bool m_letGo = false; // a thread was let go: no thread starts any more
};

} // namespace ondara
