/*
 * Asks the main program repeatedly whether it can execute a scenario, until it is ready, the run
 * turns idle or running, stop is set, or the time limit passes. Answers that no main program would
 * give go to the backoff, which sets the pauses and can end the poll early.
 */
#include "automation/engine/readiness_poll.h"

#include "automation/engine/ask_backoff.h"

#include <algorithm>

namespace ondara {

ReadyPoll PollMainProgramReady(MainProgramClient& client, const ToolState& state, ToolClock& clock,
                               const platform::AbortEvent& stop, const std::function<void(bool)>& refusing) {
    ReadyPoll poll;
    AskBackoff backoff(kReadyPollPeriodMs, kReadyPollLongestWaitMs);
    const std::uint64_t start = clock.NowMs();
    while (poll.elapsedMs < kReadyPollLimitMs) {
        const std::int32_t runState = state.State();
        if (runState == kRunIdle || runState == kRunRunning || stop.IsSet()) {
            break;
        }
        const AutomationCall call = client.IsODV2ReadyToExecuteScenario({}, &stop);
        // Tested before the answer is noted, so a call cut short by the stop is not counted as a
        // refusal.
        if (stop.IsSet()) {
            break;
        }
        const bool wasRefusing = backoff.Refusals() != 0;
        backoff.Note(NotTheMainProgram(call), clock.NowMs());
        // Reports changes only, and before the ready test, so a recovery is announced even when
        // this answer ends the poll.
        if (refusing && wasRefusing != (backoff.Refusals() != 0)) {
            refusing(!wasRefusing);
        }
        if (!call.Ok()) {
            poll.lastException = RpcExceptionCode(call);
        } else if (call.value == kCheckReady) {
            break;
        }
        if (backoff.RefusedForMs(clock.NowMs()) >= kNotMainProgramLimitMs) {
            poll.notMainProgram = true;
            break;
        }
        // The wait in steps of the period, so the run's end is not kept waiting by a long one.
        for (std::uint32_t waited = 0; waited < backoff.WaitMs() && !stop.IsSet();) {
            const std::uint32_t step = std::min(kReadyPollPeriodMs, backoff.WaitMs() - waited);
            clock.SleepMs(step);
            waited += step;
        }
        // Measured on the clock, so time spent inside the call counts toward the limit as well as
        // the waits.
        poll.elapsedMs = clock.NowMs() - start;
    }
    return poll;
}

} // namespace ondara
