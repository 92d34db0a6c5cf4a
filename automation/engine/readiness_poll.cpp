#include "automation/engine/readiness_poll.h"

namespace ondara {

ReadyPoll PollMainProgramReady(MainProgramClient& client, const ToolState& state, ToolClock& clock,
                               const platform::AbortEvent& stop) {
    ReadyPoll poll;
    const std::uint64_t start = clock.NowMs();
    while (poll.elapsedMs < kReadyPollLimitMs) {
        const std::int32_t runState = state.State();
        if (runState == kRunIdle || runState == kRunRunning || stop.IsSet()) {
            break;
        }
        const AutomationCall call = client.IsODV2ReadyToExecuteScenario({}, &stop);
        if (stop.IsSet()) {
            break;
        }
        if (!call.Ok()) {
            poll.lastException = RpcExceptionCode(call);
        } else if (call.value == kCheckReady) {
            break;
        }
        clock.SleepMs(kReadyPollPeriodMs);
        poll.elapsedMs = clock.NowMs() - start;
    }
    return poll;
}

} // namespace ondara
