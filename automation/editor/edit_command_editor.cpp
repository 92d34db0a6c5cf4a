/*
 * Runs a new modal dialog for each edit and returns nullopt on cancel. The dialog copies
 * m_environment, so a change made through Environment() applies from the next edit on.
 */
#include "automation/editor/edit_command_editor.h"

#include "automation/editor/edit_command_dialog.h"

namespace ondara {

EditCommandDialogEditor::EditCommandDialogEditor(CommandPageEnvironment environment)
    : m_environment(std::move(environment)) {}

std::optional<CommandRecord> EditCommandDialogEditor::Edit(QWidget* parent,
                                                           const CommandEditRequest& request) {
    EditCommandDialog dialog(request, m_environment, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Result();
}

} // namespace ondara
