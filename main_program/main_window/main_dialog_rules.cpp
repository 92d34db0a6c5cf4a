#include "main_program/main_window/main_dialog_rules.h"

namespace ondara {

std::optional<MainPage> NextPageToCreate(const std::array<bool, kMainPageCount>& exists) {
    for (int p = 0; p < kMainPageCount; ++p) {
        if (!exists[static_cast<std::size_t>(p)]) {
            return static_cast<MainPage>(p);
        }
    }
    return std::nullopt;
}

MainPage PageOfTab(int tab, bool scenarioRunning) {
    switch (tab) {
    case 1:
        return scenarioRunning ? MainPage::ScenarioSender : MainPage::SenderStatistics;
    case 2:
        return scenarioRunning ? MainPage::ScenarioReceiver : MainPage::Receiver;
    case 3:
        return MainPage::Throughput;
    default:
        return MainPage::SenderParameters;
    }
}

TabChange ChangeTab(int chosen, bool scenarioRunning, int lastTab) {
    if (chosen == 0 && scenarioRunning) {
        return {lastTab == 0 ? 1 : lastTab, std::nullopt};
    }
    return {chosen, PageOfTab(chosen, scenarioRunning)};
}

bool RunCloseCommand(CloseActions& actions, std::optional<bool> servingWasRunning) {
    const bool ending = actions.WindowsEnding();
    const bool wasServing = servingWasRunning ? *servingWasRunning : actions.FileServingRunning();
    if (!actions.StopFileServing() && !ending) {
        actions.ShowError(kStringCloseWhileServing);
        return false;
    }
    const auto refuse = [&actions, wasServing] {
        // Other instances may download again while the program goes on; serving that was already
        // stopped (for a scenario run) stays stopped.
        if (wasServing) {
            actions.RestartFileServing();
        }
        return false;
    };
    if (actions.ScenarioRunning() && !ending) {
        if (!actions.AskYesNo(kStringCloseDuringScenario)) {
            return refuse();
        }
    } else if (actions.TrafficRunning()) {
        if (!ending && !actions.AskYesNo(kStringCloseWhileRunning)) {
            return refuse();
        }
        actions.StopAll();
    }
    actions.KillTimer();
    actions.AskSaveIfModified();
    return true;
}

void RunExit(CloseActions& actions) {
    const bool wasServing = actions.FileServingRunning();
    if (actions.StopFileServing()) {
        actions.PostCloseCommand(wasServing);
    } else {
        actions.ShowError(kStringCloseWhileServing);
    }
}

void RunCloseRequest(CloseActions& actions) {
    if (actions.StartedAutomatic()) {
        // The question of a scenario run; Yes closes as the other questions do.
        if (!actions.AskYesNo(kStringCloseDuringScenario)) {
            return;
        }
        actions.StopAll();
        RunExit(actions);
        return;
    }
    if (actions.TrafficRunning()) {
        if (!actions.AskYesNo(kStringCloseWhileRunning)) {
            return;
        }
        actions.StopAll();
    }
    RunExit(actions);
}

bool StopAllLocksButtons(bool receiving, int runningSenders, bool automaticRunning) {
    return receiving && (runningSenders > 0 || automaticRunning);
}

} // namespace ondara
