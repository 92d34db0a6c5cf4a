#pragma once

// The tool's main window: the menus, the toolbar and the time bar, the status bar with its mode
// pane, the "Scenario list" bar with the scenario tree, and the work area holding the part
// windows of the open scenarios. It switches between Edit Mode and Exec Mode, owns the run
// control, and carries out what the run's threads report: their calls are queued to the GUI
// thread and never touch a widget from another thread.

#include "automation/editor/editor_dialogs.h"
#include "automation/editor/part_host.h"
#include "automation/editor/part_window.h"
#include "automation/editor/scenario_documents.h"
#include "automation/engine/command_clipboard.h"
#include "automation/engine/frame_services.h"
#include "automation/engine/run_control.h"
#include "automation/engine/tool_application.h"
#include "common/gui_thread_call.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAction;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace ondara {

class TimeBar;
class RecentScenarios;

// Command ids of the frame's menus besides the File and Edit ones.
enum ToolCommand : int {
    kCmdToolbar = 59392,
    kCmdStatusBar = 59393,
    kCmdScenarioList = 32771,
    kCmdTimeReference = 32833,
    kCmdRewind = 32780,
    kCmdRun = 32778,
    kCmdStep = 32784,
    kCmdGo = 32794,
    kCmdPause = 32779,
    kCmdStop = 32777,
    kCmdClearScenarioResults = 32818,
    kCmdClearSenderResults = 32821,
    kCmdClearReceiverResults = 32822,
    kCmdSaveScenarioResults = 32819,
    kCmdSaveReceiverResults = 32823,
    kCmdSaveSenderResults = 32824,
    kCmdResultsOptions = 32820,
    kCmdOpenMainProgram = 32795,
    kCmdCloseMainProgram = 32796,
    kCmdMainProgramToTop = 32797,
    kCmdAbout = 57664,
    kCmdEditMode = 1084,
    kCmdExecMode = 1085,
};

class MainFrame final : public QMainWindow, public FrameServices, public PartHost, public DocumentsObserver {
    Q_OBJECT

public:
    // `commandEditor` and `shiftDateTime` are the dialogs the Edit commands open; `files` answers
    // the file dialogs (null: the system's dialogs); `profile` keeps the recent scenarios (null:
    // the tool's own profile file).
    MainFrame(ToolApplication& app, CommandEditor& commandEditor, ShiftDateTimeOpener& shiftDateTime,
              FileChooser* files = nullptr, platform::SettingsStore* profile = nullptr,
              QWidget* parent = nullptr);
    ~MainFrame() override;

    // Posted at start-up when the command line names a scenario: opens it, and under "-START:"
    // switches to Exec Mode and runs it, then lets message boxes show again.
    void OnLaunchRequested();
    // The session ends (a termination signal): the tool closes without its question. Where its
    // close is refused (a save question cancelled, or its save failed) the tool goes on as before
    // the end was asked for, and says so with sessionEndRefused().
    void OnSessionEnd();
    // Requests from the main program's menu. userTime: the time of the user's action in the main
    // program, where it sent one: the frame comes forward with it before its questions.
    void OnCloseRequest(std::optional<std::uint32_t> userTime);
    void OnRaiseRequest(std::optional<std::uint32_t> userTime);
    // A stop request: the run stops and the main program is asked to close.
    void OnStopRequested();

    ScenarioDocuments& Documents() { return *m_docs; }
    RunControl& Run() { return *m_run; }
    ToolApplication& Application() { return m_app; }
    bool EditMode() const override { return m_editMode; }
    PartWindow* ActivePartWindow() const;
    PartWindow* PartWindowOf(int scenarioId, bool sender) const;
    Scenario* ActiveScenario();
    QMdiArea* Mdi() const { return m_mdi; }
    QTreeWidget* Tree() const { return m_tree; }
    QTreeWidgetItem* TreeRoot(int scenarioId) const;
    QDockWidget* ScenarioListBar() const { return m_dock; }
    TimeBar* Times() const { return m_timeBar; }
    QToolBar* MainToolBar() const { return m_toolBar; }
    QLabel* ModePane() const { return m_modePane; }
    QAction* Action(int commandId) const;
    int RunScenarioId() const { return m_runScenarioId; }

    // Every command of the menus, the toolbar, the time bar and the context menus.
    void RunCommand(int commandId) override;
    // The command-update rules applied to every action.
    void UpdateCommands();

    Scenario* NewScenario();
    Scenario* OpenScenarioFile(const std::string& path, OpenSource source);
    // 0 when the scenario stays open (the user cancelled, the save asked for failed, or its run is
    // under way outside the tool's close), 1 otherwise; in the tool's close, its run is stopped
    // once its own question is answered.
    int CloseScenario(int scenarioId);
    // Stops at the first scenario that stays open; true when none is left.
    bool CloseAllScenarios();
    void ActivatePartWindow(PartWindow* window);

    void SwitchToExecMode();
    void SwitchToEditMode();
    void TilePartsVertically();
    void TilePartsHorizontally();
    // Repaints the lists and results of every scenario (the time reference changed).
    void RefreshPartWindows();

    // FrameServices.
    std::vector<CommandRecord> PartLines(bool sender) override;
    void SetPartWindowState(bool sender, int state) override;
    void ActivateFirstPartWindow() override;
    void StartProgress(bool sender) override;
    void ClearResults(bool sender) override;
    bool SaveResultsBeforeRun() override;
    void StartAutoSaveTimer() override;
    void SaveResultsAtRunEnd() override;
    void DeliverQueuedCalls() override;
    void StopAutoSaveTimer() override;
    void StopProgress(bool sender) override;
    void AddResultLine(bool sender, const ResultLine& line) override;
    void SetCurrentLine(bool sender, int line) override;
    void SetFailedLine(bool sender, int line) override;
    void SetWaitCountdown(bool sender, bool shown, std::int32_t elapsedMs, std::int32_t remainingMs) override;
    void PartFinished(bool sender) override;
    void PartBreak(bool sender) override;
    void PartWaitingStep(bool sender) override;
    void PartEnded(bool sender) override;
    void PostToGuiThread(std::function<void()> work) override;
    void ShowWaitingForMainProgram(bool waiting) override;
    void ShowMessageFromWorker(const std::string& text) override;

    // PartHost.
    ToolState& State() override { return m_app.State(); }
    CommandClipboard& Clipboard() override { return m_clipboard; }
    LineTextSettings ReadTextSettings() override;
    LineTextSettings LastTextSettings() override;
    FileChooser& Files() override { return *m_files; }
    CommandEditor& Editor() override { return m_commandEditor; }
    std::string StartFolder() override { return m_app.Folders().toolFilesFolder; }
    void PartEdited(int scenarioId, bool sender) override;
    void CommandStateChanged() override { UpdateCommands(); }

    // DocumentsObserver.
    void TextsChanged(Scenario& scenario) override;
    void ActiveChanged() override;

signals:
    void sessionEndRefused();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Dismisses an open modal dialog first, then closes.
    void CloseOnceNoDialogIsOpen();
    // The one place the tool's end begins: from here no call to the main program waits past one
    // quick bound in all, and a run still going ends at once, its results saved.
    void BeginToolEnd();
    // A run goes on, or its start or end waits for the main program.
    bool RunUnderWay() const;
    struct Windows {
        QPointer<PartWindow> sender;
        QPointer<PartWindow> receiver;
    };

    void BuildActions();
    void BuildMenus();
    void BuildBars();
    void UseScenarioMenus(bool scenarioOpen);
    QAction* AddAction(int id, const char* text, const QKeySequence& shortcut = {});
    void FillRecentMenu();
    void FillWindowMenu();
    void PrepareFileMenu();
    void PrepareMainProgramMenu();
    void ShowModePanes(bool shown);
    // The time bar shares the toolbar's row while both fit, else it takes a row of its own.
    void ArrangeBands();
    void UpdateClock();

    void CreatePartWindows(Scenario& scenario);
    void RefreshTree();
    void ShowTexts(Scenario& scenario);
    ScenarioView* ActiveView() const;

    // The scenario a run command addresses: the active one, while nothing of a run is alive.
    void TakeRunScenario();
    Scenario* RunScenarioDoc();
    PartWindow* RunWindow(bool sender) const;

    void PlacePartsForRun(bool entering);
    void RestoreEditLayout();
    void Retile();

    void ShiftScenarioDateTime();
    void ShowResultsOptions();
    void ShowEditionOptions();
    void ClearResultsOf(Scenario& scenario, bool sender);
    void SaveResultsCommand(bool senderFlag, bool oneFile);
    void AutoSaveTick(int scenarioId);
    void TileEditWindows(bool vertical);

    ToolApplication& m_app;
    ToolState& m_state;
    CommandEditor& m_commandEditor;
    ShiftDateTimeOpener& m_shiftDateTime;
    std::unique_ptr<FileChooser> m_ownFiles;
    FileChooser* m_files;
    std::unique_ptr<platform::SettingsStore> m_ownProfile;
    std::unique_ptr<RecentScenarios> m_recent;
    std::unique_ptr<ScenarioDocuments> m_docs;
    CommandClipboard m_clipboard;
    std::unique_ptr<RunControl> m_run;

    QMdiArea* m_mdi = nullptr;
    QDockWidget* m_dock = nullptr;
    QTreeWidget* m_tree = nullptr;
    QToolBar* m_toolBar = nullptr;
    QToolBar* m_timeBand = nullptr;
    TimeBar* m_timeBar = nullptr;
    QLabel* m_modePane = nullptr;
    QLabel* m_spacerPane = nullptr;
    std::map<int, QAction*> m_actions;
    std::map<int, Windows> m_windows;
    std::map<int, QTreeWidgetItem*> m_roots;
    QList<QMenu*> m_fullMenus;
    QList<QMenu*> m_emptyMenus;
    QMenu* m_recentMenu = nullptr;
    QMenu* m_recentMenuEmpty = nullptr;
    QMenu* m_windowMenu = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_mainProgramMenu = nullptr;
    bool m_menusForScenarios = false;
    QTimer m_clock;

    bool m_editMode = true;
    bool m_created = false;
    bool m_tiledHorizontally = false;
    bool m_toolbarHidden = false;
    bool m_scenarioListShown = true;
    int m_sessionEnds = 0; // session ends asked for that no close has answered yet
    QPointer<PartWindow> m_runWindow;
    QRect m_savedFirst;
    QRect m_savedSecond;

    int m_runScenarioId = 0;
    // Moves on when the run scenario changes: the parts' reports posted for the scenario before are
    // dropped (a run's end within one scenario keeps them: its last lines come after it).
    RunGeneration m_runScenarioGeneration{0};
};

} // namespace ondara
