#include "main_program/main_window/main_dialog_rules.h"

#include <utility>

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

// The gate for one close. A close that passes holds it while it asks, and gives it back as it
// found it: a session end that passes a gate held by a close asking leaves it held.
class CloseGatePass {
public:
    // `queuedCommand`: the close command File > Exit or a close request queued, the rest of its
    // close.
    CloseGatePass(CloseGate& gate, bool sessionEnds, bool queuedCommand)
        : m_gate(gate), m_wasAsking(gate.m_asking) {
        m_passes = sessionEnds || !(gate.m_asking || (gate.m_queued && !queuedCommand));
        if (!m_passes) {
            return;
        }
        if (queuedCommand) {
            m_answeredYes = std::exchange(gate.m_answeredYes, false);
            gate.m_queued = false;
        }
        gate.m_asking = true;
    }
    ~CloseGatePass() {
        if (m_passes) {
            m_gate.m_asking = m_wasAsking;
        }
    }
    CloseGatePass(const CloseGatePass&) = delete;
    CloseGatePass& operator=(const CloseGatePass&) = delete;

    bool Passes() const { return m_passes; }
    // The close request whose command this is was answered Yes, and stopped what ran.
    bool AnsweredYes() const { return m_answeredYes; }
    void Queue(bool answeredYes) {
        m_gate.m_queued = true;
        m_gate.m_answeredYes = answeredYes;
    }

private:
    CloseGate& m_gate;
    bool m_wasAsking;
    bool m_passes = false;
    bool m_answeredYes = false;
};

namespace {

void ExitSteps(CloseActions& actions, CloseGatePass& pass, bool answeredYes) {
    const bool wasServing = actions.FileServingRunning();
    if (actions.StopFileServing()) {
        pass.Queue(answeredYes);
        actions.PostCloseCommand(wasServing);
    } else {
        actions.ShowError(kStringCloseWhileServing);
    }
}

} // namespace

bool RunCloseCommand(CloseActions& actions, CloseGate& gate, std::optional<bool> servingWasRunning) {
    const bool ending = actions.WindowsEnding();
    const CloseGatePass pass(gate, ending, servingWasRunning.has_value());
    if (!pass.Passes()) {
        return false;
    }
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
    // After a close request's Yes its stop may not have ended yet: asked again, a No would keep a
    // program whose traffic was stopped.
    if (!pass.AnsweredYes()) {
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
    }
    actions.KillTimer();
    actions.AskSaveIfModified();
    return true;
}

void RunExit(CloseActions& actions, CloseGate& gate) {
    CloseGatePass pass(gate, false, false);
    if (pass.Passes()) {
        ExitSteps(actions, pass, false);
    }
}

void RunCloseRequest(CloseActions& actions, CloseGate& gate) {
    CloseGatePass pass(gate, false, false);
    if (!pass.Passes()) {
        return;
    }
    actions.BringWindowForward();
    bool answeredYes = false;
    if (actions.StartedAutomatic()) {
        // The question of a scenario run; Yes closes as the other questions do.
        if (!actions.AskYesNo(kStringCloseDuringScenario)) {
            return;
        }
        answeredYes = true;
        actions.StopAll();
    } else if (actions.TrafficRunning()) {
        if (!actions.AskYesNo(kStringCloseWhileRunning)) {
            return;
        }
        answeredYes = true;
        actions.StopAll();
    }
    ExitSteps(actions, pass, answeredYes);
}

bool StopAllLocksButtons(bool receiving, int runningSenders, bool automaticRunning) {
    return receiving && (runningSenders > 0 || automaticRunning);
}

} // namespace ondara
