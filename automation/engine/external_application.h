#pragma once

// LAUNCH EXTERNAL APPLICATION: a command line run without a shell, waited for to its end.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ondara {

// Splits a command line at blanks; double quotes group blanks into one argument and are dropped.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Runs the program (searched in PATH when it names no folder) with the tool's environment and
// folder, started clean (platform::StartChildProgram: the standard streams only, every signal at
// its default, none blocked), and returns its exit code; 1 when it cannot be started ("CreateProcess
// failed."). A process ended by a signal reports 128 + the signal. `abandon` lets the tool's shut-down stop
// waiting (the program keeps running); the result is then 1.
std::uint32_t LaunchExternalApplication(std::string_view commandLine,
                                        const std::atomic<bool>* abandon = nullptr);

} // namespace ondara
