/*
 * Runs the law editor window over a state object that holds the laws being edited. Nearly every
 * command follows one path: a signal calls the state, then Sync redraws the whole window from it,
 * so the widgets hold no truth of their own. The m_syncing flag keeps the signals raised by that
 * redraw from being taken for user input. Moving a law by mouse is handled in an event filter on
 * the list's viewport, which tracks press, move and release and asks the state to move the law at
 * the end. OK and the window's close command both end in OnClose, while Cancel goes through
 * reject, which the state may refuse.
 */
#include "main_program/parameters/law_editor_dialog.h"

#include "common/widgets/dialog_units.h"
#include "common/widgets/window_fit.h"
#include "main_program/controls/control_colors.h"
#include "main_program/controls/en_tab_widget.h"
#include "main_program/controls/group_box.h"
#include "main_program/controls/law_name_list.h"
#include "main_program/controls/skin_button.h"
#include "main_program/core/context_image.h"
#include "main_program/core/help_page.h"
#include "main_program/parameters/law_editor_run.h"
#include "main_program/parameters/law_parameters_page.h"
#include "main_program/parameters/law_table.h"
#include "main_program/parameters/law_theory_page.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace ondara {

namespace {

constexpr ColorRef kTabBackground = 0xA08000;
constexpr ColorRef kSaveText = 0x800000;

// The "Law Type" and "Range" columns are not edited in place.
class ReadOnlyDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The editable flag belongs to a whole tree item, not to one column. Returning no editor is
    // what keeps these columns fixed while the law name stays editable.
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override {
        return nullptr;
    }
};

// The dotted frame that follows the cursor while a law is dragged.
class DragFrame final : public QWidget {
public:
    explicit DragFrame(QWidget* parent) : QWidget(parent) {
        // The frame moves along with the cursor, so it must let mouse events through to what lies
        // beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(88, 16);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        // A one-pixel outline is drawn one pixel beyond the rectangle's width and height. Taking
        // one off each keeps the right and bottom edges inside the 88 by 16 widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Where the drag image sits relative to the cursor.
const QPoint kDragHotSpot(-10, -14);

// Dialog buttons are auto-default unless told otherwise, and would take the Enter key when
// focused. Turning this off leaves Enter to OK.
QPushButton* Button(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Builds the widgets, connects them, and only then opens the state and shows it. The first Sync
// thus runs with live connections and relies on m_syncing like any later one.
LawEditorDialog::LawEditorDialog(int mode, LawDefinition* target, int selection, bool fromUnitary,
                                 std::uint32_t usedUnit, const std::atomic<bool>& guiReady,
                                 HelpPageService& help, QWidget* parent)
    : QDialog(parent), m_guiReady(guiReady), m_helpPages(help),
      m_state(mode, target, selection, fromUnitary, usedUnit) {
    const DialogUnits du(this);
    auto* main = new QVBoxLayout(this);
    main->setSpacing(du.Y(4));

    // The law list and its commands.
    m_listFrame = new CSxGroupBox(QString(), this);
    auto* listRow = new QHBoxLayout(m_listFrame);
    m_list = new gxListCtrl(m_listFrame);
    m_list->setObjectName(QStringLiteral("lawList"));
    m_list->setColumnCount(3);
    m_list->setHeaderLabels(
        {QStringLiteral("Law Name"), QStringLiteral("Law Type"), QStringLiteral("Range")});
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    // The columns' widths, or what their longest texts need in this font.
    const QFontMetrics metrics(m_list->font());
    // The 12 pixels leave room around the text: a name measuring 100 pixels gives a column of 112,
    // while one measuring 70 keeps the minimum of 90.
    const int typeWidth = std::max(90, metrics.horizontalAdvance(QStringLiteral("Exponential Law")) + 12);
    const int rangeWidth =
        std::max(150, metrics.horizontalAdvance(QStringLiteral("10.0 MB to 1000 TB")) + 12);
    m_list->setColumnWidth(0, 160);
    m_list->setColumnWidth(1, typeWidth);
    m_list->setColumnWidth(2, rangeWidth);
    // A view does not take ownership of its delegates, so the list is also given as their parent
    // to have them deleted with it.
    m_list->setItemDelegateForColumn(1, new ReadOnlyDelegate(m_list));
    m_list->setItemDelegateForColumn(2, new ReadOnlyDelegate(m_list));
    // Wide enough to show the three columns in full. With minimum widths and a one-pixel frame
    // this is 160 + 90 + 150 + 2 + 4 = 406.
    m_list->setMinimumWidth(160 + typeWidth + rangeWidth + 2 * m_list->frameWidth() + 4);
    m_list->setMinimumHeight(du.Y(88));
    m_list->SetOwner(this);
    // Item views receive their mouse events on the viewport, so a filter on the list itself would
    // miss them.
    m_list->viewport()->installEventFilter(this);
    listRow->addWidget(m_list, 1);
    auto* commands = new QVBoxLayout;
    m_new = Button(QStringLiteral("New Law"), m_listFrame);
    m_rename = Button(QStringLiteral("Rename"), m_listFrame);
    m_copy = Button(QStringLiteral("Copy"), m_listFrame);
    m_delete = Button(QStringLiteral("Delete"), m_listFrame);
    m_save = new CxSkinButton(m_guiReady, QStringLiteral("Save"), m_listFrame);
    for (QPushButton* b : {m_new, m_rename, m_copy, m_delete, static_cast<QPushButton*>(m_save)}) {
        b->setMinimumWidth(du.X(50));
        commands->addWidget(b);
    }
    commands->addStretch(1);
    listRow->addLayout(commands);
    main->addWidget(m_listFrame);

    // The law's type and its two pages.
    auto* lawFrame = new CSxGroupBox(QStringLiteral("Select a law and define its parameters"), this);
    auto* lawLayout = new QVBoxLayout(lawFrame);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QStringLiteral("Select a type of law:"), lawFrame));
    m_type = new QComboBox(lawFrame);
    m_type->setObjectName(QStringLiteral("lawType"));
    // Types are added in order from 0, so a combo position is also the law type, and ChangeLawType
    // gets it unconverted.
    for (int type = 0; type < LawTypeCount(m_state.Mode()); ++type) {
        m_type->addItem(QString::fromLatin1(LawTypeName(type)));
    }
    m_type->setMinimumWidth(du.X(90));
    typeRow->addWidget(m_type);
    typeRow->addStretch(1);
    lawLayout->addLayout(typeRow);
    m_tabs = new CEnTabWidget(kProgramTabLook, lawFrame);
    // The pages are created without a parent; addTab gives them one, and with it an owner.
    m_parametersPage = new LawParametersPage;
    m_theoryPage = new LawTheoryPage;
    m_tabs->addTab(m_parametersPage, QStringLiteral("Law Parameters"));
    m_tabs->addTab(m_theoryPage, QStringLiteral("Mathematical Theory"));
    m_tabs->TabCtrl()->SetBkgndColor(static_cast<int>(kTabBackground));
    m_tabs->TabCtrl()->EnableDraw(2);
    lawLayout->addWidget(m_tabs, 1);
    main->addWidget(lawFrame, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setDefault(true);
    m_cancel = Button(QStringLiteral("C&ancel"), this);
    m_help = Button(QStringLiteral("&Help"), this);
    for (QPushButton* b : {m_ok, m_cancel, m_help}) {
        b->setMinimumWidth(du.X(50));
        buttons->addWidget(b);
    }
    main->addLayout(buttons);
    // The delay laws have no help page of their own.
    m_help->setVisible(m_state.Mode() != 2);

    m_dragImage = new DragFrame(this);

    // When the user clears the selection, the state is left alone and Sync selects the current law
    // again.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_syncing) {
            return;
        }
        const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
        if (!selected.isEmpty()) {
            m_state.SelectLaw(m_list->indexOfTopLevelItem(selected.front()));
        }
        Sync();
    });
    connect(m_new, &QPushButton::clicked, this, [this] {
        m_state.NewLaw();
        Sync();
        m_type->setFocus();
    });
    connect(m_rename, &QPushButton::clicked, this, &LawEditorDialog::OnRename);
    connect(m_copy, &QPushButton::clicked, this, [this] {
        m_state.CopyLaw();
        Sync();
        m_list->setFocus();
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        m_state.DeleteLaw();
        Sync();
        m_list->setFocus();
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        m_state.Save();
        Sync();
    });
    // The activated signal comes from the user only, so this handler needs no m_syncing test,
    // unlike the tab handler below, whose signal also follows setCurrentIndex.
    connect(m_type, &QComboBox::activated, this, [this](int item) {
        m_state.ChangeLawType(item);
        Sync();
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) {
        if (m_syncing) {
            return;
        }
        m_state.ChangeTab(tab);
        Sync();
    });
    connect(m_parametersPage, &LawParametersPage::parameterEdited, this,
            [this](int field, const QString& text) {
                if (m_syncing) {
                    return;
                }
                m_state.EditParameter(field, text.toStdString());
                Sync();
            });
    connect(m_parametersPage, &LawParametersPage::restoreDefaultsClicked, this, [this] {
        m_state.RestoreDefaults();
        Sync();
    });
    connect(m_parametersPage, &LawParametersPage::informationEdited, this,
            [this](InformationField field, const QString& text) {
                if (m_syncing) {
                    return;
                }
                m_state.EditInformation(field, text.toStdString());
                Sync();
            });
    connect(m_ok, &QPushButton::clicked, this, &LawEditorDialog::OnClose);
    connect(m_cancel, &QPushButton::clicked, this, &LawEditorDialog::reject);
    connect(m_help, &QPushButton::clicked, this, [this] { m_helpPages.ShowHelpPage(m_state.HelpKey()); });

    m_state.Open();
    Sync();
    // Sized while the layout still sits directly in the dialog, so the minimum hint reflects the
    // real content and not that of a scroll area.
    resize(du.Size(328, 425).expandedTo(minimumSizeHint()));
    PutContentInScrollArea(*this, buttons);
    m_list->setFocus();
}

LawEditorDialog::~LawEditorDialog() {
    // The override cursor belongs to the whole application. If the dialog goes away in mid-drag,
    // EndDrag has not run and the cursor would stay.
    if (m_dragging) {
        QGuiApplication::restoreOverrideCursor();
    }
}

// Brings every widget in line with the state and can be called after any change. Most values are
// compared before they are written, which avoids needless signals and lost cursor or scroll
// positions.
void LawEditorDialog::Sync() {
    m_syncing = true;
    setWindowTitle(QString::fromLatin1(LawEditorTitle(m_state.Mode())));

    // The rows follow the private copy.
    while (m_list->topLevelItemCount() > m_state.RowCount()) {
        // Taking an item out of the tree hands its ownership to the caller, so it has to be
        // deleted here. Working from the end leaves the other row numbers unchanged.
        delete m_list->takeTopLevelItem(m_list->topLevelItemCount() - 1);
    }
    {
        // Blocks the list's own signals while rows are added and rewritten. The model is a
        // separate object and still tells the view to repaint.
        const QSignalBlocker blocker(m_list);
        while (m_list->topLevelItemCount() < m_state.RowCount()) {
            auto* item = new QTreeWidgetItem(m_list);
            // Tree items are not editable by default; without this flag a law could not be renamed
            // in place.
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            item->setTextAlignment(2, Qt::AlignCenter);
        }
        for (int row = 0; row < m_state.RowCount(); ++row) {
            QTreeWidgetItem* item = m_list->topLevelItem(row);
            const auto texts = m_state.RowTexts(row);
            for (int column = 0; column < 3; ++column) {
                const QString text = QString::fromStdString(texts[static_cast<std::size_t>(column)]);
                if (item->text(column) != text) {
                    item->setText(column, text);
                }
            }
        }
        // An index outside the list yields a null item, and the selection is then left as it is.
        // The item must be both current and selected, as the two can differ.
        if (QTreeWidgetItem* item = m_list->topLevelItem(m_state.CurrentLaw())) {
            if (m_list->currentItem() != item || !item->isSelected()) {
                m_list->setCurrentItem(item);
                item->setSelected(true);
            }
            m_list->scrollToItem(item);
        }
    }

    // One snapshot serves all the buttons, so they cannot show a mix of two states.
    const LawEditorControls c = m_state.Controls();
    m_listFrame->setEnabled(c.list);
    m_list->setEnabled(c.list);
    m_new->setEnabled(c.newLaw);
    m_rename->setEnabled(c.rename);
    m_copy->setEnabled(c.copy);
    m_delete->setEnabled(c.remove);
    if (c.save) {
        m_save->SetFaceColor(kHighlightedFace);
        m_save->SetTextColor(kSaveText);
    }
    m_save->EnableWindow(c.save);
    m_save->update();
    m_ok->setEnabled(c.ok);
    m_type->setEnabled(c.typeList);
    {
        const QSignalBlocker blocker(m_type);
        if (m_type->currentIndex() != m_state.TypeSelection()) {
            m_type->setCurrentIndex(m_state.TypeSelection());
        }
    }

    CEnTabCtrl* bar = m_tabs->TabCtrl();
    bar->SetTabEnableFlag(0, c.tabs);
    bar->SetTabEnableFlag(1, c.tabs);
    // Changing the page emits currentChanged at once. Its handler returns early because m_syncing
    // is still set.
    if (m_tabs->currentIndex() != m_state.CurrentTab()) {
        m_tabs->setCurrentIndex(m_state.CurrentTab());
    }
    bar->update();

    m_parametersPage->Show(m_state);
    m_theoryPage->Show(m_state.Picture());
    // Cleared last, since filling the pages above can raise their edit signals too.
    m_syncing = false;
}

// The state is closed before the event loop ends, so the code that started the dialog reads its
// final selection.
void LawEditorDialog::OnClose() {
    m_state.Close();
    done(QDialog::Accepted);
}

// Escape arrives here as well as the Cancel button. When the state refuses, the dialog simply
// stays open.
void LawEditorDialog::reject() {
    if (m_state.Cancel()) {
        QDialog::reject();
    }
}

void LawEditorDialog::closeEvent(QCloseEvent* event) {
    // The window's close command ends the editor as OK does.
    event->ignore();
    // A hidden dialog has already ended; a further close request must not close the state a second
    // time.
    if (!isVisible()) {
        return;
    }
    OnClose();
}

void LawEditorDialog::OnRename() {
    if (!m_state.Controls().rename) {
        return;
    }
    // Focus and scrolling come first, so that the row is in view when its name editor opens.
    if (QTreeWidgetItem* item = m_list->topLevelItem(m_state.CurrentLaw())) {
        m_list->setFocus();
        m_list->scrollToItem(item);
        m_list->EditLabel(m_state.CurrentLaw());
    }
}

bool LawEditorDialog::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the event from the list, so ListMouseEvent decides which mouse events
    // the list gets to see.
    if (watched == m_list->viewport() && ListMouseEvent(event)) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// A press is only noted and still reaches the list, so normal selection works. Moves with the left
// button held are withheld, and the release after such a move is replaced by one at the press
// position. A click without any movement passes through untouched.
bool LawEditorDialog::ListMouseEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressedMoved = false;
            m_pressPos = mouse->position().toPoint();
            const QModelIndex index = m_list->indexAt(m_pressPos);
            // -1 stands for a press on the empty area, from which no drag can start.
            m_pressRow = index.isValid() ? index.row() : -1;
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton)) {
            return false;
        }
        const QPoint pos = mouse->position().toPoint();
        m_pressedMoved = true;
        // Row 0 and the empty area are excluded, as is a locked state. The distance is the sum of
        // both axes: with a threshold of 10, going from (20, 30) to (26, 34) gives 6 + 4 and
        // starts the drag.
        if (!m_dragging && m_pressRow > 0 && !m_state.Locked() &&
            (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            BeginDrag(m_pressRow);
        }
        if (m_dragging) {
            DragTo(pos);
        }
        // A pressed move never selects other rows: only a click does.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The release sent further down passes through this same filter, and m_forwardingRelease
        // lets it through to the list instead of handling it again.
        if (m_forwardingRelease || mouse->button() != Qt::LeftButton || !m_pressedMoved) {
            return false;
        }
        // The list ends its click where it began, so a drag neither selects the row it ends on nor
        // starts a rename.
        m_pressedMoved = false;
        m_pressRow = -1;
        const QPoint end = mouse->position().toPoint();
        const bool dragging = m_dragging;
        if (dragging) {
            // The release may lie somewhere no move event reported, so the drop row is worked out
            // once more.
            DragTo(end);
        }
        const auto triggers = m_list->editTriggers();
        // A release on a selected row can open its editor. The triggers are switched off for the
        // forwarded release only, then put back.
        m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_forwardingRelease = true;
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(m_pressPos), mouse->globalPosition(),
                            Qt::LeftButton, mouse->buttons(), mouse->modifiers());
        QApplication::sendEvent(m_list->viewport(), &release);
        m_forwardingRelease = false;
        m_list->setEditTriggers(triggers);
        // The move comes after the list has finished its click, because EndDrag may rewrite the
        // rows through Sync.
        if (dragging) {
            EndDrag();
        }
        return true;
    }
    default:
        return false;
    }
}

void LawEditorDialog::BeginDrag(int row) {
    // The first law cannot be dragged.
    if (row <= 0) {
        return;
    }
    m_dragging = true;
    m_dragSource = row;
    m_dropRow = -1;
    m_dragImage->raise();
    // Pushed once per drag. DragTo only changes this cursor, and EndDrag or the destructor takes
    // it off again.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
}

void LawEditorDialog::DragTo(const QPoint& viewportPos) {
    const bool overList = m_list->viewport()->rect().contains(viewportPos);
    int row = -1;
    if (overList) {
        const QModelIndex index = m_list->indexAt(viewportPos);
        row = index.isValid() ? index.row() : -1;
    }
    // Nothing lands above the first law, nor below the last one.
    SetDropRow(row > 0 ? row : -1);
    QGuiApplication::changeOverrideCursor(overList ? Qt::ArrowCursor : Qt::ForbiddenCursor);
    if (m_dropRow > 0) {
        // The frame is a child of the dialog, so the position is converted from the viewport
        // first. Subtracting the negative hot spot shifts it right and down: (100, 50) becomes
        // (110, 64).
        const QPoint at = m_list->viewport()->mapTo(this, viewportPos) - kDragHotSpot;
        m_dragImage->move(at);
        m_dragImage->show();
    } else {
        m_dragImage->hide();
    }
}

void LawEditorDialog::EndDrag() {
    // Both rows are copied first, because the reset below clears the members. The highlight and
    // cursor are gone before the law moves, so Sync redraws a list without drag traces.
    const int drop = m_dropRow;
    const int source = m_dragSource;
    m_dragging = false;
    m_dragSource = -1;
    SetDropRow(-1);
    m_dragImage->hide();
    QGuiApplication::restoreOverrideCursor();
    if (drop > 0 && m_state.MoveLaw(source, drop)) {
        Sync();
    }
}

// Moves the highlight from the old drop row to the new one; -1 just removes it, as there is no
// item at that index.
void LawEditorDialog::SetDropRow(int row) {
    if (row == m_dropRow) {
        return;
    }
    const QPalette palette = m_list->palette();
    if (QTreeWidgetItem* old = m_list->topLevelItem(m_dropRow)) {
        for (int column = 0; column < 3; ++column) {
            // An empty value removes the override, and the row returns to the list's normal
            // colours.
            old->setData(column, Qt::BackgroundRole, QVariant());
            old->setData(column, Qt::ForegroundRole, QVariant());
        }
    }
    m_dropRow = row;
    if (QTreeWidgetItem* item = m_list->topLevelItem(m_dropRow)) {
        for (int column = 0; column < 3; ++column) {
            item->setBackground(column, palette.color(QPalette::Highlight));
            item->setForeground(column, palette.color(QPalette::HighlightedText));
        }
    }
}

// Runs the editor modally on the table that belongs to the mode. A cancelled editor answers -1, so
// a caller cannot mistake an abandoned selection for a choice.
LawEditorOutcome RunLawEditorDialog(ContextImage& image, std::uint32_t usedUnit,
                                    const std::atomic<bool>& guiReady, HelpPageService& help, QWidget* parent,
                                    int mode, int selection, bool fromUnitary) {
    LawEditorDialog dialog(ClampLawMode(mode), LawTableOf(image, mode), selection, fromUnitary, usedUnit,
                           guiReady, help, parent);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return {accepted, accepted ? dialog.State().ResultSelection() : -1};
}

} // namespace ondara
