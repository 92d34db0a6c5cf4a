#include "main_program/engine/laws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace ondara {
namespace {

constexpr int kDraws = 100000;
// Kolmogorov-Smirnov bound for 100,000 draws at the 0.1 % level: 1.95 / sqrt(n).
const double kKsBound = 1.95 / std::sqrt(static_cast<double>(kDraws));

double Normal(double x, double mean, double deviation) {
    return 0.5 * std::erfc(-(x - mean) / (deviation * std::sqrt(2.0)));
}

struct LawCase {
    const char* name;
    std::function<double()> draw;
    std::function<double(double)> cdf;
    double mean;
    double meanTolerance;
};

TEST(LawDrawTest, DrawsFollowTheirLaw) {
    const LawCase cases[] = {
        {"uniform", [] { return DrawUniform(1000, 2000); }, [](double x) { return (x - 1000) / 1000; }, 1500,
         3},
        {"exponential", [] { return DrawExponential(0.01); },
         [](double x) { return 1 - std::exp(-0.01 * x); }, 100, 1.5},
        {"pareto", [] { return DrawPareto(100, 3); }, [](double x) { return 1 - std::pow(100 / x, 3); }, 150,
         2},
        // Gauss draws are whole numbers: a wide law keeps the rounding step far below the bound.
        {"gauss", [] { return DrawGauss(10000, 1000); },
         [](double x) { return Normal(x + 0.5, 10000, 1000); }, 10000, 15},
    };
    for (const LawCase& c : cases) {
        SeedLawDraws(12345);
        std::vector<double> values(kDraws);
        for (double& v : values)
            v = c.draw();
        std::sort(values.begin(), values.end());
        double sum = 0;
        double distance = 0;
        for (int i = 0; i < kDraws; ++i) {
            sum += values[static_cast<std::size_t>(i)];
            // Against the empirical step on both sides, after the last of equal values.
            if (i + 1 < kDraws &&
                values[static_cast<std::size_t>(i + 1)] == values[static_cast<std::size_t>(i)])
                continue;
            const double f = c.cdf(values[static_cast<std::size_t>(i)]);
            distance = std::max(distance, std::fabs(f - (i + 1.0) / kDraws));
        }
        EXPECT_NEAR(sum / kDraws, c.mean, c.meanTolerance) << c.name;
        EXPECT_LT(distance, kKsBound) << c.name;
    }
}

TEST(LawDrawTest, RapidDrawsAreNotRepeated) {
    // Thousands of draws within a millisecond or two: a generator reseeded from the tick would
    // give one value for all of them.
    std::set<double> values;
    for (int i = 0; i < 2000; ++i)
        values.insert(DrawUniform(0, 32767));
    EXPECT_GT(values.size(), 1900u);
}

TEST(LawDrawTest, EachThreadHasItsOwnGenerator) {
    auto run = [](std::uint32_t seed, std::vector<std::int32_t>& out) {
        SeedLawDraws(seed);
        for (int i = 0; i < 1000; ++i)
            out.push_back(DrawRand());
    };
    std::vector<std::int32_t> a, b, c;
    std::thread ta(run, 77u, std::ref(a));
    std::thread tb(run, 77u, std::ref(b));
    ta.join();
    tb.join();
    run(78u, c);
    EXPECT_EQ(a, b) << "draws on one thread do not disturb another";
    EXPECT_NE(a, c);
    // The C run-time sequence: first value of seed 1 is 41.
    SeedLawDraws(1);
    EXPECT_EQ(DrawRand(), 41);
}

TEST(LawDrawTest, LawValuesAndTheirBounds) {
    SeedLawDraws(99);
    const LawParameters same{kLawUniform, {}, 500, 500};
    const LawParameters exponential{kLawExponential, {}, 0.01, 0};
    const LawParameters gauss{kLawGauss, {}, 10, 100};
    for (int i = 0; i < 20000; ++i) {
        EXPECT_EQ(std::trunc(DrawLawValue(same)), 500);
        const double e = DrawLawValue(exponential);
        ASSERT_GE(e, 0.5);
        ASSERT_LE(std::trunc(e), 1040) << "ln(32767) / 0.01 = 1039.7";
        ASSERT_GE(DrawLawValue(gauss), 0.5) << "negative Gauss draws are drawn again";
    }
    const LawParameters unknown{7, {}, 1, 2};
    EXPECT_EQ(DrawLawValue(unknown), 0.0);
    // Every draw of this law is negative: it gives 0 instead of drawing forever.
    const LawParameters impossible{kLawGauss, {}, -1000, 10};
    EXPECT_EQ(DrawLawValue(impossible), 0.0);
    // Means beyond 32 bits are drawn as they are.
    const LawParameters large{kLawGauss, {}, 6e9, 1e8};
    const double v = DrawLawValue(large);
    EXPECT_GT(v, 5e9);
    EXPECT_LT(v, 7e9);
}

TEST(GaussTableTest, EntriesOfTheTable) {
    struct Case {
        int index;
        std::uint32_t value;
    };
    const Case cases[] = {{0, 0x7FFFFFFFu},   {1, 2164663516u},  {100, 3613355985u}, {200, 4197042040u},
                          {300, 0xFFAACD9Du}, {74, 3308413307u}, {280, 4284015128u}, {299, 4289169089u}};
    for (const Case& c : cases)
        EXPECT_EQ(GaussTableEntry(c.index), c.value) << c.index;
    for (int i = 1; i <= 300; ++i)
        ASSERT_GT(GaussTableEntry(i), GaussTableEntry(i - 1)) << i;
}

TEST(GaussTableTest, InverseLookup) {
    struct Case {
        std::uint32_t c;
        double expected;
    };
    // Mean 1000, deviation 100: results are trunc(0.5 + 1000 +/- 100 z).
    const Case cases[] = {
        {0x7FFFFFFFu, 1000},                       // z = 0
        {GaussTableEntry(100), 1100},              // z = 1
        {0xFFFFFFFFu - GaussTableEntry(100), 900}, // z = 1, negative side
        {0xFFAACD9Du, 1300},                       // first tail row, z = 3
        {0xFFFFFFFFu, 1700},                       // z = 7, the law's maximum
        {0u, 300},                                 // d = 0xFFFFFFFF on the negative side
        {0xFFFFFFFDu, 1641},                       // between 6.109 and 7.0: z = 6.109 + 0.891 / 3
    };
    for (const Case& c : cases)
        EXPECT_EQ(GaussFromUniform32(c.c, 1000, 100), c.expected) << std::hex << c.c;
}

TEST(LawProbabilityTest, ProbabilitiesOfOneValue) {
    struct Case {
        const char* name;
        double value;
        double expected;
    };
    const Case cases[] = {
        // The Pareto routine gives the probability itself: 13.6162 % in the law information text.
        {"pareto a=10 beta=3 c=10", ParetoProbability(3, 10, 10), 0.136162},
        {"pareto a=10 beta=3 c=20", ParetoProbability(3, 10, 20),
         std::pow(10 / 19.5, 3) - std::pow(10 / 20.5, 3)},
        {"exponential 0.1 c=0", ExponentialProbability(0.1, 0), 0.048771},
        {"exponential 0.1 c=5", ExponentialProbability(0.1, 5), std::exp(-0.45) - std::exp(-0.55)},
        {"gauss 10 1 c=10", GaussProbability(10, 1, 10), 0.398942},
        {"gauss 10 1 c=12", GaussProbability(10, 1, 12), 0.053991},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.value, c.expected, 5e-7) << c.name;
}

TEST(LawProbabilityTest, IntegerPower) {
    struct Case {
        double x;
        int n;
        double expected;
    };
    const Case cases[] = {{2, 10, 1024}, {2, -2, 0.25}, {7.5, 0, 1},
                          {-3, 3, -27},  {1.5, 1, 1.5}, {1, INT_MIN, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(IntegerPower(c.x, c.n), c.expected) << c.x << "^" << c.n;
}

} // namespace
} // namespace ondara
