/*
 * Counts calls per caller in one-second windows and keeps a short list of the latest process ids,
 * with all of it guarded by one mutex.
 */
#include "platform/rpc/call_pace.h"

#include <algorithm>

namespace ondara::platform::rpc {

bool CallPace::BackToBack(const Caller& caller, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    // The sweep runs only at the threshold, which is then set to at least twice what is left: 100
    // survivors put the next sweep at 200 callers.
    if (m_seconds.size() >= m_forgetAt) {
        std::erase_if(m_seconds, [now](const auto& entry) {
            return now - entry.second.start >= std::chrono::seconds(1);
        });
        m_forgetAt = std::max<std::size_t>(64, 2 * m_seconds.size());
    }
    Second& second = m_seconds[caller];
    if (second.calls == 0 || now - second.start >= std::chrono::seconds(1)) {
        second.start = now;
        second.calls = 0;
    }
    if (caller.pid > 0 && m_recent.front() != caller.pid) {
        auto place = std::find(m_recent.begin(), m_recent.end(), caller.pid);
        if (place == m_recent.end()) {
            --place; // the one that called longest ago gives way
        }
        // Shifts the entries before `place` one to the right, over it: with 7, 5, 9 in front, a
        // call of 9 leaves 9, 7, 5.
        std::move_backward(m_recent.begin(), place, place + 1);
        m_recent.front() = caller.pid;
    }
    return ++second.calls > m_backToBackCalls;
}

std::vector<pid_t> CallPace::RecentProcesses() const {
    std::lock_guard lock(m_mutex);
    std::vector<pid_t> recent;
    for (const pid_t pid : m_recent) {
        if (pid > 0) {
            recent.push_back(pid);
        }
    }
    return recent;
}

Caller CallPace::ConnectionCaller() {
    std::lock_guard lock(m_mutex);
    return {0, m_nextConnection++};
}

} // namespace ondara::platform::rpc
