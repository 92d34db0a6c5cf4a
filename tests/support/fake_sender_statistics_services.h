#pragma once

// Sender statistics services of a program without windows or scheduler: the widget calls do
// nothing, the automatic run flag is the configuration's byte, and a scenario runs when the test
// says so.

#include "main_program/statistics/statistics_services.h"

#include <atomic>
#include <functional>
#include <utility>

namespace ondara::test {

class FakeSenderStatisticsServices : public SenderStatisticsServices {
public:
    // scenarioRunning: none, never.
    explicit FakeSenderStatisticsServices(std::function<bool()> scenarioRunning = {})
        : m_scenarioRunning(std::move(scenarioRunning)) {}

    void StartAutomaticMode() override {}
    bool AutomaticRunning(const ContextImage& image) override {
        return std::atomic_ref(const_cast<std::uint8_t&>(image.automaticRunning)).load() != 0;
    }
    void ClearAutomaticRunning(ContextImage& image) override {
        std::atomic_ref(image.automaticRunning).store(0);
    }
    void SetCnxThreadStopEvent() override {}
    bool ScenarioRunning() override { return m_scenarioRunning && m_scenarioRunning(); }
    bool ProgramEnding() override { return programEnding.load(); }

    // The program is ending: the export's boxes go to the trace.
    std::atomic<bool> programEnding{false};

private:
    std::function<bool()> m_scenarioRunning;
};

} // namespace ondara::test
