#pragma once

// The worker thread of one sender connection's run: resolve, acknowledge the start, open the
// files, set the socket up, run one send loop (or the ping loop), wait for late echoes, close
// everything and report the end.

#include "main_program/engine/send_context.h"
#include "platform/wait_delay.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ondara {

class EngineObserver;
struct TrafficState;

// The handshake between a starter and its send thread, and the stop signals of the run.
class SendRunControl final {
public:
    explicit SendRunControl(TrafficState& traffic) : m_traffic(traffic) {}
    SendRunControl(const SendRunControl&) = delete;
    SendRunControl& operator=(const SendRunControl&) = delete;

    // The thread: prepares the status record for the run and sets its running flag, unless the
    // starter has given up waiting; then false and the thread ends without touching anything.
    bool Acknowledge(int cnx);
    // The starter: true once acknowledged; false after timeout, and the start is then cancelled.
    bool WaitAcknowledge(std::chrono::milliseconds timeout);

    void RequestStop() const { m_stop.Set(); }
    // Shut-down: also ends the late-echo wait.
    void RequestQuit() const { m_quit.Set(); }
    RunSignals Signals() const { return {&m_stop, &m_quit}; }

    void MarkFinished() { m_finished.store(true, std::memory_order_release); }
    bool Finished() const { return m_finished.load(std::memory_order_acquire); }

private:
    TrafficState& m_traffic;
    std::mutex m_lock;
    std::condition_variable m_acknowledged;
    bool m_ack = false;
    bool m_cancelled = false;
    std::atomic<bool> m_finished{false};
    platform::AbortEvent m_stop;
    platform::AbortEvent m_quit;
};

// The thread procedure; cnx is 0-based and passed by value. The run counts into traffic.
void SendThread(int cnx, const SenderRunSettings& settings, EngineObserver& observer, SendRunControl& control,
                TrafficState& traffic, platform::NetworkRights& rights);

} // namespace ondara
