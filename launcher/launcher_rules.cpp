#include "launcher/launcher_rules.h"

#include "common/program_names.h"

namespace ondara {

bool IsFromAutomation(const std::vector<std::string>& arguments) {
    return arguments.size() == 1 && arguments[0] == kFromAutomationSwitch;
}

std::string MainProgramBeside(const std::string& launcherPath) {
    const std::size_t slash = launcherPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : launcherPath.substr(0, slash);
    return (folder.empty() ? std::string() : folder) + "/" + kMainProgramExecutable;
}

std::vector<std::string> KeptEnvironment(const std::vector<std::string>& environment) {
    std::vector<std::string> kept;
    for (const std::string& entry : environment) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string name = entry.substr(0, equals);
        if (name == "DISPLAY" || name == "XAUTHORITY" || name == "HOME" || name.rfind("XDG_", 0) == 0) {
            kept.push_back(entry);
        }
    }
    return kept;
}

std::vector<std::string> PkexecCommand(const std::string& mainProgram, bool fromAutomation,
                                       const std::vector<std::string>& environment) {
    std::vector<std::string> command = {"pkexec", "/usr/bin/env"};
    for (const std::string& entry : KeptEnvironment(environment)) {
        command.push_back(entry);
    }
    command.push_back(mainProgram);
    if (fromAutomation) {
        command.push_back(kFromAutomationSwitch);
    }
    return command;
}

} // namespace ondara
