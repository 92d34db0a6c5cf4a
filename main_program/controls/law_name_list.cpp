/*
 * Shows law names in a one-column Qt tree and carries renamed entries into the owner's private law
 * table. Row numbers double as table indexes, so the rows must stay in load order. edit() decides
 * whether an editor may open, the delegate passes the typed text to OnEndLabelEdit, and that
 * method makes the name unique, updates the row, writes the table and then has the owner update
 * its buttons. Without an owner only the list changes.
 */
#include "main_program/controls/law_name_list.h"

#include "common/text_field.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace ondara {

namespace {

// The list applies an edited label itself; the delegate only hands the text over.
class LawLabelDelegate final : public QStyledItemDelegate {
public:
    // The list is the delegate's parent and deletes it, since setItemDelegate takes no ownership.
    // The delegate thus does not outlive the list it points to.
    explicit LawLabelDelegate(gxListCtrl* list) : QStyledItemDelegate(list), m_list(list) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // This limit counts UTF-16 units, whereas CutName counts UTF-8 bytes, so a name with
            // accented letters may still be shortened after the edit.
            line->setMaxLength(static_cast<int>(kLawNameMax));
        }
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* /*model*/,
                      const QModelIndex& index) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            m_list->OnEndLabelEdit(index.row(), line->text());
        }
    }

private:
    gxListCtrl* m_list;
};

} // namespace

gxListCtrl::gxListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked);
    // Sorting would break the match between row and law index.
    setSortingEnabled(false);
    header()->setSectionsClickable(false);
    setItemDelegate(new LawLabelDelegate(this));
}

void gxListCtrl::LoadLaws(const LawDefinition* laws, int count) {
    clear();
    for (int i = 0; i < count; ++i) {
        auto* item = new QTreeWidgetItem(this);
        item->setText(0, QString::fromStdString(TextString(laws[i].name)));
        // Tree widget items are not editable by default, and without this flag no editor would
        // open.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

std::vector<std::string> gxListCtrl::Labels() const {
    std::vector<std::string> labels;
    labels.reserve(static_cast<std::size_t>(topLevelItemCount()));
    for (int i = 0; i < topLevelItemCount(); ++i) {
        labels.push_back(topLevelItem(i)->text(0).toStdString());
    }
    return labels;
}

void gxListCtrl::EditLabel(int row) {
    // A row out of range gives no item and does nothing. editItem goes through the overridden
    // edit(), so the first row opens no editor here either.
    if (QTreeWidgetItem* item = topLevelItem(row)) {
        setCurrentItem(item);
        editItem(item, 0);
    }
}

bool gxListCtrl::OnBeginLabelEdit(int row) {
    m_editedRow = row;
    // The first law of every table keeps its name.
    if (row == 0) {
        return true;
    }
    m_oldLabel = topLevelItem(row) != nullptr ? topLevelItem(row)->text(0).toStdString() : std::string();
    return false;
}

void gxListCtrl::OnEndLabelEdit(int row, const QString& text) {
    // The row comes with the edit: a click elsewhere may have begun another before this one ends.
    QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr || row == 0) {
        return;
    }
    m_editedRow = row;
    m_oldLabel = item->text(0).toStdString();
    // Labels() still holds the old name in this row, so the row is passed along to keep it from
    // clashing with itself: renaming Tax to TAX is allowed.
    m_newLabel = UniqueLawLabel(Labels(), m_editedRow, text.toStdString());
    if (!LabelAccepted(m_oldLabel, m_newLabel)) {
        item->setText(0, QString::fromStdString(m_oldLabel));
        return;
    }
    item->setText(0, QString::fromStdString(m_newLabel));
    // Rows past the end of the table are renamed in the list alone.
    if (m_owner != nullptr && m_editedRow < kLawCount) {
        CopyText(m_owner->PrivateLawTable()[m_editedRow].name, m_newLabel);
        m_owner->UpdateButtons();
    }
}

bool gxListCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (index.isValid() && index.column() == 0 && index.row() == 0) {
        OnBeginLabelEdit(0);
        return false;
    }
    // edit() is also called for triggers that open nothing, so comparing the state before and
    // after shows whether an editor really appeared.
    const bool wasEditing = state() == QAbstractItemView::EditingState;
    const bool result = QTreeWidget::edit(index, trigger, event);
    // A selected click first waits for a double click; the edit begins when the editor opens.
    if (!wasEditing && state() == QAbstractItemView::EditingState && index.column() == 0) {
        OnBeginLabelEdit(index.row());
    }
    return result;
}

void gxListCtrl::mousePressEvent(QMouseEvent* event) {
    // A click beside the rows keeps the selection.
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void gxListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

} // namespace ondara
