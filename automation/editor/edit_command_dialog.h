#pragma once

// The Insert/Modify Command dialog: the part's 16 commands, the chosen command's page in the
// "Step 2" zone and the comment. OK asks the page to check and store its parameters and yields
// the new line's record; a failed check keeps the dialog open with every value as it was.

#include "automation/editor/command_editor.h"
#include "automation/editor/command_page.h"
#include "automation/engine/edit_command_rules.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ondara {

class CaptionGroupBox;

class EditCommandDialog final : public QDialog {
    Q_OBJECT

public:
    EditCommandDialog(const CommandEditRequest& request, CommandPageEnvironment environment,
                      QWidget* parent = nullptr);

    // The record of the OK that closed the dialog.
    const std::optional<CommandRecord>& Result() const { return m_result; }

    QComboBox* CommandList() const { return m_commands; }
    CommandPage* Page() const { return m_page; }
    QLineEdit* CommentEdit() const { return m_comment; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    CaptionGroupBox* CommandGroup() const { return m_commandGroup; }
    CaptionGroupBox* ParameterGroup() const { return m_parameterGroup; }
    CaptionGroupBox* CommentGroup() const { return m_commentGroup; }

private:
    void OnSelchangeCommand(int index);
    // The size the dialog asks for with its page: the template's, or more where the page or this
    // font needs it.
    QSize OwnSize();
    void OnOk();
    EditCommandMode Mode() const { return static_cast<EditCommandMode>(m_request.mode); }

    const CommandEditRequest m_request;
    const CommandPageEnvironment m_environment;
    std::optional<CommandRecord> m_result;
    QVBoxLayout* m_layout;
    CaptionGroupBox* m_commandGroup;
    QLabel* m_commandLabel;
    QComboBox* m_commands;
    CaptionGroupBox* m_parameterGroup;
    QVBoxLayout* m_pageZone;
    CommandPage* m_page = nullptr;
    int m_pageIndex = -1;
    CaptionGroupBox* m_commentGroup;
    QLineEdit* m_comment;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

} // namespace ondara
