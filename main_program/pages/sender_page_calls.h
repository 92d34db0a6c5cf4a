#pragma once

// The "Sender - Parameters" page as the rest of the program reaches it: the statistics page, the
// automatic scheduler, the context loads and the main window. Any thread may call; the page
// carries the work out on the GUI thread (queued, or for LoadRows waited for with a bound).
// The main job holds the slot the window attaches the page to.

#include "main_program/pages/page_call_slot.h"

namespace ondara {

class SenderPageCalls {
public:
    virtual ~SenderPageCalls() = default;

    virtual bool Exists() const = 0;
    // Refills the 16 rows from the records; false when the page is gone or did not answer in time.
    virtual bool LoadRows() = 0;
    virtual void CheckDestination(int n, bool force) = 0;
    virtual void EnableRow(int n, bool enable) = 0;
    virtual void ApplyWorkingMode(bool unitary) = 0;
    virtual void SetIcmpState(int n, bool on) = 0;
    // Row n's port, protocol and traffic source show its record again (a remote command rewrote
    // them); at once on the GUI thread, so a start that follows sees the row as shown.
    virtual void ShowRecord(int n) = 0;
    virtual void OnUnitaryMode() = 0;
    virtual void OnAutomaticMode() = 0;
    // The re-check request: rows whose address changed are checked again.
    virtual void RecheckRows() = 0;
    // Edit-menu commands by menu id (32807, 158-163, 32801-32805); false for another id.
    virtual bool ExecuteEditCommand(int id) = 0;

    // From the sender statistics page.
    virtual void EnableModeRadios(bool enable) = 0;
    virtual void EnableAutomaticParametersButton(bool enable) = 0;
    virtual void SetRowCopyAllowed(bool allowed) = 0;
    virtual void SkipNextCompletion(int n, bool skip) = 0;
};

// The calls while no page is attached.
class NoSenderPage : public SenderPageCalls {
public:
    bool Exists() const override { return false; }
    bool LoadRows() override { return false; }
    void CheckDestination(int /*n*/, bool /*force*/) override {}
    void EnableRow(int /*n*/, bool /*enable*/) override {}
    void ApplyWorkingMode(bool /*unitary*/) override {}
    void SetIcmpState(int /*n*/, bool /*on*/) override {}
    void ShowRecord(int /*n*/) override {}
    void OnUnitaryMode() override {}
    void OnAutomaticMode() override {}
    void RecheckRows() override {}
    bool ExecuteEditCommand(int /*id*/) override { return false; }
    void EnableModeRadios(bool /*enable*/) override {}
    void EnableAutomaticParametersButton(bool /*enable*/) override {}
    void SetRowCopyAllowed(bool /*allowed*/) override {}
    void SkipNextCompletion(int /*n*/, bool /*skip*/) override {}
};

using SenderPageSlot = PageCallSlot<SenderPageCalls, NoSenderPage>;

} // namespace ondara
