/*
 * Admits or refuses calls against one count kept under a mutex; each successful TryEnter needs one
 * Leave, and the Leave that brings the count to zero wakes WaitIdle.
 */
#include "platform/rpc/call_gate.h"

namespace ondara::platform::rpc {

bool CallGate::TryEnter(bool mayTakeReserved) {
    std::lock_guard lock(m_mutex);
    // With 10 places and 2 reserved, an ordinary call is refused once 8 are active.
    if (m_active >= (mayTakeReserved ? m_maxCalls : m_maxCalls - m_reserved)) {
        return false;
    }
    ++m_active;
    return true;
}

void CallGate::Leave() {
    std::lock_guard lock(m_mutex);
    if (--m_active == 0) {
        m_idle.notify_all();
    }
}

bool CallGate::WaitIdle(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(m_mutex);
    return m_idle.wait_until(lock, until, [this] { return m_active == 0; });
}

int CallGate::Active() const {
    std::lock_guard lock(m_mutex);
    return m_active;
}

} // namespace ondara::platform::rpc
