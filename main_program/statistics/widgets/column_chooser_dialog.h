#pragma once

// "Show Columns": which statistics the lists of one part show, and in which order. OK writes the
// part's column array of the configuration image; Cancel and the close box leave it unchanged.

#include "main_program/core/context_image.h"
#include "main_program/statistics/column_chooser_model.h"

#include <QDialog>

#include <array>

class QLabel;
class QListWidget;
class QPushButton;

namespace ondara {

class CChooseColumns final : public QDialog {
    Q_OBJECT

public:
    CChooseColumns(bool senderPart, QWidget* parent, ContextImage& image);

    const ColumnChooserModel& Model() const { return m_model; }
    QListWidget* SourceList(int list) const { return m_sources[static_cast<std::size_t>(list)]; }
    QListWidget* ChosenList() const { return m_chosen; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    QPushButton* MoveUpButton() const { return m_up; }
    QPushButton* MoveDownButton() const { return m_down; }
    QPushButton* OkButton() const { return m_ok; }
    QLabel* HelpLabel() const { return m_help; }

    void accept() override;

private:
    void Sync();
    void OnSourceSelection(int list);
    void OnChosenSelection();

    ContextImage& m_image;
    ColumnChooserModel m_model;
    std::array<QListWidget*, kChooserSourceLists> m_sources{};
    QListWidget* m_chosen = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_ok = nullptr;
    QLabel* m_help = nullptr;
    bool m_syncing = false;
};

} // namespace ondara
