/*
 * Turns a procedure number and its marshalled arguments into one call on the servant, then
 * marshals what comes back. Arguments are read in full and checked first, so input the reader
 * rejects never reaches the servant and leaves the writer untouched. A return of zero means the
 * answer is complete; the other returns are fault codes.
 */
#include "automation_interface/automation_skeleton.h"

#include "automation_interface/automation_interface.h"
#include "automation_interface/command_marshal.h"
#include "platform/rpc/pdu.h"

namespace ondara {

platform::rpc::SyntaxId AutomationSkeleton::Syntax() const {
    return AutomationInterfaceSyntax();
}

std::uint16_t AutomationSkeleton::OperationCount() const {
    return kAutomationOperationCount;
}

std::uint32_t AutomationSkeleton::Dispatch(std::uint16_t opnum, platform::rpc::NdrReader& in,
                                           platform::rpc::NdrWriter& out,
                                           const platform::rpc::RpcCallContext& call) {
    std::int32_t result = 0;
    switch (opnum) {
    case kOpExecuteSenderCommand:
    case kOpExecuteReceiverCommand: {
        CommandMessage message;
        if (!ReadCommandMessage(in, message)) {
            return platform::rpc::kFaultBadStubData;
        }
        // Zeroed first, so a servant that fills in nothing still sends defined bytes.
        CommandResult commandResult{};
        result = opnum == kOpExecuteSenderCommand
                     ? m_servant.ExecuteSenderCommand(message, commandResult, call)
                     : m_servant.ExecuteReceiverCommand(message, commandResult, call);
        // The record goes out before the procedure's own result, which is appended after the
        // switch.
        WriteCommandResult(out, commandResult);
        break;
    }
    case kOpVersionOfODV2:
        result = m_servant.VersionOfODV2();
        break;
    case kOpIsODV2ReadyToExecuteScenario:
        result = m_servant.IsODV2ReadyToExecuteScenario(call);
        break;
    case kOpPrepareODV2ForExecution: {
        // Separate statements fix the wire order, begin before stopAll; written as call arguments,
        // the two reads could run in either order.
        const std::int32_t begin = in.I32();
        const std::int32_t stopAll = in.I32();
        if (!in.Ok()) {
            return platform::rpc::kFaultBadStubData;
        }
        result = m_servant.PrepareODV2ForExecution(begin, stopAll, call);
        break;
    }
    case kOpPoolServer:
        result = m_servant.PoolServer();
        break;
    case kOpRegisterAutomationWindow: {
        const std::int32_t window = in.I32();
        const std::int32_t registerWindow = in.I32();
        if (!in.Ok()) {
            return platform::rpc::kFaultBadStubData;
        }
        result = m_servant.RegisterAutomationWindow(window, registerWindow, call);
        break;
    }
    default:
        return platform::rpc::kFaultOpRangeError;
    }
    out.I32(result);
    return 0;
}

} // namespace ondara
