/*
 * Starts, closes and raises the automation tool for the main program. Starting checks the path and
 * runs the resolved file; closing and raising send a short text request to the tool's instance
 * socket. Both go through AutomationToolOperations, so a caller can supply other operations than
 * the system ones built here.
 */
#include "main_program/app/automation_tool_commands.h"

#include "common/program_names.h"
#include "common/prompt.h"
#include "common/trace.h"
#include "main_program/app/startup_rules.h"
#include "main_program/resources/strings.h"
#include "platform/instance_socket.h"
#include "platform/program_start.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>

namespace ondara {

AutomationToolOperations SystemAutomationToolOperations() {
    AutomationToolOperations ops;
    ops.start = [](const std::string& path) {
        // Detached, and as the user an elevated program serves: the tool never runs as root.
        return platform::StartDetachedProgram(path, {}) > 0;
    };
    ops.request = [](std::string_view request) {
        return platform::InstanceSocket::SendRequest(kAutomationInstanceName, request);
    };
    return ops;
}

bool OnOpenAutomationTool(const std::string& automationToolPath, const AutomationToolOperations& ops) {
    struct stat info {};
    // stat follows links, so a link to a regular file passes; an empty path, a missing file or a
    // folder brings up the prompt.
    if (automationToolPath.empty() || ::stat(automationToolPath.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
        CurrentPrompt().Show(
            {kProductTitle, LoadString(kStringAutomationToolMissing), PromptIcon::Error, PromptButtons::Ok});
        return false;
    }
    char full[PATH_MAX];
    // If the path can't be resolved, the given one is used.
    const std::string path =
        ::realpath(automationToolPath.c_str(), full) != nullptr ? full : automationToolPath;
    // A failed start is only traced, without a prompt.
    if (!ops.start(path)) {
        Trace(kTraceGeneral, "CreateProcess failed cause %d.", errno);
        return false;
    }
    return true;
}

bool OnCloseAutomationTool(std::int64_t automationToolWindow, const AutomationToolOperations& ops,
                           std::optional<std::uint32_t> userTime) {
    // A window of 0 means no request is sent and the result is false.
    return automationToolWindow != 0 && ops.request(platform::InstanceRequestText("CLOSE", userTime));
}

bool OnShowAutomationTool(std::int64_t automationToolWindow, const AutomationToolOperations& ops,
                          std::optional<std::uint32_t> userTime) {
    return automationToolWindow != 0 && ops.request(platform::InstanceRequestText("RAISE", userTime));
}

} // namespace ondara
