#pragma once

// What a bench run ran on: the CPU and the kernel, shown above the table and kept in the JSON, so
// that figures from two machines are never compared blind (the same code can lead on one CPU and
// trail on another).

#include <string>

namespace ondara::bench {

struct Machine {
    std::string cpuModel;    // "model name" of /proc/cpuinfo; empty when the CPU gives none
    int cpuFamily = -1;      // "cpu family"; -1 when not given
    int cpuModelNumber = -1; // "model"; -1 when not given
    std::string kernel;      // uname -r
};

// This host's.
Machine ThisMachine();
// The first processor's fields of a /proc/cpuinfo text (the kernel is left empty).
Machine ParseCpuInfo(const std::string& text);
// One line: "AMD EPYC 7763 (CPU family 25, model 1), kernel 6.8.0".
std::string Describe(const Machine& machine);

} // namespace ondara::bench
