#pragma once

// The main window: four tabs, the one-second timer, the start context and the start switches,
// the stop request of another instance, and the closing questions.

#include "main_program/app/command_line.h"

#include <QMainWindow>

#include <cstdint>

class QTabWidget;
class QTimer;

namespace ondara {

class DownLoadRemote;
class MainJob;
class ProgramServices;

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
    bool m_closing = false;
    // The serving-progress window: a window of its own, created with the pages.
    DownLoadRemote* m_servingWindow = nullptr;
};

} // namespace ondara
