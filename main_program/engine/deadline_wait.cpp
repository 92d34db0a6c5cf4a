#include "main_program/engine/deadline_wait.h"

#include "platform/clock.h"

#include <cerrno>
#include <ctime>
#include <sys/prctl.h>

namespace ondara {

namespace {

// Below this the kernel's wake-up is not trusted to the microsecond: poll without sleeping.
constexpr std::uint64_t kSpinTailNs = 50'000;
constexpr std::uint64_t kNsPerMs = 1'000'000;

void SetTimerSlackOnce() {
    thread_local bool done = false;
    if (!done) {
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        done = true;
    }
}

} // namespace

WaitOutcome WaitUntil(int socketFd, short events, std::uint64_t deadlineNs, int abortFd) {
    SetTimerSlackOnce();
    pollfd fds[2] = {{socketFd, events, 0}, {abortFd, POLLIN, 0}};
    WaitOutcome outcome;
    for (;;) {
        const std::uint64_t now = platform::MonotonicNs();
        const std::uint64_t remaining = deadlineNs > now ? deadlineNs - now : 0;
        const std::uint64_t sleep = remaining > kSpinTailNs ? remaining - kSpinTailNs : 0;
        timespec timeout{static_cast<time_t>(sleep / 1'000'000'000u),
                         static_cast<long>(sleep % 1'000'000'000u)};
        fds[0].revents = 0;
        fds[1].revents = 0;
        const int rc = ::ppoll(fds, 2, &timeout, nullptr);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            outcome.status = WaitStatus::Failed;
            outcome.error = errno;
            return outcome;
        }
        if (fds[1].revents != 0) {
            outcome.status = WaitStatus::Aborted;
            return outcome;
        }
        if (fds[0].revents != 0) {
            outcome.status = WaitStatus::Ready;
            outcome.revents = fds[0].revents;
            return outcome;
        }
        if (remaining == 0)
            return outcome; // Deadline
    }
}

std::uint64_t DeadlineOfTick(std::uint32_t tickMs) {
    const std::uint64_t now = platform::MonotonicNs();
    const std::uint64_t nowMs = now / kNsPerMs;
    const std::int32_t ahead = static_cast<std::int32_t>(tickMs - static_cast<std::uint32_t>(nowMs));
    if (ahead <= 0)
        return now;
    return (nowMs + static_cast<std::uint64_t>(ahead)) * kNsPerMs;
}

} // namespace ondara
