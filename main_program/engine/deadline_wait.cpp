#include "main_program/engine/deadline_wait.h"

#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <iterator>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ondara {

namespace {

constexpr std::uint64_t kNsPerMs = 1'000'000;

thread_local SpinTail t_tail;

// sched_setattr's argument (linux/sched/types.h), which the C library does not declare.
struct SchedAttributes {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;
    std::uint64_t deadline;
    std::uint64_t period;
};

// The shortest time slice the scheduler grants a thread that asks (0.1 ms).
constexpr std::uint64_t kPacingSliceNs = 100'000;

void PrepareForPacingOnce() {
    thread_local bool done = false;
    if (done)
        return;
    done = true;
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // A thread that asks for a short time slice gets an early deadline each time it wakes, so on
    // a busy machine it runs at once instead of after the running thread's slice. Its share of
    // the CPU stays the same. The thread keeps its policy and nice value; a kernel without
    // slices of one's own ignores the request.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0 || ::sched_getscheduler(0) != SCHED_OTHER)
        return;
    SchedAttributes attributes{};
    attributes.size = sizeof attributes;
    attributes.policy = SCHED_OTHER;
    attributes.nice = nice;
    attributes.runtime = kPacingSliceNs;
    ::syscall(SYS_sched_setattr, 0, &attributes, 0u);
}

long InvoluntarySwitches() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

// paced: a pacing deadline, approached with the thread's spin tail.
WaitOutcome Wait(int socketFd, short events, std::uint64_t deadlineNs, int abortFd, bool paced) {
    // A sleep to a time-out may end with the system's default slack, which lets it share a wake-up.
    if (paced)
        PrepareForPacingOnce();
    pollfd fds[2] = {{socketFd, events, 0}, {abortFd, POLLIN, 0}};
    WaitOutcome outcome;
    if (paced)
        t_tail.Begin();
    // The thread's involuntary context switches when its spin began; -1 before.
    long spinSwitches = -1;
    const auto endSpin = [&] {
        if (spinSwitches < 0)
            return;
        if (InvoluntarySwitches() != spinSwitches)
            t_tail.Preempted();
        else
            t_tail.Kept();
    };
    for (;;) {
        const std::uint64_t now = platform::MonotonicNs();
        const std::uint64_t remaining = deadlineNs > now ? deadlineNs - now : 0;
        const std::uint64_t tail = paced ? t_tail.Tail() : 0;
        const std::uint64_t sleep = remaining > tail ? remaining - tail : 0;
        if (paced && sleep == 0 && remaining != 0 && spinSwitches < 0)
            spinSwitches = InvoluntarySwitches();
        timespec timeout{static_cast<time_t>(sleep / 1'000'000'000u),
                         static_cast<long>(sleep % 1'000'000'000u)};
        fds[0].revents = 0;
        fds[1].revents = 0;
        const int rc = ::ppoll(fds, 2, &timeout, nullptr);
        if (rc == 0 && sleep != 0) {
            const std::uint64_t woke = platform::MonotonicNs();
            if (paced)
                t_tail.Add(woke > now + sleep ? woke - (now + sleep) : 0);
            // A sleep that ended past the deadline (no tail, or a wake-up later than the tail) needs
            // no poll after it; no spin has begun.
            if (woke >= deadlineNs)
                return outcome; // Deadline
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
            endSpin();
            outcome.status = WaitStatus::Ready;
            outcome.revents = fds[0].revents;
            return outcome;
        }
        if (remaining == 0) {
            endSpin();
            return outcome; // Deadline
        }
    }
}

} // namespace

WaitOutcome WaitUntil(int socketFd, short events, std::uint64_t deadlineNs, int abortFd) {
    return Wait(socketFd, events, deadlineNs, abortFd, false);
}

WaitOutcome WaitUntilDue(int socketFd, short events, std::uint64_t dueNs, int abortFd) {
    return Wait(socketFd, events, dueNs, abortFd, true);
}

std::size_t SpinTail::BinExceededBy(std::size_t perMille) const {
    // From the latest bin down until the samples above it pass the share.
    const std::size_t allowed = m_filled * perMille / 1000;
    std::size_t above = 0;
    std::size_t b = kBins - 1;
    while (b > 0 && above + m_count[b] <= allowed) {
        above += m_count[b];
        --b;
    }
    return b;
}

std::uint8_t SpinTail::GapThreshold(std::uint8_t a, std::uint8_t b) {
    const std::size_t later = std::max(a, b);
    if (later == kBins - 1)
        return kBins - 1;
    if ((later - std::min(a, b)) * kBinNs <= kAllowedGapErrorNs)
        return 0;
    // A tail past the earlier wake-up sends that packet on time, and the later one by what its
    // lateness (taken at its bin's upper end) exceeds the tail.
    return static_cast<std::uint8_t>(later + 1 - kAllowedGapErrorNs / kBinNs);
}

void SpinTail::Add(std::uint64_t lateNs) {
    const auto bin = static_cast<std::uint8_t>(std::min<std::uint64_t>(lateNs / kBinNs, kBins - 1));
    if (m_filled == kSamples) {
        const std::uint8_t oldest = m_samples[m_next];
        --m_count[oldest];
        --m_pairCount[GapThreshold(oldest, m_samples[(m_next + 1) % kSamples])];
    } else {
        ++m_filled;
    }
    if (m_filled > 1)
        ++m_pairCount[GapThreshold(m_samples[(m_next + kSamples - 1) % kSamples], bin)];
    m_samples[m_next] = bin;
    ++m_count[bin];
    m_next = (m_next + 1) % kSamples;

    const std::size_t pairs = m_filled - 1;
    const std::size_t allowed = pairs * kLateGapSharePerMille / 1000;
    std::uint64_t tail;
    if (m_pairCount[kBins - 1] > allowed) {
        // Wake-ups that late cannot be covered: their gaps are lost whatever the tail, and spinning
        // for the others buys nothing the gaps show, so the tail covers the typical wake-up only.
        const std::size_t typical = BinExceededBy(kTypicalSharePerMille);
        tail = typical == kBins - 1 || (typical + 1) * kBinNs <= kAllowedLateNs
                   ? 0
                   : (typical + 1) * kBinNs - kAllowedLateNs;
    } else {
        // The shortest tail that leaves no more than the allowed share of gaps off by more.
        std::size_t above = 0;
        std::size_t t = kBins - 1;
        while (t > 0 && above + m_pairCount[t] <= allowed) {
            above += m_pairCount[t];
            --t;
        }
        tail = t * kBinNs;
    }
    m_tail = std::clamp(tail, kMinSpinTailNs, kMaxSpinTailNs);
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
