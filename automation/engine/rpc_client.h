#pragma once

// Automation's link to the main program: one shared binding that the two executors and the
// keep-alive thread call through at once, made and dropped by the GUI thread around a run.

#include "automation/engine/tool_state.h"
#include "automation_interface/automation_proxy.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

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

class MainProgramClient final {
public:
    // `portSource` re-reads RPCPORT; it is asked before every bind.
    explicit MainProgramClient(std::function<std::int32_t()> portSource,
                               platform::rpc::RpcBindingOptions options = {});

    // 1 bound, 0 failed (a port outside 1-65535).
    int Bind();
    void Unbind();
    bool Bound();
    std::int32_t PortText() const { return m_lastPort.load(); }

    // Calls through the shared binding; without one they fail as an unreachable server.
    AutomationCall ExecuteCommand(bool sender, const CommandMessage& message, CommandResult& result);
    AutomationCall VersionOfODV2();
    AutomationCall IsODV2ReadyToExecuteScenario();
    AutomationCall PrepareODV2ForExecution(std::int32_t begin, std::int32_t stopAll);
    AutomationCall PoolServer();
    AutomationCall RegisterAutomationWindow(std::int32_t window, std::int32_t registerWindow);

    // Binds, checks the version and readiness and registers the tool's window. The binding stays.
    std::int32_t CheckMainProgramReady(ToolState& state);

    // Outside a run these use a binding of their own, so the 500 ms watch never touches the run's.
    void RegisterToolWindow(ToolState& state);
    void UnregisterToolWindow(ToolState& state);

private:
    std::shared_ptr<AutomationProxy> Proxy();
    std::shared_ptr<AutomationProxy> MakeProxy();
    void RegisterWith(AutomationProxy& proxy, ToolState& state, std::int32_t flag);

    std::function<std::int32_t()> m_portSource;
    platform::rpc::RpcBindingOptions m_options;
    std::mutex m_mutex;
    std::shared_ptr<AutomationProxy> m_proxy;
    std::atomic<std::int32_t> m_lastPort{0};
};

} // namespace ondara
