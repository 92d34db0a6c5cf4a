#include "automation_interface/automation_proxy.h"

#include "automation_interface/automation_interface.h"
#include "automation_interface/command_marshal.h"

namespace ondara {

using platform::rpc::NdrReader;
using platform::rpc::NdrWriter;
using platform::rpc::RpcStatus;

AutomationProxy::AutomationProxy(std::string host, std::uint16_t port,
                                 platform::rpc::RpcBindingOptions options)
    : m_binding(std::move(host), port, AutomationInterfaceSyntax(), options) {}

AutomationCall AutomationProxy::Call(std::uint16_t opnum, const NdrWriter& in, CommandResult* result) {
    const platform::rpc::RpcCallResult reply = m_binding.Call(opnum, in.Buffer());
    AutomationCall call;
    call.status = reply.status;
    call.faultStatus = reply.faultStatus;
    if (reply.status != RpcStatus::kOk) {
        return call;
    }
    NdrReader out(reply.stub, reply.littleEndian);
    CommandResult received{};
    if (result != nullptr) {
        ReadCommandResult(out, received);
    }
    call.value = out.I32();
    if (!out.Ok()) {
        call.status = RpcStatus::kProtocolError;
        call.value = 0;
        return call;
    }
    if (result != nullptr) {
        *result = received;
    }
    return call;
}

AutomationCall AutomationProxy::ExecuteSenderCommand(const CommandMessage& message, CommandResult& result) {
    NdrWriter in;
    WriteCommandMessage(in, message);
    return Call(kOpExecuteSenderCommand, in, &result);
}

AutomationCall AutomationProxy::ExecuteReceiverCommand(const CommandMessage& message, CommandResult& result) {
    NdrWriter in;
    WriteCommandMessage(in, message);
    return Call(kOpExecuteReceiverCommand, in, &result);
}

AutomationCall AutomationProxy::VersionOfODV2() {
    return Call(kOpVersionOfODV2, NdrWriter(), nullptr);
}

AutomationCall AutomationProxy::IsODV2ReadyToExecuteScenario() {
    return Call(kOpIsODV2ReadyToExecuteScenario, NdrWriter(), nullptr);
}

AutomationCall AutomationProxy::PrepareODV2ForExecution(std::int32_t begin, std::int32_t stopAll) {
    NdrWriter in;
    in.I32(begin);
    in.I32(stopAll);
    return Call(kOpPrepareODV2ForExecution, in, nullptr);
}

AutomationCall AutomationProxy::PoolServer() {
    return Call(kOpPoolServer, NdrWriter(), nullptr);
}

AutomationCall AutomationProxy::RegisterAutomationWindow(std::int32_t window, std::int32_t registerWindow) {
    NdrWriter in;
    in.I32(window);
    in.I32(registerWindow);
    return Call(kOpRegisterAutomationWindow, in, nullptr);
}

} // namespace ondara
