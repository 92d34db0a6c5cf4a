/*
 * Exercises timed waits against a real kernel timer and a manually reset abort event. A wait
 * returns true only when the event ended it; running out and failing both return false, so the
 * tests tell those two apart by elapsed time or by the recorded error report. Timing checks use
 * lower bounds or very wide upper ones, so a slow machine does not upset them.
 */
#include "platform/wait_delay.h"

#include "platform/clock.h"
#include "platform/error_report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/timerfd.h>
#include <thread>
#include <vector>

namespace ondara::platform {
namespace {

std::uint64_t ElapsedMs(std::uint64_t startNs) {
    return (MonotonicNs() - startNs) / 1000000u;
}

TEST(AbortEventTest, StaysSignalledUntilReset) {
    AbortEvent abort;
    ASSERT_TRUE(abort.Valid());
    EXPECT_FALSE(abort.IsSet());
    abort.Set();
    abort.Set();
    EXPECT_TRUE(abort.IsSet());
    EXPECT_TRUE(abort.IsSet());
    abort.Reset();
    EXPECT_FALSE(abort.IsSet());
    abort.Reset();
    EXPECT_FALSE(abort.IsSet());
}

TEST(WaitDelayTest, ShortDelaysOnlyYieldAndIgnoreTheAbort) {
    WaitTimer timer;
    AbortEvent abort;
    abort.Set();
    // Ten is the longest delay that still ignores a set event; the next test uses 11, the first
    // one that looks at it.
    for (std::int32_t delay : {-5, 0, 1, 10})
        EXPECT_FALSE(WaitDelay(delay, timer, &abort)) << delay;
    EXPECT_TRUE(abort.IsSet());
}

TEST(WaitDelayTest, SignalledAbortEndsTheWaitAtOnce) {
    WaitTimer timer;
    AbortEvent abort;
    abort.Set();
    EXPECT_TRUE(WaitDelay(11, timer, &abort));
    // The event is not consumed: the next wait ends too.
    EXPECT_TRUE(WaitDelay(11, timer, &abort));
}

TEST(WaitDelayTest, DelayRunsOutInFull) {
    WaitTimer timer;
    AbortEvent abort;
    for (const AbortEvent* event :
         {static_cast<const AbortEvent*>(nullptr), static_cast<const AbortEvent*>(&abort)}) {
        std::uint64_t start = MonotonicNs();
        EXPECT_FALSE(WaitDelay(50, timer, event));
        EXPECT_GE(ElapsedMs(start), 50u);
    }
}

TEST(WaitDelayTest, AbortFromAnotherThreadEndsALongWait) {
    WaitTimer timer;
    AbortEvent abort;
    std::thread stopper([&abort] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        abort.Set();
    });
    std::uint64_t start = MonotonicNs();
    bool aborted = WaitDelay(60000, timer, &abort);
    std::uint64_t elapsed = ElapsedMs(start);
    stopper.join();
    EXPECT_TRUE(aborted);
    // The stop comes after about 20 ms, so half the 60000 ms delay leaves ample room for a loaded
    // machine while still proving an early end.
    EXPECT_LT(elapsed, 30000u);
}

TEST(WaitDelayTest, EarlierTimerExpiryDoesNotEndTheNextWait) {
    WaitTimer timer;
    AbortEvent abort;
    abort.Set();
    ASSERT_TRUE(WaitDelay(11, timer, &abort)); // leaves the timer armed
    // The 11 ms timer armed above expires during this sleep, so the next wait starts with an
    // expiry already pending on the descriptor.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    abort.Reset();
    std::uint64_t start = MonotonicNs();
    EXPECT_FALSE(WaitDelay(40, timer, &abort));
    EXPECT_GE(ElapsedMs(start), 40u);
}

TEST(WaitDelayTest, DelaysBeyondThirtyTwoBitsAreArmedInFull) {
    WaitTimer timer;
    AbortEvent abort;
    abort.Set();
    for (std::int32_t delay : {300000, INT32_MAX}) {
        ASSERT_TRUE(WaitDelay(delay, timer, &abort));
        itimerspec left{};
        ASSERT_EQ(timerfd_gettime(timer.Fd(), &left), 0);
        // The remaining time is compared in seconds with a minute of slack: for 300000 ms more
        // than 240 s must be left. In nanoseconds that delay is 3e11, far beyond 32 bits.
        EXPECT_GT(left.it_value.tv_sec, delay / 1000 - 60) << delay;
    }
}

void IgnoreSignal(int) {}

TEST(WaitDelayTest, SignalResumesTheWaitToTheSameDeadline) {
    struct sigaction action {};
    struct sigaction old {};
    // A handler must be installed because the default action of SIGUSR1 ends the process. The
    // flags stay zero, so without SA_RESTART blocking calls can return early.
    action.sa_handler = IgnoreSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);

    WaitTimer timer;
    AbortEvent abort;
    pthread_t waiter = pthread_self();
    std::thread interrupter([waiter] {
        // The signals land roughly 10 to 50 ms into the 100 ms wait, so a wait that gave up on
        // interruption would measure too short.
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            pthread_kill(waiter, SIGUSR1);
        }
    });
    std::uint64_t start = MonotonicNs();
    bool aborted = WaitDelay(100, timer, &abort);
    std::uint64_t elapsed = ElapsedMs(start);
    interrupter.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_FALSE(aborted);
    EXPECT_GE(elapsed, 100u);
}

std::mutex g_reportsLock;
std::vector<std::string> g_reports;

void RecordReport(const char* text) {
    std::lock_guard lock(g_reportsLock);
    g_reports.emplace_back(text);
}

TEST(WaitDelayTest, InvalidTimerFailsAtOnceAndReportsIt) {
    SetErrorReporter(&RecordReport);
    WaitTimer timer;
    // Moving the timer away leaves the source invalid while its descriptor lives on in the other
    // object.
    WaitTimer taken(std::move(timer));
    AbortEvent abort;
    const bool aborted = WaitDelay(5000, timer, &abort);
    SetErrorReporter(nullptr);
    EXPECT_FALSE(aborted);
    // RecordReport takes this same non-recursive lock, so no wait that could report may run while
    // it is held.
    std::lock_guard lock(g_reportsLock);
    EXPECT_EQ(g_reports, std::vector<std::string>{"SetWaitableTimer failed (9)"});
    g_reports.clear();
}

TEST(WaitDelayTest, WithoutAReporterAFailureIsOnlyReturned) {
    SetErrorReporter(nullptr);
    WaitTimer timer;
    WaitTimer taken(std::move(timer));
    EXPECT_FALSE(WaitDelay(5000, timer, nullptr));
}

} // namespace
} // namespace ondara::platform
