#pragma once

// The "&Automation Tool" menu commands that need no window: start the automation tool from its
// registered path, and ask a registered one to close or come to the top.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ondara {

inline constexpr int kStringAutomationToolMissing = 161;

struct AutomationToolOperations {
    // Starts the program without a shell and without waiting for it; false when it cannot.
    std::function<bool(const std::string& path)> start;
    // One request line to the automation tool's instance socket.
    std::function<bool(std::string_view request)> request;
};

AutomationToolOperations SystemAutomationToolOperations();

// The path must name an existing regular file; otherwise string 161 and nothing is started.
// True when the tool was started.
bool OnOpenAutomationTool(const std::string& automationToolPath, const AutomationToolOperations& ops);
// Nothing happens while the tool has no registered window (registration value 0). userTime: the
// time of the user's action that asked for it (X server time), which the tool hands on to the
// window manager as it comes forward, before its questions.
bool OnCloseAutomationTool(std::int64_t automationToolWindow, const AutomationToolOperations& ops,
                           std::optional<std::uint32_t> userTime);
// userTime: as for the close.
bool OnShowAutomationTool(std::int64_t automationToolWindow, const AutomationToolOperations& ops,
                          std::optional<std::uint32_t> userTime);

} // namespace ondara
