#pragma once

// What ElevateOndaraV2 starts: the main program beside itself, through pkexec, with the user's
// display and settings environment, passing "-FROMAUTOMATION" on only when given exactly.

#include <string>
#include <vector>

namespace ondara {

// Only the one argument "-FROMAUTOMATION", in that case and with nothing after it.
bool IsFromAutomation(const std::vector<std::string>& arguments);

// The main program in the launcher's folder.
std::string MainProgramBeside(const std::string& launcherPath);

// The environment pkexec would drop and the main program needs: DISPLAY, XAUTHORITY, HOME and
// every XDG_* variable, as NAME=value, in the order of `environment`.
std::vector<std::string> KeptEnvironment(const std::vector<std::string>& environment);

// pkexec env NAME=value... <main program> [-FROMAUTOMATION]
std::vector<std::string> PkexecCommand(const std::string& mainProgram, bool fromAutomation,
                                       const std::vector<std::string>& environment);

} // namespace ondara
