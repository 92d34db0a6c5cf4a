#pragma once

// Draws from the four traffic laws (start gaps, volumes, inter-packet delays) and the probabilities
// the law pages show. The ranges of a law are LawMinimum/LawMaximum in core/law_range.h.

#include "main_program/core/context_image.h"

#include <cstdint>

namespace ondara {

// The uniform source of the draws: the C run-time generator (x * 214,013 + 2,531,011 mod 2^32,
// 15 bits out), one per thread, seeded once with the millisecond tick on the thread's first draw.
// Reseeding before every draw would repeat one value for a whole millisecond and turn each law into
// a sawtooth of the clock.
std::int32_t DrawRand();
// A 32-bit uniform value for the Gauss lookup, from the same per-thread generator (its whole state).
// A performance counter read here would give rising, correlated values on rapid draws.
std::uint32_t ReadPerformanceCounterLow();
// Gives the calling thread's generator a known seed (tests, benchmarks).
void SeedLawDraws(std::uint32_t seed);

double DrawUniform(double lower, double upper);
double DrawExponential(double lambda);
double DrawPareto(double scale, double shape);
// trunc(0.5 + mean +/- deviation * z) kept as a double: a 32-bit result would wrap for means above
// 2^31 and make every draw negative, so the caller's "draw again while negative" would never end.
double DrawGauss(double mean, double deviation);
// The Gauss draw for one 32-bit source value (inverse lookup of the normal distribution).
double GaussFromUniform32(std::uint32_t c, double mean, double deviation);

// One value of the law plus 0.5 (callers truncate it, which rounds), never negative, at most the
// largest finite double. A law of unknown type, or a Gauss law that can only draw negative values,
// gives 0.0.
double DrawLawValue(const LawParameters& law);

// Probability that a draw rounds to the integer c (each integer stands for [c - 0.5, c + 0.5]).
double ExponentialProbability(double lambda, std::int64_t c);
// The probability itself (not divided by 100): the law information text multiplies it by 100 once.
double ParetoProbability(double shape, double scale, std::int64_t c);
// The normal density at c.
double GaussProbability(double mean, double deviation, std::int64_t c);

// x^n by squaring; a negative n gives the reciprocal, n = 0 gives 1.
double IntegerPower(double x, int n);

// Entry i of the normal table: Phi(i / 100), rounded to 4 decimals, times 0xFFFFFFFF (0 <= i <= 300).
std::uint32_t GaussTableEntry(int i);

} // namespace ondara
