/*
 * Keeps one AutomationState for the whole process, built on first use, and lets free functions
 * read and write its scenario mark and its tool window by separate loads and stores.
 */
#include "main_program/remote/automation_state.h"

namespace ondara {

AutomationState& TransitionalAutomationState() {
    static AutomationState state;
    return state;
}

std::int32_t ScenarioRunning() {
    return TransitionalAutomationState().scenarioRunning.load();
}

void SetScenarioRunning(std::int32_t running) {
    TransitionalAutomationState().scenarioRunning.store(running);
}

std::int64_t AutomationToolWindow() {
    return TransitionalAutomationState().automationToolWindow.load();
}

void SetAutomationToolWindow(std::int64_t window) {
    TransitionalAutomationState().automationToolWindow.store(window);
}

} // namespace ondara
