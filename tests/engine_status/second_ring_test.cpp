/*
 * Checks the ring that holds one slot per second for the last minute, then the averages taken from
 * it. A writer adds to the slot of the current second and clears the seconds it skipped; a reader
 * sums the complete seconds before now and leaves out those the writer has not reached, without
 * changing the ring. The averaging functions take now and the period from the clock, so those
 * tests set the fake second before they read.
 */
#include "main_program/engine/second_ring.h"

#include "main_program/engine/traffic_state.h"
#include "tests/engine_status/fake_clocks.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace ondara {
namespace {

using test::EngineStatusTest;
using test::g_fakeSecond;

// Gives the raw slots in slot order, not in order of time, with stale ones included.
std::vector<std::uint64_t> BytesOf(const TrafficRing& ring) {
    std::vector<std::uint64_t> bytes;
    for (int slot = 0; slot < kRingSlots; ++slot) {
        bytes.push_back(ring.Slot(TrafficKind::kBytes, slot));
    }
    return bytes;
}

// One count of `bytes` in each second from `first` to `last`.
void Fill(TrafficRing& ring, std::uint64_t first, std::uint64_t last, std::uint64_t bytes) {
    for (std::uint64_t s = first; s <= last; ++s) {
        ring.Add(s, {bytes, 1});
    }
}

TEST(SecondRingTest, CountsOfOneSecondAddUp) {
    TrafficRing ring;
    ring.Add(100, {1000, 1});
    ring.Add(100, {460, 1});
    EXPECT_EQ(ring.Slot(TrafficKind::kBytes, 40), 1460u);
    EXPECT_EQ(ring.Slot(TrafficKind::kPackets, 40), 2u);
    EXPECT_EQ(ring.LastSecond(), 100u);
}

// Going from 100 to 104 clears slots 41 to 43 and starts slot 44 afresh. The other slots keep
// seconds 45 to 99, which are still less than a minute old.
TEST(SecondRingTest, SilenceZeroesTheSkippedSecondsOnly) {
    TrafficRing ring;
    Fill(ring, 40, 99, 5); // every slot holds something
    ring.Add(100, {10, 1});
    ring.Add(104, {7, 1}); // three silent seconds
    std::vector<std::uint64_t> expected(kRingSlots, 5);
    expected[40] = 10;
    expected[41] = expected[42] = expected[43] = 0;
    expected[44] = 7; // replaced, not added to the old 5
    EXPECT_EQ(BytesOf(ring), expected);
    EXPECT_EQ(ring.Slot(TrafficKind::kPackets, 44), 1u);
}

// From 99 to 500 more than 60 seconds pass, so no old slot may stay; 500 % 60 is slot 20.
TEST(SecondRingTest, SilenceLongerThanTheRingClearsItWhole) {
    TrafficRing ring;
    Fill(ring, 40, 99, 5);
    ring.Add(500, {9, 1});
    std::vector<std::uint64_t> expected(kRingSlots, 0);
    expected[500 % kRingSlots] = 9;
    EXPECT_EQ(BytesOf(ring), expected);
    EXPECT_EQ(ring.LastSecond(), 500u);
}

// The window runs from now - period to now - 1, cut off at the writer's last second, 104. At 107
// it is 102 to 106, of which 102 to 104 count, giving 3000; without the cut the two old 777s would
// be added. At 160 a 60 s window starts at 100 and holds all five seconds; at 165 it starts at 105
// and holds none.
TEST(SecondRingTest, ReaderSkipsStaleSecondsWithoutWritingThem) {
    TrafficRing ring;
    ring.Add(45, {777, 1}); // old data left in slots 45 and 46
    ring.Add(46, {777, 1});
    Fill(ring, 100, 104, 1000);
    const std::vector<std::uint64_t> before = BytesOf(ring);
    struct Case {
        std::uint64_t now;
        int period;
        std::uint64_t bytes;
    } cases[] = {
        {105, 5, 5000},                  // seconds 100..104
        {107, 5, 3000},                  // 105 and 106 not reached by the writer: slots 45, 46 are stale
        {200, 5, 0},     {104, 5, 4000}, // the current second is never part of the window
        {160, 60, 5000}, {165, 60, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ring.SumWindow(c.now, c.period)[TrafficKind::kBytes], c.bytes) << c.now;
    }
    EXPECT_EQ(BytesOf(ring), before);
    EXPECT_EQ(ring.LastSecond(), 104u);
}

// At 160 the window is 100 to 159, but slot 40 already holds second 160, so nothing is left to
// sum. At 161 the window is 101 to 160 and finds the 500.
TEST(SecondRingTest, FullMinuteWindowExcludesTheCurrentSecond) {
    TrafficRing ring;
    ring.Add(100, {1000, 1});
    ring.Add(160, {500, 1}); // same slot as second 100, which it overwrote
    EXPECT_EQ(ring.SumWindow(160, 60)[TrafficKind::kBytes], 0u);
    EXPECT_EQ(ring.SumWindow(161, 60)[TrafficKind::kBytes], 500u);
}

TEST(SecondRingTest, ClearEmptiesSlotsAndLastSecond) {
    TrafficRing ring;
    Fill(ring, 40, 99, 5);
    ring.Clear();
    EXPECT_EQ(BytesOf(ring), std::vector<std::uint64_t>(kRingSlots, 0));
    EXPECT_EQ(ring.LastSecond(), 0u);
}

// The period is held between 1 and 60: a longer window would reach past the ring's slots, and a
// period of 0 would have no seconds to average.
TEST(SamplingPeriodTest, StaysWithinTheRing) {
    TrafficClock clock;
    for (auto [set, expected] : {std::pair{5, 5}, {1, 1}, {60, 60}, {0, 1}, {-4, 1}, {61, 60}}) {
        clock.SetSamplingPeriod(set);
        EXPECT_EQ(clock.SamplingPeriod(), expected) << set;
    }
    auto live = std::make_unique<ContextImage>();
    live->samplingPeriod = 7;
    RefreshSamplingPeriod(clock, *live);
    EXPECT_EQ(clock.SamplingPeriod(), 7);
}

class AveragingTest : public EngineStatusTest {};

// Bits are bytes * 8 / period: 3000 bytes in 5 s give 4800. Packets are divided as whole numbers,
// so 3 / 5 gives 0. A window without traffic gives -1 for both, so 0 packets beside 4800 bits is a
// low rate, not a missing one.
TEST_F(AveragingTest, ThroughputOverTheCompleteSecondsOfThePeriod) {
    struct Case {
        const char* name;
        int period;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> counts; // second, bytes (one packet each)
        double bits;
        double packets;
    } cases[] = {
        {"1,000 bytes a second",
         5,
         {{95, 1000}, {96, 1000}, {97, 1000}, {98, 1000}, {99, 1000}},
         8000.0,
         1.0},
        {"current second ignored",
         5,
         {{95, 1000}, {96, 1000}, {97, 1000}, {98, 1000}, {99, 1000}, {100, 5000}},
         8000.0,
         1.0},
        {"nothing measured", 5, {}, -1.0, -1.0},
        {"only the current second", 5, {{100, 5000}}, -1.0, -1.0},
        {"packets per second truncated", 5, {{99, 1000}, {99, 1000}, {99, 1000}}, 4800.0, 0.0},
        {"one-second period", 1, {{98, 4000}, {99, 1000}}, 8000.0, 1.0},
        {"older than the period", 2, {{96, 1000}, {97, 1000}}, -1.0, -1.0},
    };
    for (const Case& c : cases) {
        TrafficRing ring;
        for (auto [second, bytes] : c.counts) {
            ring.Add(second, {bytes, 1});
        }
        state.clock.SetSamplingPeriod(c.period);
        g_fakeSecond = 100;
        const std::optional<ThroughputAverage> average = AverageThroughput(state.clock, ring, -1);
        ASSERT_TRUE(average.has_value()) << c.name;
        EXPECT_DOUBLE_EQ(average->bits, c.bits) << c.name;
        EXPECT_DOUBLE_EQ(average->packets, c.packets) << c.name;
    }
}

// Gates 1 and -1 give a value, the others tried here an empty optional. That is not the same as a
// value of -1, which says that nothing was measured.
TEST_F(AveragingTest, GateLetsOnlySendingOrForcedThrough) {
    TrafficRing traffic;
    ByteRing bytes;
    SampleRing samples;
    EventRing events;
    traffic.Add(99, {1000, 1});
    bytes.Add(99, {1000});
    samples.Add(99, {10, 1});
    events.Add(99, {1});
    g_fakeSecond = 100;
    for (int gate : {-1, 0, 1, 2, 3, 4, 5}) {
        const bool open = gate == 1 || gate == -1;
        EXPECT_EQ(AverageThroughput(state.clock, traffic, gate).has_value(), open) << gate;
        EXPECT_EQ(AverageThroughput(state.clock, bytes, gate).has_value(), open) << gate;
        EXPECT_EQ(MeanOverPeriod(state.clock, samples, gate).has_value(), open) << gate;
        EXPECT_EQ(MeanRttOverPeriod(state.clock, samples, gate).has_value(), open) << gate;
        EXPECT_EQ(SumOverPeriod(state.clock, events, gate).has_value(), open) << gate;
    }
    // For a ByteRing the result is the bit rate alone: 1000 * 8 / 5 = 1600.
    EXPECT_DOUBLE_EQ(*AverageThroughput(state.clock, bytes, 1), 1600.0);
}

TEST_F(AveragingTest, MeansAndSums) {
    SampleRing samples;
    EventRing events;
    g_fakeSecond = 100;
    EXPECT_EQ(*MeanOverPeriod(state.clock, samples, -1), -1); // no sample: not measured
    EXPECT_EQ(*SumOverPeriod(state.clock, events, -1), 0);    // no error: zero, not -1
    // Each sample brings its value and a count of 1, so the mean weighs samples alike. Averaging
    // the means of the two seconds, 15 and 31, would give 23 instead of 20.
    samples.Add(98, {10, 1});
    samples.Add(98, {20, 1});
    samples.Add(99, {31, 1});
    samples.Add(100, {1000, 1}); // current second
    events.Add(97, {1});
    events.Add(99, {1});
    events.Add(99, {1});
    EXPECT_EQ(*MeanOverPeriod(state.clock, samples, -1), 20); // 61 / 3, truncated
    EXPECT_EQ(*MeanRttOverPeriod(state.clock, samples, -1), 20);
    EXPECT_EQ(*SumOverPeriod(state.clock, events, -1), 3);
    // The window is now 105 to 109, past the last sample, so the results fall back without a new
    // write.
    g_fakeSecond = 110;
    EXPECT_EQ(*MeanOverPeriod(state.clock, samples, -1), -1);
    EXPECT_EQ(*SumOverPeriod(state.clock, events, -1), 0);
}

} // namespace
} // namespace ondara
