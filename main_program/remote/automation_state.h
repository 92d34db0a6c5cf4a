#pragma once

// The application's automation state, shared by the RPC call threads and the GUI thread.

#include <cstdint>

namespace ondara {

// 1 while a scenario of Automation runs; only DisableMenu changes it.
std::int32_t ScenarioRunning();
void SetScenarioRunning(std::int32_t running);

// Automation's main window (its process id, sign-extended from the 32 bits it sends); 0 when none.
std::int64_t AutomationToolWindow();
void SetAutomationToolWindow(std::int64_t window);

} // namespace ondara
