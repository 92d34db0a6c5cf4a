/*
 * Forwards to whichever openers are current at the call; the true after n asks for the sender's
 * side.
 */
#include "main_program/pages/parameter_dialog_calls.h"

#include "main_program/controls/dialog_openers.h"

namespace ondara {

bool OpenSenderUnitaryParameters(QWidget* parent, int n) {
    return CurrentDialogOpeners().UnitaryParameters(parent, n, true);
}

bool OpenAutomaticParameters(QWidget* parent) {
    return CurrentDialogOpeners().AutomaticParameters(parent);
}

} // namespace ondara
