/*
 * Works out, from plain strings, what the launcher runs. PkexecCommand passes the environment
 * through KeptEnvironment and joins the result with the program folder and switches into one
 * argument list, which the launcher's main hands to posix_spawn. Nothing here touches the system.
 */
#include "launcher/launcher_rules.h"

#include "common/program_names.h"

namespace ondara {

bool IsFromAutomation(const std::vector<std::string>& arguments) {
    return arguments.size() == 1 && arguments[0] == kFromAutomationSwitch;
}

std::string ProgramFolderOf(const std::string& launcherPath) {
    const std::size_t slash = launcherPath.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // For "/OndaraV2" the slash is at 0 and substr would give an empty string, so the root is
    // named outright.
    return slash == 0 ? std::string("/") : launcherPath.substr(0, slash);
}

std::vector<std::string> KeptEnvironment(const std::vector<std::string>& environment) {
    std::vector<std::string> kept;
    for (const std::string& entry : environment) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string name = entry.substr(0, equals);
        // Names must match in full, so HOMEPAGE is dropped; only XDG_ is compared as a prefix.
        if (name == "DISPLAY" || name == "XAUTHORITY" || name == "HOME" || name == "PATH" ||
            name.rfind("XDG_", 0) == 0) {
            kept.push_back(entry);
        }
    }
    return kept;
}

std::vector<std::string> PkexecCommand(const std::string& programFolder, bool fromAutomation,
                                       const std::vector<std::string>& environment,
                                       const std::string& workingFolder) {
    // "--" ends env's options; every operand after it up to the program is a fixed NAME=value.
    std::vector<std::string> command = {kPkexecPath, "/usr/bin/env", "-C", programFolder, "--"};
    for (const std::string& entry : KeptEnvironment(environment)) {
        command.push_back(entry);
    }
    // KeptEnvironment drops PWD, so this is its only assignment.
    if (!workingFolder.empty()) {
        command.push_back("PWD=" + workingFolder);
    }
    command.push_back(std::string("./") + kMainProgramExecutable);
    if (fromAutomation) {
        command.push_back(kFromAutomationSwitch);
    }
    return command;
}

} // namespace ondara
