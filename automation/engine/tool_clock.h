#pragma once

// Time of the tool's waits: the WAIT countdown and the readiness polling. Tests install a clock
// whose sleeps only move its time on.

#include <cstdint>

namespace ondara {

class ToolClock {
public:
    virtual ~ToolClock() = default;
    // Milliseconds of a monotonic clock.
    virtual std::uint64_t NowMs() = 0;
    virtual void SleepMs(std::uint32_t ms) = 0;
};

// CLOCK_MONOTONIC and real sleeps.
ToolClock& SystemToolClock();

} // namespace ondara
