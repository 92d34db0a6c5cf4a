#include "automation/editor/editor_dialogs.h"

namespace ondara {

namespace {
ShiftDateTimeDialog g_emptyShiftDialog;
ShiftDateTimeDialog* g_shiftDialog = nullptr;
} // namespace

ShiftDateTimeDialog& CurrentShiftDateTimeDialog() {
    return g_shiftDialog != nullptr ? *g_shiftDialog : g_emptyShiftDialog;
}

void SetShiftDateTimeDialog(ShiftDateTimeDialog* dialog) {
    g_shiftDialog = dialog;
}

} // namespace ondara
