#pragma once

// Waiting for a main program that is still starting: IsODV2ReadyToExecuteScenario every 200 ms
// for at most 300 s, as long as the run still waits for it and `stop` is not set (which also
// ends a call in progress).

#include "automation/engine/rpc_client.h"
#include "automation/engine/tool_clock.h"
#include "automation/engine/tool_state.h"
#include "platform/wait_delay.h"

#include <cstdint>

namespace ondara {

inline constexpr std::uint32_t kReadyPollPeriodMs = 200;
inline constexpr std::uint64_t kReadyPollLimitMs = 300000;

struct ReadyPoll {
    std::uint64_t elapsedMs = 0;
    std::int32_t lastException = 0; // 0 when the main program answered every poll
};

ReadyPoll PollMainProgramReady(MainProgramClient& client, const ToolState& state, ToolClock& clock,
                               const platform::AbortEvent& stop);

} // namespace ondara
