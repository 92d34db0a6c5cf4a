/*
 * Edits the single command line of a launch command. Text moves between the edit and a LaunchPage,
 * and the rule functions move it between that struct and the record, so the widget itself never
 * interprets the line. Browsing writes to the edit alone; the record changes only when the dialog
 * stores the page.
 */
#include "automation/editor/command_page_launch.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ondara {

LaunchCommandPage::LaunchCommandPage(const CommandPageEnvironment& environment, QWidget* parent)
    : CommandPage(environment, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Specify the command line"), this);
    auto* grid = new QGridLayout(group);
    // There is no DOS syntax here: blanks separate the arguments, double quotes group them.
    grid->addWidget(new QLabel(QStringLiteral("Command Line (program path, then its arguments)"), group), 0,
                    0, 1, 2);
    m_commandLine = new QLineEdit(group);
    m_commandLine->setObjectName(QStringLiteral("commandLine"));
    LimitToField(m_commandLine, kCommandLineMaxLength);
    m_browse = new QPushButton(QStringLiteral("Browse ..."), group);
    m_browse->setObjectName(QStringLiteral("browse"));
    grid->addWidget(m_commandLine, 1, 0);
    grid->addWidget(m_browse, 1, 1);
    layout->addWidget(group);
    layout->addStretch(1);
    connect(m_browse, &QPushButton::clicked, this, &LaunchCommandPage::OnBrowse);
}

void LaunchCommandPage::OnBrowse() {
    PageFileRequest request;
    request.title = "Load an external application";
    request.filter = "All files (*)";
    request.initialName = EditText(m_commandLine);
    request.initialFolder = Environment().productFolder;
    if (const auto path = ChooseFile(request)) {
        // The chosen program replaces the whole line, arguments included, so arguments have to be
        // typed after browsing. Cancel leaves the line alone.
        ShowChosen(m_commandLine, QuotedProgramPath(*path), kCommandLineMaxLength);
    }
}

void LaunchCommandPage::LoadCommand(const CommandRecord& record) {
    LaunchPage page;
    LoadLaunch(record, page);
    SetEditText(m_commandLine, page.commandLine, kCommandLineMaxLength);
}

bool LaunchCommandPage::StoreCommand(CommandRecord& record) {
    const LaunchPage page{EditText(m_commandLine)};
    // The check gets the search path so that it can deal with a program named without a folder. It
    // comes before the store, so a refused line leaves the record as it was.
    if (!Passed(ValidateLaunch(page, Environment().SearchPath()))) {
        return false;
    }
    StoreLaunch(page, record);
    return true;
}

} // namespace ondara
