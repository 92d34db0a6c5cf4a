#include "main_program/app/other_instances.h"

#include "common/process_find.h"
#include "common/program_names.h"
#include "common/trace.h"
#include "platform/instance_socket.h"

#include <cstdio>

#include <unistd.h>

namespace ondara {

InstanceOperations SystemInstanceOperations() {
    InstanceOperations ops;
    ops.markerHeld = [] { return platform::InstanceSocket::IsRunning(kMainProgramInstanceName); };
    ops.findMainPrograms = [] {
        return FindInstanceProcesses(kMainProgramExecutable, kMainProgramInstanceName);
    };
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
    InstanceProcesses found = ops.findMainPrograms();
    std::vector<FoundTask> others;
    for (FoundTask& task : found.tasks) {
        if (task.pid != ops.self) {
            others.push_back(std::move(task));
        }
    }
    if (others.empty()) {
        Trace(kTraceGeneral, "Process Ondara V2 Vareveze not found");
        if (found.holderMissed.empty()) {
            return InstanceActionResult::NoOtherProcess;
        }
        // The settings and so the trace file are not in force on this road: stderr says it too.
        Trace(kTraceGeneral, "Ondr:The running instance cannot be reached: %s", found.holderMissed.c_str());
        std::fprintf(stderr, "OndaraV2: the running instance cannot be reached: %s\n",
                     found.holderMissed.c_str());
        return InstanceActionResult::Unreachable;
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
