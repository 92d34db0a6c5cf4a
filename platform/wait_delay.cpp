/*
 * Waits out a delay in milliseconds on a monotonic timer descriptor, and ends early when an abort
 * event is signalled. The caller owns both objects: each wait arms the timer anew, while the event
 * is a counter that stays signalled through any number of waits until it is reset. Timer and event
 * are polled together, and failures are reported and then returned as if the delay had passed.
 */
#include "platform/wait_delay.h"

#include "platform/error_report.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>

namespace ondara::platform {
namespace {

// In milliseconds: 10 or less, zero and negatives included, only yields the processor, and 11 is
// the first delay to arm the timer.
constexpr std::int32_t kLongestYield = 10;
constexpr std::int64_t kNsPerMs = 1000000;
constexpr std::int64_t kNsPerSecond = 1000000000;

// Slack is a property of the calling thread, hence a flag for each thread.
void SetThreadTimerSlack() {
    thread_local bool done = false;
    if (!done) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        done = true;
    }
}

// Arms the timer once, at an absolute deadline, so a wait resumed after a signal keeps it.
bool ArmTimer(int fd, std::int32_t delayMs) {
    timespec now{};
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return false;
    // In 64 bits, since nanoseconds soon outgrow 32. At 5 s 999000000 ns, a delay of 20 gives
    // 6019000000, split into 6 s and 19000000 ns; the kernel refuses a nanosecond field of a full
    // second or more.
    std::int64_t deadline = static_cast<std::int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec +
                            static_cast<std::int64_t>(delayMs) * kNsPerMs;
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(deadline / kNsPerSecond);
    spec.it_value.tv_nsec = static_cast<long>(deadline % kNsPerSecond);
    return timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr) == 0;
}

void DrainTimer(int fd) {
    std::uint64_t expirations = 0;
    (void)!read(fd, &expirations, sizeof expirations);
}

bool WaitFailed(int error) {
    ReportError("WaitForSingleObject failed (%d)", error);
    return false;
}

} // namespace

WaitTimer::WaitTimer() : m_fd(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
    SetThreadTimerSlack();
}

AbortEvent::AbortEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void AbortEvent::Set() const {
    std::uint64_t one = 1;
    // Only a counter at its maximum refuses the write, and that is still signalled.
    (void)!write(m_fd.Get(), &one, sizeof one);
}

// One read zeroes the counter however often it was set; non-blocking, it returns at once when
// nothing was set.
void AbortEvent::Reset() const {
    std::uint64_t count = 0;
    (void)!read(m_fd.Get(), &count, sizeof count);
}

bool AbortEvent::IsSet() const {
    // A zero timeout only looks, and the count stays for a later wait.
    pollfd entry{m_fd.Get(), POLLIN, 0};
    return m_fd.Valid() && poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

// True only for an abort seen while polling.
bool WaitDelay(std::int32_t delayMs, WaitTimer& timer, const AbortEvent* abortEvent) {
    if (delayMs <= kLongestYield) {
        sched_yield();
        return false;
    }
    if (!ArmTimer(timer.Fd(), delayMs)) {
        ReportError("SetWaitableTimer failed (%d)", errno);
        return false;
    }
    if (abortEvent != nullptr && !abortEvent->Valid())
        return WaitFailed(EBADF);

    pollfd entries[2] = {{timer.Fd(), POLLIN, 0}, {abortEvent != nullptr ? abortEvent->Fd() : -1, POLLIN, 0}};
    const nfds_t count = abortEvent != nullptr ? 2 : 1;
    for (;;) {
        int ready = poll(entries, count, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return WaitFailed(errno);
        }
        // The abort wins over a timer that ran out at the same moment.
        if (count == 2 && (entries[1].revents & POLLIN) != 0)
            return true;
        if ((entries[0].revents & POLLIN) != 0) {
            DrainTimer(timer.Fd());
            return false;
        }
        if (((entries[0].revents | (count == 2 ? entries[1].revents : 0)) & (POLLERR | POLLNVAL)) != 0)
            return WaitFailed(EBADF);
    }
}

} // namespace ondara::platform
