/*
 * Keeps one process-wide pointer to the Shift Date/Time dialog; the setter takes no ownership, so
 * the caller must keep the object alive.
 */
#include "automation/editor/editor_dialogs.h"

namespace ondara {

namespace {
ShiftDateTimeOpener g_emptyShiftDialog;
ShiftDateTimeOpener* g_shiftDialog = nullptr;
} // namespace

ShiftDateTimeOpener& CurrentShiftDateTimeOpener() {
    return g_shiftDialog != nullptr ? *g_shiftDialog : g_emptyShiftDialog;
}

void SetShiftDateTimeOpener(ShiftDateTimeOpener* dialog) {
    g_shiftDialog = dialog;
}

} // namespace ondara
