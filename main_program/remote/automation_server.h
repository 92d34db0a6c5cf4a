#pragma once

// The main program's servant of the automation interface: the five control procedures and the
// two command procedures, which dispatch to the program's command handlers.

#include "automation_interface/automation_servant.h"
#include "automation_interface/command_result.h"
#include "main_program/remote/automation_state.h"
#include "main_program/remote/command_handlers.h"
#include "main_program/remote/connection_state_services.h"
#include "main_program/remote/file_serving_services.h"
#include "main_program/remote/main_window_services.h"

#include <mutex>

namespace ondara {

// Returned with severity "2" and kCommandNotAvailableText for a code the main program acts on
// while its handler is not installed.
inline constexpr CommandErrorCode kCommandNotAvailable = -1;
inline constexpr const char* kCommandNotAvailableText = "Error: command not available";

// Sender codes 2, 3 and 5-12, Receiver codes 18, 19 and 21-28; every other code is accepted and
// does nothing.
bool SenderActsOn(std::int32_t code);
bool ReceiverActsOn(std::int32_t code);

// What the procedures need of the program; each must outlive the server.
struct AutomationServerServices {
    MainWindowServices& window;
    ConnectionStateServices& connections;
    FileServingServices& serving;
    CommandHandlers& handlers;
    // Written by the scenario mode's changes and RegisterAutomationWindow.
    AutomationState& automation;
};

class AutomationServer final : public AutomationServant {
public:
    explicit AutomationServer(const AutomationServerServices& services) : m_services(services) {}

    std::int32_t ExecuteSenderCommand(const CommandMessage& message, CommandResult& result,
                                      const RpcCallContext& call) override;
    std::int32_t ExecuteReceiverCommand(const CommandMessage& message, CommandResult& result,
                                        const RpcCallContext& call) override;
    std::int32_t VersionOfODV2() override;
    std::int32_t IsODV2ReadyToExecuteScenario(const RpcCallContext& call) override;
    std::int32_t PrepareODV2ForExecution(std::int32_t begin, std::int32_t stopAll,
                                         const RpcCallContext& call) override;
    std::int32_t PoolServer() override;
    std::int32_t RegisterAutomationWindow(std::int32_t window, std::int32_t registerWindow,
                                          const RpcCallContext& call) override;

    // Leaves scenario mode as PrepareODV2ForExecution(0, 0) does once the process that entered it
    // has ended (killed, crashed), and traces why; its connections stay. Never waits
    // on a process: the GUI thread calls it at each tick of its timer.
    void FollowScenarioTool();

private:
    // Scenario mode off: the pages, the flag, then DisableMenu. Under m_modeMutex.
    void LeaveScenarioMode(bool stopAll);
    // The title, the Start button, the menus as the mark now says (enable: scenario mode off).
    void DisableMenu(bool enable);

    AutomationServerServices m_services;
    // One change of scenario mode at a time, so the window's queued calls of each come together.
    // Held only while the mark changes and the calls are queued.
    std::mutex m_modeMutex;
};

} // namespace ondara
