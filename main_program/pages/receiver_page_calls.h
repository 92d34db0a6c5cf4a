#pragma once

// The "Receiver - Traffic + Statistics" page as the rest of the program reaches it: the main
// window (start-up pass, start switch, Edit menu, main Start/Stop buttons), the context loads,
// the remote commands and the statistics refresh. Any thread may call; the page carries the work
// out on the GUI thread, queued, or waited for with a bound where a result is returned. Until the
// page exists every call does nothing and Exists() is false.

namespace ondara {

class ReceiverPageCalls {
public:
    virtual ~ReceiverPageCalls() = default;

    virtual bool Exists() const { return false; }
    // The loaders' refill: the rows from the records (interfaces and addresses checked again), the
    // export status, then the Start buttons; false when the page did not answer in time.
    virtual bool LoadRows() { return false; }
    // Start Receiving as its button does; false when receiving already ran or the page did not
    // answer in time.
    virtual bool StartReceiving() { return false; }
    // Start Receiving only when some row can start (the "-R" switch).
    virtual bool StartIfAllowed() { return false; }
    virtual void StopReceiving() {}
    virtual void UpdateStartButtons() {}
    // The re-check request: rows whose address changed are checked again.
    virtual void RecheckRows() {}
    // Edit-menu commands by menu id (32807, 158-163, 32801-32805); false for another id.
    virtual bool ExecuteEditCommand(int /*id*/) { return false; }
    // The statistics list draws its rows again (coalesced).
    virtual void RedrawStatisticsList() {}
};

ReceiverPageCalls& CurrentReceiverPage();
// nullptr restores the empty calls. The page installs itself and removes itself when destroyed.
void SetReceiverPage(ReceiverPageCalls* page);

} // namespace ondara
