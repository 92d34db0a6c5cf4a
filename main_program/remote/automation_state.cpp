#include "main_program/remote/automation_state.h"

#include <atomic>

namespace ondara {

namespace {
std::atomic<std::int32_t> g_scenarioRunning{0};
std::atomic<std::int64_t> g_automationToolWindow{0};
} // namespace

std::int32_t ScenarioRunning() {
    return g_scenarioRunning.load();
}

void SetScenarioRunning(std::int32_t running) {
    g_scenarioRunning.store(running);
}

std::int64_t AutomationToolWindow() {
    return g_automationToolWindow.load();
}

void SetAutomationToolWindow(std::int64_t window) {
    g_automationToolWindow.store(window);
}

} // namespace ondara
