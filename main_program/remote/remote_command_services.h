#pragma once

// What the Sender and Receiver command handlers need of the program. The handlers run on RPC
// call threads; everything that reads or writes the configuration, the rows and the pages runs
// inside RunOnProgramThread, on the thread that owns them. The program hands its implementation
// to the command handlers when it builds them; there is no stand-in.

#include <cstdint>
#include <functional>
#include <string>

namespace ondara {

class CnxPageServices;
class SenderStatisticsState;
class ReceiverExportState;

class RemoteCommandServices {
public:
    virtual ~RemoteCommandServices() = default;

    // Runs `work` on the program's thread and waits for its end. False when it did not run:
    // shut-down has begun, or that thread did not take it up in time.
    virtual bool RunOnProgramThread(const std::function<void()>& work) = 0;

    // The calls below are made from inside RunOnProgramThread.

    // Where the row checks of the commands report to the pages.
    virtual CnxPageServices& RowChecks() = 0;

    // The sender statistics page (toggle, duration limits, row refresh, export); null without it.
    virtual SenderStatisticsState* SenderStatistics() = 0;
    // The automatic mode runs.
    virtual bool AutomaticRunning() = 0;
    // The sender page's Unitary Mode.
    virtual void SelectUnitaryMode() = 0;
    // Sender row n's port, protocol and traffic source show its record again after a command
    // rewrote them.
    virtual void ShowSenderRecord(int n) = 0;

    // Start and Stop Receiving of the receiver page.
    virtual void StartReceiving() = 0;
    virtual void StopReceiving() = 0;
    // The receiver page's export group; null without it.
    virtual ReceiverExportState* ReceiverExport() = 0;
    // The scenario receiver page: refill its rows, redraw them in the running or stopped look.
    virtual void FillScenarioReceiverPage() = 0;
    virtual void RefreshScenarioReceiverRows() = 0;

    // Re-applies the chosen columns to the statistics lists of a part.
    virtual void SetupStatisticsColumns(bool senderPart) = 0;
    // The part File New resets while a scenario runs (automationPart).
    virtual void SetAutomationPart(bool senderPart) = 0;
    // The reason of a failed automation load of a part, emptied as it is taken.
    virtual std::string TakeAutomationError(bool senderPart) = 0;
};

} // namespace ondara
