#pragma once

// Default values of the configuration image.

#include "main_program/core/context_image.h"
#include "main_program/core/context_services.h"
#include "main_program/core/runtime_reset.h"

namespace ondara {

// The default traffic of a connection, the same for both parts.
TrafficGeneratorParameters DefaultGeneratorParameters();

// Fills any image with the defaults, law descriptions in the installation's units (usedUnit,
// core/units.h). Touches nothing else.
void FillDefaultContext(ContextImage& image, std::uint32_t usedUnit);

// Start-up and File New: the live image gets its defaults in the installation's units, reset wipes
// every run-time statistic and file serving may start again.
void InitDefaultContext(ContextImage& live, std::uint32_t usedUnit, ContextServices& services,
                        const RunTimeResetFunction& reset);

// Resets one part of an image (records, export block, columns) and leaves everything else,
// the source ports and the run-time destination flags of the records included.
// File New while a scenario runs resets only the part it addresses.
void ResetSideToDefaults(ContextImage& image, bool senderSide);

} // namespace ondara
