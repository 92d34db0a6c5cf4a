/*
 * Lets remote commands act on the main window's program. RunOnProgramThread is the entry: it hands
 * a piece of work to the GUI thread and reports whether it was taken up. The other calls forward
 * straight to the job, the services or the statistics columns without changing thread, so they
 * belong inside such a piece of work. One atomic flag, set by BeginShutdown, ends both new and
 * waiting calls.
 */
#include "main_program/main_window/remote_command_bridge.h"

#include "common/gui_thread_call.h"
#include "common/trace.h"
#include "main_program/core/context_image.h"
#include "main_program/main_window/main_job.h"
#include "main_program/main_window/program_services.h"
#include "main_program/pages/sender_page_calls.h"
#include "main_program/statistics/statistics_columns_services.h"
#include "main_program/statistics/statistics_services.h"
#include "main_program/statistics/widgets/scenario_pages.h"

namespace ondara {

RemoteCommandBridge::RemoteCommandBridge(MainJob& job, ProgramServices& services,
                                         StatisticsColumnsServices& columns,
                                         std::chrono::milliseconds takeUpBound)
    : m_job(job), m_services(services), m_columns(columns), m_takeUpBound(takeUpBound) {}

// Raises the flag before the members go, in case BeginShutdown was not called earlier.
RemoteCommandBridge::~RemoteCommandBridge() {
    BeginShutdown();
}

void RemoteCommandBridge::BeginShutdown() {
    m_shuttingDown.store(true);
}

bool RemoteCommandBridge::RunOnProgramThread(const std::function<void()>& work) {
    // Call and wait: the RPC call thread waits with a bound; work not taken up in time, or once
    // shut-down has begun, is cancelled for good.
    if (m_shuttingDown.load()) {
        // Refused without a trace, unlike work that was queued and then not taken up.
        return false;
    }
    // The flag goes along by address, so a shut-down that begins during the wait is seen too, not
    // only one before it.
    if (CallAndWait(this, work, m_takeUpBound, &m_shuttingDown)) {
        return true;
    }
    Trace(kTraceGeneral, "Ondr:a remote command was not taken up by the main window");
    return false;
}

CnxPageServices& RemoteCommandBridge::RowChecks() {
    return m_job.RowChecks();
}

SenderStatisticsState* RemoteCommandBridge::SenderStatistics() {
    return &m_job.SenderStatistics();
}

bool RemoteCommandBridge::AutomaticRunning() {
    return m_job.AutomaticRunning(m_job.State().LiveContextImage);
}

void RemoteCommandBridge::SelectUnitaryMode() {
    m_job.SelectUnitaryMode();
}

void RemoteCommandBridge::ShowSenderRecord(int n) {
    m_job.SenderPage().ShowRecord(n);
}

void RemoteCommandBridge::StartReceiving() {
    m_job.StartReceiver();
}

void RemoteCommandBridge::StopReceiving() {
    m_job.StopReceiver();
}

ReceiverExportState* RemoteCommandBridge::ReceiverExport() {
    return &m_job.ReceiverExportPage();
}

void RemoteCommandBridge::FillScenarioReceiverPage() {
    m_job.ScenarioPages().FillScenarioReceiverPage();
}

void RemoteCommandBridge::RefreshScenarioReceiverRows() {
    m_job.ScenarioPages().RefreshScenarioReceiverRows();
}

// The columns service takes the opposite sense, hence the negation: the sender part (true) arrives
// there as false.
void RemoteCommandBridge::SetupStatisticsColumns(bool senderPart) {
    m_columns.SetupColumns(!senderPart);
}

void RemoteCommandBridge::SetAutomationPart(bool senderPart) {
    m_services.SetAutomationPart(senderPart);
}

std::string RemoteCommandBridge::TakeAutomationError(bool senderPart) {
    return m_services.TakeAutomationError(senderPart);
}

} // namespace ondara
