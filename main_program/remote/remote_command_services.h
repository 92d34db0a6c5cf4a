#pragma once

// What the Sender and Receiver command handlers need of the program. The handlers run on RPC
// call threads; everything that reads or writes the configuration, the rows and the pages runs
// inside RunOnProgramThread, on the thread that owns them. The program installs its
// implementation; until then the work runs on the calling thread and the parts below it are
// missing (no statistics page, no export, nothing to start).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace ondara {

class SenderStatisticsState;
class ReceiverExportState;

class RemoteCommandServices {
public:
    virtual ~RemoteCommandServices() = default;

    // Runs `work` on the program's thread and waits for its end. False when it did not run:
    // shut-down has begun, or that thread did not take it up in time.
    virtual bool RunOnProgramThread(const std::function<void()>& work) {
        work();
        return true;
    }

    // The calls below are made from inside RunOnProgramThread.

    // The sender statistics page (toggle, duration limits, row refresh, export); null without it.
    virtual SenderStatisticsState* SenderStatistics() { return nullptr; }
    // The automatic mode runs.
    virtual bool AutomaticRunning() { return false; }
    // The sender page's Unitary Mode.
    virtual void SelectUnitaryMode() {}
    // Sender row n's port, protocol and traffic source show its record again after a command
    // rewrote them.
    virtual void ShowSenderRecord(int /*n*/) {}

    // Start and Stop Receiving of the receiver page.
    virtual void StartReceiving() {}
    virtual void StopReceiving() {}
    // The receiver page's export group; null without it.
    virtual ReceiverExportState* ReceiverExport() { return nullptr; }
    // The scenario receiver page: refill its rows, redraw them in the running or stopped look.
    virtual void FillScenarioReceiverPage() {}
    virtual void RefreshScenarioReceiverRows() {}

    // Re-applies the chosen columns to the statistics lists of a part.
    virtual void SetupStatisticsColumns(bool /*senderPart*/) {}
    // The part File New resets while a scenario runs (automationPart).
    virtual void SetAutomationPart(bool /*senderPart*/) {}
    // The reason of a failed automation load of a part, emptied as it is taken.
    virtual std::string TakeAutomationError(bool /*senderPart*/) { return {}; }
};

namespace detail {
inline RemoteCommandServices g_defaultRemoteCommandServices;
inline std::atomic<RemoteCommandServices*> g_remoteCommandServices{nullptr};
} // namespace detail

inline RemoteCommandServices& CurrentRemoteCommandServices() {
    RemoteCommandServices* s = detail::g_remoteCommandServices.load();
    return s != nullptr ? *s : detail::g_defaultRemoteCommandServices;
}

// nullptr restores the empty services. The services must outlive the RPC server.
inline void SetRemoteCommandServices(RemoteCommandServices* services) {
    detail::g_remoteCommandServices.store(services);
}

} // namespace ondara
