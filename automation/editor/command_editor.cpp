/*
 * Keeps one process-wide pointer to the current command editor, with a file-local object returned
 * while none is set.
 */
#include "automation/editor/command_editor.h"

namespace ondara {

namespace {
// Returned by reference while the pointer is null, so callers get an object without a null check.
CommandEditor g_emptyEditor;
CommandEditor* g_editor = nullptr;
} // namespace

CommandEditor& CurrentCommandEditor() {
    return g_editor != nullptr ? *g_editor : g_emptyEditor;
}

// Only the pointer is kept: the editor must outlive its registration, and passing null brings back
// the file-local object.
void SetCommandEditor(CommandEditor* editor) {
    g_editor = editor;
}

} // namespace ondara
