#pragma once

// Counts the calls in progress against the server's limit, and lets shut-down wait for them.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ondara::platform::rpc {

class CallGate final {
public:
    explicit CallGate(int maxCalls) : m_maxCalls(maxCalls) {}

    bool TryEnter();
    void Leave();
    // True when no call is in progress any more before `until`.
    bool WaitIdle(std::chrono::steady_clock::time_point until);
    int Active() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    const int m_maxCalls;
    int m_active = 0;
};

} // namespace ondara::platform::rpc
