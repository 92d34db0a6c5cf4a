#pragma once

// Automation's link to the main program: one shared binding that the two executors and the
// keep-alive thread call through at once, made and dropped by the GUI thread around a run.

#include "automation/engine/tool_state.h"
#include "automation_interface/automation_proxy.h"
#include "platform/wait_delay.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ondara {

inline constexpr std::int32_t kExpectedMainProgramVersion = 0x20700000;

// Status codes of the other system's RPC runtime, which the result texts report.
inline constexpr std::int32_t kRpcServerUnavailable = 1722;
inline constexpr std::int32_t kRpcCallFailed = 1726;
inline constexpr std::int32_t kRpcProtocolError = 1728;
inline constexpr std::int32_t kRpcUnknownInterface = 1717;
inline constexpr std::int32_t kRpcCallTimedOut = 1818;

// The exception code of a failed call (0 for a call that succeeded).
std::int32_t RpcExceptionCode(const AutomationCall& call);

// An answer no main program gives: the program on the port speaks something else, or does not
// know the automation interface. Asking it again soon brings the same answer.
bool NotTheMainProgram(const AutomationCall& call);

// "RPC connection with ODV2 failed. Can't send command. Return code %d" into a result.
void SetRpcFailureResult(CommandResult& result, std::int32_t exceptionCode);

// Readiness as CheckMainProgramReady reports it.
enum MainProgramCheck : std::int32_t {
    kCheckReady = 0,
    kCheckIncompatible = 2,
    kCheckNotUp = 3,
    kCheckConnectionActive = 4,
    kCheckFileTransfer = 5,
};

// How long a call may wait for the main program. Each failure past its bound is an RPC failure.
struct MainProgramCallBounds {
    // A command of a run's parts may honestly take long (16 connection starts); never made on
    // the GUI thread.
    std::chrono::milliseconds command{std::chrono::seconds(300)};
    // Every other call, the GUI thread's included: the main program answers them in milliseconds
    // on its RPC threads, so a few seconds only mean a main program that is stopped or not ours.
    std::chrono::milliseconds quick{std::chrono::seconds(5)};
};

class MainProgramClient final {
public:
    using Until = platform::rpc::CallDeadline;

    // `portSource` re-reads RPCPORT; it is asked before every bind.
    explicit MainProgramClient(std::function<std::int32_t()> portSource, MainProgramCallBounds bounds = {});
    // Traces the repeats of a failure still untold.
    ~MainProgramClient();
    MainProgramClient(const MainProgramClient&) = delete;
    MainProgramClient& operator=(const MainProgramClient&) = delete;

    // 1 bound, 0 failed (a port outside 1-65535).
    int Bind();
    void Unbind();
    bool Bound();
    std::int32_t PortText() const { return m_lastPort.load(); }

    // Now plus the quick bound: one bound for a few calls in a row on the GUI thread.
    Until QuickDeadline() const;

    // Calls through the shared binding; without one they fail as an unreachable server. Without
    // `until` a call is bounded by its kind's bound from its start; `stop`, once set, ends the
    // call at once (it outlives the call).
    AutomationCall ExecuteCommand(bool sender, const CommandMessage& message, CommandResult& result);
    AutomationCall VersionOfODV2(Until until = {});
    AutomationCall IsODV2ReadyToExecuteScenario(Until until = {}, const platform::AbortEvent* stop = nullptr);
    AutomationCall PrepareODV2ForExecution(std::int32_t begin, std::int32_t stopAll, Until until = {});
    AutomationCall PoolServer();
    AutomationCall RegisterAutomationWindow(std::int32_t window, std::int32_t registerWindow);

    // Binds, checks the version and readiness and registers the tool's window, all by `until`.
    // The binding stays.
    std::int32_t CheckMainProgramReady(ToolState& state, Until until = {});

    // Outside a run these use a binding of their own, so the 500 ms watch never touches the run's.
    // The registration's call (an unreachable one without a binding).
    AutomationCall RegisterToolWindow(ToolState& state, Until until = {});
    void UnregisterToolWindow(ToolState& state);

    // The tool is going: every call in progress and every later one ends within the quick bound
    // of the first of these (whatever its own bound), so no thread joined at exit waits longer.
    void EndCallsWithTool();

private:
    std::shared_ptr<AutomationProxy> Proxy();
    std::shared_ptr<AutomationProxy> MakeProxy();
    AutomationCall RegisterWith(AutomationProxy& proxy, ToolState& state, std::int32_t flag, Until until);
    Until Bounded(Until until) const;
    // How a stopped call was stopped.
    enum class StoppedBy { kEnd, kEndBeforeItBegan, kItsOwnStop };
    // Makes `call` (whose own stop is `stop`, if any) and traces why it failed; returns the call.
    template <typename Call>
    AutomationCall Traced(const char* procedure, std::chrono::milliseconds bound, Call&& call,
                          const platform::AbortEvent* stop = nullptr) const {
        const bool begunPastEnd = EndHasPassed();
        const AutomationCall made = call();
        const StoppedBy by = stop != nullptr && stop->IsSet() ? StoppedBy::kItsOwnStop
                             : begunPastEnd                   ? StoppedBy::kEndBeforeItBegan
                                                              : StoppedBy::kEnd;
        return TraceFailure(procedure, made, bound, by);
    }
    AutomationCall TraceFailure(const char* procedure, AutomationCall call, std::chrono::milliseconds bound,
                                StoppedBy by) const;
    // Why a call failed, as its trace says it; empty for a call that did not fail.
    std::string FailureText(const char* procedure, const AutomationCall& call,
                            std::chrono::milliseconds bound, StoppedBy by) const;
    // The time the tool's end gives every call is over.
    bool EndHasPassed() const;

    // A procedure's failure that a program not the main program repeats at each question: traced
    // the first time, then counted, and the count traced once the failure changes or ends.
    struct RepeatedFailure {
        std::string text;
        std::uint32_t repeats = 0;
    };
    mutable std::mutex m_repeatsMutex;
    mutable std::map<std::string, RepeatedFailure> m_repeats;

    std::function<std::int32_t()> m_portSource;
    const MainProgramCallBounds m_bounds;
    // The tool's end, as every binding's stop event and the deadline it sets to every call
    // (steady-clock nanoseconds; 0 until the end).
    platform::AbortEvent m_end;
    std::atomic<std::int64_t> m_endDeadlineNs{0};
    platform::rpc::RpcBindingOptions m_options;
    std::mutex m_mutex;
    std::shared_ptr<AutomationProxy> m_proxy;
    std::atomic<std::int32_t> m_lastPort{0};
};

} // namespace ondara
