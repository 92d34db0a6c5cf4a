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

int NeighbourTab(int current, int step, int count, bool scenarioRunning) {
    if (count <= 0) {
        return current;
    }
    int tab = current;
    for (int i = 0; i < count; ++i) {
        tab = ((tab + step) % count + count) % count;
        if (!(tab == 0 && scenarioRunning)) {
            return tab;
        }
    }
    return current;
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

// Serving is stopped before a close asks or stops anything else: while a file is being served the
// close is refused (string 151), and the traffic goes on. With serving stopped no download can
// begin while a question is up, unless something starts serving again meanwhile (a context
// loaded); AnsweredToStop looks again.
bool ServingStopped(CloseActions& actions, bool ending) {
    if (actions.StopFileServing() || ending) {
        return true;
    }
    actions.ShowError(kStringCloseWhileServing);
    return false;
}

// Asks a close question; true on Yes once serving is still stopped, so that a Yes either ends the
// program or, when a download began while the question was up, is refused before it stops
// anything.
bool AnsweredToStop(CloseActions& actions, int question) {
    return actions.AskYesNo(question) && ServingStopped(actions, false);
}

// A refused close gives serving back as it found it: other instances may download again while the
// program goes on; serving that was already stopped (for a scenario run) stays stopped.
bool Refuse(CloseActions& actions, bool wasServing) {
    if (wasServing) {
        actions.RestartFileServing();
    }
    return false;
}

} // namespace

bool RunCloseCommand(CloseActions& actions, CloseGate& gate, std::optional<bool> servingWasRunning) {
    const bool ending = actions.WindowsEnding();
    const CloseGatePass pass(gate, ending, servingWasRunning.has_value());
    if (!pass.Passes()) {
        return false;
    }
    if (pass.AnsweredYes()) {
        // The close request's Yes has stopped the traffic: the program ends, even when serving
        // cannot stop now (a download begun since ends with the program). That stop may not have
        // ended yet, so nothing is asked again.
        actions.StopFileServing();
        actions.KillTimer();
        actions.AskSaveIfModified();
        return true;
    }
    const bool wasServing = servingWasRunning ? *servingWasRunning : actions.FileServingRunning();
    if (!ServingStopped(actions, ending)) {
        return false;
    }
    if (actions.ScenarioRunning() && !ending) {
        if (!AnsweredToStop(actions, kStringCloseDuringScenario)) {
            return Refuse(actions, wasServing);
        }
    } else if (actions.TrafficRunning()) {
        if (!ending && !AnsweredToStop(actions, kStringCloseWhileRunning)) {
            return Refuse(actions, wasServing);
        }
        actions.StopAll();
    }
    actions.KillTimer();
    actions.AskSaveIfModified();
    return true;
}

void RunExit(CloseActions& actions, CloseGate& gate) {
    CloseGatePass pass(gate, false, false);
    if (!pass.Passes()) {
        return;
    }
    const bool wasServing = actions.FileServingRunning();
    if (ServingStopped(actions, false)) {
        pass.Queue(false);
        actions.PostCloseCommand(wasServing);
    }
}

void RunCloseRequest(CloseActions& actions, CloseGate& gate) {
    CloseGatePass pass(gate, false, false);
    if (!pass.Passes()) {
        return;
    }
    actions.BringWindowForward();
    const bool wasServing = actions.FileServingRunning();
    if (!ServingStopped(actions, false)) {
        return;
    }
    // Started with -SAUTOMATIC the question is the scenario's, whatever runs; Yes closes as the
    // other questions do.
    const int question = actions.StartedAutomatic() ? kStringCloseDuringScenario
                         : actions.TrafficRunning() ? kStringCloseWhileRunning
                                                    : 0;
    if (question != 0) {
        if (!AnsweredToStop(actions, question)) {
            Refuse(actions, wasServing);
            return;
        }
        actions.StopAll();
    }
    pass.Queue(question != 0);
    actions.PostCloseCommand(wasServing);
}

bool StopAllLocksButtons(bool receiving, int runningSenders, bool automaticRunning) {
    return receiving && (runningSenders > 0 || automaticRunning);
}

} // namespace ondara
