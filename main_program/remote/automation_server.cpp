/*
 * Answers the remote calls with which an automation tool drives the program. Commands are filtered
 * by code, run by the handlers, and their errors turned into a result text. Scenario mode is
 * entered by PrepareODV2ForExecution and left by the same call or by FollowScenarioTool once the
 * tool has ended; both change it under m_modeMutex. Calls that tie state to the tool first look up
 * the calling process, so that one already gone neither enters the mode nor stays registered.
 */
#include "main_program/remote/automation_server.h"

#include "automation_interface/automation_interface.h"
#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/core/context_image.h"
#include "main_program/remote/automation_state.h"

#include <chrono>
#include <climits>
#include <thread>

namespace ondara {

namespace {

// The FileReceivingState() value that turns a refused stop into the answer "transfer in progress"
// rather than "not ready yet".
constexpr int kFileReceivingTransfer = 3;

// Writes fixed texts because there is no handler outcome from which SetCommandResult could take
// its sources.
void AnswerNotAvailable(CommandResult& result) {
    CopyText(result.severity, "2");
    CopyText(result.text, kCommandNotAvailableText);
}

} // namespace

// The range test includes both ends and relies on the numeric order of the codes: a new code
// numbered between the two is accepted here as well.
bool SenderActsOn(std::int32_t code) {
    return code == kSenderLoadContext || code == kSenderRegisterStatistics ||
           (code >= kSenderSelectColumns && code <= kSenderDisableExport);
}

bool ReceiverActsOn(std::int32_t code) {
    return code == kReceiverLoadContext || code == kReceiverRegisterStatistics ||
           (code >= kReceiverSelectColumns && code <= kReceiverDisableExport);
}

// A code the sender does not act on returns 0 with a cleared result and no handler call. The
// sender page is filled again in every case, which the receiver's counterpart does not do.
std::int32_t AutomationServer::ExecuteSenderCommand(const CommandMessage& message, CommandResult& result,
                                                    const RpcCallContext& call) {
    Trace(kTraceGeneral, "From Automation:ExecuteSenderCommand");
    ClearCommandResult(result);
    Trace(kTraceThreads, "ExecuteSenderCommand");
    std::optional<HandledCommand> handled;
    CommandErrorCode code = 0;
    bool notAvailable = false;
    if (SenderActsOn(message.code)) {
        handled = m_services.handlers.ExecuteSender(message, call);
        notAvailable = !handled;
        code = handled ? handled->code : kCommandNotAvailable;
    }
    Trace(kTraceThreads, "FillDialog");
    m_services.window.FillScenarioSenderPage();
    if (notAvailable) {
        AnswerNotAvailable(result);
    } else if (code != 0) {
        // handled holds a value here: code stays 0 when no handler ran, and a handler that gave
        // nothing took the branch above.
        SetCommandResult(result, code, ResultSourcesOf(handled->outcome, true));
    }
    Trace(kTraceThreads, "ExecuteSenderCommand end");
    return code;
}

std::int32_t AutomationServer::ExecuteReceiverCommand(const CommandMessage& message, CommandResult& result,
                                                      const RpcCallContext& call) {
    Trace(kTraceGeneral, "From Automation:ExecuteReceiverCommand");
    ClearCommandResult(result);
    if (!ReceiverActsOn(message.code)) {
        return 0;
    }
    std::optional<HandledCommand> handled = m_services.handlers.ExecuteReceiver(message, call);
    if (!handled) {
        AnswerNotAvailable(result);
        return kCommandNotAvailable;
    }
    if (handled->code != 0) {
        SetCommandResult(result, handled->code, ResultSourcesOf(handled->outcome, false));
    }
    return handled->code;
}

std::int32_t AutomationServer::VersionOfODV2() {
    Trace(kTraceGeneral, "From Automation:VersionOfODV2");
    return static_cast<std::int32_t>(kContextVersion);
}

// The checks run from the window to the connections to file receiving, and the first obstacle
// decides the answer.
std::int32_t AutomationServer::IsODV2ReadyToExecuteScenario(const RpcCallContext& /*call*/) {
    Trace(kTraceGeneral, "From Automation:IsODV2ReadyToExecuteScenario");
    if (!m_services.window.GuiReady()) {
        return kNotReadyYet;
    }
    ConnectionStateServices& connections = m_services.connections;
    for (int cnx = 0; cnx < kCnxCount; ++cnx) {
        if (connections.SenderCnxRunning(cnx) || connections.ReceiverCnxStarted(cnx)) {
            return kConnectionActive;
        }
    }
    FileServingServices& serving = m_services.serving;
    // This step acts as well as asks, since it requests the receiving thread to stop. It therefore
    // comes after the checks that only look.
    if (!serving.StopFileReceivingThread(true)) {
        return serving.FileReceivingState() == kFileReceivingTransfer ? kFileTransferInProgress
                                                                      : kNotReadyYet;
    }
    Trace(kTraceThreads, "IsODV2ReadyToExecuteScenario finish");
    return kReady;
}

// A begin other than 0 enters scenario mode and ignores stopAll; 0 leaves the mode. The return
// value is 0 on all paths, also when the wait is cut short or the caller has gone.
std::int32_t AutomationServer::PrepareODV2ForExecution(std::int32_t begin, std::int32_t stopAll,
                                                       const RpcCallContext& call) {
    Trace(kTraceGeneral, "From Automation:PrepareODV2ForExecution");
    if (begin != 0) {
        // Without a time limit, as Automation expects, but not past the server's shut-down.
        while (!m_services.window.GuiReady()) {
            // Tested before each sleep, so a shut-down is noticed after about 100 ms at most.
            if (call.Stopping()) {
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Scenario mode lasts as long as the process that asks for it: the tool registers its pid
        // as its window, so that process is looked at first.
        const std::int64_t window = m_services.automation.ToolWindow();
        // Looked up after the wait, because the caller may have ended meanwhile. The range test
        // keeps the cast exact: with a 32-bit pid_t, 5,000,000,000 would otherwise become
        // 705,032,704, the number of some other process.
        platform::LoopbackPeer caller =
            call.Caller(window > 0 && window <= INT32_MAX ? static_cast<pid_t>(window) : 0);
        if (caller.state == platform::LoopbackPeer::State::kGone) {
            // It gave up its call while the window was not ready, or ended: nobody would end the mode.
            Trace(kTraceGeneral, "From Automation:Scenario mode not entered: its caller has gone");
            return 0;
        }
        // Locked only now, so that the unlimited wait above does not hold up FollowScenarioTool.
        std::lock_guard lock(m_modeMutex);
        m_services.window.PostScenarioStart();
        m_services.automation.EnterScenario(std::move(caller.process), caller.pid);
        DisableMenu(false);
    } else {
        std::lock_guard lock(m_modeMutex);
        LeaveScenarioMode(stopAll != 0);
    }
    Trace(kTraceGeneral, "From Automation:Out PrepareODV2ForExecution");
    return 0;
}

void AutomationServer::FollowScenarioTool() {
    // Held over both the test and the leaving; otherwise a new tool could enter the mode in
    // between and have it ended at once.
    std::lock_guard lock(m_modeMutex);
    const std::optional<pid_t> ended = m_services.automation.EndedScenarioTool();
    if (!ended) {
        return;
    }
    // Its connections stay as they are: the user stops them on the page, and a new tool can run.
    Trace(kTraceGeneral,
          "From Automation:Scenario mode left: the Automation Tool (process %d) that entered it has ended",
          static_cast<int>(*ended));
    LeaveScenarioMode(false);
}

// Both callers already hold m_modeMutex, so it is not locked here.
void AutomationServer::LeaveScenarioMode(bool stopAll) {
    m_services.window.PostScenarioEnd(stopAll);
    m_services.automation.LeaveScenario();
    DisableMenu(true);
}

// The flag means enable, against the function's name: entering scenario mode passes false and
// leaving it passes true.
void AutomationServer::DisableMenu(bool enable) {
    Trace(kTraceGeneral, "From Automation:DisableMenu");
    MainWindowServices& window = m_services.window;
    window.UpdateTitle();
    window.EnableStartButton(enable);
    window.EnableMenuBar(enable);
    Trace(kTraceThreads, "Disable menu finished");
}

// Touches no state, so the reply shows only that calls are being served.
std::int32_t AutomationServer::PoolServer() {
    Trace(kTraceGeneral, "From Automation:PoolServer");
    return 1;
}

// Any registerWindow other than 1 removes the registration. The main window handle is returned in
// all cases, even if the window is not ready, which is only traced, or if nothing was registered.
std::int32_t AutomationServer::RegisterAutomationWindow(std::int32_t window, std::int32_t registerWindow,
                                                        const RpcCallContext& call) {
    MainWindowServices& services = m_services.window;
    if (!services.GuiReady()) {
        Trace(kTraceGeneral, "App not started");
    }
    if (registerWindow != 1) {
        m_services.automation.RegisterToolWindow(0, {});
    } else {
        // The tool sends its process id as its window: that process is looked at first.
        platform::LoopbackPeer caller = call.Caller(static_cast<pid_t>(window));
        // A caller that has gone already (its call waited in a stopped program) registers nothing:
        // a tool that ended must not stay registered.
        if (caller.state != platform::LoopbackPeer::State::kGone) {
            m_services.automation.RegisterToolWindow(static_cast<std::int64_t>(window),
                                                     std::move(caller.process));
        }
    }
    return static_cast<std::int32_t>(services.MainWindowHandle());
}

} // namespace ondara
