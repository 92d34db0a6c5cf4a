#pragma once

// The law editor as the dialog openers call it (DialogOpeners::LawEditor).

#include "main_program/controls/dialog_openers.h"
#include "main_program/core/context_image.h"

#include <atomic>

namespace ondara {

class HelpPageService;

// Opens the editor on the table of the image, at the caller's law (-1: none). The table
// changes only when the user saves in the editor.
// Volumes are shown in usedUnit (core/units.h).
LawEditorResult RunLawEditor(ContextImage& image, std::uint32_t usedUnit, const std::atomic<bool>& guiReady,
                             HelpPageService& help, QWidget* parent, LawTableId table, int selection,
                             bool fromUnitary);

} // namespace ondara
