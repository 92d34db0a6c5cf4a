#pragma once

// The law editor as the parameter dialogs open it: through the program's dialog openers, on one
// law table numbered as the law kinds (0 starting times, 1 volumes, 2 inter-packet delays).
// Kept apart so that the dialogs need not see the openers' own law-table names.

class QWidget;

namespace ondara {

class DialogOpeners;

struct LawEditorAnswer {
    bool accepted = false;
    int selection = -1; // the law to choose from now on; -1: keep the current choice
};

// selection: the caller's current choice (-1: none).
LawEditorAnswer OpenLawEditor(DialogOpeners& openers, QWidget* parent, int lawKind, int selection, bool fromUnitary);

} // namespace ondara
