/*
 * Folds CLOCK_MONOTONIC's seconds and nanoseconds into one 64-bit count: 2 s and 5 ns give
 * 2000000005.
 */
#include "platform/clock.h"

#include <ctime>

namespace ondara::platform {

std::uint64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

} // namespace ondara::platform
