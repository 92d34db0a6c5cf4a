#include "main_program/core/law_range.h"

#include <cfloat>
#include <cmath>

namespace ondara {

namespace {

// The value of probability 0.999999; 1 - 0.999999 is deliberately left to f64 (slightly above 1e-6),
// which makes scale 100, shape 2 give 99,999 rather than 100,000.
double ParetoMaximum(double scale, double shape) {
    return scale * std::exp(-std::log(1.0 - 0.999999) / shape);
}

// Largest exponential draw: r = 1 of 32,767.
double ExponentialMaximum(double lambda) {
    return -std::log(1.0 / 32767.0) / lambda;
}

// The Gauss draw at the end of its tail table (z = 7), positive side.
double GaussMaximum(double mean, double deviation) {
    return std::trunc(0.5 + mean + 7.0 * deviation);
}

// Clamped to [0, largest f64], then truncated as the unsigned 64-bit count it stands for. NaN (a
// damaged law) counts as 0, and values from 2^64 on saturate at the largest double below 2^64, so
// every result converts to uint64 without overflow.
std::uint64_t AsCount(double value) {
    if (std::isnan(value) || value < 0.0) {
        return 0;
    }
    if (value > DBL_MAX) {
        value = DBL_MAX;
    }
    constexpr double kTwoTo64 = 18446744073709551616.0;
    constexpr double kLargestBelowTwoTo64 = 18446744073709549568.0;
    return static_cast<std::uint64_t>(value >= kTwoTo64 ? kLargestBelowTwoTo64 : std::trunc(value));
}

} // namespace

std::uint64_t LawMinimum(const LawParameters& law) {
    switch (law.type) {
    case kLawUniform:
    case kLawPareto:
        return AsCount(law.p1);
    default:
        return 0;
    }
}

std::uint64_t LawMaximum(const LawParameters& law) {
    switch (law.type) {
    case kLawUniform:
        return AsCount(law.p2);
    case kLawExponential:
        return AsCount(ExponentialMaximum(law.p1));
    case kLawPareto:
        return AsCount(ParetoMaximum(law.p1, law.p2));
    case kLawGauss:
        return AsCount(GaussMaximum(law.p1, law.p2));
    default:
        return 0;
    }
}

} // namespace ondara
