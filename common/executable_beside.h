#pragma once

// The product's programs are installed in one folder: each finds the others beside itself when no
// setting names them.

#include <string>

namespace ondara {

// The program `name` in the folder of `executablePath`, when a regular file is there; else empty
// (also for an empty or folder-less `executablePath`).
std::string ExecutableBeside(const std::string& executablePath, const char* name);

} // namespace ondara
