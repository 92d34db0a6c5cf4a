#pragma once

// The codes a traffic generator record holds, as the engine reads them: its source and the mode of
// each picker. The record stores them as integers.

#include "main_program/core/context_image.h"

#include <cstdint>

namespace ondara {

enum class GeneratorType : std::int32_t { Law = 0, Packets = 1, File = 2 };

// Size, fill byte and delay pickers; only the delay has a law.
enum class PickerMode : std::int32_t { Fixed = 0, Random = 1, Alternate = 2, Ramp = 3, Law = 4 };

inline GeneratorType GeneratorTypeOf(const TrafficGeneratorParameters& g) {
    return static_cast<GeneratorType>(g.generatorType);
}

inline PickerMode PickerModeOf(std::int32_t mode) {
    return static_cast<PickerMode>(mode);
}

} // namespace ondara
