#include "main_program/engine/laws.h"
#include "main_program/engine/packet_pickers.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace ondara {
namespace {

struct PickerCase {
    const char* name;
    int mode;
    int a; // fixed, random min, alternate 1 or ramp min
    int b; // random max, alternate 2 or ramp max
    int step;
    std::vector<int> expected;
};

std::vector<int> Sizes(const PickerCase& c, int count) {
    TrafficGeneratorParameters g{};
    g.sizeMode = c.mode;
    g.sizeFixed = c.a;
    g.sizeRandomMin = c.a;
    g.sizeRandomMax = c.b;
    g.sizeAlternate1 = c.a;
    g.sizeAlternate2 = c.b;
    g.sizeRampMin = c.a;
    g.sizeRampMax = c.b;
    g.sizeRampStep = c.step;
    PickerState state;
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(NextPacketSize(g, state, true, 1460));
    return out;
}

std::vector<int> Delays(const PickerCase& c, int count) {
    TrafficGeneratorParameters g{};
    g.delayMode = c.mode;
    g.delayFixed = c.a;
    g.delayRandomMin = c.a;
    g.delayRandomMax = c.b;
    g.delayAlternate1 = c.a;
    g.delayAlternate2 = c.b;
    g.delayRampMin = c.a;
    g.delayRampMax = c.b;
    g.delayRampStep = c.step;
    PickerState state;
    std::array<LawParameters, kLawCount> laws{};
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(NextInterPacketDelay(g, state, true, laws));
    return out;
}

std::vector<int> Fills(const PickerCase& c, int count) {
    TrafficGeneratorParameters g{};
    g.contentMode = c.mode;
    g.contentFixed = c.a;
    g.contentRandomMin = c.a;
    g.contentRandomMax = c.b;
    g.contentAlternate1 = c.a;
    g.contentAlternate2 = c.b;
    g.contentRampMin = c.a;
    g.contentRampMax = c.b;
    g.contentRampStep = c.step;
    FillPickerState state;
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(NextFillByte(g, state, true));
    return out;
}

const PickerCase kCases[] = {
    {"fixed", 0, 700, 0, 0, {700, 700, 700}},
    {"alternated", 2, 50, 80, 0, {50, 80, 50, 80}},
    {"ramp", 3, 10, 30, 10, {10, 20, 30, 20, 10, 20}},
    {"ramp passing max", 3, 10, 25, 10, {10, 20, 25, 15, 10, 20}},
    {"ramp step 0 is 1", 3, 10, 12, 0, {10, 11, 12, 11, 10}},
    {"random max = min is invalid", 1, 100, 100, 0, {0, 0}},
    {"ramp min 0 is invalid", 3, 0, 30, 10, {0, 0}},
    {"ramp max below min is invalid", 3, 30, 10, 10, {0}},
};

TEST(PacketPickers, SizeDelayAndFillFollowTheirModes) {
    for (const PickerCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.expected.size());
        EXPECT_EQ(Sizes(c, n), c.expected);
        EXPECT_EQ(Delays(c, n), c.expected);
        // The fill byte follows the same rules while the values fit in a byte.
        if (c.a <= 255 && c.b <= 255) {
            EXPECT_EQ(Fills(c, n), c.expected);
        }
    }
}

TEST(PacketPickers, RandomValuesStayInTheirRange) {
    SeedLawDraws(12345);
    const std::vector<int> sizes = Sizes({"random", 1, 100, 200, 0, {}}, 2000);
    for (int s : sizes) {
        EXPECT_GE(s, 100);
        EXPECT_LT(s, 200);
    }
    EXPECT_GT(std::set<int>(sizes.begin(), sizes.end()).size(), 50u);
}

TEST(PacketPickers, StepZeroIsWrittenBackAndAutomaticModeIsFixed) {
    TrafficGeneratorParameters g{};
    g.sizeMode = 3;
    g.sizeRampMin = 1;
    g.sizeRampMax = 5;
    PickerState state;
    NextPacketSize(g, state, true, 0);
    NextPacketSize(g, state, true, 0);
    EXPECT_EQ(g.sizeRampStep, 1);
    // Automatic mode ignores the record.
    EXPECT_EQ(NextPacketSize(g, state, false, 512), 512);
    FillPickerState fill;
    EXPECT_EQ(NextFillByte(g, fill, false), '0');
    std::array<LawParameters, kLawCount> laws{};
    EXPECT_EQ(NextInterPacketDelay(g, state, false, laws), 0);
    // Sizes beyond the send buffer are cut to it.
    g.sizeMode = 0;
    g.sizeFixed = 1'000'000;
    EXPECT_EQ(NextPacketSize(g, state, true, 0), kLargestPacketSize);
}

TEST(PacketPickers, LawDelaysAreWholeMillisecondsOfTheChosenLaw) {
    TrafficGeneratorParameters g{};
    g.delayMode = 4;
    g.delayLaw = 3;
    std::array<LawParameters, kLawCount> laws{};
    laws[3].type = 0; // uniform 20 .. 20
    laws[3].p1 = 20;
    laws[3].p2 = 20;
    PickerState state;
    EXPECT_EQ(NextInterPacketDelay(g, state, true, laws), 20);
    g.delayLaw = 99; // an index beyond the table is the last law, never outside it
    EXPECT_GE(NextInterPacketDelay(g, state, true, laws), 0);
}

} // namespace
} // namespace ondara
