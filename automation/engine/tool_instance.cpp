#include "automation/engine/tool_instance.h"

#include "automation/engine/automation_strings.h"
#include "common/process_find.h"
#include "common/program_names.h"
#include "common/trace.h"

#include <unistd.h>

namespace ondara {
namespace {

void KillMainProgram() {
    const std::vector<FoundTask> tasks = FindTasks(kMainProgramExecutable);
    if (tasks.empty()) {
        Trace(kTraceGeneral, "Process Ondara V2 not found");
    }
    for (const FoundTask& task : tasks) {
        KillTask(task);
        Trace(kTraceGeneral, "ProcessOndara V2 killed");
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
    if (!state.silentFlag.load()) {
        ShowAutomationMessage(AutomationString(kStrInstanceProtectionFailed));
    }
    return false;
}

void RunStopProcedure() {
    if (platform::InstanceSocket::IsRunning(kMainProgramInstanceName)) {
        KillMainProgram();
    } else {
        Trace(kTraceGeneral, "Stop without running instance of Ondara V2");
    }
    // The second search of the other system (its short file name) finds the same executable.
    KillMainProgram();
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
