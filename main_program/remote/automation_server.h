#pragma once

// The main program's servant of the automation interface: the five control procedures and the
// two command procedures, which dispatch to the installed command handlers.

#include "automation_interface/automation_servant.h"
#include "automation_interface/command_result.h"

namespace ondara {

// Returned with severity "2" and kCommandNotAvailableText for a code the main program acts on
// while its handler is not installed.
inline constexpr CommandErrorCode kCommandNotAvailable = -1;
inline constexpr const char* kCommandNotAvailableText = "Error: command not available";

// Sender codes 2, 3 and 5-12, Receiver codes 18, 19 and 21-28; every other code is accepted and
// does nothing.
bool SenderActsOn(std::int32_t code);
bool ReceiverActsOn(std::int32_t code);

class AutomationServer final : public AutomationServant {
public:
    std::int32_t ExecuteSenderCommand(const CommandMessage& message, CommandResult& result,
                                      const RpcCallContext& call) override;
    std::int32_t ExecuteReceiverCommand(const CommandMessage& message, CommandResult& result,
                                        const RpcCallContext& call) override;
    std::int32_t VersionOfODV2() override;
    std::int32_t IsODV2ReadyToExecuteScenario(const RpcCallContext& call) override;
    std::int32_t PrepareODV2ForExecution(std::int32_t begin, std::int32_t stopAll,
                                         const RpcCallContext& call) override;
    std::int32_t PoolServer() override;
    std::int32_t RegisterAutomationWindow(std::int32_t window, std::int32_t registerWindow) override;

    // Scenario mode on (enable false) or off: the flag, the title, the Start button, the menus.
    static void DisableMenu(bool enable);
};

} // namespace ondara
