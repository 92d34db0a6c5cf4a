#pragma once

// Where the running program's executable is: the programs look for the others, their help and
// their pages beside it, and save it for the others to find.

#include <string>

namespace ondara::platform {

// The full path of the running executable (Linux has no short form); empty when unknown.
std::string RunningProgramPath();

} // namespace ondara::platform
