#pragma once

// "-STOP" and "-UNLOAD": act on the running instance of the main program (same user only), then end.

#include "common/process_find.h"
#include "platform/instance_socket.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace ondara {

// The system calls this road makes, replaceable in tests.
struct InstanceOperations {
    std::function<void()> openTrace; // the trace as the settings set it, before anything is said
    std::function<platform::InstanceSocket::Probe()> probeMarker; // what the instance socket answers
    std::function<InstanceProcesses()> findMainPrograms;          // same-user processes of the executable
    std::function<int(const FoundTask&)> kill;                    // KillTask's result
    // A request line over the instance socket: whether its holder took it, else why not.
    std::function<bool(std::string_view request, std::string& why)> request;
    pid_t self = 0;
};

InstanceOperations SystemInstanceOperations();

// The first four are done; the others are failures, which the trace and stderr explain:
// MarkerRefused: the instance socket or its folder cannot be used by this user.
// Unreachable: the marker answered, but its holder could not be reached.
// StopNotTaken: the holder did not take the stop request (stopped, hung, or another user's).
// KillRefused: a process found was not killed.
enum class InstanceActionResult {
    NoInstance,
    NoOtherProcess,
    Stopped,
    Killed,
    MarkerRefused,
    Unreachable,
    StopNotTaken,
    KillRefused,
};

// With unload (whether or not stop is given too) every other process is killed; with stop alone the
// holder of the instance socket is asked to stop its traffic.
InstanceActionResult ActOnOtherInstances(bool stop, bool unload, const InstanceOperations& ops);

// The program's exit status for the result: 0 when done or no instance runs, 1 for a failure.
int ExitStatusOf(InstanceActionResult result);

} // namespace ondara
