#pragma once

// The command editor the scenario list uses: the Insert/Modify Command dialog, run modally.

#include "automation/editor/command_editor.h"
#include "automation/editor/command_page.h"

namespace ondara {

class EditCommandDialogEditor final : public CommandEditor {
public:
    explicit EditCommandDialogEditor(CommandPageEnvironment environment = {});

    std::optional<CommandRecord> Edit(QWidget* parent, const CommandEditRequest& request) override;

    CommandPageEnvironment& Environment() { return m_environment; }

private:
    CommandPageEnvironment m_environment;
};

} // namespace ondara
