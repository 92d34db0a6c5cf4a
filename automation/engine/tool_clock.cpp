/*
 * Provides the process-wide real clock behind ToolClock: platform nanoseconds are cut down to
 * whole milliseconds, and a sleep blocks the calling thread for at least the time asked.
 */
#include "automation/engine/tool_clock.h"

#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace ondara {
namespace {

class SystemClock final : public ToolClock {
public:
    std::uint64_t NowMs() override { return platform::MonotonicNs() / 1000000u; }
    void SleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

} // namespace

ToolClock& SystemToolClock() {
    static SystemClock clock;
    return clock;
}

} // namespace ondara
