#pragma once

// The "Sender - Parameters" page as the rest of the program reaches it: the statistics page, the
// automatic scheduler, the context loads and the main window. Any thread may call; the page
// carries the work out on the GUI thread (queued, or for LoadRows waited for with a bound).
// Until the page exists every call does nothing and Exists() is false.

#include <atomic>

namespace ondara {

class SenderPageCalls {
public:
    virtual ~SenderPageCalls() = default;

    virtual bool Exists() const { return false; }
    // Refills the 16 rows from the records; false when the page is gone or did not answer in time.
    virtual bool LoadRows() { return false; }
    virtual void CheckDestination(int /*n*/, bool /*force*/) {}
    virtual void EnableRow(int /*n*/, bool /*enable*/) {}
    virtual void ApplyWorkingMode(bool /*unitary*/) {}
    virtual void SetIcmpState(int /*n*/, bool /*on*/) {}
    // Row n's port, protocol and traffic source show its record again (a remote command rewrote
    // them); at once on the GUI thread, so a start that follows sees the row as shown.
    virtual void ShowRecord(int /*n*/) {}
    virtual void OnUnitaryMode() {}
    virtual void OnAutomaticMode() {}
    // The re-check request: rows whose address changed are checked again.
    virtual void RecheckRows() {}
    // Edit-menu commands by menu id (32807, 158-163, 32801-32805); false for another id.
    virtual bool ExecuteEditCommand(int /*id*/) { return false; }

    // From the sender statistics page.
    virtual void EnableModeRadios(bool /*enable*/) {}
    virtual void EnableAutomaticParametersButton(bool /*enable*/) {}
    virtual void SetRowCopyAllowed(bool /*allowed*/) {}
    virtual void SkipNextCompletion(int /*n*/, bool /*skip*/) {}
};

SenderPageCalls& CurrentSenderPage();
// nullptr restores the empty calls. The page installs itself and removes itself when destroyed.
void SetSenderPage(SenderPageCalls* page);

} // namespace ondara
