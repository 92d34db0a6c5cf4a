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

// Whether it sleeps right to the deadline, spins a tail before it or wakes past it, a wait on a
// quiet socket ends at its deadline, never before. The paced waits run on a thread of their own,
// which they prepare for pacing.
TEST_F(SpinningWaitTest, QuietSocketWaitsForTheDeadline) {
    for (const bool paced : {false, true}) {
        std::thread([&] {
            for (int i = 0; i < 20; ++i) {
                const std::uint64_t deadline = platform::MonotonicNs() + (i % 2 == 0 ? 2 * kMs : 5'000);
                const WaitOutcome outcome = paced ? WaitUntilDue(m_socket, POLLIN, deadline, m_abort)
                                                  : WaitUntil(m_socket, POLLIN, deadline, m_abort);
                EXPECT_EQ(outcome.status, WaitStatus::Deadline) << paced << i;
                EXPECT_GE(platform::MonotonicNs(), deadline) << paced << i;
            }
        }).join();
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

// Wake-ups of one lateness, in a row.
struct Sleeps {
    int count;
    std::uint64_t lateNs;
};

std::vector<Sleeps> Repeated(int times, const std::vector<Sleeps>& pattern) {
    std::vector<Sleeps> all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), pattern.begin(), pattern.end());
    return all;
}

std::vector<Sleeps> Then(std::vector<Sleeps> first, const std::vector<Sleeps>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The tail follows the gaps the packets would show, not the lateness of each wake-up: a gap is off
// by the difference between its two packets' lateness beyond the tail. A lateness (taken at the
// upper end of its 5 us bin) is covered only as far as it would leave more than 1 % of the gaps
// off by more than the allowed error.
TEST(SpinTailTest, CoversWhatWouldPutTheGapsOff) {
    const std::uint64_t isolated200 = 205 * kUs - SpinTail::kAllowedGapErrorNs;
    const std::vector<Sleeps> often200 = Repeated(26, {{9, 20 * kUs}, {1, 200 * kUs}});
    const std::vector<Sleeps> uncoverable = {{20, 5 * kMs}, {236, 100 * kUs}};
    const struct {
        const char* what;
        std::vector<Sleeps> sleeps;
        std::uint64_t tail;
    } cases[] = {
        {"no sleep yet", {}, SpinTail::kMinSpinTailNs},
        {"a lateness every wake-up shares", {{256, 100 * kUs}}, SpinTail::kMinSpinTailNs},
        {"a run of wake-ups late alike: one gap off",
         {{24, 200 * kUs}, {232, 20 * kUs}},
         SpinTail::kMinSpinTailNs},
        {"late wake-ups among timely ones, often", often200, isolated200},
        {"late wake-ups alternating with timely ones", Repeated(128, {{1, 20 * kUs}, {1, 200 * kUs}}),
         isolated200},
        {"one late wake-up: two gaps off of 255",
         {{100, 20 * kUs}, {1, 200 * kUs}, {155, 20 * kUs}},
         SpinTail::kMinSpinTailNs},
        {"late by no more than the allowed gap error", Repeated(26, {{9, 20 * kUs}, {1, 120 * kUs}}),
         SpinTail::kMinSpinTailNs},
        {"few sleeps: any gap off is covered",
         {{10, 20 * kUs}, {1, 150 * kUs}},
         155 * kUs - SpinTail::kAllowedGapErrorNs},
        {"old sleeps age out", {{10, 20 * kUs}, {1, 150 * kUs}, {256, 20 * kUs}}, SpinTail::kMinSpinTailNs},
        {"uncoverable wake-ups only", {{100, 5 * kMs}}, SpinTail::kMinSpinTailNs},
        // Too many gaps are lost whatever the tail: only the typical wake-up is covered.
        {"uncoverable ones, the others timely", {{6, 5 * kMs}, {250, 20 * kUs}}, SpinTail::kMinSpinTailNs},
        {"uncoverable ones, the others late", uncoverable, 105 * kUs - SpinTail::kAllowedLateNs},
        {"uncoverable ones aged out", Then(uncoverable, often200), isolated200},
    };
    for (const auto& c : cases) {
        SpinTail tail;
        for (const Sleeps& s : c.sleeps)
            for (int i = 0; i < s.count; ++i)
                tail.Add(s.lateNs);
        EXPECT_EQ(tail.Tail(), c.tail) << c.what;
    }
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
