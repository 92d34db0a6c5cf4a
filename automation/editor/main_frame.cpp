/*
 * Builds the tool's main window and routes its events between the scenario documents, the run and
 * the part windows. Menu items, toolbar buttons and shortcuts share one QAction per command id,
 * and each action ends in RunCommand. Opening or creating a scenario adds a tree root and two
 * partnered part windows under the scenario's id, and closing takes them down before the document
 * goes. m_editMode decides layout and enabled commands: entering Exec Mode saves the two windows'
 * places and tiles them, and leaving it puts them back. Ending the tool has a fixed order:
 * questions first, then the run, then the windows and documents.
 */
#include "automation/editor/main_frame.h"

#include "automation/editor/frame_rules.h"
#include "automation/editor/qt_file_chooser.h"
#include "automation/editor/recent_scenarios.h"
#include "automation/editor/time_bar.h"
#include "automation/editor/tool_icons.h"
#include "automation/engine/automation_strings.h"
#include "automation/engine/main_program_watch.h"
#include "common/gui_thread_call.h"
#include "common/settings_refusal.h"
#include "common/trace.h"
#include "common/widgets/window_fit.h"
#include "common/widgets/window_focus.h"
#include "common/widgets/window_forward.h"
#include "common/widgets/window_modality.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

namespace ondara {

// A null files or profile makes the frame create and own its own. Objects passed in are only
// borrowed and must outlive the frame. The building order matters: the actions come first because
// bars and menus look them up by id, and the menu bar is filled last.
MainFrame::MainFrame(ToolApplication& app, CommandEditor& commandEditor, ShiftDateTimeOpener& shiftDateTime,
                     FileChooser* files, platform::SettingsStore* profile, QWidget* parent)
    : QMainWindow(parent), m_app(app), m_state(app.State()), m_commandEditor(commandEditor),
      m_shiftDateTime(shiftDateTime) {
    setObjectName("mainFrame");
    setWindowTitle(QString::fromUtf8(AutomationString(kStrToolTitle)));
    setWindowIcon(ApplicationIcon());
    if (files == nullptr) {
        m_ownFiles = std::make_unique<QtFileChooser>(this);
        files = m_ownFiles.get();
    }
    m_files = files;
    if (profile == nullptr) {
        m_ownProfile = platform::SettingsStore::ForProfile(kToolProfileVendor, "Automaton");
        profile = m_ownProfile.get();
    }
    m_recent = std::make_unique<RecentScenarios>(profile);
    ReportRefusedSettingsFile(*profile);
    // The callback tells the documents whether one part of the running scenario has finished. It
    // tests m_run for null because m_run is created only after m_docs.
    m_docs = std::make_unique<ScenarioDocuments>(
        m_state, *m_files, *m_recent, m_app.Folders().toolFilesFolder,
        [this](const Scenario& scenario, bool sender) {
            return scenario.id == m_runScenarioId && m_run != nullptr && m_run->Finished(sender);
        });
    m_docs->SetObserver(this);
    m_run = std::make_unique<RunControl>(m_state, m_app.Client(), *this, [this] {
        return m_app.Finder().FindOrLaunchMainProgram(m_state, true, false);
    });

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName("workArea");
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->installEventFilter(this);
    setCentralWidget(m_mdi);
    // The signal carries null when no part window is active any more. The cast then fails and
    // MarkActive is not called, so the last scenario stays the active one while the commands are
    // still updated.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        if (auto* part = qobject_cast<PartWindow*>(window)) {
            m_docs->MarkActive(part->ScenarioId());
        }
        UpdateCommands();
    });

    BuildActions();
    BuildBars();
    BuildMenus();
    UseScenarioMenus(false);

    // The application object outlives the frame, so this connection is cut by hand in the
    // destructor before the members it leads to are gone.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateCommands(); });
    connect(&m_clock, &QTimer::timeout, this, [this] {
        UpdateClock();
        UpdateCommands();
    });
    // Commands are re-evaluated each second with the clock, so a change that sends no signal to
    // the frame shows in the menus and toolbar after about a second.
    m_clock.start(1000);
    UpdateClock();

    // Until this is set, eventFilter ignores size changes of the work area, so no tiling is posted
    // from a half-built frame.
    m_created = true;
    UpdateCommands();
    // The size is set before the placement, since centring depends on it.
    resize(1030, 600);
    SetWindowPlacement(*this, WindowPlacement::Centred);
    SetWindowRole(*this, WindowRole::Main);
}

// Takes the frame apart in dependency order: timer and signals, then the run, then the part
// windows, and the documents' observer last. Moving the window deletion ahead of m_run.reset()
// would leave the run reporting to deleted windows.
MainFrame::~MainFrame() {
    m_clock.stop();
    // The bars and views are destroyed after this part of the frame: their last signals (a bar
    // hidden on the way out) must not reach it.
    disconnect(qApp, nullptr, this, nullptr);
    // findChildren goes through all descendants, not just direct children, so the tree, the dock
    // and the part windows' views are cut off as well.
    for (QObject* child : findChildren<QObject*>()) {
        disconnect(child, nullptr, this, nullptr);
    }
    // The frame goes with the tool; the run's threads end before the windows they report to.
    BeginToolEnd();
    m_run.reset();
    // The part windows show the scenarios' state: they go before it.
    for (auto& [id, windows] : m_windows) {
        // A window that is already gone reads as null here, and deleting null does nothing.
        delete windows.sender.data();
        delete windows.receiver.data();
    }
    m_windows.clear();
    // The documents member still exists at this point. Without an observer it cannot call back
    // into a frame that is being destroyed.
    m_docs->SetObserver(nullptr);
}

// Creates the one shared action of a command and registers it under its id. The text may hold a
// mnemonic and, after a tab, the key to show: "Cu&t\tCtrl+X" gives the tip "Cut". The key in the
// text is display only; the shortcut argument is what makes it work.
QAction* MainFrame::AddAction(int id, const char* text, const QKeySequence& shortcut) {
    auto* action = new QAction(QString::fromUtf8(text), this);
    // The id is also stored in the action itself, because PrepareFileMenu walks a menu's actions
    // and needs to get back from an action to its command.
    action->setData(id);
    // The toolbar's tips name the command without its menu mnemonic and key.
    action->setToolTip(QString::fromUtf8(text).section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    m_actions[id] = action;
    return action;
}

// Returns null for an id that BuildActions did not register. The menu and toolbar code uses the
// result unchecked, so a new command must be added there first.
QAction* MainFrame::Action(int commandId) const {
    const auto it = m_actions.find(commandId);
    return it != m_actions.end() ? it->second : nullptr;
}

// Registers every command that the menus, the toolbar and the mode buttons use. It has to run
// before BuildBars and BuildMenus. A command whose text shows a key needs the matching
// QKeySequence as well, or the key is only painted.
void MainFrame::BuildActions() {
    AddAction(kCmdNew, "&New\tCtrl+N", QKeySequence(Qt::CTRL | Qt::Key_N))
        ->setIcon(ToolbarIcon(ToolIcon::kNew));
    AddAction(kCmdOpen, "&Open\tCtrl+O", QKeySequence(Qt::CTRL | Qt::Key_O))
        ->setIcon(ToolbarIcon(ToolIcon::kOpen));
    AddAction(kCmdSave, "Save\tCtrl+S", QKeySequence(Qt::CTRL | Qt::Key_S))
        ->setIcon(ToolbarIcon(ToolIcon::kSave));
    AddAction(kCmdSaveAs, "Save As ...");
    AddAction(kCmdClose, "&Close");
    AddAction(kCmdCloseAll, "Close All ...");
    AddAction(kCmdExit, "E&xit");
    AddAction(kCmdToolbar, "&Toolbar")->setCheckable(true);
    AddAction(kCmdStatusBar, "&Status Bar")->setCheckable(true);
    AddAction(kCmdScenarioList, "Scenario List")->setCheckable(true);
    AddAction(kCmdTimeReference, "Time Reference Options ...");
    AddAction(kCmdCut, "Cu&t\tCtrl+X", QKeySequence(Qt::CTRL | Qt::Key_X))
        ->setIcon(ToolbarIcon(ToolIcon::kCut));
    AddAction(kCmdCopy, "&Copy\tCtrl+C", QKeySequence(Qt::CTRL | Qt::Key_C))
        ->setIcon(ToolbarIcon(ToolIcon::kCopy));
    AddAction(kCmdPasteBefore, "&Paste Before\tCtrl+B", QKeySequence(Qt::CTRL | Qt::Key_B))
        ->setIcon(ToolbarIcon(ToolIcon::kPasteBefore));
    AddAction(kCmdPasteAfter, "P&aste After\tCtrl+A", QKeySequence(Qt::CTRL | Qt::Key_A))
        ->setIcon(ToolbarIcon(ToolIcon::kPasteAfter));
    AddAction(kCmdDelete, "Delete\tDel", QKeySequence(Qt::Key_Delete))
        ->setIcon(ToolbarIcon(ToolIcon::kDelete));
    AddAction(kCmdInsertBefore, "Insert Before\tCtrl+I", QKeySequence(Qt::CTRL | Qt::Key_I))
        ->setIcon(ToolbarIcon(ToolIcon::kInsertBefore));
    AddAction(kCmdInsertAfter, "Insert After\tCtrl+E", QKeySequence(Qt::CTRL | Qt::Key_E))
        ->setIcon(ToolbarIcon(ToolIcon::kInsertAfter));
    AddAction(kCmdModify, "Modify Command Parameters\tCtrl+M", QKeySequence(Qt::CTRL | Qt::Key_M))
        ->setIcon(ToolbarIcon(ToolIcon::kModify));
    AddAction(kCmdIncreaseIndent, "Increase Indent\tTAB", QKeySequence(Qt::Key_Tab))
        ->setIcon(ToolbarIcon(ToolIcon::kIncreaseIndent));
    // Qt reports Shift+Tab as Key_Backtab, so a sequence of Shift and Key_Tab would not match the
    // key press.
    AddAction(kCmdDecreaseIndent, "Decrease Indent\tShift+TAB", QKeySequence(Qt::SHIFT | Qt::Key_Backtab))
        ->setIcon(ToolbarIcon(ToolIcon::kDecreaseIndent));
    AddAction(kCmdShiftDateTime, "Shift Date/Time\tShift + D", QKeySequence(Qt::SHIFT | Qt::Key_D));
    AddAction(kCmdExportText, "Export in a text file ...");
    AddAction(kCmdRewind, "Rewind\tF7", QKeySequence(Qt::Key_F7))->setIcon(ToolbarIcon(ToolIcon::kRewind));
    AddAction(kCmdRun, "Run\tF5", QKeySequence(Qt::Key_F5))->setIcon(ToolbarIcon(ToolIcon::kRun));
    AddAction(kCmdStep, "Step by step\tF11", QKeySequence(Qt::Key_F11))
        ->setIcon(ToolbarIcon(ToolIcon::kStep));
    // Its F5 is shadowed by Run's.
    AddAction(kCmdGo, "Go\tF5")->setIcon(ToolbarIcon(ToolIcon::kGo));
    AddAction(kCmdPause, "Pause\tF4", QKeySequence(Qt::Key_F4))->setIcon(ToolbarIcon(ToolIcon::kPause));
    AddAction(kCmdStop, "Stop\tF3", QKeySequence(Qt::Key_F3))->setIcon(ToolbarIcon(ToolIcon::kStop));
    AddAction(kCmdClearScenarioResults, "Clear Scenario Results");
    AddAction(kCmdClearSenderResults, "Clear Sender Part Results");
    AddAction(kCmdClearReceiverResults, "Clear Receiver Part Results");
    AddAction(kCmdSaveScenarioResults, "Save Scenario Results");
    AddAction(kCmdSaveReceiverResults, "Save Receiver Part Results");
    AddAction(kCmdSaveSenderResults, "Save Sender Part Results");
    AddAction(kCmdResultsOptions, "Options ...");
    AddAction(kCmdOpenMainProgram, "&Open ...");
    AddAction(kCmdCloseMainProgram, "&Close");
    AddAction(kCmdMainProgramToTop, "&Bring to the top");
    AddAction(kCmdCascade, "&Cascade");
    AddAction(kCmdTileVertical, "&Tile Vertical");
    AddAction(kCmdTileHorizontal, "&Tile Horizontal");
    AddAction(kCmdArrangeIcons, "&Arrange Icons");
    AddAction(kCmdAbout, "&About Automation Tool...");
    AddAction(kCmdEditMode, "Edit Mode");
    AddAction(kCmdExecMode, "Exec Mode");
}

// Builds two complete menu sets once, one for when a scenario is open and one for when none is;
// UseScenarioMenus swaps them. Both sets hold the same QAction objects, so enabling a command in
// one place enables it in the other set and on the toolbar too.
void MainFrame::BuildMenus() {
    // An id of 0 in a list stands for a separator.
    const auto add = [this](QMenu* menu, std::initializer_list<int> ids) {
        for (const int id : ids) {
            if (id == 0) {
                menu->addSeparator();
            } else {
                menu->addAction(Action(id));
            }
        }
    };
    // Menu 129: a scenario is open.
    m_fileMenu = new QMenu(QStringLiteral("&File"), this);
    add(m_fileMenu, {kCmdNew, kCmdOpen, kCmdSave, kCmdSaveAs, kCmdClose, kCmdCloseAll, 0});
    m_recentMenu = m_fileMenu->addMenu(QStringLiteral("Recent Scenarios"));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(Action(kCmdExit));
    connect(m_fileMenu, &QMenu::aboutToShow, this, &MainFrame::PrepareFileMenu);
    // PrepareFileMenu sets enabled states meant for the open menu, but the same actions drive the
    // toolbar and the shortcuts. The states are therefore worked out again once the menu closes.
    // The Window menu does the same.
    connect(m_fileMenu, &QMenu::aboutToHide, this, [this] { UpdateCommands(); });
    auto* view = new QMenu(QStringLiteral("&View"), this);
    add(view, {kCmdToolbar, kCmdStatusBar, kCmdScenarioList, 0, kCmdTimeReference});
    auto* edit = new QMenu(QStringLiteral("&Edit"), this);
    add(edit,
        {kCmdCut, kCmdCopy, kCmdPasteBefore, kCmdPasteAfter, kCmdDelete, 0, kCmdInsertBefore, kCmdInsertAfter,
         kCmdModify, kCmdIncreaseIndent, kCmdDecreaseIndent, kCmdShiftDateTime, 0, kCmdExportText});
    auto* command = new QMenu(QStringLiteral("&Command"), this);
    add(command, {kCmdRewind, kCmdRun, kCmdStep, kCmdGo, kCmdPause, kCmdStop});
    auto* trace = new QMenu(QStringLiteral("&Trace"), this);
    add(trace,
        {kCmdClearScenarioResults, kCmdClearSenderResults, kCmdClearReceiverResults, 0,
         kCmdSaveScenarioResults, kCmdSaveReceiverResults, kCmdSaveSenderResults, 0, kCmdResultsOptions});
    m_mainProgramMenu = new QMenu(QStringLiteral("&Ondara V2"), this);
    add(m_mainProgramMenu, {kCmdOpenMainProgram, kCmdCloseMainProgram, kCmdMainProgramToTop});
    connect(m_mainProgramMenu, &QMenu::aboutToShow, this, &MainFrame::PrepareMainProgramMenu);
    m_windowMenu = new QMenu(QStringLiteral("&Window"), this);
    connect(m_windowMenu, &QMenu::aboutToShow, this, &MainFrame::FillWindowMenu);
    connect(m_windowMenu, &QMenu::aboutToHide, this, [this] { UpdateCommands(); });
    auto* about = new QMenu(QStringLiteral("&About"), this);
    add(about, {kCmdAbout});
    m_fullMenus = {m_fileMenu, view, edit, command, trace, m_mainProgramMenu, m_windowMenu, about};

    // Menu 128: no scenario open.
    auto* fileEmpty = new QMenu(QStringLiteral("&File"), this);
    add(fileEmpty, {kCmdNew, kCmdOpen, 0});
    m_recentMenuEmpty = fileEmpty->addMenu(QStringLiteral("Recent Scenarios"));
    fileEmpty->addSeparator();
    fileEmpty->addAction(Action(kCmdExit));
    auto* viewEmpty = new QMenu(QStringLiteral("&View"), this);
    add(viewEmpty, {kCmdToolbar, kCmdStatusBar, kCmdScenarioList});
    auto* aboutEmpty = new QMenu(QStringLiteral("&About"), this);
    add(aboutEmpty, {kCmdAbout});
    m_emptyMenus = {fileEmpty, viewEmpty, aboutEmpty};
    // One handler fills both submenus, so whichever is opened, the two always hold the same
    // entries.
    for (QMenu* recent : {m_recentMenu, m_recentMenuEmpty}) {
        connect(recent, &QMenu::aboutToShow, this, &MainFrame::FillRecentMenu);
    }
}

// Puts the full or the short menu set into the menu bar. The test for an empty bar lets the very
// first call through even when the requested set equals the flag's starting value; later calls for
// the set already in place do nothing, which spares a rebuild.
void MainFrame::UseScenarioMenus(bool scenarioOpen) {
    if (scenarioOpen == m_menusForScenarios && !menuBar()->actions().isEmpty()) {
        return;
    }
    m_menusForScenarios = scenarioOpen;
    // Clearing the bar only takes the menus out. They belong to the frame, so they survive and can
    // be put back later.
    menuBar()->clear();
    for (QMenu* menu : scenarioOpen ? m_fullMenus : m_emptyMenus) {
        menuBar()->addMenu(menu);
    }
}

// Builds the toolbar, the time band, the status bar panes and the scenario tree. The actions must
// exist already, and the time band must exist before the constructor's first UpdateClock call.
void MainFrame::BuildBars() {
    m_toolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_toolBar->setObjectName("toolBar");
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(16, 16));
    for (const int id : std::initializer_list<int>{kCmdNew,
                                                   kCmdOpen,
                                                   kCmdSave,
                                                   0,
                                                   kCmdCut,
                                                   kCmdCopy,
                                                   kCmdPasteBefore,
                                                   kCmdPasteAfter,
                                                   kCmdDelete,
                                                   0,
                                                   kCmdInsertBefore,
                                                   kCmdInsertAfter,
                                                   kCmdModify,
                                                   kCmdIncreaseIndent,
                                                   kCmdDecreaseIndent,
                                                   0,
                                                   kCmdRewind,
                                                   kCmdRun,
                                                   kCmdStep,
                                                   kCmdGo,
                                                   kCmdPause,
                                                   kCmdStop}) {
        if (id == 0) {
            m_toolBar->addSeparator();
        } else {
            m_toolBar->addAction(Action(id));
        }
    }
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    m_timeBand = new QToolBar(QStringLiteral("Time bar"), this);
    m_timeBand->setObjectName("timeBand");
    m_timeBand->setMovable(false);
    m_timeBand->setFloatable(false);
    m_timeBar = new TimeBar(m_timeBand);
    m_timeBand->addWidget(m_timeBar);
    addToolBar(Qt::TopToolBarArea, m_timeBand);
    connect(m_timeBar->EditModeButton(), &QPushButton::clicked, this, [this] { RunCommand(kCmdEditMode); });
    connect(m_timeBar->ExecModeButton(), &QPushButton::clicked, this, [this] { RunCommand(kCmdExecMode); });

    auto* bar = statusBar();
    bar->setObjectName("statusBar");
    m_modePane = new QLabel(bar);
    m_modePane->setObjectName("modePane");
    m_modePane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // 60 pixels, or what the longer mode text needs in the system's font.
    const QFontMetrics metrics(m_modePane->font());
    // The wider of the two texts plus 8 pixels, but at least 60, plus the frame on both sides.
    // With a frame width of 1, a text of 70 gives 78 + 2 = 80, and a text of 50 gives 60 + 2 = 62.
    // A fixed width keeps the pane from jumping when the mode changes.
    const int text = std::max(metrics.horizontalAdvance(QString::fromUtf8(kEditModeText)),
                              metrics.horizontalAdvance(QString::fromUtf8(kExecModeText)));
    m_modePane->setFixedWidth(std::max(kModePaneWidth, text + 8) + 2 * m_modePane->frameWidth());
    m_spacerPane = new QLabel(bar);
    m_spacerPane->setObjectName("messagePane");
    bar->addWidget(m_modePane);
    bar->addWidget(m_spacerPane, 1);
    ShowModePanes(false);

    m_dock = new QDockWidget(QStringLiteral("Scenario list"), this);
    m_dock->setObjectName("scenarioListBar");
    m_dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    m_tree = new QTreeWidget(m_dock);
    m_tree->setObjectName("scenarioTree");
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setColumnCount(1);
    m_tree->header()->setStretchLastSection(true);
    m_dock->setWidget(m_tree);
    addDockWidget(Qt::LeftDockWidgetArea, m_dock);
    resizeDocks({m_dock}, {220}, Qt::Horizontal);
    // Only the part rows react. A root row has children or no parent and is passed over. The
    // scenario id is read from the root's user data, and the row's position tells the part: index
    // 0 is the sender, 1 the receiver, in the order CreatePartWindows adds them.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item == nullptr || item->childCount() > 0 || item->parent() == nullptr) {
            return;
        }
        const int id = item->parent()->data(0, Qt::UserRole).toInt();
        const bool sender = item->parent()->indexOfChild(item) == 0;
        if (PartWindow* window = PartWindowOf(id, sender)) {
            ActivatePartWindow(window);
        }
    });
    // The bar's own close button acts as the View command.
    connect(m_dock->toggleViewAction(), &QAction::triggered, this,
            [this](bool shown) { m_scenarioListShown = shown; });
    connect(m_dock, &QDockWidget::visibilityChanged, this, [this] { UpdateCommands(); });
}

// Also refreshes the mode text from m_editMode, so callers that change the mode must set the flag
// before calling this.
void MainFrame::ShowModePanes(bool shown) {
    m_modePane->setVisible(shown);
    m_spacerPane->setVisible(shown);
    m_modePane->setText(QString::fromUtf8(m_editMode ? kEditModeText : kExecModeText));
}

void MainFrame::UpdateClock() {
    m_timeBar->UpdateClock(m_state.useLocalTime.load());
}

// Rebuilds both recent submenus each time one is about to open, so the list needs no updating
// elsewhere. An empty list shows a single disabled entry.
void MainFrame::FillRecentMenu() {
    for (QMenu* menu : {m_recentMenu, m_recentMenuEmpty}) {
        menu->clear();
        const std::vector<std::string>& paths = m_recent->Paths();
        if (paths.empty()) {
            menu->addAction(QStringLiteral("Empty ..."))->setEnabled(false);
            continue;
        }
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // The handler captures its own copy of the path. Opening a file can change the list it
            // came from, so a reference into the list could go stale while it is in use.
            const std::string path = paths[i];
            QAction* action =
                menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QString::fromStdString(path)));
            // Recent files can be opened in Edit Mode, or whenever the short menus are in use
            // because no scenario is open.
            action->setEnabled(m_editMode || !m_menusForScenarios);
            connect(action, &QAction::triggered, this,
                    [this, path] { OpenScenarioFile(path, OpenSource::kRecent); });
        }
    }
}

// Sets the File items for the mode just before the menu shows. UpdateCommands runs first and the
// loop then overrides its result for this menu.
void MainFrame::PrepareFileMenu() {
    UpdateCommands();
    for (QAction* action : m_fileMenu->actions()) {
        // The Recent Scenarios entry carries no command id and counts as 0, so the Exec Mode rule
        // treats it as an item other than Save and Save As.
        const int id = action->data().isValid() ? action->data().toInt() : 0;
        if (action->isSeparator()) {
            continue;
        }
        action->setEnabled(m_editMode || FileItemEnabledInExecMode(id));
    }
    // This has to follow the loop, which in Edit Mode enables every item. With one scenario open,
    // or with a run not idle, Close All is turned off again here.
    Action(kCmdCloseAll)->setEnabled(m_state.State() == kRunIdle && m_docs->Count() >= 2);
}

void MainFrame::FillWindowMenu() {
    // The four shared commands belong to the frame and survive the clearing. The numbered window
    // entries were created by the menu and are deleted with it, so they do not pile up from one
    // opening to the next.
    m_windowMenu->clear();
    for (const int id :
         std::initializer_list<int>{kCmdCascade, kCmdTileVertical, kCmdTileHorizontal, kCmdArrangeIcons}) {
        QAction* action = Action(id);
        action->setEnabled(WindowItemEnabled(id, m_editMode));
        m_windowMenu->addAction(action);
    }
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    if (!windows.isEmpty()) {
        m_windowMenu->addSeparator();
    }
    int n = 0;
    for (QMdiSubWindow* window : windows) {
        QAction* action =
            m_windowMenu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(window->windowTitle()));
        action->setCheckable(true);
        action->setChecked(window == m_mdi->currentSubWindow());
        action->setEnabled(m_editMode);
        // A window may be deleted while its entry still exists. The guarded pointer then reads
        // null, the cast yields null and the click does nothing.
        QPointer<QMdiSubWindow> target(window);
        connect(action, &QAction::triggered, this, [this, target] {
            if (auto* part = qobject_cast<PartWindow*>(target.data())) {
                ActivatePartWindow(part);
            }
        });
    }
}

void MainFrame::PrepareMainProgramMenu() {
    const MainProgramMenu menu = MainProgramMenuUpdate(m_app.Finder(), m_state);
    Action(kCmdOpenMainProgram)->setEnabled(menu.open);
    Action(kCmdCloseMainProgram)->setEnabled(menu.close);
    Action(kCmdMainProgramToTop)->setEnabled(menu.bringToTop);
}

// Asks for the current subwindow rather than the active one, because Qt reports no active
// subwindow while another application has the focus. The result is null when there is none.
PartWindow* MainFrame::ActivePartWindow() const {
    return qobject_cast<PartWindow*>(m_mdi->currentSubWindow());
}

// Returns null for an unknown scenario and for a part whose window is gone, so callers must test
// the result.
PartWindow* MainFrame::PartWindowOf(int scenarioId, bool sender) const {
    const auto it = m_windows.find(scenarioId);
    if (it == m_windows.end()) {
        return nullptr;
    }
    return sender ? it->second.sender.data() : it->second.receiver.data();
}

Scenario* MainFrame::ActiveScenario() {
    PartWindow* active = ActivePartWindow();
    return active != nullptr ? m_docs->Find(active->ScenarioId()) : nullptr;
}

ScenarioView* MainFrame::ActiveView() const {
    PartWindow* active = ActivePartWindow();
    return active != nullptr ? active->View() : nullptr;
}

QTreeWidgetItem* MainFrame::TreeRoot(int scenarioId) const {
    const auto it = m_roots.find(scenarioId);
    return it != m_roots.end() ? it->second : nullptr;
}

// Brings a part window to the front and makes it current. Null is accepted, so callers can pass a
// lookup result straight in.
void MainFrame::ActivatePartWindow(PartWindow* window) {
    if (window == nullptr) {
        return;
    }
    window->raise();
    m_mdi->setActiveSubWindow(window);
    if (m_mdi->currentSubWindow() != window) {
        // Without an active top-level window the area only moves its current window.
        FocusWithinWindow(*window);
    }
}

// Loads the settings anew before building the result, while LastTextSettings uses what was loaded
// last. The local time choice comes from the shared state in both cases.
LineTextSettings MainFrame::ReadTextSettings() {
    m_app.LoadSettings();
    return LastTextSettings();
}

LineTextSettings MainFrame::LastTextSettings() {
    return {m_app.Settings().usedUnit, m_state.useLocalTime.load()};
}

// The scenario may no longer exist when the edit is reported; then nothing is marked and only the
// commands are updated.
void MainFrame::PartEdited(int scenarioId, bool sender) {
    if (Scenario* scenario = m_docs->Find(scenarioId)) {
        m_docs->MarkModified(*scenario, sender);
    }
    UpdateCommands();
}

void MainFrame::TextsChanged(Scenario& scenario) {
    ShowTexts(scenario);
}

// Every root is redrawn, not just the new active one, since the previously active scenario has to
// lose its bold text.
void MainFrame::ActiveChanged() {
    RefreshTree();
}

// Writes a scenario's titles and tree texts from its current data. Missing windows or tree rows
// are skipped, because this can be called while a scenario is being set up or taken down.
void MainFrame::ShowTexts(Scenario& scenario) {
    for (const bool sender : {true, false}) {
        if (PartWindow* window = PartWindowOf(scenario.id, sender)) {
            window->ShowTitle(scenario.Part(sender).title);
        }
    }
    if (QTreeWidgetItem* root = TreeRoot(scenario.id)) {
        const bool active = scenario.id == m_docs->ActiveId();
        root->setText(0, QString::fromStdString(ScenarioRootText(scenario.rootName, active)));
        QFont font = root->font(0);
        font.setBold(active);
        root->setFont(0, font);
        for (const bool sender : {true, false}) {
            if (QTreeWidgetItem* child = root->child(sender ? 0 : 1)) {
                child->setText(0,
                               QString::fromStdString(PartTreeText(sender, scenario.Part(sender).modified)));
            }
        }
    }
}

void MainFrame::RefreshTree() {
    for (const std::unique_ptr<Scenario>& scenario : m_docs->All()) {
        ShowTexts(*scenario);
    }
}

// Gives a scenario its tree rows and its two part windows, and registers both under its id. It
// must run once for each scenario: a second call would overwrite the entries in m_roots and
// m_windows and lose the first windows.
void MainFrame::CreatePartWindows(Scenario& scenario) {
    auto* root = new QTreeWidgetItem(m_tree);
    root->setData(0, Qt::UserRole, scenario.id);
    // The two rows are added in a fixed order, sender then receiver. ShowTexts and the tree's
    // click handler rely on it.
    new QTreeWidgetItem(root);
    new QTreeWidgetItem(root);
    root->setExpanded(true);
    m_roots[scenario.id] = root;

    const QSize area = m_mdi->viewport()->size();
    // Three quarters of the work area, but at least 400 by 250. An area of 1000 by 300 gives 750
    // by 250, because 225 is below the minimum height.
    const QSize size(std::max(area.width() * 3 / 4, 400), std::max(area.height() * 3 / 4, 250));
    Windows windows;
    for (const bool sender : {true, false}) {
        auto* window = new PartWindow(scenario, sender, *this);
        m_mdi->addSubWindow(window);
        window->AllowNextMove();
        window->setGeometry(QRect(sender ? QPoint(0, 0) : QPoint(80, 80), size));
        // Behind the window's own handler, which the close deletes; dropped with the frame.
        connect(window, &PartWindow::closeRequested, this,
                [this](int id) { PostBehind(this, [this, id] { CloseScenario(id); }); });
        // The timer's handler keeps the id instead of the scenario, so AutoSaveTick looks the
        // scenario up by id when the timer fires.
        connect(&window->AutoSaveTimer(), &QTimer::timeout, this,
                [this, id = scenario.id] { AutoSaveTick(id); });
        connect(window->View(), &ScenarioView::linesChanged, this, [this] { UpdateCommands(); });
        // Showing a window can activate it and so refresh the tree before m_windows has its entry.
        // PartWindowOf then returns null and ShowTexts leaves the window out.
        window->show();
        (sender ? windows.sender : windows.receiver) = window;
    }
    // The partners can be linked only now that both windows exist. The run layout later finds the
    // second window through this link.
    windows.sender->SetPartner(windows.receiver);
    windows.receiver->SetPartner(windows.sender);
    m_windows[scenario.id] = windows;
    UseScenarioMenus(true);
    ShowModePanes(true);
    ActivatePartWindow(windows.receiver);
    // Marked explicitly, because the area may not signal an activation while the application has
    // no active window.
    m_docs->MarkActive(scenario.id);
    RefreshTree();
    UpdateCommands();
}

Scenario* MainFrame::NewScenario() {
    Scenario* scenario = m_docs->NewScenario();
    if (scenario != nullptr) {
        CreatePartWindows(*scenario);
    }
    return scenario;
}

// Returns null, and creates no windows, when the documents did not open the file.
Scenario* MainFrame::OpenScenarioFile(const std::string& path, OpenSource source) {
    // A relative path from the command line names a file of the folder the tool started in.
    const std::string absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
    Scenario* scenario = m_docs->OpenScenarioFile(absolute, source);
    if (scenario != nullptr) {
        CreatePartWindows(*scenario);
    }
    return scenario;
}

// Returns 1 when the scenario is gone, including an id that was already unknown, and 0 when it
// stays open because of its run or a refused question. CloseAllScenarios stops at a 0.
int MainFrame::CloseScenario(int scenarioId) {
    Scenario* scenario = m_docs->Find(scenarioId);
    if (scenario == nullptr) {
        return 1;
    }
    // A scenario whose run is under way keeps its windows until the run is stopped.
    const bool runUnderWay = scenarioId == m_runScenarioId && RunUnderWay();
    if (runUnderWay && !m_state.closingFlag.load()) {
        return 0;
    }
    if (!m_docs->ConfirmClose(*scenario)) {
        return 0;
    }
    // Only the tool's close gets here with the run under way, and asks about its scenario last:
    // past this question the tool is going, and the run ends before its windows go.
    if (runUnderWay) {
        BeginToolEnd();
    }
    // The pair is copied and its entry removed before the windows are deleted, so anything that
    // looks the scenario up meanwhile finds no window instead of a half-deleted one.
    const Windows windows = m_windows[scenarioId];
    m_windows.erase(scenarioId);
    for (PartWindow* window : {windows.receiver.data(), windows.sender.data()}) {
        if (window != nullptr) {
            window->AutoSaveTimer().stop();
            window->Results()->StopProgress();
            // Removing a subwindow from the area does not delete it, so the delete that follows is
            // needed.
            m_mdi->removeSubWindow(window);
            delete window;
        }
    }
    if (m_runWindow.isNull() || m_runWindow == windows.sender || m_runWindow == windows.receiver) {
        m_runWindow = nullptr;
    }
    // Deleting the root row also deletes its two part rows and takes them out of the tree.
    delete m_roots[scenarioId];
    m_roots.erase(scenarioId);
    if (scenarioId == m_runScenarioId) {
        m_runScenarioId = 0;
        m_runScenarioGeneration.fetch_add(1);
    }
    // The document goes after its windows, which were built on a reference to it and show its
    // state.
    m_docs->Remove(scenarioId);
    if (m_docs->Count() == 0) {
        ShowModePanes(false);
        UseScenarioMenus(false);
    } else if (Scenario* active = m_docs->Active()) {
        // In Edit Mode the active scenario's sender window comes forward, but only if closing left
        // no current part window; a window the area has already chosen is kept.
        if (PartWindow* window = PartWindowOf(active->id, true); window != nullptr && m_editMode) {
            if (ActivePartWindow() == nullptr) {
                ActivatePartWindow(window);
            }
        }
    }
    RefreshTree();
    UpdateCommands();
    return 1;
}

// Closes scenarios one at a time, the active one first, until none is left or one refuses. Every
// pass removes a scenario or leaves the loop. Returns true only when none remains; those closed
// before a refusal stay closed.
bool MainFrame::CloseAllScenarios() {
    // The save questions run their own event loop, so the tree is disabled to keep clicks from
    // activating windows that are about to go.
    m_tree->setEnabled(false);
    while (m_docs->Count() > 0) {
        Scenario* target = m_docs->Active();
        if (target == nullptr) {
            target = m_docs->All().front().get();
        }
        // The tool's close leaves the scenario of a run under way for last: no later question can
        // then keep the tool open with its run ended.
        if (m_state.closingFlag.load() && target->id == m_runScenarioId && RunUnderWay()) {
            // With scenarios 1, 2 and 3 open and 2 running, 1 and 3 are closed before 2. If the
            // running one is the only one left, the search finds no other and it is closed itself.
            for (const std::unique_ptr<Scenario>& other : m_docs->All()) {
                if (other->id != target->id) {
                    target = other.get();
                    break;
                }
            }
        }
        if (CloseScenario(target->id) == 0) {
            break;
        }
    }
    m_tree->setEnabled(true);
    return m_docs->Count() == 0;
}

// Handles the command line: opens the given file and, if a start was asked for, enters Exec Mode
// and runs it. The start is ignored when no path was given or the file did not open.
void MainFrame::OnLaunchRequested() {
    Trace(kTraceNetwork, "Launch requested");
    const ToolCommandLine& line = m_app.CommandLine();
    Scenario* opened = nullptr;
    if (line.pathGiven) {
        opened = OpenScenarioFile(line.path, OpenSource::kCommandLine);
    }
    if (line.start && opened != nullptr) {
        SwitchToExecMode();
        RunCommand(kCmdRun);
        m_state.silentFlag.store(false);
    }
    UpdateCommands();
}

void MainFrame::OnSessionEnd() {
    // Counted instead of flagged, so closeEvent can tell the requests it answers from one that
    // arrives while its questions are on screen.
    ++m_sessionEnds;
    CloseOnceNoDialogIsOpen();
}

void MainFrame::OnCloseRequest(std::optional<std::uint32_t> userTime) {
    // The user asked in the other program: the frame its question belongs to comes forward as the
    // raise brings it, or the question maps behind the window the user works in, without the keys.
    OnRaiseRequest(userTime);
    CloseOnceNoDialogIsOpen();
}

void MainFrame::CloseOnceNoDialogIsOpen() {
    // A request may come while a modal dialog's own loop runs: the dialog belongs to a window that
    // closing deletes, under the loop still using it. It is dismissed first; the close comes once
    // its loop has returned.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->hide();
        }
        // Posting rather than calling lets the dialog's loop return first. The posted call checks
        // again, so nested dialogs are dismissed one after the other.
        PostBehind(this, [this] { CloseOnceNoDialogIsOpen(); });
        return;
    }
    close();
}

void MainFrame::OnStopRequested() {
    Trace(kTraceNetwork, "Stop requested");
    if (m_state.State() != kRunIdle) {
        m_run->StopScenario();
    }
    // Once the run's end has left scenario mode; the request may wait on the main program.
    m_run->CallAfterRunCalls([&state = m_state] { CloseMainProgram(state); });
    UpdateCommands();
}

// Ends the tool's pending calls and then its run. One shutdown can reach this from CloseScenario,
// closeEvent and the destructor, so anything added here must bear being repeated, and m_run must
// still exist.
void MainFrame::BeginToolEnd() {
    m_app.EndCallsWithTool();
    m_run->EndRunWithTool();
}

// An idle state is not enough: while m_run is still busy, the run counts as under way and its
// scenario keeps its windows.
bool MainFrame::RunUnderWay() const {
    return m_state.State() != kRunIdle || m_run->Busy();
}

void MainFrame::OnRaiseRequest(std::optional<std::uint32_t> userTime) {
    BringForward(*this, ForwardCause::OtherProgramUserAction, userTime);
}

// Asks whether to close, unless a session end is pending, then closes all scenarios and ends the
// run. Any refusal leaves the tool open and the event ignored.
void MainFrame::closeEvent(QCloseEvent* event) {
    // The session ends asked for so far: this close answers them. One that comes while its boxes
    // show (and dismisses them) is answered by the close it posts.
    const int sessionEnds = m_sessionEnds;
    if (sessionEnds == 0) {
        const PromptAnswer answer = ShowAutomationMessage(AutomationString(CloseQuestionId(m_state.State())),
                                                          PromptIcon::Information, PromptButtons::YesNo);
        if (answer != PromptAnswer::Yes) {
            event->ignore();
            return;
        }
    }
    // Set before the scenarios close, because CloseScenario refuses a scenario with a run under
    // way unless this flag is on, and CloseAllScenarios uses it to put that scenario last.
    m_state.closingFlag.store(true);
    // A run under way ends as its scenario closes, last, past every save question.
    if (!CloseAllScenarios()) {
        // A save question was cancelled or its save failed: the tool stays open, its marks move
        // again, and a refused end of the session is over: the next close asks again.
        m_state.closingFlag.store(false);
        // Only the requests seen at the start are taken off. If one was pending and a second came
        // during a save question, 2 - 1 leaves 1: no refusal is reported, and the close posted for
        // the second skips the question. With just one, the count drops to 0 and the refusal is
        // signalled.
        m_sessionEnds -= sessionEnds;
        if (sessionEnds > 0 && m_sessionEnds == 0) {
            emit sessionEndRefused();
        }
        event->ignore();
        return;
    }
    // From here the tool is going.
    BeginToolEnd();
    m_app.Client().Unbind();
    m_clock.stop();
    event->accept();
}

void MainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    ArrangeBands();
}

// Moves the time band to its own row when both bars do not fit side by side. With widths of 620
// and 400 the need is 620 + 400 + 16 = 1036, so a frame 1030 wide wraps and one 1040 wide does
// not. A hidden toolbar never forces a wrap.
void MainFrame::ArrangeBands() {
    // A resize event can arrive before BuildBars has created the bars.
    if (m_toolBar == nullptr || m_timeBand == nullptr) {
        return;
    }
    const int needed = m_toolBar->sizeHint().width() + m_timeBand->sizeHint().width() + 16;
    const bool wrap = !m_toolbarHidden && needed > width();
    // The break is changed only when it differs from what is needed, so ordinary resizing does not
    // trigger a new toolbar layout each time.
    if (wrap != toolBarBreak(m_timeBand)) {
        if (wrap) {
            insertToolBarBreak(m_timeBand);
        } else {
            removeToolBarBreak(m_timeBand);
        }
    }
}

// Watches the work area and, in Exec Mode, has the two run windows tiled again after a size
// change. The event is passed on, not consumed, so the area still handles it.
bool MainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_mdi && event->type() == QEvent::Resize && !m_editMode && m_created) {
        // After the frame, the toolbar or the status bar changed size; dropped with the frame.
        PostBehind(this, [this] { Retile(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainFrame::Retile() {
    // Checked again because the mode may have changed between the posting and this call.
    if (m_editMode) {
        return;
    }
    if (m_tiledHorizontally) {
        TilePartsHorizontally();
    } else {
        TilePartsVertically();
    }
}

// Chooses the run window, saves the layout and tiles the pair. Does nothing when already in Exec
// Mode or without an active scenario.
void MainFrame::SwitchToExecMode() {
    if (!m_editMode) {
        return;
    }
    Scenario* active = m_docs->Active();
    if (active == nullptr) {
        return;
    }
    PartWindow* first = PartWindowOf(active->id, true);
    PartWindow* current = ActivePartWindow();
    // Either part can be the run window if it is current and belongs to the active scenario.
    // Otherwise the sender window is brought forward and used.
    if (current != nullptr && first != nullptr && (current == first || current == first->Partner())) {
        m_runWindow = current;
    } else {
        ActivatePartWindow(first);
        m_runWindow = first;
    }
    // Hiding the dock enlarges the work area. If the area gets its new size only after the
    // placement below, Exec Mode is already set and eventFilter tiles once more.
    m_dock->hide();
    PlacePartsForRun(true);
    m_editMode = false;
    ShowModePanes(true);
    UpdateCommands();
}

// Puts the run window on the left half and its partner on the right. With entering set it also
// saves the Edit Mode places and switches both line lists to Exec Mode. Tiling again must pass
// false, or the tiled places would overwrite the saved ones.
void MainFrame::PlacePartsForRun(bool entering) {
    PartWindow* a = m_runWindow != nullptr ? m_runWindow.data() : ActivePartWindow();
    if (a == nullptr || a->Partner() == nullptr) {
        return;
    }
    PartWindow* b = a->Partner();
    if (entering) {
        // A maximized window's geometry is the whole area, so its normal rectangle is saved
        // instead; that is what RestoreEditLayout later applies.
        m_savedFirst = a->isMaximized() ? a->normalGeometry() : a->geometry();
        m_savedSecond = b->isMaximized() ? b->normalGeometry() : b->geometry();
    }
    m_editMode = false;
    const QSize client = m_mdi->viewport()->size();
    const PartPlacement place = PlacePartsSideBySide(client.width(), client.height());
    const auto put = [](PartWindow* window, const PixelRect& r) {
        // The window is brought back to its normal state first, so that the rectangle set below is
        // the one it really takes.
        if (window->isMaximized() || window->isMinimized()) {
            window->showNormal();
        }
        window->SetSystemMenu(false);
        window->AllowNextMove();
        window->setGeometry(r.x, r.y, r.width, r.height);
        window->ApplySplit(false);
    };
    put(a, place.first);
    put(b, place.second);
    // The partner is raised first and the run window after it, so the run window ends up on top
    // and active.
    b->raise();
    a->raise();
    ActivatePartWindow(a);
    if (entering) {
        for (PartWindow* window : {a, b}) {
            window->View()->Lines().EnterExecMode();
            window->View()->List()->Reload();
            window->View()->List()->MoveCaretTo(0);
        }
    }
    // Stored last, when both windows have their final geometry. RestoreEditLayout drops these
    // placements again.
    a->StoreRunPlacement();
    b->StoreRunPlacement();
}

void MainFrame::TilePartsVertically() {
    PlacePartsForRun(false);
    // Remembered for Retile, so that a later size change keeps the side-by-side arrangement.
    m_tiledHorizontally = false;
}

// Puts the run window above its partner. Unlike PlacePartsForRun it leaves the mode, the saved
// places and the line lists alone, so it is meant for windows already in Exec Mode.
void MainFrame::TilePartsHorizontally() {
    PartWindow* a = m_runWindow != nullptr ? m_runWindow.data() : ActivePartWindow();
    if (a == nullptr || a->Partner() == nullptr) {
        return;
    }
    PartWindow* b = a->Partner();
    m_tiledHorizontally = true;
    const QSize client = m_mdi->viewport()->size();
    const PartPlacement place = PlacePartsOneAboveOther(client.width(), client.height());
    for (auto [window, r] : {std::pair{a, place.first}, std::pair{b, place.second}}) {
        if (window->isMaximized()) {
            window->showNormal();
        }
        window->AllowNextMove();
        window->setGeometry(r.x, r.y, r.width, r.height);
        window->ApplySplit(false);
        window->StoreRunPlacement();
    }
}

// Brings back the edit layout and sets both parts of the run's scenario to the edit state.
// m_runWindow is cleared only near the end, because RestoreEditLayout and the state change both
// use it to find the pair.
void MainFrame::SwitchToEditMode() {
    if (m_editMode) {
        return;
    }
    // SwitchToExecMode hides the dock without changing this flag, so the dock returns only if it
    // was wanted before.
    if (m_scenarioListShown) {
        m_dock->show();
    }
    RestoreEditLayout();
    // RestoreEditLayout sets this too, but not when it returns early for want of a window pair, so
    // it is set here in any case.
    m_editMode = true;
    PartWindow* a = m_runWindow != nullptr ? m_runWindow.data() : ActivePartWindow();
    if (a != nullptr) {
        if (Scenario* scenario = m_docs->Find(a->ScenarioId())) {
            m_docs->SetPartWindowState(*scenario, a->Sender(), kPartEdit);
            m_docs->SetPartWindowState(*scenario, !a->Sender(), kPartEdit);
        }
    }
    m_runWindow = nullptr;
    ShowModePanes(true);
    UpdateCommands();
}

void MainFrame::RestoreEditLayout() {
    // The windows the run used, whichever window the user activated since.
    PartWindow* a = m_runWindow != nullptr ? m_runWindow.data() : ActivePartWindow();
    if (a == nullptr || a->Partner() == nullptr) {
        return;
    }
    PartWindow* b = a->Partner();
    // Set before any window moves, so a tiling still waiting in the queue finds Edit Mode and does
    // nothing.
    m_editMode = true;
    for (auto [window, saved] : {std::pair{a, m_savedFirst}, std::pair{b, m_savedSecond}}) {
        // The run placement is dropped before the window is moved, as it no longer describes where
        // the window belongs.
        window->ForgetRunPlacement();
        window->SetSystemMenu(true);
        // A default rectangle is invalid, so a window whose place was never saved stays where it
        // is.
        if (saved.isValid()) {
            window->AllowNextMove();
            window->setGeometry(saved);
        }
        window->ApplySplit(true);
        Scenario* scenario = m_docs->Find(window->ScenarioId());
        if (scenario != nullptr) {
            ScenarioPart& part = scenario->Part(window->Sender());
            // The shortened title is written back to the part as well as the window, so that
            // ShowTexts does not bring the run suffix back later.
            part.title = WithoutRunSuffix(part.title);
            window->ShowTitle(part.title);
        }
        window->View()->Lines().LeaveExecMode();
        window->View()->List()->Reload();
    }
    // Activating the partner first and the run window second leaves the run window on top with its
    // partner just beneath it.
    ActivatePartWindow(b);
    ActivatePartWindow(a);
    // The next Exec Mode starts side by side, so the flag must match, or the first size change
    // would stack the windows.
    m_tiledHorizontally = false;
}

// Repaints what is shown without reloading the lists, so carets and selections are not disturbed.
void MainFrame::RefreshPartWindows() {
    for (auto& [id, windows] : m_windows) {
        for (PartWindow* window : {windows.sender.data(), windows.receiver.data()}) {
            if (window != nullptr) {
                window->View()->List()->viewport()->update();
                window->Results()->Refresh();
            }
        }
    }
    UpdateClock();
}

// Tiles all part windows in columns when vertical is set, otherwise in rows. The last window takes
// the rounding remainder so no gap is left: three columns in a width of 1000 start at 0, 333 and
// 666, and the last is 334 wide.
void MainFrame::TileEditWindows(bool vertical) {
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    if (windows.isEmpty()) {
        return;
    }
    const QSize client = m_mdi->viewport()->size();
    const int n = static_cast<int>(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* window = windows[i];
        if (window->isMaximized()) {
            window->showNormal();
        }
        if (vertical) {
            const int width = client.width() / n;
            window->setGeometry(i * width, 0, i == n - 1 ? client.width() - i * width : width,
                                client.height());
        } else {
            const int height = client.height() / n;
            window->setGeometry(0, i * height, client.width(),
                                i == n - 1 ? client.height() - i * height : height);
        }
    }
}

} // namespace ondara
