/*
 * Lets the user pick a new context or a context file, and keeps the file controls in step with
 * that choice. Values gathers the controls into a LoadContextPage and Show writes one back; radio
 * clicks and loading both change the struct between these two calls. Storing checks the same
 * struct before it reaches the record.
 */
#include "automation/editor/command_page_load_context.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ondara {

LoadContextCommandPage::LoadContextCommandPage(const CommandPageEnvironment& environment, QWidget* parent)
    : CommandPage(environment, parent) {
    auto* layout = new QVBoxLayout(this);
    m_newContext = new QRadioButton(QStringLiteral("Load a new context"), this);
    m_contextFile = new QRadioButton(QStringLiteral("Load a context file"), this);
    m_newContext->setObjectName(QStringLiteral("newContext"));
    m_contextFile->setObjectName(QStringLiteral("contextFile"));
    layout->addWidget(m_newContext);
    layout->addWidget(m_contextFile);
    auto* row = new QGridLayout;
    m_pathLabel = new QLabel(QStringLiteral("Path and Filename: "), this);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("path"));
    LimitToField(m_path, kContextPathMaxLength);
    m_browse = new QPushButton(QStringLiteral("Browse ..."), this);
    m_browse->setObjectName(QStringLiteral("browse"));
    row->addWidget(m_pathLabel, 0, 0, 1, 2);
    row->addWidget(m_path, 1, 0);
    row->addWidget(m_browse, 1, 1);
    layout->addLayout(row);
    layout->addStretch(1);

    // Exactly one radio stays checked; the file controls follow the choice.
    auto choose = [this](bool newContext) {
        LoadContextPage page = Values();
        page.newContext = newContext;
        Show(page);
    };
    // The clicked signal comes from the user and not from setChecked, so Show can set the radios
    // without calling back into this handler.
    connect(m_newContext, &QRadioButton::clicked, this, [choose] { choose(true); });
    connect(m_contextFile, &QRadioButton::clicked, this, [choose] { choose(false); });
    connect(m_browse, &QPushButton::clicked, this, &LoadContextCommandPage::OnBrowse);
    // Runs last because Show touches every control made above; it gives the page its initial
    // choice and enabled states.
    Show(LoadContextPage{});
}

LoadContextPage LoadContextCommandPage::Values() const {
    return {m_newContext->isChecked(), EditText(m_path)};
}

void LoadContextCommandPage::Show(const LoadContextPage& page) {
    // Both radios share one parent and exclude each other. Qt ignores setChecked(false) on the
    // checked one, but setting its sibling to true clears it, so the pair ends up right whichever
    // way it switches.
    m_newContext->setChecked(page.newContext);
    m_contextFile->setChecked(!page.newContext);
    // The path is written even when a new context is chosen, so a name typed earlier is still
    // there if the user switches back.
    SetEditText(m_path, page.path, kContextPathMaxLength);
    const bool enabled = ContextFileControlsEnabled(page);
    m_pathLabel->setEnabled(enabled);
    m_path->setEnabled(enabled);
    m_browse->setEnabled(enabled);
}

void LoadContextCommandPage::OnBrowse() {
    PageFileRequest request;
    request.title = "Load a Ondara V2 context file";
    request.defaultSuffix = "Ctx";
    request.filter = "Ondara V2 context (*.Ctx)";
    request.initialName = EditText(m_path);
    request.initialFolder = Environment().productFilesFolder;
    if (const auto path = ChooseFile(request)) {
        ShowChosen(m_path, *path, kContextPathMaxLength);
    }
}

void LoadContextCommandPage::LoadCommand(const CommandRecord& record) {
    // Starting from the shown values means that whatever the loading rule leaves untouched stays
    // as it is on screen.
    LoadContextPage page = Values();
    LoadLoadContext(record, page);
    Show(page);
}

bool LoadContextCommandPage::StoreCommand(CommandRecord& record) {
    const LoadContextPage page = Values();
    if (!Passed(ValidateLoadContext(page))) {
        return false;
    }
    StoreLoadContext(page, record);
    return true;
}

} // namespace ondara
