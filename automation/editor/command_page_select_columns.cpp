/*
 * Lets the user move titles between an available list and a shown list and put the shown ones in
 * order. The model holds both lists and both selections: a row choice or a button press changes
 * the model first, and Show then refills the widgets from it, so nothing is read back from the
 * lists when the command is stored. LoadCommand fills the model from a record, and StoreCommand
 * writes it back once its validation has passed.
 */
#include "automation/editor/command_page_select_columns.h"

#include "automation/editor/command_page_widgets.h"
#include "common/widgets/my_edit.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace ondara {

namespace {

constexpr ColorRef kGroupCaptionColour = 0x404080;

// Replaces the whole content of a list and then puts the selection back, since clearing the list
// loses it. Both steps can emit currentRowChanged, so Show calls this with m_showing set. A
// negative selection means that no row is chosen.
void Fill(QListWidget* list, const std::vector<std::string>& titles, int selection) {
    list->clear();
    for (const std::string& title : titles) {
        list->addItem(QString::fromStdString(title));
    }
    list->setCurrentRow(selection, QItemSelectionModel::ClearAndSelect);
    // With no selection, the highlight and the current row are both removed, so that the list does
    // not keep a current row the model knows nothing of.
    if (selection < 0) {
        list->clearSelection();
        list->setCurrentRow(-1);
    }
}

} // namespace

SelectColumnsCommandPage::SelectColumnsCommandPage(bool senderPart, const CommandPageEnvironment& environment,
                                                   QWidget* parent)
    : CommandPage(environment, parent), m_model(senderPart) {
    SetMinimumUnits(kWidthUnits, 210);
    auto* layout = new QGridLayout(this);
    auto* availableGroup = new CaptionGroupBox(QStringLiteral("Available Columns"), this);
    availableGroup->SetCaptionColour(kGroupCaptionColour);
    auto* availableLayout = new QVBoxLayout(availableGroup);
    m_available = new QListWidget(availableGroup);
    m_available->setObjectName(QStringLiteral("available"));
    availableLayout->addWidget(m_available);

    auto* shownGroup = new CaptionGroupBox(QStringLiteral("Show these columns in this order"), this);
    shownGroup->SetCaptionColour(kGroupCaptionColour);
    auto* shownLayout = new QVBoxLayout(shownGroup);
    m_shown = new QListWidget(shownGroup);
    m_shown->setObjectName(QStringLiteral("shown"));
    shownLayout->addWidget(m_shown);

    m_add = new QPushButton(QStringLiteral("Add"), this);
    m_remove = new QPushButton(QStringLiteral("Remove"), this);
    m_moveDown = new QPushButton(QStringLiteral("Move Down"), this);
    m_moveUp = new QPushButton(QStringLiteral("Move Up"), this);
    m_add->setObjectName(QStringLiteral("add"));
    m_remove->setObjectName(QStringLiteral("remove"));
    m_moveDown->setObjectName(QStringLiteral("moveDown"));
    m_moveUp->setObjectName(QStringLiteral("moveUp"));
    auto* moveButtons = new QVBoxLayout;
    moveButtons->addStretch(1);
    moveButtons->addWidget(m_add);
    moveButtons->addWidget(m_remove);
    moveButtons->addSpacing(12);
    moveButtons->addWidget(m_moveUp);
    moveButtons->addWidget(m_moveDown);
    moveButtons->addStretch(1);

    auto* noteGroup = new CaptionGroupBox(QStringLiteral("Note"), this);
    noteGroup->SetCaptionColour(kGroupCaptionColour);
    auto* noteLayout = new QVBoxLayout(noteGroup);
    auto* note = new QLabel(
        QLatin1String(AutomationString(senderPart ? kStrSenderColumnsNote : kStrReceiverColumnsNote)),
        noteGroup);
    note->setWordWrap(true);
    noteLayout->addWidget(note);

    layout->addWidget(availableGroup, 0, 0);
    layout->addLayout(moveButtons, 0, 1);
    layout->addWidget(shownGroup, 0, 2);
    layout->addWidget(noteGroup, 1, 0, 1, 3);
    // The row of lists takes the spare height, while the note below it, which spans all three grid
    // columns, keeps its own.
    layout->setRowStretch(0, 1);

    connect(m_available, &QListWidget::currentRowChanged, this, [this](int row) {
        // Rows that change while Show refills the lists are not choices of the user and must not
        // reach the model. Row -1 means that the list has no current row, so there is nothing to
        // select either.
        if (!m_showing && row >= 0) {
            m_model.SelectAvailable(row);
            Show();
        }
    });
    connect(m_shown, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_showing && row >= 0) {
            m_model.SelectShown(row);
            Show();
        }
    });
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_model.Add();
        Show();
        // Add and Remove change how many columns are shown, which is what the limit depends on, so
        // OK is set again here. The two move buttons change the order and leave OK alone.
        ShowOkState();
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        m_model.Remove();
        Show();
        ShowOkState();
    });
    connect(m_moveUp, &QPushButton::clicked, this, [this] {
        m_model.MoveUp();
        Show();
    });
    connect(m_moveDown, &QPushButton::clicked, this, [this] {
        m_model.MoveDown();
        Show();
    });
    Show();
}

void SelectColumnsCommandPage::Show() {
    // Refilling emits currentRowChanged. Without this flag the handlers would write passing rows
    // into the model and call Show again from inside itself.
    m_showing = true;
    Fill(m_available, m_model.Available(), m_model.AvailableSelection());
    Fill(m_shown, m_model.Shown(), m_model.ShownSelection());
    m_showing = false;
    const SelectColumnsPage::Buttons buttons = m_model.ButtonStates();
    m_add->setEnabled(buttons.add);
    m_remove->setEnabled(buttons.remove);
    m_moveUp->setEnabled(buttons.moveUp);
    m_moveDown->setEnabled(buttons.moveDown);
    // The shown titles are red while OK is greyed by too many of them.
    QPalette palette = m_shown->palette();
    // The colour is set for the active and the inactive window, so the red stays when the dialog
    // loses the focus.
    const QColor text = ColorFromRef(m_model.OverLimit() ? kRedText : kBlackText);
    palette.setColor(QPalette::Active, QPalette::Text, text);
    palette.setColor(QPalette::Inactive, QPalette::Text, text);
    m_shown->setPalette(palette);
}

void SelectColumnsCommandPage::ShowOkState() {
    // The page may stand where no OK button is found, and then there is nothing to grey.
    if (QAbstractButton* ok = CMyEdit::OkButtonOf(this)) {
        ok->setEnabled(!m_model.OverLimit());
    }
}

void SelectColumnsCommandPage::LoadCommand(const CommandRecord& record) {
    m_model.Load(record);
    Show();
}

bool SelectColumnsCommandPage::StoreCommand(CommandRecord& record) {
    // The record is written after the check has passed, so a refused page leaves it as it was.
    if (!Passed(m_model.Validate())) {
        return false;
    }
    m_model.Store(record);
    return true;
}

} // namespace ondara
