#pragma once

// LAUNCH EXTERNAL APPLICATION: a program path and its arguments, run by the tool without a shell.

#include "automation/editor/command_page.h"

class QLineEdit;
class QPushButton;

namespace ondara {

class LaunchCommandPage final : public CommandPage {
    Q_OBJECT

public:
    LaunchCommandPage(const CommandPageEnvironment& environment, QWidget* parent);

    void LoadCommand(const CommandRecord& record) override;
    bool StoreCommand(CommandRecord& record) override;

    QLineEdit* CommandLineEdit() const { return m_commandLine; }
    QPushButton* BrowseButton() const { return m_browse; }

private:
    void OnBrowse();

    QLineEdit* m_commandLine;
    QPushButton* m_browse;
};

} // namespace ondara
