#include "automation/engine/tool_instance.h"

#include "automation/engine/automation_strings.h"
#include "common/process_find.h"
#include "common/program_names.h"
#include "common/trace.h"

#include <string>

#include <unistd.h>

namespace ondara {
namespace {

void KillMainPrograms(const std::vector<FoundTask>& tasks) {
    if (tasks.empty()) {
        Trace(kTraceGeneral, "Process Ondara V2 not found");
    }
    for (const FoundTask& task : tasks) {
        KillTask(task);
        Trace(kTraceGeneral, "ProcessOndara V2 killed");
    }
}

// The running main program: found by the search, or as the holder of its marker where the search
// cannot see it (a main program holding capabilities the tool lacks). When neither reaches it, the
// trace says why.
void KillRunningMainProgram() {
    const InstanceProcesses found = FindInstanceProcesses(kMainProgramExecutable, kMainProgramInstanceName);
    KillMainPrograms(found.tasks);
    if (found.tasks.empty() && !found.holderMissed.empty()) {
        Trace(kTraceGeneral, "The running Ondara V2 cannot be reached: %s", found.holderMissed.c_str());
    }
}

} // namespace

bool ClaimToolInstance(platform::InstanceSocket& marker, const ToolState& state,
                       platform::InstanceSocket::RequestHandler handler) {
    switch (marker.ClaimMarker(kAutomationInstanceName, std::move(handler), ::getuid())) {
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
    if (platform::InstanceSocket::IsRunning(kMainProgramInstanceName)) {
        KillRunningMainProgram();
    } else {
        Trace(kTraceGeneral, "Stop without running instance of Ondara V2");
    }
    // The second search of the other system (its short file name) finds the same executable.
    KillMainPrograms(FindTasks(kMainProgramExecutable));
    if (!platform::InstanceSocket::IsRunning(kAutomationInstanceName)) {
        Trace(kTraceGeneral, "Stop without running instance of Automation for Ondara V2");
        return;
    }
    const std::vector<FoundTask> tools = FindTasks(kAutomationExecutable);
    if (tools.size() <= 1) {
        Trace(kTraceGeneral, "Process  Automation for Ondara V2 not found");
        return;
    }
    for (const FoundTask& tool : tools) {
        if (tool.pid != ::getpid()) {
            KillTask(tool);
            Trace(kTraceGeneral, "Process Automation for Ondara V2 killed");
        }
    }
}

} // namespace ondara
