#include "main_program/app/other_instances.h"

#include "common/process_find.h"
#include "common/program_names.h"
#include "common/trace.h"
#include "platform/instance_socket.h"

#include <unistd.h>

namespace ondara {

InstanceOperations SystemInstanceOperations() {
    InstanceOperations ops;
    ops.markerHeld = [] { return platform::InstanceSocket::IsRunning(kMainProgramInstanceName); };
    ops.findMainPrograms = [] { return FindTasks(kMainProgramExecutable); };
    ops.kill = [](const FoundTask& task) { return KillTask(task); };
    ops.request = [](std::string_view request) {
        return platform::InstanceSocket::SendRequest(kMainProgramInstanceName, request);
    };
    ops.self = ::getpid();
    return ops;
}

InstanceActionResult ActOnOtherInstances(bool stop, bool unload, const InstanceOperations& ops) {
    if (!ops.markerHeld()) {
        Trace(kTraceGeneral, "Stop/Unload without running instance of Ondara V2");
        return InstanceActionResult::NoInstance;
    }
    std::vector<FoundTask> others;
    for (FoundTask& task : ops.findMainPrograms()) {
        if (task.pid != ops.self) {
            others.push_back(std::move(task));
        }
    }
    if (others.empty()) {
        Trace(kTraceGeneral, "Process Ondara V2 Vareveze not found");
        return InstanceActionResult::NoOtherProcess;
    }
    if (unload) {
        for (const FoundTask& task : others) {
            const int result = ops.kill(task);
            Trace(kTraceGeneral, "Process Ondara V2 Vareveze killed");
            Trace(kTraceNetwork, "ODV2 : kill %d returned %d", static_cast<int>(task.pid), result);
        }
        return InstanceActionResult::Killed;
    }
    // One holder serves the socket: one request reaches it, however many processes were found.
    if (stop && !ops.request("STOP")) {
        Trace(kTraceGeneral, "Ondr:Stop request not delivered");
    }
    return InstanceActionResult::Stopped;
}

} // namespace ondara
