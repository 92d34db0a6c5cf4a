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

// Holds the gate for one close while it asks, and gives it back as it found it: a session end that
// passes a gate held by a close asking leaves it held.
class CloseGatePass {
public:
    // Whether a close may start: nothing under way, or the session ends. The close command File >
    // Exit queued is the rest of that Exit's close.
    static bool Enter(CloseGate& gate, bool sessionEnds, bool queuedCommand) {
        if (sessionEnds) {
            return true;
        }
        if (gate.m_asking || (gate.m_queued && !queuedCommand)) {
            return false;
        }
        if (queuedCommand) {
            gate.m_queued = false;
        }
        return true;
    }
    explicit CloseGatePass(CloseGate& gate) : m_gate(gate), m_wasAsking(gate.m_asking) {
        gate.m_asking = true;
    }
    ~CloseGatePass() { m_gate.m_asking = m_wasAsking; }
    CloseGatePass(const CloseGatePass&) = delete;
    CloseGatePass& operator=(const CloseGatePass&) = delete;

    void Queue() { m_gate.m_queued = true; }

private:
    CloseGate& m_gate;
    bool m_wasAsking;
};

namespace {

void ExitSteps(CloseActions& actions, CloseGatePass& pass) {
    const bool wasServing = actions.FileServingRunning();
    if (actions.StopFileServing()) {
        pass.Queue();
        actions.PostCloseCommand(wasServing);
    } else {
        actions.ShowError(kStringCloseWhileServing);
    }
}

} // namespace

bool RunCloseCommand(CloseActions& actions, CloseGate& gate, std::optional<bool> servingWasRunning) {
    const bool ending = actions.WindowsEnding();
    if (!CloseGatePass::Enter(gate, ending, servingWasRunning.has_value())) {
        return false;
    }
    const CloseGatePass pass(gate);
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

void RunExit(CloseActions& actions, CloseGate& gate) {
    if (!CloseGatePass::Enter(gate, false, false)) {
        return;
    }
    CloseGatePass pass(gate);
    ExitSteps(actions, pass);
}

void RunCloseRequest(CloseActions& actions, CloseGate& gate) {
    if (!CloseGatePass::Enter(gate, false, false)) {
        return;
    }
    CloseGatePass pass(gate);
    if (actions.StartedAutomatic()) {
        // The question of a scenario run; Yes closes as the other questions do.
        if (!actions.AskYesNo(kStringCloseDuringScenario)) {
            return;
        }
        actions.StopAll();
    } else if (actions.TrafficRunning()) {
        if (!actions.AskYesNo(kStringCloseWhileRunning)) {
            return;
        }
        actions.StopAll();
    }
    ExitSteps(actions, pass);
}

bool StopAllLocksButtons(bool receiving, int runningSenders, bool automaticRunning) {
    return receiving && (runningSenders > 0 || automaticRunning);
}

} // namespace ondara
