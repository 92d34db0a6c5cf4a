#pragma once

// The smallest and largest values a law can give, for the law range texts and the draws.

#include "main_program/core/context_image.h"

#include <cstdint>

namespace ondara {

// Whole values in the unit of the law's table, clamped at 0 and saturated below 2^64.
std::uint64_t LawMinimum(const LawParameters& law);
std::uint64_t LawMaximum(const LawParameters& law);

} // namespace ondara
