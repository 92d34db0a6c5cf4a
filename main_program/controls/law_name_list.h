#pragma once

// The law editor's list of law names: a name is renamed in place, the first law keeps its
// name, names stay unique without regard to case, and an accepted name goes into the
// editor's private law table.

#include "main_program/controls/law_name_rules.h"

#include <QTreeWidget>

namespace ondara {

class gxListCtrl final : public QTreeWidget {
    Q_OBJECT

public:
    explicit gxListCtrl(QWidget* parent = nullptr);

    void SetOwner(LawNameListOwner* owner) { m_owner = owner; }
    // One row per law, labelled with its name.
    void LoadLaws(const LawDefinition* laws, int count);
    std::vector<std::string> Labels() const;
    // The editor's Rename command.
    void EditLabel(int row);

    // True refuses the edit.
    bool OnBeginLabelEdit(int row);
    void OnEndLabelEdit(int row, const QString& text);

protected:
    using QTreeWidget::edit;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::string m_oldLabel;
    std::string m_newLabel;
    int m_editedRow = -1;
    LawNameListOwner* m_owner = nullptr;
};

} // namespace ondara
