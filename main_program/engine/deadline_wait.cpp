#include "main_program/engine/deadline_wait.h"

#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <iterator>
#include <sys/prctl.h>

namespace ondara {

namespace {

// The last stretch before a deadline is polled without sleeping, since a sleeping thread wakes up
// late. How late varies with the machine (a few microseconds on bare metal, hundreds under a
// hypervisor), so the stretch covers the worst lateness of the thread's recent sleeps.
constexpr std::uint64_t kMinSpinTailNs = 50'000;
constexpr std::uint64_t kMaxSpinTailNs = 250'000;
constexpr std::uint64_t kSpinTailSafetyNs = 20'000;
constexpr std::uint64_t kNsPerMs = 1'000'000;

class SleepLateness final {
public:
    void Add(std::uint64_t lateNs) {
        m_samples[m_next] = static_cast<std::uint32_t>(std::min<std::uint64_t>(lateNs, kMaxSpinTailNs));
        m_next = (m_next + 1) % kSamples;
        m_worst = *std::max_element(std::begin(m_samples), std::end(m_samples));
    }
    std::uint64_t SpinTail() const {
        return std::clamp<std::uint64_t>(m_worst + kSpinTailSafetyNs, kMinSpinTailNs, kMaxSpinTailNs);
    }

private:
    static constexpr std::size_t kSamples = 64;
    std::uint32_t m_samples[kSamples] = {};
    std::size_t m_next = 0;
    std::uint64_t m_worst = 0;
};

thread_local SleepLateness t_lateness;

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
        const std::uint64_t tail = t_lateness.SpinTail();
        const std::uint64_t sleep = remaining > tail ? remaining - tail : 0;
        timespec timeout{static_cast<time_t>(sleep / 1'000'000'000u),
                         static_cast<long>(sleep % 1'000'000'000u)};
        fds[0].revents = 0;
        fds[1].revents = 0;
        const int rc = ::ppoll(fds, 2, &timeout, nullptr);
        if (rc == 0 && sleep != 0) {
            const std::uint64_t woke = platform::MonotonicNs();
            t_lateness.Add(woke > now + sleep ? woke - (now + sleep) : 0);
        }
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

WaitOutcome WaitUntilSpinning(int socketFd, short events, std::uint64_t deadlineNs, int abortFd,
                              SpinPolicy& policy) {
    if (!policy.ShouldSpin()) {
        policy.Skipped();
        return WaitUntil(socketFd, events, deadlineNs, abortFd);
    }
    const std::uint64_t spinEnd = std::min(platform::MonotonicNs() + SpinPolicy::kSpinNs, deadlineNs);
    pollfd fds[2] = {{socketFd, events, 0}, {abortFd, POLLIN, 0}};
    do {
        fds[0].revents = 0;
        fds[1].revents = 0;
        const int rc = ::poll(fds, 2, 0);
        if (rc > 0 && fds[1].revents != 0)
            return {WaitStatus::Aborted, 0, 0};
        if (rc > 0 && fds[0].revents != 0) {
            policy.Found();
            return {WaitStatus::Ready, fds[0].revents, 0};
        }
    } while (platform::MonotonicNs() < spinEnd);
    policy.FoundNothing();
    return WaitUntil(socketFd, events, deadlineNs, abortFd);
}

std::uint64_t DeadlineOfTick(std::uint32_t tickMs) {
    const std::uint64_t now = platform::MonotonicNs();
    const std::uint64_t nowMs = now / kNsPerMs;
    const std::int32_t ahead = static_cast<std::int32_t>(tickMs - static_cast<std::uint32_t>(nowMs));
    if (ahead <= 0)
        return now;
    return (nowMs + static_cast<std::uint64_t>(ahead)) * kNsPerMs;
}

std::uint64_t PacingDeadline(std::uint32_t tickMs) {
    const std::uint64_t now = platform::MonotonicNs();
    const auto nowMs = static_cast<std::uint32_t>(now / kNsPerMs);
    if (static_cast<std::int32_t>(tickMs - nowMs) <= 0)
        return now;
    return DeadlineOfTick(tickMs) + kTickPhaseNs;
}

} // namespace ondara
