#pragma once

// Scenario lines made only through the Insert/Modify Command dialog, offscreen, with key and
// mouse events: one named line per arm and value the main program's handlers read. Kept apart
// from the handlers' side, whose headers share names with the tool's.

#include "automation_interface/command_message.h"

#include <optional>
#include <string>
#include <vector>

namespace ondara::test {

// The files the lines name.
struct LinePaths {
    std::string contextFile;
    std::string senderExport;
    std::string receiverExport;
    std::string dataFile;
};

// The names of the part's lines, in order.
std::vector<std::string> DialogLineNames(bool sender);

// The message at the head of the named line as the dialog made it; nullopt (and a test failure)
// when the dialog did not accept the line.
std::optional<CommandMessage> DialogLine(const std::string& name, const LinePaths& paths);

} // namespace ondara::test
