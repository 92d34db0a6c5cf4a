/*
 * Draws values from uniform, exponential, Pareto and Gauss laws and computes the probability of a
 * whole number under the last three. The draws all rest on NextState, whose state is kept per
 * thread, so they need no lock and SeedLawDraws fixes the sequence of the calling thread only.
 * DrawLawValue picks the law and keeps the result from 0 to DBL_MAX. Gauss draws look a 32-bit
 * number up backwards in a table of the normal distribution, with a short second table for the
 * tail.
 */
#include "main_program/engine/laws.h"

#include "platform/clock.h"

#include <unistd.h>

#include <array>
#include <cfloat>
#include <cmath>

namespace ondara {

namespace {

constexpr double kRandMax = 32767.0;

struct LawGenerator {
    std::uint32_t state = 0;
    bool seeded = false;
};

thread_local LawGenerator t_generator;

// One step of the C run-time generator; the first use on a thread seeds it with the tick, mixed
// with the thread id so connections started in the same millisecond draw different sequences.
std::uint32_t NextState() {
    if (!t_generator.seeded) {
        t_generator.state = platform::MonotonicMs() ^ (static_cast<std::uint32_t>(gettid()) * 2654435761u);
        t_generator.seeded = true;
    }
    t_generator.state = t_generator.state * 214013u + 2531011u;
    return t_generator.state;
}

struct GaussTailRow {
    double z;
    std::uint32_t threshold;
};

// Beyond z = 3 the table continues with these quantiles of Phi(z) * 2^32.
constexpr std::array<GaussTailRow, 9> kGaussTail = {{{3.0, 0xFFAACD9Du},
                                                     {3.291, 0xFFDF3B63u},
                                                     {3.891, 0xFFFCB922u},
                                                     {4.417, 0xFFFFAC1Cu},
                                                     {4.892, 0xFFFFF79Bu},
                                                     {5.327, 0xFFFFFF28u},
                                                     {5.731, 0xFFFFFFE9u},
                                                     {6.109, 0xFFFFFFFCu},
                                                     {7.0, 0xFFFFFFFFu}}};

struct TableException {
    int index;
    std::uint64_t probability; // in 1e-5
};

// Entries taken with these probabilities instead of Phi rounded to 4 decimals (they keep the
// table strictly rising where the rounding would repeat a value).
constexpr std::array<TableException, 10> kTableExceptions = {{{74, 77030},
                                                              {77, 77930},
                                                              {280, 99745},
                                                              {284, 99775},
                                                              {287, 99795},
                                                              {290, 99815},
                                                              {292, 99825},
                                                              {295, 99845},
                                                              {297, 99855},
                                                              {299, 99865}}};

const std::array<std::uint32_t, 301>& GaussTable() {
    // Built on first use; the language makes other threads wait until it is complete.
    static const std::array<std::uint32_t, 301> table = [] {
        std::array<std::uint32_t, 301> t{};
        for (int i = 0; i <= 300; ++i) {
            const double phi = 0.5 * std::erfc(-(i / 100.0) / std::sqrt(2.0));
            // For i = 100, z is 1.00 and Phi 0.84134 rounds to 8413, which becomes 84130 in units
            // of 1e-5.
            std::uint64_t probability = static_cast<std::uint64_t>(std::llround(phi * 10000.0)) * 10u;
            for (const TableException& e : kTableExceptions) {
                if (e.index == i)
                    probability = e.probability;
            }
            // Integer product: exact truncation of p * 4,294,967,295.
            t[static_cast<std::size_t>(i)] =
                static_cast<std::uint32_t>(probability * 0xFFFFFFFFull / 100000u);
        }
        return t;
    }();
    return table;
}

double Clamp0ToMax(double x) {
    // Written as a negated comparison so that NaN gives 0 as well.
    if (!(x >= 0.0))
        return 0.0;
    return x > DBL_MAX ? DBL_MAX : x;
}

} // namespace

std::int32_t DrawRand() {
    // Seeded with 1, the state becomes 214013 + 2531011 = 2745024 and the draw is 41. The low 16
    // bits are left out because they repeat after shorter periods.
    return static_cast<std::int32_t>((NextState() >> 16) & 0x7FFFu);
}

// Reads no clock: it returns the whole 32-bit state, and each call advances the sequence DrawRand
// uses.
std::uint32_t ReadPerformanceCounterLow() {
    return NextState();
}

void SeedLawDraws(std::uint32_t seed) {
    t_generator.state = seed;
    t_generator.seeded = true;
}

double DrawUniform(double lower, double upper) {
    return lower + (upper - lower) * DrawRand() / kRandMax;
}

double DrawExponential(double lambda) {
    std::int32_t r = 0;
    // 0 is drawn again because its logarithm is infinite. A draw of 1 gives the largest value,
    // about 10.4 / lambda, and 32767 gives 0.
    while (r == 0)
        r = DrawRand();
    return -std::log(r / kRandMax) / lambda;
}

double DrawPareto(double scale, double shape) {
    double u = 1.0;
    // u = 1 would take the logarithm of 0; u = 0 gives scale, the smallest value.
    while (u == 1.0)
        u = DrawRand() / kRandMax;
    return scale * std::exp(-std::log(1.0 - u) / shape);
}

std::uint32_t GaussTableEntry(int i) {
    return GaussTable()[static_cast<std::size_t>(i)];
}

double GaussFromUniform32(std::uint32_t c, double mean, double deviation) {
    const bool negative = c < 0x7FFFFFFFu;
    // The lower half is mirrored onto the upper one, as the table covers only z from 0 up: c =
    // 0x40000000 gives d = 0xBFFFFFFF, z about 0.67, then subtracted from the mean.
    const std::uint32_t d = negative ? 0xFFFFFFFFu - c : c;
    const auto& e = GaussTable();
    double z = 0.0;
    if (d < e[300]) {
        // Entries 0..299; d at or above entry 299 extrapolates from 298 and 299.
        int lo = 0;
        int hi = 299;
        int mid = 150;
        // Entry 0 is 0x7FFFFFFF and d is never below it, so entry lo stays at or below d
        // throughout.
        while (lo < hi - 1) {
            if (d < e[static_cast<std::size_t>(mid)])
                hi = mid;
            else
                lo = mid;
            mid = (lo + hi) / 2;
        }
        const double low = e[static_cast<std::size_t>(lo)];
        const double high = e[static_cast<std::size_t>(hi)];
        z = (lo + (static_cast<double>(d) - low) / (high - low)) / 100.0;
    } else {
        std::size_t row = 0;
        // Needs no bounds check: the last threshold is 0xFFFFFFFF, which no d exceeds.
        while (kGaussTail[row].threshold < d)
            ++row;
        if (kGaussTail[row].threshold == d || row == 0) {
            z = kGaussTail[row].z;
        } else {
            const GaussTailRow& a = kGaussTail[row - 1];
            const GaussTailRow& b = kGaussTail[row];
            z = a.z + (b.z - a.z) * (static_cast<double>(d) - a.threshold) /
                          (static_cast<double>(b.threshold) - a.threshold);
        }
    }
    return std::trunc(negative ? 0.5 + mean - deviation * z : 0.5 + mean + deviation * z);
}

double DrawGauss(double mean, double deviation) {
    return GaussFromUniform32(ReadPerformanceCounterLow(), mean, deviation);
}

double DrawLawValue(const LawParameters& law) {
    double value = 0.0;
    switch (law.type) {
    case kLawUniform:
        value = DrawUniform(law.p1, law.p2);
        break;
    case kLawExponential:
        value = DrawExponential(law.p1);
        break;
    case kLawPareto:
        value = DrawPareto(law.p1, law.p2);
        break;
    case kLawGauss:
        // The largest draw is at z = 7; when even that is negative, drawing again never ends.
        if (!(std::trunc(0.5 + law.p1 + 7.0 * std::fabs(law.p2)) >= 0.0))
            return 0.0;
        do {
            // Negative values are drawn again rather than cut to 0, where they would pile up.
            value = DrawGauss(law.p1, law.p2);
        } while (value < 0.0);
        break;
    default:
        return 0.0;
    }
    // With 0.5 added, a caller that truncates rounds to the nearest whole number: 7.6 becomes 8.1,
    // then 8.
    return Clamp0ToMax(value + 0.5);
}

double ExponentialProbability(double lambda, std::int64_t c) {
    const double x = static_cast<double>(c);
    // The probability of c is that of the interval from c - 0.5 to c + 0.5. For lambda 0.1 and c =
    // 3 it is 0.7788 - 0.7047, about 0.074. At c = 0 the interval starts at 0.
    if (x - 0.5 > 0.0)
        return (1.0 - std::exp(-(x + 0.5) * lambda)) - (1.0 - std::exp(-(x - 0.5) * lambda));
    return 1.0 - std::exp(-0.5 * lambda);
}

// Takes shape before scale, the reverse of DrawPareto. Up to c = scale + 0.5 the interval runs
// from scale to scale + 0.5, since the law has nothing below scale.
double ParetoProbability(double shape, double scale, std::int64_t c) {
    const double x = static_cast<double>(c);
    if (x - 0.5 > scale)
        return (1.0 - std::pow(scale / (x + 0.5), shape)) - (1.0 - std::pow(scale / (x - 0.5), shape));
    return 1.0 - std::pow(scale / (scale + 0.5), shape);
}

// Uses the density at c for an interval one wide, not a difference as the two laws above do. The
// deviation must not be 0, as it divides.
double GaussProbability(double mean, double deviation, std::int64_t c) {
    const double offset = static_cast<double>(c) - mean;
    return 1.0 / (deviation * std::sqrt(6.283185307179586)) *
           std::exp(-IntegerPower(offset, 2) / (2.0 * IntegerPower(deviation, 2)));
}

double IntegerPower(double x, int n) {
    // Negating as unsigned also works for the smallest int, whose positive value an int cannot
    // hold.
    unsigned long long bits = n < 0 ? 0ull - static_cast<unsigned long long>(static_cast<long long>(n))
                                    : static_cast<unsigned long long>(n);
    double result = 1.0;
    while (bits != 0) {
        // Squares x for each bit of n and multiplies in those that are set: n = 5, binary 101,
        // gives x times x to the fourth.
        if ((bits & 1u) != 0)
            result *= x;
        x *= x;
        bits >>= 1;
    }
    return n < 0 ? 1.0 / result : result;
}

} // namespace ondara
