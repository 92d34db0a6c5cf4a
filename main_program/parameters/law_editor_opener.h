#pragma once

// The law editor as the dialog openers call it (DialogOpeners::LawEditor).

#include "main_program/controls/dialog_openers.h"

namespace ondara {

// Opens the editor on the table, at the caller's law (-1: none). The table of the live
// configuration image changes only when the user saves in the editor.
LawEditorResult RunLawEditor(QWidget* parent, LawTableId table, int selection, bool fromUnitary);

} // namespace ondara
