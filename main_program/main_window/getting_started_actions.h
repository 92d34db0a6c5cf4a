#pragma once

// What the Getting Started wizard does to the running program: the context's records, the pages'
// rows, the tabs, and the starts of the receiver and the sender connections.

#include "main_program/main_window/getting_started_flow.h"

#include <functional>

namespace ondara {

class ContextServices;
class MainJob;

namespace platform {
class SettingsStore;
}

class ProgramWizardActions final : public GettingStartedActions {
public:
    // `profile` keeps StartingMode. selectTab shows a tab of the main window (1 sender statistics,
    // 2 receiver) as a tab change does; startingModeSaved tells the program that the wizard is no
    // longer wanted at start-up.
    ProgramWizardActions(MainJob& job, ContextServices& services, platform::SettingsStore& profile,
                         std::function<void(int tab)> selectTab,
                         std::function<void()> startingModeSaved = {});

    void SaveStartingMode() override;
    void ResetContext() override;
    void SetUpReceiver(std::int32_t port) override;
    void SetUpSender(const std::string& address, std::int32_t port) override;

private:
    MainJob& m_job;
    ContextServices& m_services;
    platform::SettingsStore& m_profile;
    std::function<void(int)> m_selectTab;
    std::function<void()> m_startingModeSaved;
};

} // namespace ondara
