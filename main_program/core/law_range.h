#pragma once

// The smallest and largest values a law can give, for the law range texts and the draws.

#include "main_program/core/context_image.h"

namespace ondara {

double LawMinimum(const LawParameters& law);
double LawMaximum(const LawParameters& law);

} // namespace ondara
