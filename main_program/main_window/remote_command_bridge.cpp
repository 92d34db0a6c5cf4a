#include "main_program/main_window/remote_command_bridge.h"

#include "main_program/statistics/scenario_pages_services.h"
#include "main_program/statistics/statistics_columns_services.h"

#include "common/trace.h"
#include "main_program/core/context_image.h"
#include "main_program/main_window/main_job.h"
#include "main_program/main_window/program_services.h"
#include "main_program/pages/sender_page_calls.h"
#include "main_program/statistics/statistics_services.h"

#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace ondara {

namespace {

// One piece of work handed to the GUI thread. A call thread that gives up before the work began
// cancels it, so it never runs later on a caller that has gone.
struct Handoff {
    enum State { kWaiting, kRunning, kDone, kCancelled };
    std::mutex mutex;
    std::condition_variable changed;
    State state = kWaiting;
};

constexpr auto kShutdownLook = std::chrono::milliseconds(50);

} // namespace

RemoteCommandBridge::RemoteCommandBridge(MainJob& job, ProgramServices& services,
                                         std::chrono::milliseconds takeUpBound)
    : m_job(job), m_services(services), m_takeUpBound(takeUpBound) {}

RemoteCommandBridge::~RemoteCommandBridge() {
    BeginShutdown();
}

void RemoteCommandBridge::BeginShutdown() {
    m_shuttingDown.store(true);
}

bool RemoteCommandBridge::RunOnProgramThread(const std::function<void()>& work) {
    if (m_shuttingDown.load()) {
        return false;
    }
    if (QThread::currentThread() == thread()) {
        work();
        return true;
    }
    auto handoff = std::make_shared<Handoff>();
    const std::function<void()>* job = &work;
    QMetaObject::invokeMethod(
        this,
        [handoff, job] {
            {
                std::lock_guard lock(handoff->mutex);
                if (handoff->state != Handoff::kWaiting) {
                    return;
                }
                handoff->state = Handoff::kRunning;
            }
            (*job)();
            {
                std::lock_guard lock(handoff->mutex);
                handoff->state = Handoff::kDone;
            }
            handoff->changed.notify_all();
        },
        Qt::QueuedConnection);
    const auto until = std::chrono::steady_clock::now() + m_takeUpBound;
    std::unique_lock lock(handoff->mutex);
    for (;;) {
        if (handoff->state == Handoff::kDone) {
            return true;
        }
        // Work that has begun is always waited for: it uses the caller's data.
        if (handoff->state == Handoff::kWaiting &&
            (m_shuttingDown.load() || std::chrono::steady_clock::now() >= until)) {
            handoff->state = Handoff::kCancelled;
            Trace(kTraceGeneral, "Ondr:a remote command was not taken up by the main window");
            return false;
        }
        handoff->changed.wait_for(lock, kShutdownLook);
    }
}

SenderStatisticsState* RemoteCommandBridge::SenderStatistics() {
    return &m_job.SenderStatistics();
}

bool RemoteCommandBridge::AutomaticRunning() {
    return m_job.AutomaticRunning(LiveContextImage);
}

void RemoteCommandBridge::SelectUnitaryMode() {
    m_job.SelectUnitaryMode();
}

void RemoteCommandBridge::ShowSenderRecord(int n) {
    CurrentSenderPage().ShowRecord(n);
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
    CurrentScenarioPagesServices().FillScenarioReceiverPage();
}

void RemoteCommandBridge::RefreshScenarioReceiverRows() {
    CurrentScenarioPagesServices().RefreshScenarioReceiverRows();
}

void RemoteCommandBridge::SetupStatisticsColumns(bool senderPart) {
    CurrentStatisticsColumnsServices().SetupColumns(!senderPart);
}

void RemoteCommandBridge::SetAutomationPart(bool senderPart) {
    m_services.SetAutomationPart(senderPart);
}

std::string RemoteCommandBridge::TakeAutomationError(bool senderPart) {
    return m_services.TakeAutomationError(senderPart);
}

} // namespace ondara
