/*
 * Finds the other running instances, kills them or asks the socket's holder to stop, and turns the
 * result into an exit status. ActOnOtherInstances opens the trace, probes the marker, searches the
 * processes and then acts; an obstacle at one step ends the run with a result of its own. Its
 * access to other instances goes through InstanceOperations, which SystemInstanceOperations fills
 * with the real calls.
 */
#include "main_program/app/other_instances.h"

#include "common/process_find.h"
#include "common/program_names.h"
#include "common/trace.h"
#include "main_program/core/settings.h"
#include "platform/instance_socket.h"
#include "platform/settings_store.h"

#include <cstdio>

#include <unistd.h>

namespace ondara {

InstanceOperations SystemInstanceOperations() {
    InstanceOperations ops;
    ops.openTrace = [] {
        OpenTraceAsSet(*platform::SettingsStore::ForProfile(kProfileVendor, kProfileName));
    };
    ops.probeMarker = [] { return platform::InstanceSocket::ProbeMarker(kMainProgramInstanceName); };
    ops.findMainPrograms = [] {
        return FindInstanceProcesses(kMainProgramExecutable, kMainProgramInstanceName);
    };
    ops.kill = [](const FoundTask& task) { return KillTask(task); };
    ops.request = [](std::string_view request, std::string& why) {
        return platform::InstanceSocket::SendRequest(kMainProgramInstanceName, request, &why);
    };
    // Read when the set is built, so build it in the process that will use it; otherwise the
    // filter in ActOnOtherInstances would not leave the caller out.
    ops.self = ::getpid();
    return ops;
}

// The functions in ops are called without a test for being set, and an empty std::function throws.
InstanceActionResult ActOnOtherInstances(bool stop, bool unload, const InstanceOperations& ops) {
    // No window reads the settings on this road: the trace is put in force here, so that what it
    // says reaches the trace file as it reaches stderr.
    ops.openTrace();
    using State = platform::InstanceSocket::Probe::State;
    const platform::InstanceSocket::Probe marker = ops.probeMarker();
    if (marker.state == State::kRefused) {
        // As a start says it.
        Trace(kTraceGeneral, "Ondr:%s", marker.why.c_str());
        std::fprintf(stderr, "OndaraV2: %s\n", marker.why.c_str());
        return InstanceActionResult::MarkerRefused;
    }
    // Without a marker the process search is not made at all.
    if (marker.state == State::kNone) {
        Trace(kTraceGeneral, "Stop/Unload without running instance of Ondara V2");
        return InstanceActionResult::NoInstance;
    }
    InstanceProcesses found = ops.findMainPrograms();
    std::vector<FoundTask> others;
    // The search can list this process too. Without the comparison "-UNLOAD" could kill itself
    // before it reached the others.
    for (FoundTask& task : found.tasks) {
        if (task.pid != ops.self) {
            others.push_back(std::move(task));
        }
    }
    if (others.empty()) {
        Trace(kTraceGeneral, "Process Ondara V2 Vareveze not found");
        // An empty holderMissed means there is nobody left to act on, which counts as done. A text
        // in it means that a holder exists but was not reached, which is a failure.
        if (found.holderMissed.empty()) {
            return InstanceActionResult::NoOtherProcess;
        }
        Trace(kTraceGeneral, "Ondr:The running instance cannot be reached: %s", found.holderMissed.c_str());
        std::fprintf(stderr, "OndaraV2: the running instance cannot be reached: %s\n",
                     found.holderMissed.c_str());
        return InstanceActionResult::Unreachable;
    }
    // Tested before stop: with both switches the processes are killed and no "STOP" request is
    // sent.
    if (unload) {
        bool refused = false;
        for (const FoundTask& task : others) {
            const int result = ops.kill(task);
            Trace(kTraceGeneral, "Process Ondara V2 Vareveze killed");
            Trace(kTraceNetwork, "ODV2 : kill %d returned %d", static_cast<int>(task.pid), result);
            // -1: it ended meanwhile, which is what was asked.
            if (result == -2) {
                // The loop goes on after a refusal, so the remaining processes still get their
                // turn; a single refusal decides the result for all.
                refused = true;
                const int pid = static_cast<int>(task.pid);
                Trace(kTraceGeneral, "Ondr:Process %d was not killed: the system refused the signal", pid);
                std::fprintf(stderr, "OndaraV2: process %d was not killed: the system refused the signal\n",
                             pid);
            }
        }
        return refused ? InstanceActionResult::KillRefused : InstanceActionResult::Killed;
    }
    // One holder serves the socket: one request reaches it, however many processes were found.
    std::string why;
    if (stop && !ops.request("STOP", why)) {
        Trace(kTraceGeneral, "Ondr:Stop request not delivered");
        Trace(kTraceGeneral, "Ondr:The stop request was not taken: %s", why.c_str());
        std::fprintf(stderr, "OndaraV2: the stop request was not taken: %s\n", why.c_str());
        return InstanceActionResult::StopNotTaken;
    }
    return InstanceActionResult::Stopped;
}

int ExitStatusOf(InstanceActionResult result) {
    // There is no default, so that a compiler can warn when a new result is not listed. Until it
    // is, such a result ends as 1.
    switch (result) {
    case InstanceActionResult::NoInstance:
    case InstanceActionResult::NoOtherProcess:
    case InstanceActionResult::Stopped:
    case InstanceActionResult::Killed:
        return 0;
    case InstanceActionResult::MarkerRefused:
    case InstanceActionResult::Unreachable:
    case InstanceActionResult::StopNotTaken:
    case InstanceActionResult::KillRefused:
        break;
    }
    return 1;
}

} // namespace ondara
