#pragma once

// The pacing wait of the send and receive loops: a timer of the calling thread, cut short by an
// abort event.

#include "platform/unique_fd.h"

#include <cstdint>

namespace ondara::platform {

// A timer for WaitDelay, one per thread (a timerfd on CLOCK_MONOTONIC). Creating one also sets the
// creating thread's timer slack to 1 ns, so small delays are not stretched by the kernel.
class WaitTimer final {
public:
    WaitTimer();

    bool Valid() const { return m_fd.Valid(); }
    int Fd() const { return m_fd.Get(); }

private:
    UniqueFd m_fd;
};

// A manual-reset event (an eventfd): once set it stays signalled until Reset.
class AbortEvent final {
public:
    AbortEvent();
    // Waiters hold its descriptor: it stays where it was made.
    AbortEvent(const AbortEvent&) = delete;
    AbortEvent& operator=(const AbortEvent&) = delete;

    void Set() const;
    void Reset() const;
    bool IsSet() const;
    bool Valid() const { return m_fd.Valid(); }
    int Fd() const { return m_fd.Get(); }

private:
    UniqueFd m_fd;
};

// Waits delayMs on the timer. True only when the abort event ended the wait; false when the delay
// ran out, when it was 10 ms or less (the thread only yields) and on every failure (reported
// through ReportError).
bool WaitDelay(std::int32_t delayMs, WaitTimer& timer, const AbortEvent* abortEvent);

} // namespace ondara::platform
