#pragma once

// Waiting for a main program that is still starting: IsODV2ReadyToExecuteScenario every 200 ms
// for at most 300 s, as long as the run still waits for it and `stop` is not set (which also
// ends a call in progress). A program on the port that answers as no main program does is asked
// less and less often (AskBackoff), and given up once it has done so for 10 s.

#include "automation/engine/rpc_client.h"
#include "automation/engine/tool_clock.h"
#include "automation/engine/tool_state.h"
#include "platform/wait_delay.h"

#include <cstdint>
#include <functional>

namespace ondara {

inline constexpr std::uint32_t kReadyPollPeriodMs = 200;
inline constexpr std::uint32_t kReadyPollLongestWaitMs = 3200;
inline constexpr std::uint64_t kReadyPollLimitMs = 300000;
inline constexpr std::uint64_t kNotMainProgramLimitMs = 10000;

struct ReadyPoll {
    std::uint64_t elapsedMs = 0;
    std::int32_t lastException = 0; // 0 when the main program answered every poll
    // The poll gave up: the program on the port is not the main program.
    bool notMainProgram = false;
};

// `refusing` is told when the program on the port begins to answer as no main program does (true)
// and when it no longer does (false).
ReadyPoll PollMainProgramReady(MainProgramClient& client, const ToolState& state, ToolClock& clock,
                               const platform::AbortEvent& stop,
                               const std::function<void(bool refusing)>& refusing = {});

} // namespace ondara
