#pragma once

// The "Receiver - Traffic + Statistics" page as the rest of the program reaches it: the main
// window (start-up pass, start switch, Edit menu, main Start/Stop buttons), the context loads,
// the remote commands and the statistics refresh. Any thread may call; the page carries the work
// out on the GUI thread, queued, or waited for with a bound where a result is returned. The main
// job holds the slot the window attaches the page to.

#include "main_program/pages/page_call_slot.h"

namespace ondara {

class ReceiverPageCalls {
public:
    virtual ~ReceiverPageCalls() = default;

    virtual bool Exists() const = 0;
    // The loaders' refill: the rows from the records (interfaces and addresses checked again), the
    // export status, then the Start buttons; false when the page did not answer in time.
    virtual bool LoadRows() = 0;
    // Start Receiving as its button does; false when receiving already ran or the page did not
    // answer in time.
    virtual bool StartReceiving() = 0;
    // Start Receiving only when some row can start (the "-R" switch).
    virtual bool StartIfAllowed() = 0;
    virtual void StopReceiving() = 0;
    virtual void UpdateStartButtons() = 0;
    // The re-check request: rows whose address changed are checked again.
    virtual void RecheckRows() = 0;
    // Edit-menu commands by menu id (32807, 158-163, 32801-32805); false for another id.
    virtual bool ExecuteEditCommand(int id) = 0;
    // The statistics list draws its rows again (coalesced).
    virtual void RedrawStatisticsList() = 0;
};

// The calls while no page is attached.
class NoReceiverPage : public ReceiverPageCalls {
public:
    bool Exists() const override { return false; }
    bool LoadRows() override { return false; }
    bool StartReceiving() override { return false; }
    bool StartIfAllowed() override { return false; }
    void StopReceiving() override {}
    void UpdateStartButtons() override {}
    void RecheckRows() override {}
    bool ExecuteEditCommand(int /*id*/) override { return false; }
    void RedrawStatisticsList() override {}
};

using ReceiverPageSlot = PageCallSlot<ReceiverPageCalls, NoReceiverPage>;

} // namespace ondara
