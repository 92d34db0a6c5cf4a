#pragma once

// The engine's one wait: a socket, an absolute CLOCK_MONOTONIC deadline and a stop signal, in one
// ppoll. Waiting for echoes and for the next send time is this same call.

#include <cstdint>
#include <poll.h>

namespace ondara {

enum class WaitStatus { Ready, Deadline, Aborted, Failed };

struct WaitOutcome {
    WaitStatus status = WaitStatus::Deadline;
    short revents = 0; // the socket's events when Ready (POLLERR included)
    int error = 0;     // errno when Failed
};

// Waits until the socket has one of events (or an error), the deadline (platform::MonotonicNs) has
// come, or abortFd (an eventfd, -1 for none) is signalled; a signalled abortFd wins. socketFd -1
// makes it an abortable sleep. The thread's timer slack is set to 1 ns on first use; the last
// microseconds before the deadline are spent polling, so the wait ends on time, not late.
WaitOutcome WaitUntil(int socketFd, short events, std::uint64_t deadlineNs, int abortFd);

// The monotonic nanosecond at which the millisecond tick (platform::MonotonicMs) reaches tickMs;
// a tick already reached gives the current time.
std::uint64_t DeadlineOfTick(std::uint32_t tickMs);

} // namespace ondara
