/*
 * Passes the start through its gates in order and reports in one EarlyStart where it ended. The
 * system class is judged before the arguments are read, so a refused system returns with default
 * flags and touches no other instance.
 */
#include "main_program/app/early_start.h"

#include "common/trace.h"

namespace ondara {

EarlyStart RunEarlyStart(const SystemVersion& version, const std::vector<std::string>& arguments,
                         const InstanceOperations& instances) {
    EarlyStart start;
    Trace(kTraceGeneral, "Enter into InitInstance");
    Trace(kTraceGeneral, "Version %d minor %d Build %d-Platform %d", version.major, version.minor,
          version.build, version.platform);
    start.osClass = OsClassOf(version);
    if (start.osClass == 0) {
        start.outcome = EarlyOutcome::VersionRefused;
        return start;
    }
    if (!arguments.empty()) {
        start.flags = ParseCommandLine(arguments);
    }
    // Both switches go along together; ActOnOtherInstances decides which takes precedence.
    if (start.flags.stopSwitch || start.flags.unloadSwitch) {
        start.instances = ActOnOtherInstances(start.flags.stopSwitch, start.flags.unloadSwitch, instances);
        start.outcome = EarlyOutcome::ActedOnInstances;
    }
    return start;
}

} // namespace ondara
