/*
 * Runs the lines of one part in order, either without stopping or one step at a time. Both loops
 * hand a command to ExecuteLine, which lets LocalCommands deal with it first, sends it to the main
 * program when told to, and reports the outcome through AddLine. One m_result is reused
 * throughout, so its severity carries from the last command into EndOfPart. The shared run state
 * and the part's marks control pausing, stepping and stopping.
 */
#include "automation/engine/part_executor.h"

#include "common/text_field.h"

#include <chrono>
#include <cstdio>

namespace ondara {
namespace {

constexpr std::chrono::milliseconds kPollPeriod{1000};

} // namespace

PartExecutor::PartExecutor(bool sender, std::vector<CommandRecord> lines, ToolState& state,
                           MainProgramClient& client, FrameServices& services, LocalCommands& local,
                           PartMarks& marks, Waker& waker, UtcClock utcNow)
    : m_sender(sender), m_lines(std::move(lines)), m_state(state), m_client(client), m_services(services),
      m_local(local), m_marks(marks), m_waker(waker), m_utcNow(std::move(utcNow)) {}

void PartExecutor::AddLine(const CommandRecord* record) {
    const std::optional<RepeatPosition> loop = m_local.InnermostRepeat();
    ResultContext context;
    context.innermostLoop = loop ? &*loop : nullptr;
    context.closing = m_state.closingFlag.load();
    context.runState = m_state.State();
    m_services.AddResultLine(m_sender, MakeResultLine(m_result, record, context, m_utcNow()));
}

PartExecutor::Outcome PartExecutor::ExecuteLine(int& i) {
    const CommandRecord& record = m_lines[static_cast<std::size_t>(i)];
    // Kept because the dispatcher may move i, while SetFailedLine needs the line that was run.
    const int line = i;
    const DispatchResult dispatched = m_local.DispatchCommand(record, i, m_result);
    if (dispatched == kDispatchSend) {
        const CommandMessage message = record.message;
        const AutomationCall call = m_client.ExecuteCommand(m_senderProcedure, message, m_result);
        // A failed call is turned into an ordinary result here, so the severity test below handles
        // it like an answer from the main program.
        if (!call.Ok()) {
            SetRpcFailureResult(m_result, RpcExceptionCode(call));
        }
    }
    Outcome outcome = Outcome::kNext;
    switch (dispatched) {
    case kDispatchStopScenario:
        CopyText(m_result.severity, "0");
        CopyText(m_result.text, "Scenario stopped by user command line (state: finished)");
        outcome = Outcome::kPartEnds;
        break;
    case kDispatchWaitAborted:
        CopyText(m_result.severity, "2");
        CopyText(m_result.text, "Wait aborted");
        outcome = Outcome::kPartEnds;
        break;
    case kDispatchWaitPast:
        CopyText(m_result.severity, "1");
        CopyText(m_result.text, "Specified time is older than current time");
        break;
    case kDispatchNoMatchingRepeat:
        CopyText(m_result.severity, "1");
        CopyText(m_result.text, "No \"Repeat x Time(s)\" line corresponding to this \"End Repeat\" ");
        break;
    case kDispatchWaitSkipped:
        CopyText(m_result.severity, "0");
        CopyText(m_result.text, "Instruction not executed for the step by step mode.");
        break;
    case kDispatchExternalFailed: {
        const std::uint32_t code = m_local.ExternalExitCode();
        CopyText(m_result.severity, "2");
        if (code == 1) {
            CopyText(m_result.text, "The external application doesn't start.");
        } else {
            char text[sizeof m_result.text];
            std::snprintf(text, sizeof text, "The external application failed. Return code: %d",
                          static_cast<int>(code));
            CopyText(m_result.text, text);
        }
        outcome = Outcome::kPartEnds;
        break;
    }
    // Lines that were run locally or sent get here. Severity 2 ends the part, 0 has its text
    // replaced by the success message, and another severity keeps its text and lets the part go
    // on.
    default:
        switch (SeverityNumber(m_result)) {
        case 2:
            m_services.SetFailedLine(m_sender, line);
            outcome = Outcome::kPartEnds;
            break;
        case 0:
            CopyText(m_result.severity, "0");
            CopyText(m_result.text, "Command successful");
            break;
        default:
            break;
        }
        break;
    }
    AddLine(&record);
    return outcome;
}

void PartExecutor::EndOfPart(bool writeStopLine) {
    // Read before the stop line overwrites the severity with 1. When the run has already been
    // stopped, neither a break nor a finish is reported.
    const bool failed = SeverityNumber(m_result) == 2;
    if (Running()) {
        if (failed) {
            m_services.PartBreak(m_sender);
        } else {
            m_services.PartFinished(m_sender);
        }
    }
    m_services.StopProgress(m_sender);
    if (!m_lines.empty() && !m_state.closingFlag.load()) {
        m_local.ClearRepeats();
    }
    if (writeStopLine && !m_lines.empty()) {
        CopyText(m_result.severity, "1");
        CopyText(m_result.text, m_sender ? "-- The scenario for the Sender Part is stopped"
                                         : "-- The scenario for the Receiver Part is stopped");
        AddLine(nullptr);
    }
    // Set ahead of PartEnded, so code reacting to that notice can already see the mark.
    m_marks.finished.store(true);
    m_services.PartEnded(m_sender);
}

void PartExecutor::RunContinuous() {
    // Gives a part without any command a severity that EndOfPart does not take as a failure.
    CopyText(m_result.severity, "0");
    const int n = static_cast<int>(m_lines.size());
    int i = 0;
    while (i < n && Running()) {
        if (i == 0) {
            CopyText(m_result.text, "-- Starting scenario execution");
            AddLine(nullptr);
        }
        while (m_state.State() == kRunPaused) {
            m_waker.WaitFor(kPollPeriod, [&] { return m_state.State() != kRunPaused; });
        }
        // A Stop during the pause sends nothing more.
        if (!Running()) {
            break;
        }
        m_services.SetCurrentLine(m_sender, i);
        const CommandRecord& record = m_lines[static_cast<std::size_t>(i)];
        // Taken from the first line even when that is a comment, and used for each command the
        // part sends.
        if (i == 0) {
            m_senderProcedure = IsSenderRecord(record);
        }
        if (IsCommentType(TypeOf(record))) {
            ++i;
            m_services.SetCurrentLine(m_sender, i);
            continue;
        }
        if (ExecuteLine(i) == Outcome::kPartEnds) {
            break;
        }
        ++i;
        m_services.SetCurrentLine(m_sender, i);
    }
    EndOfPart(true);
}

void PartExecutor::RunStepByStep() {
    CopyText(m_result.severity, "0");
    const int n = static_cast<int>(m_lines.size());
    int i = 0;
    while (i < n) {
        if (!Running()) {
            break;
        }
        if (!m_marks.stepFlag.load()) {
            while (!m_marks.stepFlag.load() && Running()) {
                m_services.PartWaitingStep(m_sender);
                m_waker.WaitFor(kPollPeriod, [&] { return m_marks.stepFlag.load() || !Running(); });
            }
            if (!Running()) {
                // Stopped while waiting for a step: the thread just ends.
                return;
            }
        }
        // In the running state the flag stays set, so the following lines go on without waiting;
        // in other states one step is used up here.
        if (m_state.State() != kRunRunning) {
            m_marks.stepFlag.store(false);
        }
        const CommandRecord& record = m_lines[static_cast<std::size_t>(i)];
        if (i == 0) {
            m_senderProcedure = IsSenderRecord(record);
        }
        if (IsCommentType(TypeOf(record))) {
            ++i;
            m_services.SetCurrentLine(m_sender, i);
            // A block of comment lines takes one step.
            if (i < n && IsCommentType(TypeOf(m_lines[static_cast<std::size_t>(i)]))) {
                m_marks.stepFlag.store(true);
            }
            continue;
        }
        if (ExecuteLine(i) == Outcome::kPartEnds) {
            break;
        }
        ++i;
        m_services.SetCurrentLine(m_sender, i);
        // Comments behind a command are passed within its step: after a command at 2 with comments
        // at 3 and 4, i stops at 5.
        while (i < n && IsCommentType(TypeOf(m_lines[static_cast<std::size_t>(i)]))) {
            ++i;
            m_services.SetCurrentLine(m_sender, i);
        }
    }
    EndOfPart(false);
}

} // namespace ondara
