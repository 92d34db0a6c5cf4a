/*
 * Reads the CPU's identity from the text of /proc/cpuinfo and the kernel release from uname, and
 * formats both as one line. Parsing is kept apart from reading, so it works on any given text.
 * Whatever is not found keeps its default, which Describe prints as a placeholder.
 */
#include "bench/machine.h"

#include "platform/text_trim.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>

namespace ondara::bench {

namespace {

// The whole text must be a non-negative decimal number: "25" gives 25, while "25x", "-3" and an
// empty text give -1, the same value as a field that was not given.
int Number(const std::string& text) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() || *end != '\0' || n < 0 ? -1 : static_cast<int>(n);
}

} // namespace

Machine ParseCpuInfo(const std::string& text) {
    Machine machine;
    std::istringstream in(text);
    bool seenProcessor = false;
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // Keys are matched whole: "model" is not "model name".
        const std::string key(platform::TrimBlanks(std::string_view(line).substr(0, colon)));
        const std::string value(platform::TrimBlanks(std::string_view(line).substr(colon + 1)));
        if (key == "processor") {
            // A second "processor" line starts the next CPU's block, so reading ends there.
            if (seenProcessor)
                break; // the first CPU speaks for all
            seenProcessor = true;
        } else if (key == "model name") {
            machine.cpuModel = value;
        } else if (key == "cpu family") {
            machine.cpuFamily = Number(value);
        } else if (key == "model") {
            machine.cpuModelNumber = Number(value);
        }
    }
    return machine;
}

Machine ThisMachine() {
    std::ifstream file("/proc/cpuinfo");
    std::ostringstream text;
    text << file.rdbuf();
    Machine machine = ParseCpuInfo(text.str());
    utsname name{};
    // On failure the kernel stays empty and is shown as "?".
    if (::uname(&name) == 0)
        machine.kernel = name.release;
    return machine;
}

std::string Describe(const Machine& machine) {
    const auto number = [](int n) { return n < 0 ? std::string("?") : std::to_string(n); };
    return (machine.cpuModel.empty() ? std::string("unknown CPU") : machine.cpuModel) + " (CPU family " +
           number(machine.cpuFamily) + ", model " + number(machine.cpuModelNumber) + "), kernel " +
           (machine.kernel.empty() ? std::string("?") : machine.kernel);
}

} // namespace ondara::bench
