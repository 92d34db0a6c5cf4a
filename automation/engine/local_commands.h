#pragma once

// The commands a part runs in the tool itself: REPEAT / END REPEAT, WAIT, STOP SCENARIO and
// LAUNCH EXTERNAL APPLICATION. One instance per part, used by that part's executor only.

#include "automation/engine/command_record.h"
#include "automation/engine/date_time.h"
#include "automation/engine/frame_services.h"
#include "automation/engine/result_line.h"
#include "automation/engine/rpc_client.h"
#include "automation/engine/tool_clock.h"
#include "automation/engine/tool_state.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace ondara {

enum DispatchResult : int {
    kDispatchDone = 0,
    kDispatchSend = 1,
    kDispatchStopScenario = 2,
    kDispatchWaitAborted = 3,
    kDispatchWaitPast = 4,
    kDispatchNoMatchingRepeat = 5,
    kDispatchWaitSkipped = 6,
    kDispatchExternalFailed = 7,
};

enum WaitKind : std::int32_t {
    kWaitDuration = 16,
    kWaitDateTime = 28,
    kWaitPeriod = 29,
    kWaitTimeOfDay = 30,
};

struct RepeatInformation {
    std::uint32_t firstLine;
    std::uint32_t counter;
    std::uint32_t total;
};

// The milliseconds a WAIT lasts from `now` (a calendar time in the tool's time reference), or
// nullopt when its target is already past. Kinds other than the four wait nothing.
std::optional<std::int64_t> WaitDurationMs(const WaitParams& wait, const DateTime& now);

class LocalCommands final {
public:
    LocalCommands(bool sender, ToolState& state, MainProgramClient& client, FrameServices& services,
                  ToolClock& clock, UtcClock utcNow = SystemUtcNow);

    DispatchResult DispatchCommand(const CommandRecord& record, int& lineIndex, CommandResult& result);

    void BeginRepeat(int lineIndex, const CommandRecord& record);
    // The first line of the loop for another pass, or -1 after its last pass.
    int EndRepeat();
    std::size_t RepeatDepth() const { return m_repeats.size(); }
    std::optional<RepeatPosition> InnermostRepeat() const;
    void ClearRepeats() { m_repeats.clear(); }

    // 0 target past, 1 done, 2 aborted by Stop.
    int ExecuteWait(const CommandRecord& record);

    std::uint32_t ExternalExitCode() const { return m_externalExitCode; }
    // Set when the tool shuts down: a running external application is no longer waited for.
    void Abandon() { m_abandon.store(true); }

private:
    const bool m_sender;
    ToolState& m_state;
    MainProgramClient& m_client;
    FrameServices& m_services;
    ToolClock& m_clock;
    UtcClock m_utcNow;
    std::vector<RepeatInformation> m_repeats;
    std::uint32_t m_externalExitCode = 0;
    std::atomic<bool> m_abandon{false};
};

} // namespace ondara
