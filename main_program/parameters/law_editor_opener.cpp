/*
 * Adapts the modal editor run to the form the dialog openers use: the table id is passed on as the
 * mode number, and the outcome is repacked as accepted flag and selection.
 */
#include "main_program/parameters/law_editor_opener.h"

#include "main_program/parameters/law_editor_run.h"

namespace ondara {

LawEditorResult RunLawEditor(ContextImage& image, std::uint32_t usedUnit, const std::atomic<bool>& guiReady,
                             HelpPageService& help, QWidget* parent, LawTableId table, int selection,
                             bool fromUnitary) {
    const LawEditorOutcome outcome = RunLawEditorDialog(image, usedUnit, guiReady, help, parent,
                                                        static_cast<int>(table), selection, fromUnitary);
    return {outcome.accepted, outcome.selection};
}

} // namespace ondara
