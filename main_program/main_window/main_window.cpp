#include "main_program/main_window/main_window.h"

#include "common/prompt.h"
#include "common/trace.h"
#include "main_program/app/startup_rules.h"
#include "main_program/controls/start_stop_captions.h"
#include "main_program/core/context_file.h"
#include "main_program/core/settings.h"
#include "main_program/main_window/main_job.h"
#include "main_program/main_window/program_services.h"
#include "main_program/pages/sender_parameters_page.h"
#include "main_program/remote/automation_state.h"
#include "main_program/remote/file_receiving_thread.h"
#include "main_program/resources/strings.h"
#include "platform/clock.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

namespace ondara {

namespace {

constexpr int kStringCloseInProgress = 151;
constexpr int kStringScenarioRunning = 157;
constexpr int kStringConnectionsRunning = 196;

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
    m_tabs->addTab(new CSenderParameters(&m_job, m_tabs), QStringLiteral("Sender - Parameters"));
    for (const char* title :
         {"Sender - Traffic + Statistics", "Receiver - Traffic + Statistics", "Throughput Graphics"}) {
        m_tabs->addTab(new QWidget(m_tabs), QString::fromUtf8(title));
    }
    setCentralWidget(m_tabs);
    resize(m_tabs->minimumSizeHint().expandedTo(QSize(900, 640)));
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
    ProcessFileReceiver().SetProgress(nullptr);
}

int MainWindow::CurrentTab() const {
    return m_tabs->currentIndex();
}

void MainWindow::StartUpPass() {
    ProcessFileReceiver().SetProgress(&m_servingProgress);
    Trace(kTraceThreads, "Ondr:Init of pCReceiver");
    m_job.LoadRows(false);
    Trace(kTraceThreads, "Ondr:Init of pCSenderParameters");
    m_job.LoadRows(true);
    SetGuiReady(true);
    MarkContextSaved();
    OnFileNew();
    const StartContextPlan plan = PlanStartContext(m_flags, ReadLastSessionContext(ProfileStore()));
    if (!plan.path.empty()) {
        ReadContextFile(plan.path, plan.interactive, false, false);
    }
    m_tabs->setCurrentIndex(static_cast<int>(StartTabFor(m_flags)));
    StartSwitchActions actions;
    actions.startReceiver = [this] { m_job.StartReceiver(); };
    actions.startAutomatic = [this] { m_job.StartAutomaticIfReady(); };
    actions.selectUnitaryMode = [this] { m_job.SelectUnitaryMode(); };
    actions.startSenderIfReady = [this](int n) { m_job.StartSenderCnxIfReady(n); };
    ApplyStartSwitches(m_flags, actions);
    if (ShowsGettingStarted(m_flags, m_startingMode)) {
        Trace(kTraceThreads, "Ondr:Getting Started wizard not available");
    }
    Trace(kTraceGeneral, "Ondr:Main window ready");
}

void MainWindow::OnTimer() {
    m_job.Tick(platform::MonotonicNs() / 1000000u);
}

void MainWindow::OnStopRequest() {
    m_job.OnStopRequest();
}

void MainWindow::OnCloseRequest() {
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
    m_services.SetSessionEnding();
    close();
}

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
    m_timer->stop();
    m_durationTimer->stop();
    AskSaveIfModified();
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_closing || TryClose()) {
        m_closing = true;
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace ondara
