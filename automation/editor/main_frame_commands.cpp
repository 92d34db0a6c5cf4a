// The frame's commands, their enabling, and what the run control and its threads ask of it.

#include "automation/editor/editor_dialogs.h"
#include "automation/editor/frame_rules.h"
#include "automation/editor/main_frame.h"
#include "automation/editor/options_dialogs.h"
#include "automation/editor/time_bar.h"
#include "automation/engine/automation_strings.h"
#include "automation/engine/command_enabling.h"
#include "automation/engine/main_program_watch.h"
#include "automation/engine/results_pane_rules.h"
#include "common/gui_thread_call.h"
#include "common/widgets/x11_properties.h"

#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>

#include <unordered_map>

namespace ondara {

// Looks the id up in a table of handlers and then refreshes the command states, even for an id the
// table lacks. Nothing here checks whether the command is enabled, so a handler that works on the
// active window or scenario tests for null itself, and without one it does nothing.
void MainFrame::RunCommand(int id) {
    // What each command does; a command not listed (Arrange Icons: part windows cannot be
    // minimized, so there are no icons) does nothing.
    using Action = void (*)(MainFrame & frame, int id);
    // The handlers take the frame as a parameter and capture nothing. That lets them convert to
    // the plain function pointer Action, and it keeps the table below from holding on to one
    // particular frame.
    const auto editCommand = [](MainFrame& f, int id) {
        if (PartWindow* window = f.ActivePartWindow()) {
            window->View()->RunEditCommand(id);
        }
    };
    // One handler serves both clear commands: kCmdClearSenderResults makes the comparison true and
    // clears the sender's results, while kCmdClearReceiverResults makes it false and clears the
    // receiver's.
    const auto clearPartResults = [](MainFrame& f, int id) {
        if (Scenario* active = f.ActiveScenario()) {
            f.ClearResultsOf(*active, id == kCmdClearSenderResults);
        }
    };
    // Run and Go share this handler. The run scenario must be taken first, because the run
    // control's calls back into the frame (PartLines, RunWindow and others) find their scenario
    // through m_runScenarioId.
    const auto run = [](MainFrame& f, int) {
        f.TakeRunScenario();
        f.m_run->RunScenario();
    };
    // Built once, on the first call, and kept for the life of the process. An entry that captured
    // a frame would not compile as an Action, so a new command must also reach its frame through
    // the parameter.
    static const std::unordered_map<int, Action> kActions = {
        {kCmdNew, [](MainFrame& f, int) { f.NewScenario(); }},
        {kCmdOpen,
         [](MainFrame& f, int) {
             // The documents object opens the scenario but the frame makes its part windows. A
             // null result means no scenario was opened, and then no windows are made.
             if (Scenario* opened = f.m_docs->OpenScenario()) {
                 f.CreatePartWindows(*opened);
             }
         }},
        {kCmdSave,
         [](MainFrame& f, int) {
             if (Scenario* active = f.ActiveScenario()) {
                 f.m_docs->SaveScenario(*active);
             }
         }},
        {kCmdSaveAs,
         [](MainFrame& f, int) {
             if (Scenario* active = f.ActiveScenario()) {
                 f.m_docs->SaveScenarioAs(*active);
             }
         }},
        {kCmdClose,
         [](MainFrame& f, int) {
             if (Scenario* active = f.ActiveScenario()) {
                 f.CloseScenario(active->id);
             }
         }},
        {kCmdCloseAll, [](MainFrame& f, int) { f.CloseAllScenarios(); }},
        {kCmdExit, [](MainFrame& f, int) { f.close(); }},
        {kCmdToolbar,
         [](MainFrame& f, int) {
             // The toolbar's state is kept in a flag of its own, which UpdateCommands also reads
             // for the check mark. The bands are arranged after the visibility changes, as the
             // toolbar's presence decides whether the time bar can share its row.
             f.m_toolbarHidden = !f.m_toolbarHidden;
             f.m_toolBar->setVisible(!f.m_toolbarHidden);
             f.ArrangeBands();
         }},
        {kCmdStatusBar, [](MainFrame& f, int) { f.statusBar()->setVisible(!f.statusBar()->isVisible()); }},
        {kCmdScenarioList,
         [](MainFrame& f, int) {
             // The new state comes from what the bar shows now, not from the old flag. If the bar
             // was hidden by other means while the flag still says true, one command is enough to
             // bring it back.
             f.m_scenarioListShown = !f.m_dock->isVisible();
             f.m_dock->setVisible(f.m_scenarioListShown);
         }},
        {kCmdTimeReference, [](MainFrame& f, int) { f.ShowEditionOptions(); }},
        {kCmdShiftDateTime, [](MainFrame& f, int) { f.ShiftScenarioDateTime(); }},
        {kCmdExportText,
         [](MainFrame& f, int) {
             if (PartWindow* window = f.ActivePartWindow()) {
                 window->View()->ExportPart();
             }
         }},
        {kCmdCut, editCommand},
        {kCmdCopy, editCommand},
        {kCmdPasteBefore, editCommand},
        {kCmdPasteAfter, editCommand},
        {kCmdDelete, editCommand},
        {kCmdInsertBefore, editCommand},
        {kCmdInsertAfter, editCommand},
        {kCmdModify, editCommand},
        {kCmdIncreaseIndent, editCommand},
        {kCmdDecreaseIndent, editCommand},
        {kCmdRun, run},
        {kCmdGo, run},
        {kCmdStep,
         [](MainFrame& f, int) {
             // The step goes to the part whose window is active, provided that window belongs to
             // the run scenario, and otherwise to the sender. The ids are compared after
             // TakeRunScenario because it may change the run scenario. With run scenario 3 still
             // alive, an active receiver window of scenario 3 steps the receiver, but one of
             // scenario 5 steps the sender of 3.
             PartWindow* window = f.ActivePartWindow();
             f.TakeRunScenario();
             const bool sender =
                 window != nullptr && window->ScenarioId() == f.m_runScenarioId ? window->Sender() : true;
             f.m_run->RunScenarioStepByStep(sender);
         }},
        {kCmdPause, [](MainFrame& f, int) { f.m_run->PauseScenario(); }},
        {kCmdStop, [](MainFrame& f, int) { f.m_run->StopScenario(); }},
        {kCmdRewind,
         [](MainFrame& f, int) {
             f.TakeRunScenario();
             f.m_run->RewindScenario();
         }},
        {kCmdClearScenarioResults,
         [](MainFrame& f, int) {
             if (Scenario* active = f.ActiveScenario()) {
                 f.ClearResultsOf(*active, true);
                 f.ClearResultsOf(*active, false);
             }
         }},
        {kCmdClearSenderResults, clearPartResults},
        {kCmdClearReceiverResults, clearPartResults},
        {kCmdSaveScenarioResults, [](MainFrame& f, int) { f.SaveResultsCommand(false, true); }},
        {kCmdSaveReceiverResults, [](MainFrame& f, int) { f.SaveResultsCommand(false, false); }},
        {kCmdSaveSenderResults, [](MainFrame& f, int) { f.SaveResultsCommand(true, false); }},
        {kCmdResultsOptions, [](MainFrame& f, int) { f.ShowResultsOptions(); }},
        {kCmdOpenMainProgram, [](MainFrame& f, int) { OpenMainProgram(f.m_app.Finder(), f.m_state); }},
        // Requests that may wait on the main program: off the GUI thread.
        // The time of the user's action goes with them: the main program's window comes forward
        // for it.
        {kCmdCloseMainProgram,
         [](MainFrame& f, int) {
             // The user time is read here, while the command is being handled, and travels by
             // value. Read inside the deferred call, it could already belong to a later action.
             // The state is captured by reference and must outlive that call.
             f.m_run->CallAfterRunCalls(
                 [&state = f.m_state, time = x11::LastUserTime()] { CloseMainProgram(state, time); });
         }},
        {kCmdMainProgramToTop,
         [](MainFrame& f, int) {
             f.m_run->CallAfterRunCalls(
                 [&state = f.m_state, time = x11::LastUserTime()] { BringMainProgramToTop(state, time); });
         }},
        {kCmdCascade,
         [](MainFrame& f, int) {
             // Cascading applies in Edit Mode only. The two tile commands below work in both
             // modes, but call different methods for each.
             if (f.m_editMode) {
                 f.m_mdi->cascadeSubWindows();
             }
         }},
        {kCmdTileVertical,
         [](MainFrame& f, int) { f.m_editMode ? f.TileEditWindows(true) : f.TilePartsVertically(); }},
        {kCmdTileHorizontal,
         [](MainFrame& f, int) { f.m_editMode ? f.TileEditWindows(false) : f.TilePartsHorizontally(); }},
        {kCmdAbout,
         [](MainFrame& f, int) {
             AboutDialog about(&f);
             about.exec();
         }},
        {kCmdEditMode, [](MainFrame& f, int) { f.SwitchToEditMode(); }},
        {kCmdExecMode, [](MainFrame& f, int) { f.SwitchToExecMode(); }},
    };
    if (const auto action = kActions.find(id); action != kActions.end()) {
        action->second(*this, id);
    }
    // Refreshing after each command brings enabling and check marks in line with whatever the
    // handler changed, so the handlers need not do it themselves.
    UpdateCommands();
}

// Gathers the present state into two plain views, one for the general commands and one for the
// results commands, lets the rule functions decide on them, and applies the answers to the
// actions. The rules themselves stay out of the frame: a change of enabling belongs in those
// functions, a new input to them belongs here.
void MainFrame::UpdateCommands() {
    // Observers can call this before the frame is fully built. Until the documents, the run
    // control and the actions all exist there is nothing to update.
    if (m_docs == nullptr || m_run == nullptr || m_actions.empty()) {
        return;
    }
    PartWindow* window = ActivePartWindow();
    // A window whose scenario is no longer found counts as no scenario at all, so the fields
    // filled below keep their defaults.
    Scenario* scenario = window != nullptr ? m_docs->Find(window->ScenarioId()) : nullptr;
    CommandView view;
    view.runState = m_state.State();
    // The state can already read idle while the run control is still busy finishing. That gap is
    // passed on as a condition of its own, so that it is not taken for a plain idle state.
    view.runEnding = view.runState == kRunIdle && m_run->Busy();
    view.editMode = m_editMode;
    view.scenarioOpen = scenario != nullptr;
    view.openScenarios = m_docs->Count();
    // Without a scenario the sender stands in as the active part, for the clipboard question and
    // the results view below.
    bool sender = true;
    if (scenario != nullptr) {
        sender = window->Sender();
        const ScenarioLines& lines = scenario->Part(sender).lines;
        view.activeHasLines = lines.HasCommands();
        view.partnerHasLines = scenario->Part(!sender).lines.HasCommands();
        // The run control's finished marks concern the run scenario alone. If scenario 5 is active
        // while scenario 3 has just finished, this stays false for 5.
        view.bothFinished =
            scenario->id == m_runScenarioId && m_run->Finished(true) && m_run->Finished(false);
        // A selection in the command list counts only while the list is the focus pane, so the
        // Edit commands do not act on lines when the user is working in the results.
        view.listSelection = window->ListIsFocusPane() && lines.HasSelection();
        view.activeHasDateWait = lines.HasDateWait();
    }
    view.clipboardState = static_cast<int>(m_clipboard.State());
    view.clipboardHasRecords = m_clipboard.HasRecords(sender);
    const CommandEnabling e = EnabledCommands(view);
    // An id without an action is passed over, so this list may name commands that have no menu
    // entry.
    const auto set = [this](int id, bool enabled) {
        if (QAction* action = Action(id)) {
            action->setEnabled(enabled);
        }
    };
    set(kCmdRun, e.run);
    set(kCmdGo, e.go);
    set(kCmdStep, e.step);
    set(kCmdPause, e.pause);
    set(kCmdStop, e.stop);
    set(kCmdRewind, e.rewind);
    set(kCmdExecMode, e.execMode);
    set(kCmdEditMode, e.editMode);
    set(kCmdSave, e.save);
    set(kCmdSaveAs, e.save);
    for (const int id : std::initializer_list<int>{kCmdNew, kCmdOpen, kCmdClose, kCmdCascade,
                                                   kCmdArrangeIcons, kCmdExportText, kCmdTimeReference}) {
        set(id, e.idleEdit);
    }
    set(kCmdCloseAll, e.closeAll);
    set(kCmdShiftDateTime, e.shiftDateTime);
    for (const int id :
         std::initializer_list<int>{kCmdCopy, kCmdCut, kCmdDelete, kCmdInsertBefore, kCmdInsertAfter,
                                    kCmdModify, kCmdIncreaseIndent, kCmdDecreaseIndent}) {
        set(id, e.edit);
    }
    set(kCmdPasteBefore, e.pasteBefore);
    set(kCmdPasteAfter, e.pasteAfter);

    ResultsCommandView results;
    // While the run's end waits, its results stay as during the run: the end saves them.
    results.runState = view.runEnding ? static_cast<std::int32_t>(kRunRunning) : view.runState;
    results.activeIsSender = sender;
    // The results commands look at both parts of the scenario, whichever window is active. The
    // ended marks come from PartFinished.
    if (scenario != nullptr) {
        results.senderHasLines = !scenario->sender.results.empty();
        results.receiverHasLines = !scenario->receiver.results.empty();
        results.senderEnded = scenario->sender.resultsEnded;
        results.receiverEnded = scenario->receiver.resultsEnded;
        results.bothViewsFinished = view.bothFinished;
    }
    // Each result below is combined with a test for an open scenario, so all these commands are
    // off without one, whatever the rules answer for a view left at its defaults.
    const ResultsCommands r = EnabledResultsCommands(results);
    set(kCmdClearScenarioResults, scenario != nullptr && r.clearScenario);
    set(kCmdSaveScenarioResults, scenario != nullptr && r.saveScenario);
    set(kCmdClearSenderResults, scenario != nullptr && r.clearSender);
    set(kCmdSaveSenderResults, scenario != nullptr && r.saveSender);
    set(kCmdClearReceiverResults, scenario != nullptr && r.clearReceiver);
    set(kCmdSaveReceiverResults, scenario != nullptr && r.saveReceiver);
    set(kCmdResultsOptions, scenario != nullptr && r.options);

    // The toolbar's mark follows the frame's flag, while the marks of the status bar and the
    // scenario list follow the widgets' real visibility.
    Action(kCmdToolbar)->setChecked(!m_toolbarHidden);
    Action(kCmdStatusBar)->setChecked(statusBar()->isVisible());
    Action(kCmdScenarioList)->setChecked(m_dock->isVisible());
    // The mode buttons of the time bar are widgets apart from the menu actions, so they are given
    // the same two answers directly.
    m_timeBar->EditModeButton()->setEnabled(e.editMode);
    m_timeBar->ExecModeButton()->setEnabled(e.execMode);
}

// Binds the run commands to the active scenario. Call it before starting, stepping or rewinding,
// since the run's callbacks resolve their scenario and windows through the id set here.
void MainFrame::TakeRunScenario() {
    // While a run or one of its threads is alive the binding stays. Changing it would send that
    // run's remaining reports to the windows of another scenario.
    if (RunUnderWay() || m_run->ThreadsAlive()) {
        return;
    }
    Scenario* active = ActiveScenario();
    const int id = active != nullptr ? active->id : 0;
    // The generation moves only with the id. Running scenario 2 twice leaves it unchanged, so late
    // lines still arrive; going from 2 to 5 raises it by one, and reports still queued for 2 are
    // dropped. No active scenario gives id 0.
    if (id != m_runScenarioId) {
        m_runScenarioId = id;
        m_runScenarioGeneration.fetch_add(1);
    }
}

// Looked up by id at each use instead of keeping a pointer, because the scenario may be closed
// between two calls. Callers must expect null.
Scenario* MainFrame::RunScenarioDoc() {
    return m_docs->Find(m_runScenarioId);
}

PartWindow* MainFrame::RunWindow(bool sender) const {
    return PartWindowOf(m_runScenarioId, sender);
}

// Hands the run its own copies of the commands, or an empty list when the run scenario is gone.
std::vector<CommandRecord> MainFrame::PartLines(bool sender) {
    Scenario* scenario = RunScenarioDoc();
    return scenario != nullptr ? scenario->Part(sender).lines.CommandCopies() : std::vector<CommandRecord>{};
}

// The scenario is looked up when the posted call runs, not when it is posted, so one closed in
// between is simply skipped. The reports below follow the same pattern.
void MainFrame::SetPartWindowState(bool sender, int state) {
    PostForRun(this, m_runScenarioGeneration, [this, sender, state] {
        if (Scenario* scenario = RunScenarioDoc()) {
            m_docs->SetPartWindowState(*scenario, sender, state);
        }
        UpdateCommands();
    });
}

void MainFrame::ActivateFirstPartWindow() {
    ActivatePartWindow(RunWindow(true));
}

// Touches the window directly, without posting, so it must be called on the GUI thread.
// StopProgress is posted instead, and may come from a run's thread.
void MainFrame::StartProgress(bool sender) {
    if (PartWindow* window = RunWindow(sender)) {
        window->Results()->StartProgress();
    }
}

void MainFrame::StopProgress(bool sender) {
    PostForRun(this, m_runScenarioGeneration, [this, sender] {
        if (PartWindow* window = RunWindow(sender)) {
            window->Results()->StopProgress();
        }
    });
}

void MainFrame::ClearResults(bool sender) {
    if (Scenario* scenario = RunScenarioDoc()) {
        ClearResultsOf(*scenario, sender);
    }
}

// Empties the stored results before the pane reloads. The part's resultsEnded mark is left as it
// is.
void MainFrame::ClearResultsOf(Scenario& scenario, bool sender) {
    scenario.Part(sender).results.clear();
    if (PartWindow* window = PartWindowOf(scenario.id, sender)) {
        window->Results()->Reload();
    }
}

// Returns true when there is nothing to save, so that a scenario without automatic saving does not
// hold up its run. Otherwise the answer is that of the save.
bool MainFrame::SaveResultsBeforeRun() {
    Scenario* scenario = RunScenarioDoc();
    if (scenario == nullptr || !scenario->autoSave.on) {
        return true;
    }
    return m_docs->SaveResults(*scenario, true, scenario->autoSave.oneFile, true, m_editMode);
}

void MainFrame::StartAutoSaveTimer() {
    Scenario* scenario = RunScenarioDoc();
    PartWindow* window = RunWindow(true);
    if (scenario != nullptr && window != nullptr && scenario->autoSave.on) {
        // The period is in seconds and the timer takes milliseconds: 5 gives 5000. A period of 0
        // or less is raised to 1, since a QTimer with interval 0 would fire on each pass of the
        // event loop.
        window->AutoSaveTimer().start(std::max(scenario->autoSave.period, 1) * 1000);
    }
}

// The timer belongs to the sender's window of the run scenario, so this must run while the same
// scenario is still bound as when the timer was started.
void MainFrame::StopAutoSaveTimer() {
    if (PartWindow* window = RunWindow(true)) {
        window->AutoSaveTimer().stop();
    }
}

void MainFrame::SaveResultsAtRunEnd() {
    Scenario* scenario = RunScenarioDoc();
    if (scenario != nullptr && scenario->autoSave.on) {
        // Unlike the save before a run, the result is not used: the run is over and nothing is
        // left to hold back.
        m_docs->SaveResults(*scenario, true, scenario->autoSave.oneFile, true, m_editMode);
    }
}

// Result lines enter the scenario only when their posted calls run. A save that has to contain the
// last lines needs this call before it.
void MainFrame::DeliverQueuedCalls() {
    DeliverPosted(this);
}

// Works on the scenario named by the id, not on the run scenario, and looks it up at each tick in
// case it has been closed.
void MainFrame::AutoSaveTick(int scenarioId) {
    Scenario* scenario = m_docs->Find(scenarioId);
    if (scenario != nullptr && AutoSaveTickSaves(m_state.State(), scenario->autoSave.on)) {
        m_docs->SaveResults(*scenario, true, scenario->autoSave.oneFile, true, m_editMode);
    }
}

// The line is captured by value, as the caller's reference need not last until the posted call
// runs. It is stored before the pane is told of it, and it is stored even when the part has no
// window.
void MainFrame::AddResultLine(bool sender, const ResultLine& line) {
    PostForRun(this, m_runScenarioGeneration, [this, sender, line] {
        Scenario* scenario = RunScenarioDoc();
        if (scenario == nullptr) {
            return;
        }
        scenario->Part(sender).results.push_back(line);
        if (PartWindow* window = RunWindow(sender)) {
            window->Results()->LineAdded();
        }
    });
}

void MainFrame::SetCurrentLine(bool sender, int line) {
    PostForRun(this, m_runScenarioGeneration, [this, sender, line] {
        if (PartWindow* window = RunWindow(sender)) {
            window->View()->Lines().SetCurrentLine(line);
            window->View()->List()->MoveCaretTo(line);
            window->View()->List()->ShowState();
        }
    });
}

void MainFrame::SetFailedLine(bool sender, int line) {
    PostForRun(this, m_runScenarioGeneration, [this, sender, line] {
        if (PartWindow* window = RunWindow(sender)) {
            window->View()->Lines().SetFailedLine(line);
            window->View()->List()->MoveCaretTo(line);
            window->View()->List()->ShowState();
        }
    });
}

// Repaints the list without moving its caret, unlike the current and failed line marks, so a
// running countdown does not disturb the user's place.
void MainFrame::SetWaitCountdown(bool sender, bool shown, std::int32_t elapsedMs, std::int32_t remainingMs) {
    PostForRun(this, m_runScenarioGeneration, [this, sender, shown, elapsedMs, remainingMs] {
        if (PartWindow* window = RunWindow(sender)) {
            window->View()->Lines().SetCountdown({shown, elapsedMs, remainingMs});
            window->View()->List()->viewport()->update();
        }
    });
}

void MainFrame::PartFinished(bool sender) {
    PostForRun(this, m_runScenarioGeneration, [this, sender] {
        if (Scenario* scenario = RunScenarioDoc()) {
            m_docs->SetPartWindowState(*scenario, sender, kPartFinished);
            // This mark reaches the results rules through UpdateCommands, which is why the update
            // follows it.
            scenario->Part(sender).resultsEnded = true;
        }
        UpdateCommands();
    });
}

void MainFrame::PartBreak(bool sender) {
    PostForRun(this, m_runScenarioGeneration, [this, sender] {
        m_run->ShowPartBreak(sender);
        UpdateCommands();
    });
}

void MainFrame::PartWaitingStep(bool sender) {
    PostForRun(this, m_runScenarioGeneration, [this, sender] {
        if (Scenario* scenario = RunScenarioDoc()) {
            m_docs->SetPartWindowState(*scenario, sender, kPartWaitingStep);
        }
    });
}

void MainFrame::PartEnded(bool sender) {
    PostForRun(this, m_runScenarioGeneration, [this, sender] {
        // The part's end was reported before its finished mark was set: its title follows now.
        if (Scenario* scenario = RunScenarioDoc();
            scenario != nullptr && m_docs->LastStates().Of(sender) == kPartFinished) {
            m_docs->SetPartWindowState(*scenario, sender, kPartFinished);
        }
        // Checked on the GUI thread and before the update, so that the commands are enabled for
        // the state the run has after this check.
        m_run->CheckRunEnd();
        UpdateCommands();
    });
}

void MainFrame::PostToGuiThread(std::function<void()> work) {
    // Not PostForRun: a run's end completes whatever the run scenario became meanwhile; the run
    // control drops what a run that has ended posted.
    PostAndForget(this, [this, work = std::move(work)] {
        work();
        UpdateCommands();
    });
}

// Sets the label directly, so it belongs on the GUI thread. Passing false empties the pane.
void MainFrame::ShowWaitingForMainProgram(bool waiting) {
    m_spacerPane->setText(waiting ? QString::fromUtf8(kWaitingForMainProgramText) : QString());
}

void MainFrame::ShowMessageFromWorker(const std::string& text) {
    PostBehind(this, [text] { ShowAutomationMessage(text); });
}

// Saves for the active scenario, which need not be the run scenario. One file for the whole
// scenario comes in as (false, true), the receiver alone as (false, false) and the sender alone as
// (true, false). The fourth argument of SaveResults is false here and true for the automatic
// saves.
void MainFrame::SaveResultsCommand(bool senderFlag, bool oneFile) {
    if (Scenario* scenario = ActiveScenario()) {
        m_docs->SaveResults(*scenario, senderFlag, oneFile, false, m_editMode);
    }
}

void MainFrame::ShiftScenarioDateTime() {
    PartWindow* window = ActivePartWindow();
    Scenario* scenario = ActiveScenario();
    if (window == nullptr || scenario == nullptr) {
        return;
    }
    ScenarioLines& lines = window->View()->Lines();
    ScenarioListBox* list = window->View()->List();
    // The dialog works on the list's own commands and reports a line through this callback, which
    // borrows the failed-line mark as a highlight. The callback refers to local variables, so it
    // must not be kept beyond this call.
    const bool shifted = m_shiftDateTime.Run(this, lines.MutableCommands(), [&lines, list](int line) {
        lines.SetFailedLine(line);
        list->ShowState();
    });
    if (shifted) {
        m_docs->MarkModified(*scenario, window->Sender());
    }
    // The dialog's highlight goes with it, also after Cancel: Edit Mode shows no mark.
    lines.SetFailedLine(-1);
    list->ShowState();
}

void MainFrame::ShowResultsOptions() {
    Scenario* scenario = ActiveScenario();
    if (scenario == nullptr) {
        return;
    }
    ResultsOptionsDialog dialog(scenario->autoSave, *m_files, StartFolder(), this);
    if (dialog.exec() == QDialog::Accepted) {
        m_docs->ApplyResultsOptions(*scenario, dialog.Accepted());
    }
}

void MainFrame::ShowEditionOptions() {
    EditionOptionsDialog dialog(m_state.useLocalTime.load(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const bool local = dialog.LocalTimeChosen();
    // The new reference takes effect before the repaint at the end, since the windows must be
    // drawn with the new choice. A cancelled dialog has already returned and changes nothing.
    m_app.SetUseLocalTime(local);
    // Without the Settings section (the main program never ran here) only the stored value is
    // lost: the new reference holds until the tool ends.
    platform::SettingsStore& store = m_app.Store();
    if (!store.Values(kToolSettingsSection).empty()) {
        store.WriteDword(kToolSettingsSection, "UseLocalTime", local ? 1 : 0);
    }
    RefreshPartWindows();
}

} // namespace ondara
