#include "automation/engine/tool_instance.h"

#include "automation/engine/automation_strings.h"
#include "common/process_find.h"
#include "common/program_names.h"
#include "common/trace.h"

#include <string>

#include <unistd.h>

namespace ondara {
namespace {

using Probe = platform::InstanceSocket::Probe;

// Ends a found process; the trace says so whatever the outcome, and why when it was refused.
void Kill(const FoundTask& task, const char* killed) {
    const int result = KillTask(task);
    Trace(kTraceGeneral, "%s", killed);
    // -1: it ended meanwhile, which is what was asked.
    if (result == -2) {
        Trace(kTraceGeneral | kTraceAlways, "Process %d was not killed: the system refused the signal",
              static_cast<int>(task.pid));
    }
}

void KillMainPrograms(const std::vector<FoundTask>& tasks) {
    if (tasks.empty()) {
        Trace(kTraceGeneral, "Process Ondara V2 not found");
    }
    for (const FoundTask& task : tasks) {
        Kill(task, "ProcessOndara V2 killed");
    }
}

// The running main program: found by the search, or as the holder of its marker where the search
// cannot see it (a main program holding capabilities the tool lacks). When neither reaches it, the
// trace says why.
void KillRunningMainProgram() {
    const InstanceProcesses found = FindInstanceProcesses(kMainProgramExecutable, kMainProgramInstanceName);
    KillMainPrograms(found.tasks);
    if (found.tasks.empty() && !found.holderMissed.empty()) {
        Trace(kTraceGeneral | kTraceAlways, "The running Ondara V2 cannot be reached: %s",
              found.holderMissed.c_str());
    }
}

} // namespace

bool ClaimToolInstance(platform::InstanceSocket& marker, const ToolState& state,
                       platform::InstanceSocket::RequestHandler handler) {
    const auto dropped = [](const std::string& request, pid_t sender) {
        Trace(kTraceGeneral, "Request %s from process %d dropped: its asker had gone", request.c_str(),
              static_cast<int>(sender));
    };
    switch (marker.ClaimMarker(kAutomationInstanceName, std::move(handler), dropped, ::getuid())) {
    case platform::InstanceSocket::Claim::kClaimed:
        return true;
    case platform::InstanceSocket::Claim::kAlreadyRunning:
        if (!state.silentFlag.load()) {
            ShowAutomationMessage(AutomationString(kStrOneInstanceOnly));
        }
        MyReportEvent(AutomationString(kStrOneInstanceOnly));
        return false;
    case platform::InstanceSocket::Claim::kFailed:
        break;
    }
    // What could not be used is said wherever the tool is watched: its trace (echoed on stderr) and
    // the message.
    Trace(kTraceGeneral | kTraceAlways, "%s", marker.Refusal().c_str());
    if (!state.silentFlag.load()) {
        std::string text = AutomationString(kStrInstanceProtectionFailed);
        if (!marker.Refusal().empty()) {
            text += "\n" + marker.Refusal();
        }
        ShowAutomationMessage(text);
    }
    return false;
}

void RunStopProcedure() {
    // A marker this user cannot use is said as the tool's own claim says it.
    const Probe mainMarker = platform::InstanceSocket::ProbeMarker(kMainProgramInstanceName);
    if (mainMarker.state == Probe::State::kAnswers) {
        KillRunningMainProgram();
    } else if (mainMarker.state == Probe::State::kRefused) {
        Trace(kTraceGeneral | kTraceAlways, "%s", mainMarker.why.c_str());
    } else {
        Trace(kTraceGeneral, "Stop without running instance of Ondara V2");
    }
    // The second search of the other system (its short file name) finds the same executable.
    KillMainPrograms(FindTasks(kMainProgramExecutable));
    // No tool of this user holds a marker it cannot use: nothing to end then.
    const Probe toolMarker = platform::InstanceSocket::ProbeMarker(kAutomationInstanceName);
    if (toolMarker.state == Probe::State::kNone) {
        Trace(kTraceGeneral, "Stop without running instance of Automation for Ondara V2");
        return;
    }
    if (toolMarker.state == Probe::State::kRefused) {
        if (toolMarker.why != mainMarker.why) { // the same folder is said once
            Trace(kTraceGeneral | kTraceAlways, "%s", toolMarker.why.c_str());
        }
        return;
    }
    const std::vector<FoundTask> tools = FindTasks(kAutomationExecutable);
    if (tools.size() <= 1) {
        Trace(kTraceGeneral, "Process  Automation for Ondara V2 not found");
        return;
    }
    for (const FoundTask& tool : tools) {
        if (tool.pid != ::getpid()) {
            Kill(tool, "Process Automation for Ondara V2 killed");
        }
    }
}

} // namespace ondara
