#pragma once

// "-STOP" and "-UNLOAD": act on the running instance of the main program (same user only), then end.

#include "common/process_find.h"

#include <functional>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace ondara {

// The system calls this road makes, replaceable in tests.
struct InstanceOperations {
    std::function<bool()> markerHeld;                      // the instance socket answers
    std::function<InstanceProcesses()> findMainPrograms;   // same-user processes of the executable
    std::function<int(const FoundTask&)> kill;             // KillTask's result
    std::function<bool(std::string_view request)> request; // a request line over the instance socket
    pid_t self = 0;
};

InstanceOperations SystemInstanceOperations();

// Unreachable: the marker answered, but its holder could not be reached (the trace and stderr say
// why); never taken for a success.
enum class InstanceActionResult { NoInstance, NoOtherProcess, Unreachable, Stopped, Killed };

// With unload (whether or not stop is given too) every other process is killed; with stop alone the
// holder of the instance socket is asked to stop its traffic.
InstanceActionResult ActOnOtherInstances(bool stop, bool unload, const InstanceOperations& ops);

} // namespace ondara
