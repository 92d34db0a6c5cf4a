/*
 * Declares a page that treats its controls as one value: Values reads them into a LoadContextPage,
 * and Show writes such a struct back and settles which file controls are enabled.
 */
#pragma once

// LOAD CONTEXT: a new (default) context, or a context file.

#include "automation/editor/command_page.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ondara {

class LoadContextCommandPage final : public CommandPage {
    Q_OBJECT

public:
    LoadContextCommandPage(const CommandPageEnvironment& environment, QWidget* parent);

    void LoadCommand(const CommandRecord& record) override;
    bool StoreCommand(CommandRecord& record) override;

    QRadioButton* NewContextRadio() const { return m_newContext; }
    QRadioButton* ContextFileRadio() const { return m_contextFile; }
    QLineEdit* PathEdit() const { return m_path; }
    QPushButton* BrowseButton() const { return m_browse; }

private:
    LoadContextPage Values() const;
    void Show(const LoadContextPage& page);
    void OnBrowse();

    // These pointers do not own the controls: Qt's parent chain deletes them with the page.
    QRadioButton* m_newContext;
    QRadioButton* m_contextFile;
    QLabel* m_pathLabel;
    QLineEdit* m_path;
    QPushButton* m_browse;
};

} // namespace ondara
