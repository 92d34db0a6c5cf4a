#pragma once

// The Sender and Receiver command handlers the two command procedures dispatch to, handed to
// the automation server when the program builds it. A code the main program acts on that the
// handlers do not take is answered "Error: command not available".

#include "automation_interface/command_message.h"
#include "automation_interface/command_result.h"
#include "platform/rpc/rpc_interface.h"

#include <optional>

namespace ondara {

class CommandHandlers {
public:
    virtual ~CommandHandlers() = default;

    // Runs a command of a code the main program acts on; nullopt when no handler is built for it.
    virtual std::optional<CommandErrorCode> ExecuteSender(const CommandMessage& message,
                                                          const platform::rpc::RpcCallContext& call) = 0;
    virtual std::optional<CommandErrorCode> ExecuteReceiver(const CommandMessage& message,
                                                            const platform::rpc::RpcCallContext& call) = 0;
    // The outcome lists and load error texts the result texts of a part take.
    virtual CommandResultSources ResultSources(bool senderPart) = 0;
};

} // namespace ondara
