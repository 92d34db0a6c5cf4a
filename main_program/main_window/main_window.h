#pragma once

// The main window: four tabs, the one-second timer, the start context and the start switches,
// the stop request of another instance, and the closing questions.

#include "main_program/app/command_line.h"
#include "main_program/statistics/graph_page_state.h"

#include <QMainWindow>

#include <cstdint>
#include <memory>

class QStackedWidget;
class QTabWidget;
class QTimer;

namespace ondara {

class CAutoReceiverStats;
class CAutoSenderStats;
class CSenderStatistics;
class CThroughput;
class DownLoadRemote;
class MainJob;
class ProgramServices;
class ScenarioPagesLink;

class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(MainJob& job, ProgramServices& services, const CommandLineFlags& flags, bool startingMode,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The pages' start-up pass: rows, saved copy, File New, start context, start switches.
    void StartUpPass();
    int CurrentTab() const;
    // Requests from another process of the same user, on the GUI thread.
    void OnStopRequest();
    void OnCloseRequest();
    void OnRaiseRequest();
    // The system ends the session (SIGTERM, SIGINT, SIGHUP): closing asks nothing.
    void OnSessionEnd();
    // The last answer of the closing path; false when the program goes on.
    bool TryClose();

    // Tabs 1 and 2 show the scenario pages while a scenario runs, the normal pages otherwise.
    void ShowScenarioPages(bool scenario);
    CSenderStatistics* SenderStatisticsPage() const { return m_senderStatistics; }
    CThroughput* ThroughputPage() const { return m_throughput; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnTimer();

    MainJob& m_job;
    ProgramServices& m_services;
    CommandLineFlags m_flags;
    bool m_startingMode;
    QTabWidget* m_tabs = nullptr;
    QTimer* m_timer = nullptr;
    QTimer* m_durationTimer = nullptr;
    QStackedWidget* m_senderTab = nullptr;
    QStackedWidget* m_receiverTab = nullptr;
    QWidget* m_receiverPage = nullptr;
    CSenderStatistics* m_senderStatistics = nullptr;
    CAutoSenderStats* m_scenarioSender = nullptr;
    CAutoReceiverStats* m_scenarioReceiver = nullptr;
    CThroughput* m_throughput = nullptr;
    std::unique_ptr<ScenarioPagesLink> m_scenarioPages;
    GraphRedrawClock m_graphClock;
    bool m_closing = false;
    // The serving-progress window: a window of its own, created with the pages.
    DownLoadRemote* m_servingWindow = nullptr;
};

} // namespace ondara
