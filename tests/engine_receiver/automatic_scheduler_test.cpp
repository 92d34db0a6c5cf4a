/*
 * Drives the automatic scheduler with a scripted clock and an in-memory table of sender rows, so
 * that the drawn gaps, the rows started and the closing stops can be compared exactly. The
 * scheduler asks the timer to wait and then toggles rows through the services, which stamp each
 * toggle with the timer's fake time. The timer is therefore built first, then the services, then
 * the scheduler. Except for one check made during a live run, the tests read the recorded state
 * only after Join. One test leaves the fake timer out of the scheduler to exercise the real sleep.
 */
#include "main_program/engine/automatic_scheduler.h"

#include "main_program/engine/laws.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ondara::test {
namespace {

// A clock that only moves when the scheduler sleeps: each gap advances it, and after `gaps`
// sleeps the next one reports the stop event.
class FakeGapTimer final : public GapTimer {
public:
    explicit FakeGapTimer(int gaps) : m_gaps(gaps) {}
    // The call that returns false neither moves `now` nor records its gap. After four gaps of 250
    // the fifth call is refused with `now` still at 1000, so the stops that follow are stamped
    // 1000.
    bool Wait(std::uint32_t ms, const platform::AbortEvent& /*stop*/) override {
        std::lock_guard lock(m_lock);
        if (static_cast<int>(m_waits.size()) >= m_gaps)
            return false;
        now += ms;
        m_waits.push_back(ms);
        return true;
    }
    std::vector<std::uint32_t> Waits() {
        std::lock_guard lock(m_lock);
        return m_waits;
    }
    // Fake time in milliseconds; ToggleCnx copies it into each entry of `toggles`.
    std::uint64_t now = 0;

private:
    std::mutex m_lock;
    int m_gaps;
    std::vector<std::uint32_t> m_waits;
};

// Sixteen sender rows: which are ready and taking part, and which are busy (started and not yet
// stopped). Every toggle is noted with the fake time it happened at.
class FakeServices final : public AutomaticModeServices {
public:
    explicit FakeServices(FakeGapTimer& timer) : m_timer(timer) {}
    bool UnitaryMode() override { return unitary; }
    bool IsSenderCnxReady(int n) override { return ready[static_cast<std::size_t>(n)]; }
    bool IsIdle(int n) override { return !busy[static_cast<std::size_t>(n)]; }
    bool Participates(int n) override { return on[static_cast<std::size_t>(n)]; }
    bool RowLocked(int) override { return true; }
    // One call serves for both start and stop: the row's busy flag decides which it is and is then
    // flipped. A stop is noted as -1 - n rather than -n, so that stopping row 0 (-1) differs from
    // starting it (0); row 2 gives -3.
    void ToggleCnx(int n) override {
        std::lock_guard lock(m_lock);
        const bool start = !busy[static_cast<std::size_t>(n)];
        busy[static_cast<std::size_t>(n)] = start;
        toggles.emplace_back(m_timer.now, start ? n : -1 - n);
    }
    void EnableRow(int n, bool enable) override {
        std::lock_guard lock(m_lock);
        rowsEnabled[static_cast<std::size_t>(n)] = enable;
        ++enableRowCalls;
    }
    // Turns true only when the scheduler asks for the non-unitary mode, so a call that never comes
    // also fails the check.
    void ApplyWorkingMode(bool unitaryMode) override { applied = !unitaryMode; }
    void EnableModeRadios(bool enable) override { radiosEnabled = enable; }

    std::atomic<bool> unitary{false};
    std::array<bool, kCnxCount> ready{};
    std::array<bool, kCnxCount> on{};
    std::array<bool, kCnxCount> busy{};
    std::array<bool, kCnxCount> rowsEnabled{};
    std::vector<std::pair<std::uint64_t, int>> toggles; // (time, row) or (time, -1 - row) for a stop
    int enableRowCalls = 0;
    bool applied = false;
    // Starts true, so a true value after the run does not show that it was ever switched off;
    // StopAllWakesALongGapAtOnce also looks at it during the run, before Join.
    std::atomic<bool> radiosEnabled{true};

private:
    FakeGapTimer& m_timer;
    std::mutex m_lock;
};

// A uniform law whose two bounds are equal can draw only that value, which makes the gaps
// predictable. Every law gets the same parameters, so the index a test passes matters only when it
// lies outside the table. The table is static: each call rewrites the one that earlier calls
// returned.
LawTable& FixedGapLaws(double gapMs) {
    static LawTable laws;
    for (LawDefinition& law : laws)
        law.parameters = {kLawUniform, {}, gapMs, gapMs};
    return laws;
}

// Rows 4 and up take part but are not ready, and row 1 is ready but takes no part, so only 0, 2
// and 3 can start, at 250, 500 and 750. At 1000 all three are busy and nothing is added; the fifth
// wait then ends the run.
TEST(AutomaticSchedulerTest, StartsTheFirstFreeParticipatingRowAfterEachDrawnGap) {
    FakeGapTimer timer(4);
    FakeServices services(timer);
    for (int n : {0, 1, 2, 3})
        services.ready[static_cast<std::size_t>(n)] = true;
    services.on.fill(true);
    services.on[1] = false; // "Off": never started, even when it is the only idle row
    EngineObserver observer;
    AutomaticScheduler scheduler(services, observer, &timer);
    ASSERT_TRUE(scheduler.StartAutomaticMode(FixedGapLaws(250), 4));
    scheduler.Join();

    EXPECT_EQ(timer.Waits(), (std::vector<std::uint32_t>{250, 250, 250, 250}));
    const std::vector<std::pair<std::uint64_t, int>> expected = {
        {250, 0},   {500, 2},   {750, 3},   // the fourth gap finds no room
        {1000, -1}, {1000, -3}, {1000, -4}, // the end stops what the run started
    };
    EXPECT_EQ(services.toggles, expected);
    EXPECT_FALSE(scheduler.AutomaticRunning());
    // Equals two calls for each of the sixteen rows; the loop below checks that the last one left
    // the row enabled.
    EXPECT_EQ(services.enableRowCalls, 32);
    for (bool enabled : services.rowsEnabled)
        EXPECT_TRUE(enabled);
    EXPECT_TRUE(services.applied);
    EXPECT_TRUE(services.radiosEnabled);
}

// With a gap of 0 the fake clock stays at 0, so only the order of the entries tells the starts
// apart. The size is a lower bound because stops land in the same list.
TEST(AutomaticSchedulerTest, AZeroGapStartsOneConnectionPerPass) {
    FakeGapTimer timer(3);
    FakeServices services(timer);
    services.ready.fill(true);
    services.on.fill(true);
    EngineObserver observer;
    AutomaticScheduler scheduler(services, observer, &timer);
    ASSERT_TRUE(scheduler.StartAutomaticMode(FixedGapLaws(0), 0));
    scheduler.Join();
    ASSERT_GE(services.toggles.size(), 3u);
    EXPECT_EQ(services.toggles[0], std::make_pair(std::uint64_t{0}, 0));
    EXPECT_EQ(services.toggles[1], std::make_pair(std::uint64_t{0}, 1));
    EXPECT_EQ(services.toggles[2], std::make_pair(std::uint64_t{0}, 2));
}

// The start itself is accepted; the run then ends before its first gap. The timer would have
// granted 100 gaps, so an empty Waits() shows that the law index, not the clock, ended it.
TEST(AutomaticSchedulerTest, DamagedLawIndexEndsTheRunWithoutStarting) {
    for (std::int32_t index : {-1, 20, 1000}) {
        FakeGapTimer timer(100);
        FakeServices services(timer);
        services.ready.fill(true);
        services.on.fill(true);
        EngineObserver observer;
        AutomaticScheduler scheduler(services, observer, &timer);
        ASSERT_TRUE(scheduler.StartAutomaticMode(FixedGapLaws(10), index));
        scheduler.Join();
        EXPECT_TRUE(services.toggles.empty()) << index;
        EXPECT_TRUE(timer.Waits().empty()) << index;
        EXPECT_FALSE(scheduler.AutomaticRunning()) << index;
    }
}

TEST(AutomaticSchedulerTest, StopAllWakesALongGapAtOnce) {
    // Only there because FakeServices needs a timer for its stamps; the scheduler is not given it.
    FakeGapTimer unused(0);
    FakeServices services(unused);
    services.ready.fill(true);
    services.on.fill(true);
    EngineObserver observer;
    AutomaticScheduler scheduler(services, observer); // the real monotonic sleep
    // 600000 ms is ten minutes: if StopAll did not interrupt the sleep, Join would hold the test
    // that long.
    ASSERT_TRUE(scheduler.StartAutomaticMode(FixedGapLaws(600000), 0));
    EXPECT_FALSE(scheduler.StartAutomaticMode(FixedGapLaws(600000), 0)); // one run at a time
    EXPECT_FALSE(services.radiosEnabled);
    scheduler.StopAll();
    scheduler.Join();
    EXPECT_TRUE(services.toggles.empty());
    EXPECT_TRUE(services.radiosEnabled);
    // A new run can start right after.
    ASSERT_TRUE(scheduler.StartAutomaticMode(FixedGapLaws(600000), 0));
    scheduler.StopAll();
}

// The mode is already unitary when the run starts, so the check exercised here is the one before
// the first gap: no wait is recorded and no row toggled.
TEST(AutomaticSchedulerTest, SwitchingToUnitaryModeEndsTheRun) {
    FakeGapTimer timer(100);
    FakeServices services(timer);
    services.ready.fill(true);
    services.on.fill(true);
    services.unitary = true;
    EngineObserver observer;
    AutomaticScheduler scheduler(services, observer, &timer);
    ASSERT_TRUE(scheduler.StartAutomaticMode(FixedGapLaws(10), 0));
    scheduler.Join();
    EXPECT_TRUE(timer.Waits().empty());
    EXPECT_TRUE(services.toggles.empty());
}

} // namespace
} // namespace ondara::test
