/*
 * Client side of the interface: each public method writes its arguments into an NDR buffer and
 * hands it, with its operation number, to Call. Call makes the round trip through the binding and
 * decodes the answer. Transport failures and undecodable answers both come back in the status of
 * the AutomationCall.
 */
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

// A null result means that the answer holds only the 32-bit return value. The caller's result is
// written only when the whole answer has been decoded.
AutomationCall AutomationProxy::Call(std::uint16_t opnum, const NdrWriter& in, CommandResult* result,
                                     const Until& until, int stopFd) {
    const platform::rpc::RpcCallResult reply = m_binding.Call(opnum, in.Buffer(), until, stopFd);
    AutomationCall call;
    call.status = reply.status;
    call.faultStatus = reply.faultStatus;
    call.answerBytes = reply.answerBytes;
    // Without a successful reply the stub is not decoded; the caller gets the status, fault code
    // and answer size.
    if (reply.status != RpcStatus::kOk) {
        return call;
    }
    NdrReader out(reply.stub, reply.littleEndian);
    // Decoded into a local first, so a truncated answer cannot leave the caller's result half
    // filled.
    CommandResult received{};
    if (result != nullptr) {
        ReadCommandResult(out, received);
    }
    // The return value follows the command result in the answer, so it can only be read after it.
    call.value = out.I32();
    // One check after the last read covers the answer; the value is zeroed so that a number from a
    // broken answer is not taken for a real one.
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

AutomationCall AutomationProxy::ExecuteSenderCommand(const CommandMessage& message, CommandResult& result,
                                                     Until until) {
    NdrWriter in;
    WriteCommandMessage(in, message);
    return Call(kOpExecuteSenderCommand, in, &result, until);
}

AutomationCall AutomationProxy::ExecuteReceiverCommand(const CommandMessage& message, CommandResult& result,
                                                       Until until) {
    NdrWriter in;
    WriteCommandMessage(in, message);
    // The request has the same layout as a sender command; only the operation number tells them
    // apart.
    return Call(kOpExecuteReceiverCommand, in, &result, until);
}

AutomationCall AutomationProxy::VersionOfODV2(Until until) {
    return Call(kOpVersionOfODV2, NdrWriter(), nullptr, until);
}

AutomationCall AutomationProxy::IsODV2ReadyToExecuteScenario(Until until, int stopFd) {
    return Call(kOpIsODV2ReadyToExecuteScenario, NdrWriter(), nullptr, until, stopFd);
}

AutomationCall AutomationProxy::PrepareODV2ForExecution(std::int32_t begin, std::int32_t stopAll,
                                                        Until until) {
    NdrWriter in;
    // Both values are plain 32-bit integers, so swapping the two writes would still encode without
    // an error and change the meaning.
    in.I32(begin);
    in.I32(stopAll);
    return Call(kOpPrepareODV2ForExecution, in, nullptr, until);
}

AutomationCall AutomationProxy::PoolServer(Until until) {
    return Call(kOpPoolServer, NdrWriter(), nullptr, until);
}

AutomationCall AutomationProxy::RegisterAutomationWindow(std::int32_t window, std::int32_t registerWindow,
                                                         Until until) {
    NdrWriter in;
    // The window goes first, then the register value; the order is part of the request's layout.
    in.I32(window);
    in.I32(registerWindow);
    return Call(kOpRegisterAutomationWindow, in, nullptr, until);
}

} // namespace ondara
