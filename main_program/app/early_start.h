#pragma once

// The first start-up steps, before any window or setting: the system class gate, the command
// line, and the road of "-STOP" and "-UNLOAD", which acts on the running instance and ends.

#include "main_program/app/command_line.h"
#include "main_program/app/other_instances.h"
#include "main_program/app/startup_rules.h"

#include <string>
#include <vector>

namespace ondara {

enum class EarlyOutcome {
    Continue,         // go on with the settings, the instance marker and the window
    VersionRefused,   // box with the refusal text, then end
    ActedOnInstances, // -STOP or -UNLOAD done: end without a window
};

struct EarlyStart {
    EarlyOutcome outcome = EarlyOutcome::Continue;
    int osClass = 0;
    CommandLineFlags flags;
    // What -STOP or -UNLOAD did (ActedOnInstances).
    InstanceActionResult instances = InstanceActionResult::NoInstance;
};

EarlyStart RunEarlyStart(const SystemVersion& version, const std::vector<std::string>& arguments,
                         const InstanceOperations& instances);

} // namespace ondara
