#pragma once

// The Sender and Receiver command handlers the two command procedures dispatch to. They are
// installed as they are built; a code the main program acts on whose handler is missing is
// answered "Error: command not available".

#include "automation_interface/command_message.h"
#include "automation_interface/command_result.h"
#include "platform/rpc/rpc_interface.h"

#include <atomic>
#include <optional>

namespace ondara {

class CommandHandlers {
public:
    virtual ~CommandHandlers() = default;

    // Runs a command of a code the main program acts on; nullopt when no handler is built for it.
    virtual std::optional<CommandErrorCode> ExecuteSender(const CommandMessage& /*message*/,
                                                          const platform::rpc::RpcCallContext& /*call*/) {
        return std::nullopt;
    }
    virtual std::optional<CommandErrorCode> ExecuteReceiver(const CommandMessage& /*message*/,
                                                            const platform::rpc::RpcCallContext& /*call*/) {
        return std::nullopt;
    }
    // The outcome lists and load error texts the result texts of a part take.
    virtual CommandResultSources ResultSources(bool /*senderPart*/) { return {}; }
};

namespace detail {
inline CommandHandlers g_defaultCommandHandlers;
inline std::atomic<CommandHandlers*> g_commandHandlers{nullptr};
} // namespace detail

inline CommandHandlers& CurrentCommandHandlers() {
    CommandHandlers* s = detail::g_commandHandlers.load();
    return s != nullptr ? *s : detail::g_defaultCommandHandlers;
}

inline void SetCommandHandlers(CommandHandlers* handlers) {
    detail::g_commandHandlers.store(handlers);
}

} // namespace ondara
