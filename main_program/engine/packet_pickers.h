#pragma once

// The three pickers of a send loop: packet size, fill byte and inter-packet delay. Each follows its
// mode (fixed, random, alternated, ramp, and for the delay a law); automatic mode gives a fixed
// answer. An invalid setting gives 0.

#include "main_program/core/context_image.h"
#include "main_program/engine/send_context.h"

#include <array>
#include <cstdint>

namespace ondara {

// The largest packet a send buffer holds; larger picked sizes are cut to it.
inline constexpr std::int32_t kLargestPacketSize = 65535;

// A ramp step of 0 is written back as 1 into g.
std::int32_t NextPacketSize(TrafficGeneratorParameters& g, PickerState& state, bool unitaryMode,
                            std::int32_t automaticPacketSize);
std::uint8_t NextFillByte(TrafficGeneratorParameters& g, FillPickerState& state, bool unitaryMode);
std::int32_t NextInterPacketDelay(TrafficGeneratorParameters& g, PickerState& state, bool unitaryMode,
                                  const std::array<LawParameters, kLawCount>& delayLaws);

std::int32_t NextPacketSize(SendContext& ctx);
std::uint8_t NextFillByte(SendContext& ctx);
std::int32_t NextInterPacketDelay(SendContext& ctx);

// The delay picker always gives 0 (automatic mode, or a fixed delay of 0): such runs may batch.
bool DelayIsAlwaysZero(const SendContext& ctx);

} // namespace ondara
