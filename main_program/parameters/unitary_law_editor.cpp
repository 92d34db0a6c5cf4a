/*
 * Translates a law kind number into the openers' table id, runs the law editor on that table and
 * hands back its two results.
 */
#include "main_program/parameters/unitary_law_editor.h"

#include "main_program/controls/dialog_openers.h"

namespace ondara {

LawEditorAnswer OpenLawEditor(DialogOpeners& openers, QWidget* parent, int lawKind, int selection, bool fromUnitary) {
    LawTableId table = LawTableId::Volume;
    switch (lawKind) {
    case 0:
        table = LawTableId::StartTime;
        break;
    case 2:
        table = LawTableId::InterPacketDelay;
        break;
    // Kind 1, like any other number, keeps the volume table set above.
    default:
        break;
    }
    const LawEditorResult result = openers.LawEditor(parent, table, selection, fromUnitary);
    return {result.accepted, result.selection};
}

} // namespace ondara
