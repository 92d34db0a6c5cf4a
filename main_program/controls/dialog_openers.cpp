/*
 * Keeps one process-wide pointer to the current dialog openers and falls back to an empty set
 * while none is set.
 */
#include "main_program/controls/dialog_openers.h"

namespace ondara {

namespace {
DialogOpeners g_emptyOpeners;
DialogOpeners* g_openers = nullptr;
} // namespace

DialogOpeners& CurrentDialogOpeners() {
    return g_openers != nullptr ? *g_openers : g_emptyOpeners;
}

void SetDialogOpeners(DialogOpeners* openers) {
    // Only the pointer is kept, so the object must outlive its use here; null brings the empty set
    // back.
    g_openers = openers;
}

} // namespace ondara
