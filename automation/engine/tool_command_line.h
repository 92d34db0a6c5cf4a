#pragma once

// Automation's command line: "-START:<scenario>" runs a scenario, "-STOP" ends the main program
// and the other instances, a path opens a scenario; anything shorter than 5 characters is refused.

#include <string>
#include <vector>

namespace ondara {

struct ToolCommandLine {
    bool silent = false;    // message boxes suppressed (until a -START: run has begun)
    bool start = false;     // "-START:"
    bool pathGiven = false; // "-START:" or a plain path
    bool stop = false;      // "-STOP"
    std::string path;       // the scenario, double quotes removed; its case is kept
};

// Typographic double quotes and long dashes made plain, in UTF-8 and in Windows-1252 form.
std::string PlainQuotesAndDashes(const std::string& text);

// `arguments` without the program name. An empty list sets nothing and keeps boxes on.
// A refused line is written to the system log and the trace.
ToolCommandLine ParseToolCommandLine(const std::vector<std::string>& arguments);

// The tool ends at once unless one of the three switches is set.
inline bool StartsWork(const ToolCommandLine& line) {
    return line.start || line.pathGiven || line.stop;
}

} // namespace ondara
