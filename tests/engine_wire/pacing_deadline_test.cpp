// The pacing deadlines, the engine's wait and the spin on an operation before it.

#include "main_program/engine/deadline_wait.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ondara {
namespace {

constexpr std::uint64_t kMs = 1'000'000;

TEST(PacingDeadlineTest, FallsJustAfterTheTickBoundary) {
    std::uint32_t tick = 0;
    for (const std::uint32_t ahead : {1u, 2u, 7u}) {
        tick = platform::MonotonicMs();
        const std::uint64_t deadline = PacingDeadline(tick + ahead);
        const bool reached = static_cast<std::int32_t>(platform::MonotonicMs() - (tick + ahead)) >= 0;
        if (reached && deadline % kMs != kTickPhaseNs) {
            // A loaded machine let the tick pass before the call looked: a reached tick is now.
            EXPECT_LE(deadline, platform::MonotonicNs()) << ahead;
            continue;
        }
        EXPECT_EQ(deadline % kMs, kTickPhaseNs) << ahead;
        EXPECT_EQ(static_cast<std::uint32_t>(deadline / kMs), tick + ahead) << ahead;
    }
    WaitUntil(-1, 0, PacingDeadline(tick + 2), -1);
    EXPECT_GE(static_cast<std::int32_t>(platform::MonotonicMs() - (tick + 2)), 0);
}

TEST(PacingDeadlineTest, ReachedTickIsNow) {
    const std::uint32_t tick = platform::MonotonicMs();
    for (const std::uint32_t behind : {0u, 1u, 100u}) {
        const std::uint64_t before = platform::MonotonicNs();
        const std::uint64_t deadline = PacingDeadline(tick - behind);
        EXPECT_GE(deadline, before) << behind;
        EXPECT_LE(deadline, platform::MonotonicNs()) << behind;
    }
}

class SpinningWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t length = sizeof m_address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&m_address), &length);
        m_abort = ::eventfd(0, EFD_NONBLOCK);
    }
    void TearDown() override {
        ::close(m_socket);
        ::close(m_abort);
    }
    void SendToSelf() {
        const char byte = 'x';
        ASSERT_EQ(::sendto(m_socket, &byte, 1, 0, reinterpret_cast<sockaddr*>(&m_address), sizeof m_address),
                  1);
    }

    int m_socket = -1;
    int m_abort = -1;
    sockaddr_in m_address{};
};

// One non-blocking receive on the test's socket: what SpinOn repeats.
bool ReceiveOne(int socket, int& attempts) {
    ++attempts;
    char byte = 0;
    return ::recv(socket, &byte, 1, MSG_DONTWAIT) == 1;
}

TEST_F(SpinningWaitTest, ReceiveThatFindsADatagramEndsTheSpin) {
    SendToSelf();
    SpinPolicy policy;
    int attempts = 0;
    EXPECT_TRUE(SpinOn(
        policy, [&] { return ReceiveOne(m_socket, attempts); }, [] { return false; }));
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(policy.ShouldSpin());
}

// A quiet socket is spun on for the spin's time, then left to a wait; the next waits sleep at once.
TEST_F(SpinningWaitTest, QuietSocketSpinsItsTimeThenBacksOff) {
    SpinPolicy policy;
    int attempts = 0;
    const std::uint64_t start = platform::MonotonicNs();
    EXPECT_FALSE(SpinOn(
        policy, [&] { return ReceiveOne(m_socket, attempts); }, [] { return false; }));
    EXPECT_GE(platform::MonotonicNs() - start, SpinPolicy::kSpinNs);
    EXPECT_GT(attempts, 1);
    SendToSelf();
    attempts = 0;
    EXPECT_FALSE(SpinOn(
        policy, [&] { return ReceiveOne(m_socket, attempts); }, [] { return false; }));
    EXPECT_EQ(attempts, 0);
    EXPECT_TRUE(policy.ShouldSpin());
    EXPECT_TRUE(SpinOn(
        policy, [&] { return ReceiveOne(m_socket, attempts); }, [] { return false; }));
}

// A stop request is a flag read between attempts: the spin ends after the attempt under way.
TEST_F(SpinningWaitTest, StopFlagEndsTheSpin) {
    SpinPolicy policy;
    std::atomic<bool> stop{true};
    int attempts = 0;
    EXPECT_FALSE(SpinOn(
        policy, [&] { return ReceiveOne(m_socket, attempts); }, [&] { return stop.load(); }));
    EXPECT_EQ(attempts, 1);
}

TEST_F(SpinningWaitTest, AbortWinsOverReadySocket) {
    SendToSelf();
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(m_abort, &one, sizeof one), 8);
    EXPECT_EQ(WaitUntil(m_socket, POLLIN, platform::MonotonicNs() + 5000 * kMs, m_abort).status,
              WaitStatus::Aborted);
}

TEST_F(SpinningWaitTest, QuietSocketWaitsForTheDeadline) {
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t deadline = platform::MonotonicNs() + 2 * kMs;
        EXPECT_EQ(WaitUntil(m_socket, POLLIN, deadline, m_abort).status, WaitStatus::Deadline) << i;
        EXPECT_GE(platform::MonotonicNs(), deadline) << i;
    }
}

// The calling thread's time slice as the scheduler shows it; 0 where it does not.
std::uint64_t ThreadSliceNs() {
    std::ifstream sched("/proc/thread-self/sched");
    for (std::string line; std::getline(sched, line);) {
        if (line.rfind("se.slice", 0) == 0)
            return std::stoull(line.substr(line.find(':') + 1));
    }
    return 0;
}

// A thread that waits for a pacing deadline is made ready to wake on time: timer slack of 1 ns
// and, where the kernel grants slices of one's own, the shortest slice. A thread that only waits
// for time-outs keeps the system's settings.
TEST(DeadlineWaitTest, OnlyAPacingWaitPreparesItsThread) {
    struct Seen {
        unsigned long slack = 0;
        std::uint64_t slice = 0;
    };
    const auto waitIn = [](bool paced) {
        Seen seen;
        std::thread([&] {
            const std::uint64_t deadline = platform::MonotonicNs() + kMs;
            if (paced)
                WaitUntilDue(-1, 0, deadline, -1);
            else
                WaitUntil(-1, 0, deadline, -1);
            seen.slack = static_cast<unsigned long>(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0));
            seen.slice = ThreadSliceNs();
        }).join();
        return seen;
    };
    const Seen sleeping = waitIn(false);
    const Seen paced = waitIn(true);
    EXPECT_GT(sleeping.slack, 1u);
    EXPECT_EQ(paced.slack, 1u);
    if (sleeping.slice == 0 || sleeping.slice == paced.slice)
        GTEST_SKIP() << "the kernel shows no slices of one's own";
    EXPECT_LT(paced.slice, sleeping.slice);
}

// Spins that find nothing make the next waits sleep at once, for 1, 2, 4 ... 64 waits.
TEST(SpinPolicyTest, BacksOffAfterEmptySpinsAndResumesAfterAFind) {
    SpinPolicy policy;
    std::vector<int> skippedRuns;
    for (int round = 0; round < 8; ++round) {
        ASSERT_TRUE(policy.ShouldSpin());
        policy.FoundNothing();
        int skipped = 0;
        while (!policy.ShouldSpin()) {
            policy.Skipped();
            ++skipped;
        }
        skippedRuns.push_back(skipped);
    }
    EXPECT_EQ(skippedRuns, (std::vector<int>{1, 2, 4, 8, 16, 32, 64, 64}));
    policy.Found();
    policy.FoundNothing();
    EXPECT_FALSE(policy.ShouldSpin());
    policy.Skipped();
    EXPECT_TRUE(policy.ShouldSpin());
}

constexpr std::uint64_t kUs = 1'000;

void AddSamples(SpinTail& tail, int count, std::uint64_t lateNs) {
    for (int i = 0; i < count; ++i)
        tail.Add(lateNs);
}

// A thread that always wakes 100 us late sleeps less by what exceeds the allowed lateness; one
// that is always late by no more than that spins the least, its gaps being even.
TEST(SpinTailTest, SteadyLatenessIsCoveredBeyondTheAllowedLateness) {
    SpinTail tail;
    EXPECT_EQ(tail.Tail(), SpinTail::kMinSpinTailNs);
    AddSamples(tail, 256, 100 * kUs);
    EXPECT_EQ(tail.Tail(), 105 * kUs - SpinTail::kAllowedLateNs);

    SpinTail allowed;
    AddSamples(allowed, 256, SpinTail::kAllowedLateNs);
    EXPECT_EQ(allowed.Tail(), SpinTail::kMinSpinTailNs);
}

// Late wake-ups more frequent than the allowed share are covered, less what a packet may be late;
// rarer ones are not.
TEST(SpinTailTest, CoversLateWakeUpsUnlessTheyAreRare) {
    SpinTail frequent;
    AddSamples(frequent, 24, 200 * kUs);
    AddSamples(frequent, 232, 20 * kUs);
    EXPECT_EQ(frequent.Tail(), 205 * kUs - SpinTail::kAllowedLateNs);

    SpinTail rare;
    rare.Add(200 * kUs);
    AddSamples(rare, 255, 20 * kUs);
    EXPECT_EQ(rare.Tail(), SpinTail::kMinSpinTailNs);
}

// Until enough sleeps were seen to allow any, the latest of them is covered; the last two sleeps
// always are; old sleeps age out.
TEST(SpinTailTest, FewSamplesAndTheLastTwoAreCoveredAndOldOnesAgeOut) {
    SpinTail tail;
    AddSamples(tail, 10, 20 * kUs);
    tail.Add(120 * kUs);
    EXPECT_EQ(tail.Tail(), 125 * kUs - SpinTail::kAllowedLateNs);
    AddSamples(tail, 256, 20 * kUs);
    EXPECT_EQ(tail.Tail(), SpinTail::kMinSpinTailNs);

    // One late wake-up among many is covered by the next two sleeps only.
    tail.Add(150 * kUs);
    EXPECT_EQ(tail.Tail(), 150 * kUs - SpinTail::kAllowedLateNs);
    tail.Add(20 * kUs);
    EXPECT_EQ(tail.Tail(), 150 * kUs - SpinTail::kAllowedLateNs);
    tail.Add(20 * kUs);
    EXPECT_EQ(tail.Tail(), SpinTail::kMinSpinTailNs);
}

// When too many wake-ups come later than the longest tail could cover, their gaps are lost
// whatever it does: the tail covers the typical wake-up only, and spins the least when even that
// is beyond it.
TEST(SpinTailTest, UncoverableWakeUpsLeaveOnlyTheTypicalOneCovered) {
    SpinTail late;
    AddSamples(late, 100, 5 * kMs);
    EXPECT_EQ(late.Tail(), SpinTail::kMinSpinTailNs);

    SpinTail some;
    AddSamples(some, 6, 5 * kMs);
    AddSamples(some, 250, 20 * kUs);
    EXPECT_EQ(some.Tail(), SpinTail::kMinSpinTailNs);

    SpinTail busy;
    AddSamples(busy, 20, 5 * kMs);
    AddSamples(busy, 236, 100 * kUs);
    EXPECT_EQ(busy.Tail(), 105 * kUs - SpinTail::kAllowedLateNs);

    // A late wake-up the tail could cover is covered once the uncoverable ones have aged out.
    AddSamples(busy, 256, 20 * kUs);
    busy.Add(200 * kUs);
    EXPECT_EQ(busy.Tail(), 200 * kUs - SpinTail::kAllowedLateNs);
}

// A tail the thread was preempted in is left out for 1, 2, 4 ... waits while that goes on, up to
// kMaxSuspendedWaits; one spun to its end on the CPU brings the short suspensions back.
TEST(SpinTailTest, PreemptedTailsAreSuspendedForLongerAndLongerRuns) {
    SpinTail tail;
    const auto suspendedWaits = [&] {
        int waits = 0;
        for (;;) {
            tail.Begin();
            if (tail.Tail() != 0)
                return waits;
            ++waits;
        }
    };
    std::vector<int> runs;
    for (int i = 0; i < 12; ++i) {
        tail.Preempted();
        runs.push_back(suspendedWaits());
    }
    EXPECT_EQ(runs, (std::vector<int>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 1024}));
    tail.Kept();
    tail.Preempted();
    EXPECT_EQ(suspendedWaits(), 1);
    EXPECT_EQ(tail.Tail(), SpinTail::kMinSpinTailNs);
}

} // namespace
} // namespace ondara
