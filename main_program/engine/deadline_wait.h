#pragma once

// The engine's one wait: a socket, an absolute CLOCK_MONOTONIC deadline and a stop signal, in one
// ppoll. Waiting for echoes and for the next send time is this same call.

#include "platform/clock.h"
#include "platform/wait_delay.h"

#include <algorithm>
#include <cstddef>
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
// makes it an abortable sleep. The thread sleeps in one ppoll to the deadline, with the system's
// timer slack: for time-outs and housekeeping, where a wake-up some microseconds late costs
// nothing.
WaitOutcome WaitUntil(int socketFd, short events, std::uint64_t deadlineNs, int abortFd);

// As WaitUntil, for a pacing deadline: something is sent when it comes. On first use the thread's
// timer slack is set to 1 ns and it asks the scheduler for the shortest time slice (on a busy
// machine a woken thread with a short slice runs at once, instead of after the running thread's
// slice; its share of the CPU stays the same). The last microseconds before the deadline (the
// thread's SpinTail) are spent polling, so the wait ends on time, not late.
WaitOutcome WaitUntilDue(int socketFd, short events, std::uint64_t dueNs, int abortFd);

// The descriptor the waits poll for abort; -1 for none.
inline int AbortFdOf(const platform::AbortEvent* abort) {
    return abort != nullptr ? abort->Fd() : -1;
}

// As above, ended by abort (nullptr for none).
inline WaitOutcome WaitUntil(int socketFd, short events, std::uint64_t deadlineNs,
                             const platform::AbortEvent* abort) {
    return WaitUntil(socketFd, events, deadlineNs, AbortFdOf(abort));
}
inline WaitOutcome WaitUntilDue(int socketFd, short events, std::uint64_t dueNs,
                                const platform::AbortEvent* abort) {
    return WaitUntilDue(socketFd, events, dueNs, AbortFdOf(abort));
}

// Whether a thread about to wait for a socket first spins on the operation it waits to do. A
// thread that answers a peer (an echo, a generator started by a request) usually finds the next
// request within microseconds, while a sleep and the wake-up after it cost tens of microseconds. A
// spin that finds nothing (a slow peer, or a peer thread on the same CPU that cannot run while this
// one spins) makes the following waits sleep at once: 1, 2, 4 ... up to 64 waits before the next
// try. A TCP receiver behind its sender waits for throughput and does not spin: it reads until the
// socket would block, then sleeps in one wait (its receives would take the incoming segments' work
// onto itself). A TCP sender whose buffer is full does spin on its write, for a few writes only:
// room that comes that soon comes with acknowledgements it then processes itself instead of
// leaving them to the receiving side; room that does not is a slower reader, and it sleeps.
class SpinPolicy final {
public:
    static constexpr std::uint64_t kSpinNs = 50'000;

    bool ShouldSpin() const { return m_skip == 0; }
    void Skipped() { --m_skip; }
    void Found() { m_backoff = 0; }
    void FoundNothing() {
        m_backoff = m_backoff == 0 ? 1 : std::min(m_backoff * 2, kMaxBackoff);
        m_skip = m_backoff;
    }

private:
    static constexpr unsigned kMaxBackoff = 64;
    unsigned m_skip = 0;
    unsigned m_backoff = 0;
};

// Repeats attempt, a non-blocking operation that does its work the moment it can (a receive with
// MSG_DONTWAIT, a send), while the policy lets the thread spin: until attempt returns true, kSpinNs
// have passed or stopped() returns true (a flag in memory, read between attempts). No system call
// is spent asking whether the operation would succeed. True when attempt did; false tells the
// caller to sleep in WaitUntil.
template <class Attempt, class Stopped>
bool SpinOn(SpinPolicy& policy, Attempt&& attempt, Stopped&& stopped) {
    if (!policy.ShouldSpin()) {
        policy.Skipped();
        return false;
    }
    const std::uint64_t spinEnd = platform::MonotonicNs() + SpinPolicy::kSpinNs;
    do {
        if (attempt()) {
            policy.Found();
            return true;
        }
    } while (!stopped() && platform::MonotonicNs() < spinEnd);
    policy.FoundNothing();
    return false;
}

// How long before a pacing deadline WaitUntilDue stops sleeping and polls instead, since a sleeping thread
// wakes up late: by a few microseconds on bare metal, by tens to hundreds under a hypervisor or
// load. The spin is CPU time for every packet, so the tail is sized by the gaps the packets would
// show, not by the lateness of each wake-up. A packet leaves late by what its wake-up's lateness
// exceeds the tail, and a gap is off by the difference between its two packets' lateness: a
// lateness every packet shares, or a run of wake-ups late alike, costs no gap, and one late
// wake-up among timely ones costs two. The tail is the shortest that, over the thread's recent
// sleeps, would leave no more than kLateGapSharePerMille of the gaps off by more than
// kAllowedGapErrorNs (a rarer late wake-up is not worth spinning for). When more gaps than that
// come from wake-ups later than the longest tail (kMaxSpinTailNs), they are lost whatever the
// tail: it then covers the typical wake-up only (kTypicalSharePerMille, less kAllowedLateNs), not
// spinning for nothing.
class SpinTail final {
public:
    static constexpr std::uint64_t kMinSpinTailNs = 10'000;
    static constexpr std::uint64_t kMaxSpinTailNs = 250'000;
    static constexpr std::uint64_t kAllowedGapErrorNs = 100'000;
    static constexpr std::size_t kLateGapSharePerMille = 10;
    static constexpr std::uint64_t kAllowedLateNs = 40'000;
    static constexpr std::size_t kTypicalSharePerMille = 500;

    // One sleep's lateness: how long after its requested end the thread ran again.
    void Add(std::uint64_t lateNs);
    // The tail of the wait under way.
    std::uint64_t Tail() const { return m_suspendedNow ? 0 : m_tail; }

    // A wait begins: while the tail is suspended, it spins none.
    void Begin() {
        m_suspendedNow = m_suspended > 0;
        if (m_suspendedNow)
            --m_suspended;
    }
    // The thread lost its CPU while it spun the tail. On a busy machine a spinning thread is one
    // more runnable thread that the scheduler takes turns with, and is preempted for a whole time
    // slice, where one that sleeps to its deadline is woken ahead of the others: the tail then
    // does the harm it was meant to prevent. It is suspended (the thread sleeps right to its
    // deadlines) for 1, 2, 4 ... up to kMaxSuspendedWaits waits, and tried again after.
    void Preempted() {
        m_backoff = m_backoff == 0 ? 1 : std::min(m_backoff * 2, kMaxSuspendedWaits);
        m_suspended = m_backoff;
    }
    // A tail spun to its end on the CPU.
    void Kept() { m_backoff = 0; }

    static constexpr unsigned kMaxSuspendedWaits = 1024;

private:
    static constexpr std::uint64_t kBinNs = 5'000;
    static constexpr std::size_t kBins = kMaxSpinTailNs / kBinNs + 1; // the last: later still
    static_assert(kAllowedGapErrorNs % kBinNs == 0 && kAllowedGapErrorNs < kMaxSpinTailNs);
    static constexpr std::size_t kSamples = 256;

    // The bin of the lateness that no more than perMille of the samples exceed.
    std::size_t BinExceededBy(std::size_t perMille) const;
    // The shortest tail, in bins, that keeps the gap between packets whose wake-ups fell in bins a
    // and b (in either order) within kAllowedGapErrorNs; kBins - 1 when none does.
    static std::uint8_t GapThreshold(std::uint8_t a, std::uint8_t b);

    std::uint8_t m_samples[kSamples] = {}; // bins of the last kSamples sleeps, a ring
    std::uint32_t m_count[kBins] = {};     // samples by bin
    std::uint32_t m_pairCount[kBins] = {}; // consecutive samples by GapThreshold
    std::size_t m_next = 0;
    std::size_t m_filled = 0;
    std::uint64_t m_tail = kMinSpinTailNs;
    unsigned m_suspended = 0; // waits still to go without a tail
    unsigned m_backoff = 0;
    bool m_suspendedNow = false;
};

// The monotonic nanosecond at which the millisecond tick (platform::MonotonicMs) reaches tickMs;
// a tick already reached gives the current time.
std::uint64_t DeadlineOfTick(std::uint32_t tickMs);

// The pacing deadline of tick tickMs: 100 microseconds into that millisecond. Timer interrupts and the many
// sleepers that wake on whole milliseconds meet at the exact boundaries, where a packet leaves
// with tens of microseconds more jitter; just after, the millisecond clock reads the same tick and
// a late wake-up still has most of the tick before it slips into the next. A tick already reached
// gives the current time.
inline constexpr std::uint64_t kTickPhaseNs = 100'000;
std::uint64_t PacingDeadline(std::uint32_t tickMs);

} // namespace ondara
