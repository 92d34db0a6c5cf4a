/*
 * Stands in for the program's dialog openers with one shared object that counts each request in
 * the caller's OpenerCalls, keeps its last arguments and answers without showing a dialog.
 */
#include "tests/sender_page/fake_openers.h"

#include "main_program/controls/dialog_openers.h"

namespace ondara::test {

namespace {

class RecordingOpeners final : public DialogOpeners {
public:
    OpenerCalls* calls = nullptr;
    bool UnitaryParameters(QWidget* parent, int cnx, bool senderSide) override {
        ++calls->unitary;
        calls->lastCnx = cnx;
        calls->lastSenderSide = senderSide;
        calls->lastParent = parent;
        return calls->unitaryAnswer(cnx);
    }
    bool AutomaticParameters(QWidget* parent) override {
        ++calls->automatic;
        calls->lastParent = parent;
        return true;
    }
};

RecordingOpeners g_openers;

} // namespace

void InstallRecordingOpeners(OpenerCalls* calls) {
    // Set before the openers are installed, since both methods write through this pointer.
    g_openers.calls = calls;
    SetDialogOpeners(calls != nullptr ? &g_openers : nullptr);
}

} // namespace ondara::test
