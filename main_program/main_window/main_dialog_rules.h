#pragma once

// What the main window decides, without a window: the order its pages are made in, which page a
// tab shows (and the tab refused during a scenario), and the questions and steps of both ways of
// closing. The window carries the steps out through CloseActions.

#include <array>
#include <optional>

namespace ondara {

// The six pages over the tab area.
enum class MainPage : int {
    Receiver = 0,
    SenderParameters,
    ScenarioReceiver,
    ScenarioSender,
    SenderStatistics,
    Throughput,
};
inline constexpr int kMainPageCount = 6;

// Pages are made one per pass of the page chain, in the order above; nullopt once all exist.
std::optional<MainPage> NextPageToCreate(const std::array<bool, kMainPageCount>& exists);

// The page a tab shows: the scenario pages stand in for tabs 1 and 2 while a scenario runs.
MainPage PageOfTab(int tab, bool scenarioRunning);

// A tab chosen by the user. Tab 0 is refused while a scenario runs: the previous tab (tab 1 when
// that was 0) is selected again and the page shown stays as it is.
struct TabChange {
    int selected = 0;
    std::optional<MainPage> show; // nullopt: the pages are left as they are
};
TabChange ChangeTab(int chosen, bool scenarioRunning, int lastTab);

// The tab Ctrl+Tab (step 1) or Ctrl+Shift+Tab (step -1) goes to from `current`, wrapping around and
// passing over tab 0 while a scenario runs, where it would be refused.
int NeighbourTab(int current, int step, int count, bool scenarioRunning);

// Steps and questions of closing, carried out by the window.
class CloseActions {
public:
    virtual ~CloseActions() = default;
    virtual bool WindowsEnding() = 0;
    virtual bool ScenarioRunning() = 0;
    // A sender connection is active, the automatic mode runs or the receiver receives.
    virtual bool TrafficRunning() = 0;
    // The "-SAUTOMATIC" start switch was given.
    virtual bool StartedAutomatic() = 0;
    // File serving runs (its thread is not stopped).
    virtual bool FileServingRunning() = 0;
    // Stops file serving with its own boxes; false while a file is being served.
    virtual bool StopFileServing() = 0;
    virtual void RestartFileServing() = 0;
    // The other program's Close shows the window, with the focus, before its questions.
    virtual void BringWindowForward() = 0;
    virtual bool AskYesNo(int stringId) = 0;
    virtual void ShowError(int stringId) = 0;
    // The main Stop button's work.
    virtual void StopAll() = 0;
    virtual void KillTimer() = 0;
    virtual void AskSaveIfModified() = 0;
    // Queues the window's close command, which runs RunCloseCommand with `servingWasRunning`.
    virtual void PostCloseCommand(bool servingWasRunning) = 0;
};

inline constexpr int kStringCloseWhileServing = 151;
inline constexpr int kStringCloseDuringScenario = 157;
inline constexpr int kStringCloseWhileRunning = 196;

// One close at a time. A close's questions and refusal boxes run their own event loops, in which
// the window's close, File > Exit, another program's close request or the queued close command may
// come: while a close is under way they do nothing, and the close under way decides. The close
// File > Exit or a close request starts lasts until the close command it queued has run, which
// does not ask again what the request's question was answered Yes to. The session's end passes.
// The window holds one and hands it to each of the three below.
class CloseGate {
    friend class CloseGatePass;
    bool m_asking = false;
    bool m_queued = false;
    bool m_answeredYes = false;
};

// Every close stops file serving before it asks or stops anything else: while a file is being
// served it is refused with string 151 and the traffic goes on. A Yes to its question looks again
// (a context loaded meanwhile may have started serving, and a download begun): refused then, it
// has stopped nothing; otherwise the traffic stops and the program ends. A refused close that
// stopped serving starts it again.

// The window's close command (its Close button, Alt+F4, the command File > Exit or a close request
// queued): true when the window ends. `servingWasRunning` is given by the queued command: whether
// serving ran before File > Exit or the request stopped it (nullopt: the window's own close, which
// looks now).
bool RunCloseCommand(CloseActions& actions, CloseGate& gate,
                     std::optional<bool> servingWasRunning = std::nullopt);
// File > Exit: the close command once serving has stopped; string 151 while a file is served.
void RunExit(CloseActions& actions, CloseGate& gate);
// A close request from another program (the automation tool's Close command): the window comes
// forward, serving stops, then the question; Yes stops the traffic and queues the close command,
// which asks nothing again and ends the program.
void RunCloseRequest(CloseActions& actions, CloseGate& gate);

// The main Stop button: while the receiver receives and the sender part also runs, the buttons
// stay locked during the stop; otherwise the Stop button is disabled at once.
bool StopAllLocksButtons(bool receiving, int runningSenders, bool automaticRunning);

} // namespace ondara
