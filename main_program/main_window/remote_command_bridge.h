#pragma once

// The program side of the remote commands: their work is queued to the GUI thread, which owns
// the configuration, the rows and the pages, and the RPC call thread waits for it with a bound.

#include "main_program/remote/remote_command_services.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace ondara {

class MainJob;
class ProgramServices;
class StatisticsColumnsServices;

class RemoteCommandBridge final : public QObject, public RemoteCommandServices {
    Q_OBJECT

public:
    // `takeUpBound`: how long a call thread waits for the GUI thread to take its work up.
    RemoteCommandBridge(MainJob& job, ProgramServices& services, StatisticsColumnsServices& columns,
                        std::chrono::milliseconds takeUpBound = std::chrono::seconds(30));
    ~RemoteCommandBridge() override;

    // From here on no work is taken up: a call waiting for the GUI thread gives up at once.
    void BeginShutdown();

    bool RunOnProgramThread(const std::function<void()>& work) override;
    CnxPageServices& RowChecks() override;
    SenderStatisticsState* SenderStatistics() override;
    bool AutomaticRunning() override;
    void SelectUnitaryMode() override;
    void ShowSenderRecord(int n) override;
    void StartReceiving() override;
    void StopReceiving() override;
    ReceiverExportState* ReceiverExport() override;
    void FillScenarioReceiverPage() override;
    void RefreshScenarioReceiverRows() override;
    void SetupStatisticsColumns(bool senderPart) override;
    void SetAutomationPart(bool senderPart) override;
    std::string TakeAutomationError(bool senderPart) override;

private:
    MainJob& m_job;
    ProgramServices& m_services;
    StatisticsColumnsServices& m_columns;
    const std::chrono::milliseconds m_takeUpBound;
    std::atomic<bool> m_shuttingDown{false};
};

} // namespace ondara
