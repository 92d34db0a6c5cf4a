/*
 * Runs the repeat, wait, launch and stop commands inside the tool and tells the caller, through
 * the DispatchResult, how to go on; kDispatchSend hands a command back for sending. Open repeat
 * blocks form the m_repeats stack: Repeat pushes an entry, and End Repeat either moves the line
 * index back or pops it. For a wait, WaitDurationMs works out the length and ExecuteWait sits it
 * out, watching the run state so that a pause or stop takes effect.
 */
#include "automation/engine/local_commands.h"

#include "automation/engine/external_application.h"
#include "common/text_field.h"
#include "common/trace.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <tuple>

namespace ondara {
namespace {

constexpr std::int64_t kDaySeconds = 86400;
constexpr std::uint32_t kMaxRepeatCount = 9999;

// Calendar seconds through the local calendar conversion (daylight saving left to the system),
// as the tool compares its WAIT targets; a year before 1900 counts as 0.
std::int64_t CalendarSeconds(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1900) {
        return 0;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// Limits only what the countdown shows, not the wait itself. Thirty days are 2,592,000,000 ms and
// show as 2,147,483,647; an overrun that makes the remaining time negative shows as 0.
std::int32_t ClampMs(std::int64_t ms) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(ms, 0, INT32_MAX));
}

} // namespace

// An empty result means the target has passed, and an unknown kind gives 0. `now` must be in the
// same zone as the wait's fields, because both are converted alike and only their difference
// counts.
std::optional<std::int64_t> WaitDurationMs(const WaitParams& wait, const DateTime& now) {
    tzset();
    const std::int64_t nowSeconds =
        CalendarSeconds(now.year, now.month, now.day, now.hour, now.minute, now.second);
    // Copied to 64 bits because the products below outgrow 32 bits at about 25 days.
    const std::int64_t day = wait.day;
    const std::int64_t hour = wait.hour;
    const std::int64_t minute = wait.minute;
    const std::int64_t second = wait.second;
    switch (wait.kind) {
    case kWaitDateTime: {
        const std::int64_t target =
            CalendarSeconds(wait.year, wait.month, wait.day, wait.hour, wait.minute, wait.second);
        if (target < nowSeconds) {
            return std::nullopt;
        }
        // The extra second puts the end past the target second: from 10:00:00 to 10:00:05 gives
        // 6000 ms, and a target equal to now gives 1000 ms.
        const std::int64_t ms = (target - nowSeconds + 1) * 1000;
        Trace(kTraceGeneral, "Waitduring: %d", ClampMs(ms));
        return ms;
    }
    case kWaitTimeOfDay: {
        // An earlier time of day means tomorrow. At 14:00:00 a target of 09:30:00 is 19.5 hours
        // away, 70,201,000 ms with the extra second if the clocks do not change. An equal time
        // still counts as today.
        const bool earlier =
            std::tie(wait.hour, wait.minute, wait.second) < std::tie(now.hour, now.minute, now.second);
        DateTime targetDay = now;
        if (earlier) {
            const std::time_t tomorrow = static_cast<std::time_t>(nowSeconds + kDaySeconds);
            std::tm tm{};
            localtime_r(&tomorrow, &tm);
            targetDay.year = tm.tm_year + 1900;
            targetDay.month = tm.tm_mon + 1;
            targetDay.day = tm.tm_mday;
        }
        const std::int64_t target = CalendarSeconds(targetDay.year, targetDay.month, targetDay.day, wait.hour,
                                                    wait.minute, wait.second);
        if (target < nowSeconds) {
            return std::nullopt;
        }
        return (target - nowSeconds + 1) * 1000;
    }
    case kWaitPeriod:
        // The extra millisecond vanishes when ExecuteWait divides by 1000: two minutes give
        // 120,001 ms and a wait of 120 seconds.
        return (((day * 24 + hour) * 60 + minute) * 60 + second) * 1000 + 1;
    case kWaitDuration:
        return ((hour * 60 + minute) * 60 + second) * 1000 + 1;
    default:
        return 0;
    }
}

LocalCommands::LocalCommands(bool sender, ToolState& state, MainProgramClient& client,
                             FrameServices& services, ToolClock& clock, UtcClock utcNow)
    : m_sender(sender), m_state(state), m_client(client), m_services(services), m_clock(clock),
      m_utcNow(std::move(utcNow)) {}

void LocalCommands::BeginRepeat(int lineIndex, const CommandRecord& record) {
    // A count the page could not have written still makes one pass, never billions.
    const std::int32_t count = record.message.params.repeat.count;
    const std::uint32_t total =
        static_cast<std::uint32_t>(std::clamp<std::int32_t>(count, 1, kMaxRepeatCount));
    // The block starts on the line after Repeat, and the counter starts at 1 because the first
    // pass is about to run.
    m_repeats.push_back({static_cast<std::uint32_t>(lineIndex + 1), 1, total});
}

// Returns the line to jump back to, or -1 to go on after the block. With a total of 3, the first
// two calls jump back and the third pops the entry, which makes the enclosing block the innermost
// again.
int LocalCommands::EndRepeat() {
    if (m_repeats.empty()) {
        return -1;
    }
    RepeatInformation& top = m_repeats.back();
    if (top.counter >= top.total) {
        m_repeats.pop_back();
        return -1;
    }
    ++top.counter;
    return static_cast<int>(top.firstLine);
}

std::optional<RepeatPosition> LocalCommands::InnermostRepeat() const {
    if (m_repeats.empty()) {
        return std::nullopt;
    }
    return RepeatPosition{m_repeats.back().counter, m_repeats.back().total};
}

// Returns 0 when the target has passed, 1 when the wait ran out and 2 when the run went idle
// meanwhile.
int LocalCommands::ExecuteWait(const CommandRecord& record) {
    DateTime now = m_utcNow();
    if (m_state.useLocalTime.load()) {
        now = UtcToLocal(now);
    }
    const std::optional<std::int64_t> wait = WaitDurationMs(record.message.params.wait, now);
    if (!wait) {
        return 0;
    }
    const std::int64_t seconds = *wait / 1000;
    std::int64_t start = static_cast<std::int64_t>(m_clock.NowMs() / 1000);
    m_services.SetWaitCountdown(m_sender, true, 0, ClampMs(seconds * 1000));
    if (seconds > 0) {
        while (m_state.State() != kRunIdle) {
            // Paused time does not count.
            while (m_state.State() == kRunPaused) {
                m_clock.SleepMs(1000);
                // Moving the start along holds the elapsed time still: with start 100 and five
                // paused seconds, start becomes 105, so clock second 110 counts as 5 elapsed.
                ++start;
            }
            m_clock.SleepMs(1000);
            const std::int64_t elapsed = static_cast<std::int64_t>(m_clock.NowMs() / 1000) - start;
            m_services.SetWaitCountdown(m_sender, true, ClampMs(elapsed * 1000),
                                        ClampMs((seconds - elapsed) * 1000));
            if (elapsed >= seconds) {
                break;
            }
        }
    }
    m_services.SetWaitCountdown(m_sender, false, 0, 0);
    return m_state.State() == kRunIdle ? 2 : 1;
}

DispatchResult LocalCommands::DispatchCommand(const CommandRecord& record, int& lineIndex,
                                              CommandResult& result) {
    CopyText(result.severity, "0");
    // Receiver types are brought down to the sender's numbers so that one switch serves both
    // parts; 30 becomes 14, for instance. This works because the commands handled here have the
    // same position in both lists.
    const std::int32_t base = IsSenderRecord(record) ? 0 : 16;
    const std::int32_t type = TypeOf(record) - base;
    switch (type) {
    case kSenderEndRepeat:
        if (!m_repeats.empty()) {
            if (const int first = EndRepeat(); first != -1) {
                // This is the index of the Repeat line itself, so the caller has to advance by one
                // after the call to reach the block's first line without starting the repeat anew.
                lineIndex = first - 1;
            }
        }
        return kDispatchDone;
    case kSenderRepeat:
        BeginRepeat(lineIndex, record);
        return kDispatchDone;
    case kSenderStopScenario:
        return kDispatchStopScenario;
    case kSenderWait: {
        // Single stepping skips the wait altogether, even if its target has passed.
        if (m_state.State() == kRunStepping) {
            return kDispatchWaitSkipped;
        }
        const int waited = ExecuteWait(record);
        if (waited == 2) {
            return kDispatchWaitAborted;
        }
        if (waited == 0) {
            return kDispatchWaitPast;
        }
        // A failed call after the wait is recorded in `result`, but the command still counts as
        // done.
        const AutomationCall call = m_client.PoolServer();
        if (!call.Ok()) {
            SetRpcFailureResult(result, RpcExceptionCode(call));
        }
        return kDispatchDone;
    }
    case kSenderLaunch: {
        const LaunchParams& launch = record.message.params.launch;
        const std::string_view line = TextOf(launch.commandLine);
        // Blocks this thread until the program ends or m_abandon is set. A non-zero exit code
        // counts as a failure, and so do a failed start and an abandoned wait, which both return
        // 1.
        m_externalExitCode = LaunchExternalApplication(line, &m_abandon);
        return m_externalExitCode == 0 ? kDispatchDone : kDispatchExternalFailed;
    }
    default:
        // Repeat and the other local commands were caught by the cases above, so what is left in
        // this range goes to the main program. Types outside it, such as comments, need no action.
        if (type >= kSenderLoadContext && type <= kSenderDisableExport) {
            return kDispatchSend;
        }
        return kDispatchDone;
    }
}

} // namespace ondara
