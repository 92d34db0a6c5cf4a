#include "automation/engine/rpc_client.h"

#include "common/text_field.h"
#include "common/trace.h"

#include <cstdio>

namespace ondara {

using platform::rpc::RpcStatus;

std::int32_t RpcExceptionCode(const AutomationCall& call) {
    switch (call.status) {
    case RpcStatus::kOk:
        return 0;
    case RpcStatus::kConnectFailed:
        return kRpcServerUnavailable;
    case RpcStatus::kBindRejected:
        return kRpcUnknownInterface;
    case RpcStatus::kFault:
        return static_cast<std::int32_t>(call.faultStatus);
    case RpcStatus::kProtocolError:
        return kRpcProtocolError;
    case RpcStatus::kTimeout:
        return kRpcCallTimedOut;
    case RpcStatus::kConnectionLost:
        return kRpcCallFailed;
    }
    return kRpcCallFailed;
}

void SetRpcFailureResult(CommandResult& result, std::int32_t exceptionCode) {
    char text[sizeof result.text];
    std::snprintf(text, sizeof text, "%s. Return code %d",
                  "RPC connection with ODV2 failed. Can't send command", exceptionCode);
    CopyText(result.severity, "2");
    CopyText(result.text, text);
}

MainProgramClient::MainProgramClient(std::function<std::int32_t()> portSource,
                                     platform::rpc::RpcBindingOptions options)
    : m_portSource(std::move(portSource)), m_options(options) {}

std::shared_ptr<AutomationProxy> MainProgramClient::MakeProxy() {
    const std::int32_t port = m_portSource ? m_portSource() : 1002;
    m_lastPort.store(port);
    if (port < 1 || port > 65535) {
        Trace(kTraceGeneral, "RCP binding failed cause %d", port);
        return nullptr;
    }
    return std::make_shared<AutomationProxy>("127.0.0.1", static_cast<std::uint16_t>(port), m_options);
}

int MainProgramClient::Bind() {
    std::shared_ptr<AutomationProxy> proxy = MakeProxy();
    std::lock_guard lock(m_mutex);
    m_proxy = std::move(proxy);
    return m_proxy ? 1 : 0;
}

void MainProgramClient::Unbind() {
    std::shared_ptr<AutomationProxy> old;
    {
        std::lock_guard lock(m_mutex);
        old.swap(m_proxy);
    }
    // Calls still running keep their copy; the binding goes with the last of them.
}

bool MainProgramClient::Bound() {
    std::lock_guard lock(m_mutex);
    return m_proxy != nullptr;
}

std::shared_ptr<AutomationProxy> MainProgramClient::Proxy() {
    std::lock_guard lock(m_mutex);
    return m_proxy;
}

namespace {

AutomationCall Unreachable() {
    AutomationCall call;
    call.status = RpcStatus::kConnectFailed;
    return call;
}

} // namespace

AutomationCall MainProgramClient::ExecuteCommand(bool sender, const CommandMessage& message,
                                                 CommandResult& result) {
    const std::shared_ptr<AutomationProxy> proxy = Proxy();
    if (!proxy) {
        return Unreachable();
    }
    return sender ? proxy->ExecuteSenderCommand(message, result)
                  : proxy->ExecuteReceiverCommand(message, result);
}

AutomationCall MainProgramClient::VersionOfODV2() {
    const std::shared_ptr<AutomationProxy> proxy = Proxy();
    return proxy ? proxy->VersionOfODV2() : Unreachable();
}

AutomationCall MainProgramClient::IsODV2ReadyToExecuteScenario() {
    const std::shared_ptr<AutomationProxy> proxy = Proxy();
    return proxy ? proxy->IsODV2ReadyToExecuteScenario() : Unreachable();
}

AutomationCall MainProgramClient::PrepareODV2ForExecution(std::int32_t begin, std::int32_t stopAll) {
    const std::shared_ptr<AutomationProxy> proxy = Proxy();
    return proxy ? proxy->PrepareODV2ForExecution(begin, stopAll) : Unreachable();
}

AutomationCall MainProgramClient::PoolServer() {
    const std::shared_ptr<AutomationProxy> proxy = Proxy();
    return proxy ? proxy->PoolServer() : Unreachable();
}

AutomationCall MainProgramClient::RegisterAutomationWindow(std::int32_t window, std::int32_t registerWindow) {
    const std::shared_ptr<AutomationProxy> proxy = Proxy();
    return proxy ? proxy->RegisterAutomationWindow(window, registerWindow) : Unreachable();
}

std::int32_t MainProgramClient::CheckMainProgramReady(ToolState& state) {
    if (Bind() == 0) {
        return kCheckNotUp;
    }
    const AutomationCall version = VersionOfODV2();
    if (!version.Ok()) {
        return kCheckNotUp;
    }
    if (version.value != kExpectedMainProgramVersion) {
        return kCheckIncompatible;
    }
    const AutomationCall ready = IsODV2ReadyToExecuteScenario();
    if (!ready.Ok()) {
        return kCheckNotUp;
    }
    RegisterToolWindow(state);
    switch (ready.value) {
    case kCheckReady:
    case kCheckConnectionActive:
    case kCheckFileTransfer:
        return ready.value;
    default:
        // Anything else the run cannot use yet: keep polling.
        return kCheckNotUp;
    }
}

void MainProgramClient::RegisterWith(AutomationProxy& proxy, ToolState& state, std::int32_t flag) {
    const AutomationCall call = proxy.RegisterAutomationWindow(state.toolWindow.load(), flag);
    if (call.Ok() && flag == 1) {
        state.mainProgramWindow.store(call.value);
    }
}

void MainProgramClient::RegisterToolWindow(ToolState& state) {
    const bool ownBinding = state.State() == kRunIdle && !state.runIssuedFlag.load();
    std::shared_ptr<AutomationProxy> proxy = ownBinding ? MakeProxy() : Proxy();
    if (!proxy) {
        if (ownBinding) {
            Trace(kTraceGeneral, "Can't bind ODV2 RPC Server");
        }
        return;
    }
    RegisterWith(*proxy, state, 1);
}

void MainProgramClient::UnregisterToolWindow(ToolState& state) {
    const bool ownBinding = state.State() == kRunIdle;
    std::shared_ptr<AutomationProxy> proxy = ownBinding ? MakeProxy() : Proxy();
    if (proxy) {
        RegisterWith(*proxy, state, 0);
    }
}

} // namespace ondara
