#pragma once

// The one millisecond clock of the programs: CLOCK_MONOTONIC cut to 32 bits, so it wraps like
// the tick counts that the traffic header carries. Differences are taken in uint32 arithmetic.

#include <cstdint>

namespace ondara::platform {

std::uint64_t MonotonicNs();
inline std::uint32_t MonotonicMs() {
    return static_cast<std::uint32_t>(MonotonicNs() / 1000000u);
}

} // namespace ondara::platform
