#pragma once

// The Sender and Receiver command handlers the two command procedures dispatch to, handed to
// the automation server when the program builds it. A code the main program acts on that the
// handlers do not take is answered "Error: command not available".

#include "automation_interface/command_message.h"
#include "automation_interface/command_result.h"
#include "platform/rpc/rpc_interface.h"

#include <array>
#include <cstdint>
#include <optional>

namespace ondara {

// What one command leaves for its result text.
struct CommandOutcome {
    std::array<std::int32_t, kCommandCnxCount> sender{};
    std::array<std::uint8_t, kCommandCnxCount> receiver{};
    char automationError[kAutomationErrorSize]{};
};

// A command the program took: its code and the outcome its result text reads.
struct HandledCommand {
    CommandErrorCode code = 0;
    CommandOutcome outcome;
};

// The outcome lists and load error text the result texts of a part take; they point into
// `outcome`, which the result may empty.
inline CommandResultSources ResultSourcesOf(CommandOutcome& outcome, bool senderPart) {
    CommandResultSources sources;
    sources.senderOutcome = outcome.sender;
    sources.receiverOutcome = outcome.receiver;
    if (senderPart) {
        sources.senderAutomationError = outcome.automationError;
    } else {
        sources.receiverAutomationError = outcome.automationError;
    }
    return sources;
}

class CommandHandlers {
public:
    virtual ~CommandHandlers() = default;

    // Runs a command of a code the main program acts on; nullopt when no handler is built for it.
    virtual std::optional<HandledCommand> ExecuteSender(const CommandMessage& message,
                                                        const platform::rpc::RpcCallContext& call) = 0;
    virtual std::optional<HandledCommand> ExecuteReceiver(const CommandMessage& message,
                                                          const platform::rpc::RpcCallContext& call) = 0;
};

} // namespace ondara
