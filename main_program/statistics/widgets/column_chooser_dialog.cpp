/*
 * Lets the user pick and order the columns that the lists of one statistics part show. The choice
 * lives in a ColumnChooserModel built from that part's column array, and the widgets only mirror
 * it. A button click or selection change goes to the model first, then Sync redraws lists, buttons
 * and help text from the model's answers. Refilling a list reports selection changes of its own,
 * so Sync raises m_syncing and both selection handlers return at once while it is set. The
 * configuration image is written in accept.
 */
#include "main_program/statistics/widgets/column_chooser_dialog.h"

#include "common/widgets/dialog_units.h"
#include "main_program/controls/group_box.h"
#include "main_program/statistics/widgets/page_helpers.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace ondara {

namespace {

// Blue is the high byte of a ColorRef, so 0x800000 is dark blue; 0x009000 below is green.
constexpr ColorRef kChooserFrameColour = 0x800000;
constexpr ColorRef kNoteColour = 0x009000;

// The group starts without a parent; adding it to the dialog's grid gives it one, and the dialog
// then deletes it.
CSxGroupBox* Group(const char* caption, ColorRef colour) {
    auto* group = new CSxGroupBox(QString::fromUtf8(caption));
    group->SetCaptionColors(colour, 0);
    group->SetBorderColors(colour, colour);
    return group;
}

// Replaces the rows and selects row `selected`; a negative value leaves nothing selected. Clearing
// and selecting can emit itemSelectionChanged, so m_syncing must be set around the call.
void Fill(QListWidget* list, const std::vector<std::string>& items, int selected) {
    list->clear();
    for (const std::string& item : items) {
        list->addItem(QString::fromStdString(item));
    }
    list->setCurrentRow(selected, QItemSelectionModel::ClearAndSelect);
    if (selected < 0) {
        list->clearSelection();
    }
}

// Asks for the selected items and not for the current row: a list can keep a current row with
// nothing selected, which must give -1 here.
int SelectedRow(const QListWidget* list) {
    const auto items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.first());
}

} // namespace

CChooseColumns::CChooseColumns(bool senderPart, QWidget* parent, ContextImage& image)
    : QDialog(parent), m_image(image),
      m_model(senderPart, senderPart ? image.SenderStatsColumns : image.ReceiverStatsColumns) {
    setWindowTitle(QString::fromStdString(m_model.WindowTitle()));
    const DialogUnits du(this);

    auto* available = Group("Available columns", kChooserFrameColour);
    auto* availableLayout = new QVBoxLayout(available);
    const char* sourceLabels[] = {"Transmitting Statistics", "Receiving Statistics", "Other Statistics"};
    // sourceLabels holds three captions, so kChooserSourceLists must not exceed 3.
    for (int i = 0; i < kChooserSourceLists; ++i) {
        availableLayout->addWidget(ColouredLabel(QString::fromUtf8(sourceLabels[i]), kNavyText));
        auto* list = new QListWidget;
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setFixedSize(du.X(110), du.Y(i == 2 ? 46 : 38));
        m_sources[static_cast<std::size_t>(i)] = list;
        availableLayout->addWidget(list);
        // i is captured by value, so each list reports its own number.
        connect(list, &QListWidget::itemSelectionChanged, this, [this, i] { OnSourceSelection(i); });
    }

    auto* addRemove = Group("Add or Remove the selected column", kChooserFrameColour);
    auto* addRemoveLayout = new QVBoxLayout(addRemove);
    m_help = new QLabel;
    m_help->setWordWrap(true);
    m_help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_help->setFixedWidth(du.X(120));
    m_help->setMinimumHeight(du.Y(80));
    m_add = new QPushButton(QStringLiteral("Add >>"));
    m_remove = new QPushButton(QStringLiteral("<< Remove"));
    addRemoveLayout->addWidget(m_help, 1);
    addRemoveLayout->addWidget(m_add);
    addRemoveLayout->addWidget(m_remove);

    auto* shown = Group("Show these columns in this order", kChooserFrameColour);
    auto* shownLayout = new QVBoxLayout(shown);
    m_chosen = new QListWidget;
    m_chosen->setSelectionMode(QAbstractItemView::SingleSelection);
    m_chosen->setFixedWidth(du.X(110));
    m_up = new QPushButton(QStringLiteral("Move Up"));
    m_down = new QPushButton(QStringLiteral("Move Down"));
    auto* moves = new QHBoxLayout;
    moves->addWidget(m_up);
    moves->addWidget(m_down);
    shownLayout->addWidget(m_chosen, 1);
    shownLayout->addLayout(moves);

    auto* note = Group("Note", kNoteColour);
    note->SetAlignment(768);
    auto* noteLayout = new QVBoxLayout(note);
    auto* noteText = new QLabel(QString::fromStdString(m_model.NoteText()));
    noteText->setWordWrap(true);
    noteLayout->addWidget(noteText);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    // QDialog::accept is virtual, so OK reaches the override below, which stores the columns
    // before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(available, 0, 0, 2, 1);
    grid->addWidget(addRemove, 0, 1);
    grid->addWidget(shown, 0, 2);
    grid->addWidget(note, 1, 1, 1, 2);
    grid->addWidget(buttons, 2, 0, 1, 3);

    connect(m_add, &QPushButton::clicked, this, [this] {
        m_model.Add();
        Sync();
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        m_model.Remove();
        Sync();
    });
    connect(m_up, &QPushButton::clicked, this, [this] {
        m_model.MoveUp();
        Sync();
    });
    connect(m_down, &QPushButton::clicked, this, [this] {
        m_model.MoveDown();
        Sync();
    });
    connect(m_chosen, &QListWidget::itemSelectionChanged, this, &CChooseColumns::OnChosenSelection);
    // Needs the groups placed in the grid first: it searches below the dialog, and until then they
    // have no parent.
    KeepCaptionsVisible(this);
    // The first filling touches every list and button, so it comes after all of them exist.
    Sync();
}

void CChooseColumns::OnSourceSelection(int list) {
    if (m_syncing) {
        return;
    }
    // The row is -1 when the list has lost its selection; the model is told that as well.
    m_model.SelectSource(list, SelectedRow(m_sources[static_cast<std::size_t>(list)]));
    Sync();
}

void CChooseColumns::OnChosenSelection() {
    if (m_syncing) {
        return;
    }
    m_model.SelectChosen(SelectedRow(m_chosen));
    Sync();
}

void CChooseColumns::Sync() {
    m_syncing = true;
    for (int i = 0; i < kChooserSourceLists; ++i) {
        Fill(m_sources[static_cast<std::size_t>(i)], m_model.Source(i), m_model.SourceSelection(i));
    }
    Fill(m_chosen, m_model.Chosen(), m_model.ChosenSelection());
    // Lowered once the lists are filled: the calls below change no selection.
    m_syncing = false;
    m_add->setEnabled(m_model.AddEnabled());
    m_remove->setEnabled(m_model.RemoveEnabled());
    m_up->setEnabled(m_model.MoveUpEnabled());
    m_down->setEnabled(m_model.MoveDownEnabled());
    m_ok->setEnabled(m_model.OkEnabled());
    m_help->setText(QString::fromStdString(m_model.HelpText()));
    // Red while the choice cannot be kept.
    QPalette pal = m_chosen->palette();
    pal.setColor(QPalette::Text, ColorFromRef(m_model.OkEnabled() ? kBlackText : kRedText));
    m_chosen->setPalette(pal);
}

// The model's condition is checked here too, so a call that does not come from the OK button
// cannot store a refused choice; the dialog then stays open.
void CChooseColumns::accept() {
    if (!m_model.OkEnabled()) {
        return;
    }
    m_model.Store(m_model.SenderPart() ? m_image.SenderStatsColumns : m_image.ReceiverStatsColumns);
    QDialog::accept();
}

} // namespace ondara
