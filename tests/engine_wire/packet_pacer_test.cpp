#include "main_program/engine/packet_pacer.h"
#include "tests/support/fake_pacing_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace ondara {
namespace {

constexpr std::uint64_t kUs = 1'000;
constexpr std::uint64_t kMs = 1'000'000;

using test::FakePacingClock;

// A run as the send loops make it: send a packet, ask the pacer, and when the next packet is not
// owed yet sleep to its due time and wake up late.
struct SimulatedRun {
    std::int32_t budgetMs = 1;
    int packets = 4000;
    std::function<std::uint64_t(int)> lateness = [](int) { return 0; }; // of the wake-up after packet i
    std::uint64_t sendNs = 0;                                           // each send's own time
    int stallInsideAfter = -1;  // this packet's wait wakes up a stall late
    int stallOutsideAfter = -1; // this packet's send takes a stall longer
    std::uint64_t stallNs = 50 * kMs;
};

// The sum of the periods between the first and the last packet.
std::uint64_t SumOfPeriods(const SimulatedRun& run) {
    FakePacingClock clock;
    PacketPacer pacer(clock);
    std::uint64_t first = 0;
    for (int i = 0; i < run.packets; ++i) {
        if (i == 0)
            first = clock.now;
        if (i == run.packets - 1)
            return clock.now - first;
        clock.now += run.sendNs + (i == run.stallOutsideAfter ? run.stallNs : 0);
        const PacketDue due = pacer.Next(run.budgetMs);
        if (!due.owed)
            clock.now = due.dueNs + run.lateness(i) + (i == run.stallInsideAfter ? run.stallNs : 0);
    }
    return 0;
}

TEST(PacketPacer, TheMeanPeriodIsTheOneAskedForWhateverTheLateness) {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint64_t> upTo900Us(0, 900 * kUs);
    const auto randomLateness = [&](int) { return upTo900Us(random); };
    const auto constantLateness = [](int) { return 300 * kUs; };
    struct Case {
        const char* name;
        SimulatedRun run;
    };
    const Case cases[] = {
        {"on time", {}},
        {"late by 0.3 ms", {.lateness = constantLateness}},
        {"late by 0 to 0.9 ms", {.lateness = randomLateness}},
        {"sends of 0.2 ms", {.sendNs = 200 * kUs}},
        {"late and slow", {.lateness = randomLateness, .sendNs = 150 * kUs}},
        {"2 ms, late by 0 to 0.9 ms", {.budgetMs = 2, .packets = 2000, .lateness = randomLateness}},
        {"a stall inside a wait", {.lateness = constantLateness, .stallInsideAfter = 1000}},
        {"a stall outside the wait", {.lateness = constantLateness, .stallOutsideAfter = 1000}},
        {"2 ms, a stall outside",
         {.budgetMs = 2, .packets = 2000, .sendNs = 100 * kUs, .stallOutsideAfter = 10}},
        {"10 ms, a stall inside",
         {.budgetMs = 10, .packets = 400, .lateness = randomLateness, .stallInsideAfter = 5}},
    };
    for (const Case& c : cases) {
        const std::uint64_t asked = static_cast<std::uint64_t>(c.run.packets - 1) * c.run.budgetMs * kMs;
        const std::uint64_t sum = SumOfPeriods(c.run);
        const std::uint64_t onePacket = static_cast<std::uint64_t>(c.run.budgetMs) * kMs;
        EXPECT_LE(sum, asked + onePacket) << c.name;
        EXPECT_GE(sum + onePacket, asked) << c.name;
    }
}

TEST(PacketPacer, AStallBeyondTheBoundIsPaidBackOnlyUpToIt) {
    SimulatedRun run;
    run.stallOutsideAfter = 100;
    run.stallNs = 2'000 * kMs; // a suspended machine
    const std::uint64_t asked = static_cast<std::uint64_t>(run.packets - 1) * kMs;
    const std::uint64_t lost = run.stallNs - PacketPacer::kMaxCreditNs;
    const std::uint64_t sum = SumOfPeriods(run);
    EXPECT_LE(sum, asked + lost + kMs);
    EXPECT_GE(sum + kMs, asked + lost);
}

TEST(PacketPacer, ACreditPaysWholeBudgetsAndIsKeptForLaterOnes) {
    struct Case {
        std::int32_t creditMs;
        std::int32_t budgetMs;
        bool owed;
        std::int32_t creditAfterMs;
    };
    // A budget the credit covers is owed at once; a budget of 0 leaves the credit alone.
    for (const Case& c : {Case{30, 20, true, 10}, Case{30, 30, true, 0}, Case{15, 0, true, 15},
                          Case{0, 0, true, 0}, Case{10, 25, false, 0}}) {
        FakePacingClock clock;
        PacketPacer pacer(clock);
        const std::uint64_t start = pacer.Next(0).dueNs;
        clock.now = start + static_cast<std::uint64_t>(c.creditMs) * kMs;
        ASSERT_EQ(pacer.CreditNs(), static_cast<std::uint64_t>(c.creditMs) * kMs);
        const PacketDue due = pacer.Next(c.budgetMs);
        EXPECT_EQ(due.owed, c.owed) << c.creditMs << " " << c.budgetMs;
        EXPECT_EQ(due.dueNs, start + static_cast<std::uint64_t>(c.budgetMs) * kMs);
        EXPECT_EQ(pacer.CreditNs(), static_cast<std::uint64_t>(c.creditAfterMs) * kMs)
            << c.creditMs << " " << c.budgetMs;
    }
}

TEST(PacketPacer, DueTimesStayJustAfterATickUntilAResetStartsAgain) {
    FakePacingClock clock;
    clock.now = 5'000 * kMs + 620 * kUs;
    PacketPacer pacer(clock);
    // Whole-millisecond budgets keep every due time 0.1 ms into its millisecond.
    EXPECT_EQ(pacer.Next(3).dueNs, 5'003 * kMs + 100 * kUs);
    EXPECT_EQ(pacer.Next(2).dueNs, 5'005 * kMs + 100 * kUs);
    // A stall beyond the bound drops whole milliseconds.
    clock.now = 6'000 * kMs + 730 * kUs;
    const PacketDue late = pacer.Next(0);
    EXPECT_TRUE(late.owed);
    EXPECT_EQ(late.dueNs % kMs, 100 * kUs);
    EXPECT_LE(pacer.CreditNs(), PacketPacer::kMaxCreditNs);
    EXPECT_GT(pacer.CreditNs() + kMs, PacketPacer::kMaxCreditNs);
    clock.now = 9'000 * kMs + 50 * kUs;
    pacer.Reset();
    EXPECT_EQ(pacer.CreditNs(), 0u);
    EXPECT_EQ(pacer.Next(1).dueNs, 9'001 * kMs + 100 * kUs);
}

} // namespace
} // namespace ondara
