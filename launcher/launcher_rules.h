#pragma once

// What ElevateOndaraV2 starts: the main program beside itself, through pkexec, with the user's
// display, settings and program environment and the folder the user started it from, passing
// "-FROMAUTOMATION" on only when given exactly.
//
// pkexec starts its program as root in root's home with an environment of its own; /usr/bin/env
// puts back what the user's run needs. env reads each operand with a '=' as an assignment until the
// first one without, so no path the user chose is ever an operand: the program folder is the
// argument of env's -C, and the program is named "./OndaraV2" within it. PWD names the user's
// folder as a value only.

#include <string>
#include <vector>

namespace ondara {

// Only the one argument "-FROMAUTOMATION", in that case and with nothing after it.
bool IsFromAutomation(const std::vector<std::string>& arguments);

// The folder of the launcher's path ("/" for a program at the root).
std::string ProgramFolderOf(const std::string& launcherPath);

// The environment pkexec would drop and the main program needs: DISPLAY, XAUTHORITY, HOME, PATH and
// every XDG_* variable, as NAME=value, in the order of `environment`.
std::vector<std::string> KeptEnvironment(const std::vector<std::string>& environment);

// pkexec by its path alone: a short name would be looked up in the user's PATH, whose empty or "."
// entry is whatever folder the launcher is started from.
inline constexpr char kPkexecPath[] = "/usr/bin/pkexec";

// /usr/bin/pkexec /usr/bin/env -C <program folder> -- NAME=value... [PWD=<working folder>] ./OndaraV2
// [-FROMAUTOMATION]. An empty working folder (the launcher's own is gone) passes none.
std::vector<std::string> PkexecCommand(const std::string& programFolder, bool fromAutomation,
                                       const std::vector<std::string>& environment,
                                       const std::string& workingFolder);

} // namespace ondara
