#pragma once

// What the "Receiver - Traffic + Statistics" page asks of the program around it: the receive
// threads and the statistics refresh (the engine and the one-second tick own them), the receiver
// export, the sender statistics page and the main window. The program installs its
// implementation; only a call for the main window does nothing while that window does not exist.
// Called on the GUI thread only.

namespace ondara {

class InterfaceSource;
class ReceiverExportState;
class RowCheckHub;
struct TrafficState;

class ReceiverPageHost {
public:
    virtual ~ReceiverPageHost() = default;

    // Engine: the rows grouped and their threads started one after the other, each start waited
    // for; false when receiving already runs. Stop tells every thread to end, without waiting.
    virtual bool StartReceiverThreads() = 0;
    virtual void StopReceiverThreads() = 0;
    // The rows' rates, display copies and export rows, as at every refresh period.
    virtual void RefreshReceiverStatistics() = 0;
    // What the receive threads count into; Stop Receiving and Reset Display clear the rows in it.
    virtual TrafficState& Traffic() = 0;
    // The page's export group; nullptr while there is none.
    virtual ReceiverExportState* ReceiverExportGroup() = 0;
    // The machine's interfaces, as the rows and the interface dialog list them.
    virtual InterfaceSource& Interfaces() = 0;

    // A scenario of the automation tool runs.
    virtual bool ScenarioRunning() = 0;
    // Where the page's row checks report and the page registers for them.
    virtual RowCheckHub& RowChecks() = 0;

    // Sender statistics page: its rows refreshed (display copies, periodic export rows).
    virtual void RefreshSenderStatisticsRows() = 0;

    // Main window.
    // A new evaluation of the captions and enabling of the two main Start/Stop buttons.
    virtual void EvaluateMainButtons() {}
    // A forced check found a usable address: the focus goes to "Start Sender and Receiver".
    virtual void FocusMainStartButton() {}
    // The receiver statistics group of the main window, enabled while receiving.
    virtual void EnableReceiverStatistics(bool /*enable*/) {}
    // The page is built: the window creates its next page.
    virtual void ContinuePageChain() {}
};

} // namespace ondara
