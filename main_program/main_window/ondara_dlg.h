#pragma once

// The main window: the four tabs with the six pages over them, made one per pass of the page
// chain, the sender and receiver status groups, the two large Start/Stop buttons, the main menu,
// the one-second timer, scenario mode and both ways of closing. What it decides lives in
// main_dialog_rules, main_menu_rules and status_counters; the window shows it.

#include "main_program/app/command_line.h"
#include "main_program/controls/skin_button.h"
#include "main_program/main_window/info_window.h"
#include "main_program/main_window/main_dialog_rules.h"
#include "main_program/main_window/main_job.h"
#include "main_program/statistics/graph_page_state.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QSpacerItem;
class QStackedWidget;
class QTimer;

namespace ondara {

class AutoCompleteHistories;
class CAutoReceiverStats;
class CAutoSenderStats;
class CEnTabWidget;
class CSenderParameters;
class CSenderStatistics;
class CSxGroupBox;
class CThroughput;
class CxSkinButton;
class DialogOpeners;
class DownLoadRemote;
class FileReceivingThread;
class HelpPageService;
class MainMenu;
class ProgramServices;
class StatisticsListsRegistry;

namespace platform {
class SettingsStore;
}

// What the window needs to know of the program it runs in.
struct MainDialogOptions {
    CommandLineFlags flags;
    bool startingMode = false; // StartingMode: no Getting Started wizard at start-up
    bool interactive = true;   // someone may answer modal dialogs (no switch, a real screen)
    int osClass = 7;           // the system class the program runs as
    bool multipleInstance = false;
    // Called once the start-up work (context, start switches) is done, before the Getting Started
    // wizard: the start-up's held boxes are said there.
    std::function<void()> startUpEnded;
    // Called at each tick of the one-second timer: scenario mode ends once the tool that entered
    // it has ended. Never waits.
    std::function<void()> followScenarioTool;
};

class COndaraDlg final : public QMainWindow, private MainWindowCalls {
    Q_OBJECT

public:
    // `settings`: the program's, whose Automation tool path the menu looks up again in `profile`,
    // the user's profile (recent contexts, last session, StartingMode, General Parameters).
    // `histories`: the address and host lists the AutoComplete dialog clears; `openers`: the
    // parameter dialogs the pages open. `fileServer`: the program's file serving, which shows its
    // transfers in the window's serving-progress window. `help`: the guide, for the menu and every
    // Help button of the window's pages and dialogs. `statisticsLists`: handed to the pages that
    // show a part's statistics.
    COndaraDlg(MainJob& job, MainSettings& settings, platform::SettingsStore& profile,
               ProgramServices& services, FileReceivingThread& fileServer, AutoCompleteHistories& histories,
               DialogOpeners& openers, HelpPageService& help, StatisticsListsRegistry& statisticsLists,
               MainDialogOptions options, QWidget* parent = nullptr);
    ~COndaraDlg() override;

    // Tabs and pages.
    int CurrentTab() const;
    // The user's choice of a tab, with the refusal of tab 0 during a scenario.
    void OnSelchangeTab(int tab);
    int LastTab() const { return m_lastTab; }
    // The page over the tab area now, and whether all six exist with the start-up work done.
    QWidget* VisiblePage() const;
    bool StartUpDone() const { return m_startUpDone; }
    QWidget* Page(MainPage page) const;
    CSenderParameters* SenderParametersPage() const { return m_senderParameters; }
    CSenderStatistics* SenderStatisticsPage() const { return m_senderStatistics; }
    CThroughput* ThroughputPage() const { return m_throughput; }
    CAutoSenderStats* ScenarioSenderPage() const { return m_scenarioSender; }
    CAutoReceiverStats* ScenarioReceiverPage() const { return m_scenarioReceiver; }
    CEnTabWidget* Tabs() const { return m_tabs; }
    CxSkinButton* StartButton() const { return m_start; }
    CxSkinButton* StopButton() const { return m_stop; }
    MainMenu& Menu() const { return *m_menu; }
    // The status groups: 0 sender, 1 receiver; fields: active count, protocols, sending, receiving.
    CSxGroupBox* StatusGroup(int part) const { return m_groups[static_cast<std::size_t>(part)]; }
    QLabel* StatusField(int part, int field) const {
        return m_fields[static_cast<std::size_t>(part)][static_cast<std::size_t>(field)];
    }

    // Buttons and status groups.
    void OnStartAll();
    void OnStopAll();
    void EnableSenderStatistics(bool enable);
    void EnableReceiverStatistics(bool enable) override;
    void UpdateStatusCounters() override;
    // After a load or File New: Start enabled, Stop disabled (captions recomputed).
    void ResetStartStopButtons();
    // The automation interface's scenario mode: the Start button and the menu bar.
    void EnableStartButton(bool enable);
    void EnableMenuBar(bool enable);

    // Requests from another process of the same user, on the GUI thread.
    // userTime: the time of the user's action in the other process, where it sent one.
    void OnStopRequest();
    void OnCloseRequest(std::optional<std::uint32_t> userTime);
    void OnRaiseRequest(std::optional<std::uint32_t> userTime);
    // The session ends (SIGTERM, SIGINT, SIGHUP): closing asks nothing.
    void OnSessionEnd();
    // File > Exit.
    void OnExit();
    // The automation interface's scenario start and end.
    void OnScenarioStart();
    void OnScenarioEnd(bool stopAll);
    // Message 0x1412: the information page about the automation tool.
    void OnAutomationToolInfoPage();
    // At program end: closes and deletes the information window.
    void CloseInformationWindow() { m_infoWindow.Close(); }

    // A menu command by its id, as the menu runs it.
    void OnCommand(int id);
    // The menu's rules applied to the bar for the tab in use.
    void UpdateMenuState();
    // The menu bar after a start or stop, on the tab shown.
    void FollowRunningState();
    void AddRecentContext(const std::string& path);
    // The size the pages and status groups ask for, whatever the scroll area around them says.
    QSize sizeHint() const override;

Q_SIGNALS:
    // The close command ended the window; the program's loop ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class CloseSteps;
    class StatisticsLink;

    // The smallest window that shows what stays in view whole (the tab strip, the shown page's
    // Start/Stop buttons, the status band), with the pages' rows at the least they scroll in;
    // within the screen.
    void UpdateMinimumSize();
    // The window around content of this size: the menu bar above it.
    QSize AroundContent(QSize content) const;
    // The spacing of the layouts at each scale, measured once all pages exist, and the scale taken
    // for the room the window has (window_fit_rules.h).
    void MeasureLayoutScales();
    void FitLayoutScale(QSize room);
    // What gives in the status band at a scale besides its spacing: the main buttons' empty room,
    // the active count's place in the column of the values.
    void ScaleBand(int percent);
    // The receiver page's Start/Stop row goes below the tab's scrolling rows, in view.
    void PlaceReceiverBottomRow();

    void BuildStatusGroups(QWidget* strip);
    void BuildTabs();
    void PostPageChainPass();
    void OnPageChainPass();
    QWidget* CreatePage(MainPage page);
    void StartUpWork();
    void ShowPage(MainPage page);
    void SelectTabQuietly(int tab);
    void OnTimer();
    void RunGettingStarted(bool fromMenu);
    bool RunCloseCommandNow(std::optional<bool> servingWasRunning);
    void EditCommand(int id);

    // MainWindowCalls.
    void RedrawStatisticsAddressList() override;
    void ShowStartButton(int n, bool visible, bool enabled) override;
    void ShowWorkingModeLabels(bool unitary) override;
    void FocusMainStartButton() override;
    void EvaluateMainButtons() override { m_mainButtons.Update(); }
    void ContinuePageChain() override;

    MainJob& m_job;
    MainSettings& m_settings;
    platform::SettingsStore& m_profile;
    // The program's context, which the job works on.
    ContextState& m_state;
    ProgramServices& m_services;
    FileReceivingThread& m_fileServer;
    AutoCompleteHistories& m_histories;
    DialogOpeners& m_openers;
    HelpPageService& m_helpPages;
    StatisticsListsRegistry& m_statisticsLists;
    MainDialogOptions m_options;
    std::unique_ptr<CloseSteps> m_closeSteps;
    CloseGate m_closeGate;
    // The time of the user's action the other program's close request came with.
    std::optional<std::uint32_t> m_closeRequestTime;
    std::shared_ptr<StatisticsLink> m_statisticsLink;
    MainStartStopButtons m_mainButtons;
    std::unique_ptr<MainMenu> m_menu;

    CEnTabWidget* m_tabs = nullptr;
    QWidget* m_content = nullptr; // the tabs and the status groups
    // The pages of each tab (tabs 1 and 2: the normal and the scenario page), in a view of its own.
    std::array<QStackedWidget*, 4> m_stacks{};
    QWidget* m_receiverTabPage = nullptr; // tab 2: its view over the receiver page's Start/Stop row
    std::array<QSize, 3> m_naturalSizes{};
    std::size_t m_layoutScale = 0;
    bool m_scalesMeasured = false;
    QStackedWidget* m_senderTab = nullptr;
    QStackedWidget* m_receiverTab = nullptr;
    std::array<CSxGroupBox*, 2> m_groups{};
    std::array<std::array<QLabel*, 4>, 2> m_fields{};
    std::array<QLabel*, 2> m_activeLabels{};
    std::array<QSpacerItem*, 2> m_activeGaps{};
    CxSkinButton* m_start = nullptr;
    CxSkinButton* m_stop = nullptr;
    QTimer* m_timer = nullptr;
    QTimer* m_durationTimer = nullptr;

    // The pages; null until their pass of the page chain.
    QWidget* m_receiverPage = nullptr;
    CSenderParameters* m_senderParameters = nullptr;
    CAutoReceiverStats* m_scenarioReceiver = nullptr;
    CAutoSenderStats* m_scenarioSender = nullptr;
    CSenderStatistics* m_senderStatistics = nullptr;
    CThroughput* m_throughput = nullptr;
    // The serving-progress window: a window of its own, made with the receiver page.
    DownLoadRemote* m_servingWindow = nullptr;
    InfoWindowHolder m_infoWindow; // "Automation Tool, what for?", made on the first request

    int m_lastTab = 0;
    bool m_senderStatsEnabled = false;
    bool m_receiverStatsEnabled = false;
    bool m_passPosted = false;
    bool m_startUpDone = false;
    bool m_closing = false;
    bool m_timerStopped = false;
    GraphRedrawClock m_graphClock;
};

} // namespace ondara
