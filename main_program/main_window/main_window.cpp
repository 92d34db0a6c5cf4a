/*
 * Puts four tabs over the job and drives it with two timers. The constructor builds the pages
 * empty and queues StartUpPass, which loads the rows, the start context and the start switches
 * once the event loop runs. After that the one-second tick moves the job, the served folders and
 * the graph, while ShowScenarioPages flips the two stacked tabs. A close request and a session end
 * both go through close() to closeEvent, which lets the window go once TryClose has agreed.
 */
#include "main_program/main_window/main_window.h"

#include "common/prompt.h"
#include "common/trace.h"
#include "main_program/app/startup_rules.h"
#include "main_program/controls/start_stop_captions.h"
#include "main_program/core/context_file.h"
#include "main_program/core/settings.h"
#include "main_program/main_window/main_job.h"
#include "main_program/main_window/program_services.h"
#include "main_program/pages/receiver_page.h"
#include "main_program/pages/sender_parameters_page.h"
#include "main_program/remote/automation_state.h"
#include "main_program/remote/file_receiving_thread.h"
#include "main_program/remote/widgets/serving_progress_window.h"
#include "main_program/resources/strings.h"
#include "main_program/statistics/widgets/scenario_pages.h"
#include "main_program/statistics/widgets/sender_statistics_page.h"
#include "main_program/statistics/widgets/statistics_lists.h"
#include "main_program/statistics/widgets/throughput_page.h"
#include "platform/clock.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

namespace ondara {

namespace {

constexpr int kStringCloseInProgress = 151;
constexpr int kStringScenarioRunning = 157;
constexpr int kStringConnectionsRunning = 196;

// An answer other than Yes counts as no, so a box that is merely dismissed keeps the program
// running.
bool Ask(int id) {
    return CurrentPrompt().Show({kProductTitle, LoadString(id), PromptIcon::Information,
                                 PromptButtons::YesNo}) == PromptAnswer::Yes;
}

} // namespace

MainWindow::MainWindow(MainJob& job, ProgramServices& services, const CommandLineFlags& flags,
                       bool startingMode, QWidget* parent)
    : QMainWindow(parent), m_job(job), m_services(services), m_flags(flags), m_startingMode(startingMode) {
    setWindowTitle(kProductTitle);
    m_tabs = new QTabWidget(this);
    // Tabs 1 and 2 hold the normal page and the scenario page, one shown at a time.
    m_senderTab = new QStackedWidget;
    m_senderStatistics = new CSenderStatistics(m_job.SenderStatistics(), m_job);
    m_scenarioSender = new CAutoSenderStats(m_job);
    // The order of insertion is a rule here: ShowScenarioPages picks index 0 for the normal page
    // and 1 for the scenario page in both stacks.
    m_senderTab->addWidget(m_senderStatistics);
    m_senderTab->addWidget(m_scenarioSender);
    m_receiverTab = new QStackedWidget;
    m_receiverPage = new CReceiver(&m_job);
    m_scenarioReceiver = new CAutoReceiverStats;
    m_receiverTab->addWidget(m_receiverPage);
    m_receiverTab->addWidget(m_scenarioReceiver);
    m_throughput = new CThroughput;
    m_tabs->addTab(new CSenderParameters(&m_job, m_tabs), QStringLiteral("Sender - Parameters"));
    m_tabs->addTab(m_senderTab, QStringLiteral("Sender - Traffic + Statistics"));
    m_tabs->addTab(m_receiverTab, QStringLiteral("Receiver - Traffic + Statistics"));
    m_tabs->addTab(m_throughput, QStringLiteral("Throughput Graphics"));
    // The link takes both scenario pages by pointer, so it comes after them. It is then registered
    // outside this object, and the destructor has to take that registration back.
    m_scenarioPages = std::make_unique<ScenarioPagesLink>(m_scenarioSender, m_scenarioReceiver);
    SetScenarioPagesServices(m_scenarioPages.get());
    SetStatisticsColumnsServices(&StatisticsListsColumns());
    setCentralWidget(m_tabs);
    // Width and height each take the largest of the three sizes: a hint of 1000 x 600 opens the
    // window at 1000 x 640.
    resize(m_tabs->minimumSizeHint().expandedTo(m_tabs->sizeHint()).expandedTo(QSize(900, 640)));
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &MainWindow::OnTimer);
    m_timer->start();
    // The sender statistics page's duration limits.
    m_durationTimer = new QTimer(this);
    m_durationTimer->setInterval(50);
    connect(m_durationTimer, &QTimer::timeout, this, [this] { m_job.SenderStatistics().OnTimer(); });
    m_durationTimer->start();
    // The pages come after the window exists, as the first queued event.
    QTimer::singleShot(0, this, &MainWindow::StartUpPass);
}

MainWindow::~MainWindow() {
    // The registrations go first: m_scenarioPages is destroyed after this body, and a pointer to
    // it left registered would dangle.
    SetStatisticsColumnsServices(nullptr);
    SetScenarioPagesServices(nullptr);
    // The serving thread no longer uses the window once this returns.
    ProcessFileReceiver().SetProgress(nullptr);
    // No parent was given to this window, so Qt does not delete it with the others. It is still
    // null if StartUpPass never ran, which delete accepts.
    delete m_servingWindow;
}

int MainWindow::CurrentTab() const {
    return m_tabs->currentIndex();
}

void MainWindow::StartUpPass() {
    if (m_servingWindow == nullptr) {
        m_servingWindow = new DownLoadRemote();
    }
    ProcessFileReceiver().SetProgress(m_servingWindow);
    Trace(kTraceThreads, "Ondr:Init of pCReceiver");
    m_job.LoadRows(false);
    Trace(kTraceThreads, "Ondr:Init of pCSenderParameters");
    m_job.LoadRows(true);
    SetGuiReady(true);
    m_throughput->InitControls();
    MarkContextSaved();
    OnFileNew();
    const StartContextPlan plan = PlanStartContext(m_flags, ReadLastSessionContext(ProfileStore()));
    // An empty path means that no context is to be read, and the new one made just above stays.
    if (!plan.path.empty()) {
        ReadContextFile(plan.path, plan.interactive, false, false);
    }
    m_tabs->setCurrentIndex(static_cast<int>(StartTabFor(m_flags)));
    StartSwitchActions actions;
    actions.startReceiver = [this] { m_job.StartReceiverIfAllowed(); };
    actions.startAutomatic = [this] { m_job.StartAutomaticIfReady(); };
    actions.selectUnitaryMode = [this] { m_job.SelectUnitaryMode(); };
    actions.startSenderIfReady = [this](int n) { m_job.StartSenderCnxIfReady(n); };
    // The switches may start traffic, so they come after the rows, the context and the tab are in
    // place.
    ApplyStartSwitches(m_flags, actions);
    if (ShowsGettingStarted(m_flags, m_startingMode)) {
        Trace(kTraceThreads, "Ondr:Getting Started wizard not available");
    }
    Trace(kTraceGeneral, "Ondr:Main window ready");
}

void MainWindow::OnTimer() {
    const std::uint64_t now = platform::MonotonicNs() / 1000000u;
    m_job.Tick(now);
    // Serving follows the export and received-data folders the context names now.
    ProcessFileReceiver().RefreshContextFolders();
    // The period is read from the live context at each tick, so a change counts from the next one.
    // A period below a second still redraws no more than once per tick.
    if (m_graphClock.Due(now, LiveContextImage.graphRefreshPeriod)) {
        m_throughput->RedrawGraph(false);
    }
}

void MainWindow::ShowScenarioPages(bool scenario) {
    if (scenario) {
        // Both pages are filled before the stacks turn to them, so neither shows stale rows.
        m_scenarioSender->FillDialog();
        m_scenarioReceiver->FillDialog();
    }
    m_senderTab->setCurrentIndex(scenario ? 1 : 0);
    m_receiverTab->setCurrentIndex(scenario ? 1 : 0);
    m_throughput->RedrawGraph(false);
}

void MainWindow::OnStopRequest() {
    m_job.OnStopRequest();
}

void MainWindow::OnCloseRequest() {
    // Raised first, so that the questions close() may ask appear over a visible window.
    OnRaiseRequest();
    close();
}

void MainWindow::OnRaiseRequest() {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        return; // nothing to bring forward
    }
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

void MainWindow::OnSessionEnd() {
    // The mark comes before close(), because closeEvent and TryClose run inside that call and read
    // it there.
    m_services.SetSessionEnding();
    close();
}

// File serving is stopped first, then a running scenario or traffic is asked about. Once the
// session is ending, these questions are skipped and a serving thread that does not stop no longer
// holds the window back.
bool MainWindow::TryClose() {
    const bool ending = m_services.SessionEnding();
    if (!StopFileReceivingThread(!ending) && !ending) {
        CurrentPrompt().Show(
            {kProductTitle, LoadString(kStringCloseInProgress), PromptIcon::Error, PromptButtons::Ok});
        return false;
    }
    if (ScenarioRunning() != 0 && !ending) {
        if (!Ask(kStringScenarioRunning)) {
            return false;
        }
    } else if (m_job.AnyTrafficRunning()) {
        if (!ending && !Ask(kStringConnectionsRunning)) {
            return false;
        }
        m_job.StopAll();
    }
    // Past this point nothing refuses the close. Stopping the timers earlier would leave a window
    // that stays open without its tick.
    m_timer->stop();
    m_durationTimer->stop();
    AskSaveIfModified();
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Once closing was agreed, a second close event is accepted at once instead of asking
    // everything again.
    if (m_closing || TryClose()) {
        m_closing = true;
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace ondara
