/*
 * Checks how ThroughputShaper holds a sender to a rate: it books what was sent in a sliding window
 * of one-second slots and compares the sum with what the rate makes due. Time comes from the
 * global g_fakeMs, read through FakeMs, so it must be set before a call that depends on it.
 * MakeShaper starts a window, Send books a transfer from its begin to its end, and GetVolume and
 * GetDelay are then asked at a later fake time.
 */
#include "main_program/engine/throughput_shaper.h"

#include "main_program/core/units.h"
#include "tests/engine_status/fake_clocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace ondara {
namespace {

using test::FakeMs;
using test::g_fakeMs;

// The clock is set before InitShaper because the window starts at the time read there. The rate is
// in kb/s, or in packets per second when packetMode is set.
ThroughputShaper MakeShaper(std::uint32_t startMs, std::uint32_t rate, int window, bool packetMode,
                            bool keepSize = true, std::uint32_t usedUnit = 0) {
    g_fakeMs = startMs;
    ThroughputShaper shaper(&FakeMs);
    shaper.InitShaper(rate, window, keepSize, packetMode, usedUnit);
    return shaper;
}

// One send that began at t0 and completed at `now`.
void Send(ThroughputShaper& shaper, std::uint32_t t0, std::uint32_t now, std::int32_t volume) {
    // AddVolume takes the end of the send from the clock, not from an argument, so g_fakeMs has to
    // hold it first.
    g_fakeMs = now;
    shaper.AddVolume(t0, volume);
}

std::vector<std::uint32_t> Entries(const ThroughputShaper& shaper) {
    return std::vector<std::uint32_t>(shaper.perSecond, shaper.perSecond + shaper.window);
}

// 50 kb/s is 50 * 1,000 / 8 = 6,250 bytes per second, or 6.25 per ms; with 1,024 it is 6.4. In
// packet mode the unit plays no part: 10 per second is 0.01 per ms. A window below 1 becomes 1.
TEST(ThroughputShaperTest, InitialisesRateAndWindow) {
    struct Case {
        std::uint32_t rate;
        bool packetMode;
        std::uint32_t usedUnit;
        int window;
        double ratePerMs;
        int expectedWindow;
    } cases[] = {
        {50, false, 0, 2, 6.25, 2}, // 50 kb/s, decimal units
        {50, false, 1, 2, 6.4, 2},  // binary units
        {10, true, 1, 60, 0.01, 60},
        {10, true, 0, 0, 0.01, 1}, // windows from a damaged file stay within the 60 slots
        {10, true, 0, 61, 0.01, 60},
        {10, true, 0, -3, 0.01, 1},
    };
    for (const Case& c : cases) {
        ThroughputShaper shaper = MakeShaper(5000, c.rate, c.window, c.packetMode, true, c.usedUnit);
        EXPECT_TRUE(shaper.ShaperIsActive(1));
        EXPECT_DOUBLE_EQ(shaper.ratePerMs, c.ratePerMs) << c.rate;
        EXPECT_EQ(shaper.packetMode, c.packetMode ? 1 : 0);
        EXPECT_EQ(shaper.window, c.expectedWindow);
        EXPECT_EQ(shaper.secondsUsed, 1);
        EXPECT_EQ(shaper.startMs, 5000u);
    }
}

TEST(ThroughputShaperTest, InactiveUntilInitialised) {
    g_fakeMs = 100;
    ThroughputShaper shaper(&FakeMs);
    EXPECT_TRUE(shaper.ShaperIsActive(0));
    shaper.AddVolume(50, 1000);
    EXPECT_EQ(shaper.GetDelay(), 0);
    EXPECT_EQ(shaper.GetVolume(1460), 0u);
    ThroughputShaper secondWins = MakeShaper(100, 80, 2, false, false);
    secondWins.InitShaper(10, 2, true, true, 0);
    EXPECT_EQ(secondWins.packetMode, 1);
    EXPECT_EQ(secondWins.ShaperKeepsSize(), 1);
}

// Slots count whole seconds from startMs. 12,100 would need slot 2 of a two-slot window, so 100
// drops out and 200 moves to slot 0. startMs must move on by 1,000 with them, or the remaining
// bytes would be set against the wrong stretch of time.
TEST(ThroughputShaperTest, ThirdSecondShiftsTheWindow) {
    ThroughputShaper shaper = MakeShaper(10000, 80, 2, false);
    Send(shaper, 10100, 10150, 100);
    Send(shaper, 11100, 11150, 200);
    EXPECT_EQ(Entries(shaper), (std::vector<std::uint32_t>{100, 200}));
    EXPECT_EQ(shaper.secondsUsed, 2);
    Send(shaper, 12100, 12150, 300);
    EXPECT_EQ(Entries(shaper), (std::vector<std::uint32_t>{200, 300}));
    EXPECT_EQ(shaper.secondsUsed, 2);
    EXPECT_EQ(shaper.startMs, 11000u);
}

// Each case starts with 500 bytes in slot 0, hence 3,500 and 5,500 there. The 25,000 byte send
// ends exactly at 13,000, so no fourth second is opened and secondsUsed is 3.
TEST(ThroughputShaperTest, SpreadsASendOverTheSecondsItCrossed) {
    struct Case {
        const char* name;
        int window;
        std::uint32_t t0, now;
        std::int32_t volume;
        std::vector<std::uint32_t> entries;
        int secondsUsed;
    } cases[] = {
        // 300 ms before the end of the second, 600 ms long: r = 10 bytes/ms, 3,000 + 3,000.
        {"half and half", 2, 10700, 11300, 6000, {3500, 3000}, 2},
        // 2.5 s long: 5,000 in the first second, then whole seconds of r * 1,000, then the rest.
        {"longer than a second", 5, 10500, 13000, 25000, {5500, 10000, 10000, 0, 0}, 3},
        // Below one byte a second: the byte stays whole and the call returns.
        {"tiny volume", 5, 10500, 12000, 1, {500, 1, 0, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        ThroughputShaper shaper = MakeShaper(10000, 80, c.window, false);
        Send(shaper, 10000, 10010, 500);
        Send(shaper, c.t0, c.now, c.volume);
        EXPECT_EQ(Entries(shaper), c.entries) << c.name;
        EXPECT_EQ(shaper.secondsUsed, c.secondsUsed) << c.name;
    }
}

// A packet is booked whole in the second its send began: 10,900 puts it in slot 0, although it
// ends at 11,200.
TEST(ThroughputShaperTest, PacketModeCountsOneUnitPerSend) {
    ThroughputShaper shaper = MakeShaper(10000, 10, 2, true);
    Send(shaper, 10100, 10200, 1460);
    Send(shaper, 10900, 11200, 1460); // crosses into the next second, still one packet here
    EXPECT_EQ(Entries(shaper), (std::vector<std::uint32_t>{2, 0}));
    Send(shaper, 11200, 11250, 1460);
    EXPECT_EQ(Entries(shaper), (std::vector<std::uint32_t>{2, 1}));
}

// start + 1,024 is the wrap, so the first second ends 24 ms before it and the send at start +
// 1,100 comes after it. Elapsed time has to be a difference modulo 2^32; comparing raw times would
// place the send before the window in the second case.
TEST(ThroughputShaperTest, WindowAdvancesAcrossTheClockWraps) {
    // A second that ends just before 2^31 (the sign bit) and one that ends just before 2^32.
    for (std::uint32_t start : {0x7FFFFC00u, 0xFFFFFC00u}) {
        ThroughputShaper shaper = MakeShaper(start, 80, 2, false);
        Send(shaper, start + 1100, start + 1150, 700);
        EXPECT_EQ(shaper.secondsUsed, 2) << start;
        EXPECT_EQ(Entries(shaper), (std::vector<std::uint32_t>{0, 700})) << start;
        g_fakeMs = start + 1200; // 12,000 bytes due at 10 bytes/ms, 700 sent
        EXPECT_EQ(shaper.GetVolume(100000), 11300u) << start;
    }
}

// In each row 500 ms at 10 bytes/ms make 5,000 bytes due. The result is unsigned, so being 1,000
// ahead must give 0 and not wrap to a huge volume.
TEST(ThroughputShaperTest, GetVolumeIsWhatIsDueCappedAtTheMaximum) {
    struct Case {
        std::int32_t sent;
        std::uint32_t now;
        std::uint32_t maxPacket;
        std::uint32_t volume;
    } cases[] = {
        {0, 10500, 1460, 1460},    // 5,000 due, capped
        {4000, 10500, 1460, 1000}, // 1,000 due
        {3540, 10500, 1460, 1460}, // exactly the maximum
        {5000, 10500, 1460, 0},    // on time
        {6000, 10500, 1460, 0},    // ahead of the rate
        {0, 10500, 8000, 5000},
    };
    for (const Case& c : cases) {
        ThroughputShaper shaper = MakeShaper(10000, 80, 2, false, false); // 10 bytes/ms
        if (c.sent > 0) {
            Send(shaper, 10001, 10002, c.sent);
        }
        g_fakeMs = c.now;
        EXPECT_EQ(shaper.GetVolume(c.maxPacket), c.volume) << c.sent;
    }
}

// At 10,100 one packet is due. With one sent, packet mode still waits 100 ms, the time of a whole
// packet, while byte mode on time waits 0. Byte mode waits for the surplus alone: 1,460 sent less
// 1,000 due is 460, and 460 / 10 gives 46 ms.
TEST(ThroughputShaperTest, GetDelayWaitsOffWhatWasSentAhead) {
    struct Case {
        const char* name;
        std::uint32_t rate;
        bool packetMode;
        std::int32_t sent;
        std::uint32_t now;
        std::int32_t delay;
    } cases[] = {
        {"on time: one unit at 10 packets/s", 10, true, 1, 10100, 100},
        {"ahead by one packet", 10, true, 2, 10100, 100},
        {"behind", 10, true, 1, 10250, 0},
        {"460 bytes ahead at 10 bytes/ms", 80, false, 1460, 10100, 46},
        {"on time at 10 bytes/ms", 80, false, 1000, 10100, 0},
        {"behind at 10 bytes/ms", 80, false, 500, 10100, 0},
    };
    for (const Case& c : cases) {
        ThroughputShaper shaper = MakeShaper(10000, c.rate, 2, c.packetMode);
        // A send counts as one packet whatever its volume, so packet mode needs c.sent calls; byte
        // mode books the whole volume in one.
        for (int i = 0; i < (c.packetMode ? c.sent : 1); ++i) {
            Send(shaper, 10001, 10002, c.sent);
        }
        g_fakeMs = c.now;
        EXPECT_EQ(shaper.GetDelay(), c.delay) << c.name;
    }
}

TEST(ThroughputShaperTest, CopiesAreIndependentValues) {
    ThroughputShaper shaper = MakeShaper(10000, 80, 2, false);
    Send(shaper, 10001, 10002, 700);
    ThroughputShaper copy = shaper;
    Send(shaper, 10003, 10004, 100);
    EXPECT_EQ(copy.perSecond[0], 700u);
    EXPECT_EQ(shaper.perSecond[0], 800u);
}

} // namespace
} // namespace ondara
