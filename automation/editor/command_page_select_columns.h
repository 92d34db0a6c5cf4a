#pragma once

// SELECT STATISTICS COLUMNS: the statistics columns the main program shows, in their order. More
// columns than the part allows grey the dialog's OK and turn the shown list red.

#include "automation/editor/command_page.h"
#include "automation/engine/command_page_statistics_rules.h"

class QListWidget;
class QPushButton;

namespace ondara {

class SelectColumnsCommandPage final : public CommandPage {
    Q_OBJECT

public:
    SelectColumnsCommandPage(bool senderPart, const CommandPageEnvironment& environment, QWidget* parent);

    void LoadCommand(const CommandRecord& record) override;
    bool StoreCommand(CommandRecord& record) override;

    const SelectColumnsPage& Model() const { return m_model; }
    QListWidget* AvailableList() const { return m_available; }
    QListWidget* ShownList() const { return m_shown; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    QPushButton* MoveUpButton() const { return m_moveUp; }
    QPushButton* MoveDownButton() const { return m_moveDown; }

private:
    void Show();
    void ShowOkState();

    SelectColumnsPage m_model;
    bool m_showing = false;
    QListWidget* m_available;
    QListWidget* m_shown;
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_moveDown;
    QPushButton* m_moveUp;
};

} // namespace ondara
