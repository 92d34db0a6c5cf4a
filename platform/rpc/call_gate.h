#pragma once

// Counts the calls in progress against the server's limit, and lets shut-down wait for them.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ondara::platform::rpc {

class CallGate final {
public:
    // `reserved` of the `maxCalls` places are kept for the calls that may take them; at least one
    // place is left to the others, so a small limit never shuts them out altogether.
    CallGate(int maxCalls, int reserved)
        : m_maxCalls(maxCalls), m_reserved(std::clamp(reserved, 0, maxCalls > 1 ? maxCalls - 1 : 0)) {}

    bool TryEnter(bool mayTakeReserved);
    void Leave();
    // True when no call is in progress any more before `until`.
    bool WaitIdle(std::chrono::steady_clock::time_point until);
    int Active() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    const int m_maxCalls;
    const int m_reserved;
    int m_active = 0;
};

} // namespace ondara::platform::rpc
