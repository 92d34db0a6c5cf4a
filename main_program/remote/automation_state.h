#pragma once

// The application's automation state, shared by the RPC call threads and the GUI thread.

#include <atomic>
#include <cstdint>

namespace ondara {

// Owned by the program beside its context. Both members are written only by the automation
// server's procedures on RPC call threads and read anywhere.
struct AutomationState {
    // 1 while a scenario of Automation runs; only DisableMenu changes it.
    std::atomic<std::int32_t> scenarioRunning{0};
    // Automation's main window (its process id, sign-extended from the 32 bits it sends); 0 when none.
    std::atomic<std::int64_t> automationToolWindow{0};
};

// Only while the program's layers move to a state handed from above: the one the functions below
// read and write.
AutomationState& TransitionalAutomationState();

// 1 while a scenario of Automation runs; only DisableMenu changes it.
std::int32_t ScenarioRunning();
void SetScenarioRunning(std::int32_t running);

// Automation's main window (its process id, sign-extended from the 32 bits it sends); 0 when none.
std::int64_t AutomationToolWindow();
void SetAutomationToolWindow(std::int64_t window);

} // namespace ondara
