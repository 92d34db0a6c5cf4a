#pragma once

// The main program's side of the interface: the seven procedures, called on the RPC call
// threads. `call.Stopping()` tells a procedure that waits to give up (the server shuts down).

#include "automation_interface/command_message.h"
#include "platform/rpc/rpc_interface.h"

#include <cstdint>

namespace ondara {

using platform::rpc::RpcCallContext;

class AutomationServant {
public:
    virtual ~AutomationServant() = default;

    virtual std::int32_t ExecuteSenderCommand(const CommandMessage& message, CommandResult& result,
                                              const RpcCallContext& call) = 0;
    virtual std::int32_t ExecuteReceiverCommand(const CommandMessage& message, CommandResult& result,
                                                const RpcCallContext& call) = 0;
    virtual std::int32_t VersionOfODV2() = 0;
    virtual std::int32_t IsODV2ReadyToExecuteScenario(const RpcCallContext& call) = 0;
    virtual std::int32_t PrepareODV2ForExecution(std::int32_t begin, std::int32_t stopAll,
                                                 const RpcCallContext& call) = 0;
    virtual std::int32_t PoolServer() = 0;
    // `call.Caller` names the process that registers.
    virtual std::int32_t RegisterAutomationWindow(std::int32_t window, std::int32_t registerWindow,
                                                  const RpcCallContext& call) = 0;
};

} // namespace ondara
