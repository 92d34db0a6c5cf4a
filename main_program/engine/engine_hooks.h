#pragma once

#include "main_program/core/runtime_reset.h"

namespace ondara {

struct ContextImage;
struct TrafficState;

// The run-time reset the context operations call on loads and File New, clearing the engine's
// status records in traffic (the averaging period follows live). Both must outlive the function.
RunTimeResetFunction RunTimeResetFor(TrafficState& traffic, const ContextImage& live);

} // namespace ondara
