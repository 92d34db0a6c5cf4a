/*
 * Shows the sender rows and page-wide controls in a grid, and passes user actions to a state
 * object that decides what they mean. A click or typed text reaches a Qt connection or mouse
 * handler, goes on to m_state, and comes back as ControlsChanged, which draws m_state.Controls()
 * into the widgets. Calls that may come from other threads are mostly posted to the GUI thread;
 * LoadRows waits for its result and CheckDestination can work on the caller's thread. The
 * m_rendering flag is shared by the drawing code and the typing connections, so text set by the
 * program can be told from text typed. The widgets must be built before rows are connected, and
 * rows connected before the state is initialised.
 */
#include "main_program/pages/sender_parameters_page.h"

#include "common/gui_thread_call.h"
#include "common/product_folders.h"
#include "common/text_field.h"
#include "common/widgets/color_ref.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/file_dialog_size.h"
#include "common/widgets/my_edit.h"
#include "common/widgets/window_focus.h"
#include "main_program/controls/ac_edit.h"
#include "main_program/controls/arrow_static.h"
#include "main_program/controls/brace_static.h"
#include "main_program/controls/colour_check_button.h"
#include "main_program/controls/colour_combo_box.h"
#include "main_program/controls/control_colors.h"
#include "main_program/controls/dialog_openers.h"
#include "main_program/controls/group_box.h"
#include "main_program/core/context_state.h"
#include "main_program/core/destination_check.h"
#include "main_program/pages/config_cnx_dialog.h"
#include "main_program/pages/page_headers.h"
#include "main_program/pages/page_pictures.h"
#include "main_program/pages/page_widgets.h"
#include "main_program/pages/row_widget_parts.h"
#include "main_program/pages/sender_row_widgets.h"
#include "main_program/resources/strings.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>

namespace ondara {

namespace {

using C = SenderPageColumns;

// String table id of the tooltip on the [P] button.
constexpr int kStringAutomaticParameters = 195;

// The palette is copied, changed and set back, so only the text colour differs from the default.
// The caption lets the mouse through, so presses and moves over it arrive at the page's own
// handlers.
QLabel* MakeCaption(const QString& text, QWidget* page) {
    auto* label = new QLabel(text, page);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ColorFromRef(kNavyText));
    label->setPalette(pal);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Asked again at each Browse, so the dialog starts from the folder that CreateDefaultFolders
// reports at that moment.
std::string DefaultFilesFolder() {
    return CreateDefaultFolders(PublicShareFolder()).userFilesFolder;
}

} // namespace

// The state receives this page as its view while m_rows is still empty, so no view call that
// touches a row may come before BuildControls has finished. The page keeps references to the
// context, the openers, the help service and the resolver, and a pointer to the host; they all
// have to outlive it.
CSenderParameters::CSenderParameters(ContextState& state, SenderPageHost& host, SenderStatusAccess& senders,
                                     DialogOpeners& openers, HelpPageService& help, QWidget* parent,
                                     const AddressResolver& resolver)
    : QWidget(parent), m_host(&host), m_openers(openers), m_helpPages(help), m_image(state.LiveContextImage),
      m_rowModel(state.rows), m_resolver(resolver), m_state(*this, *m_host, state, senders, resolver) {
    setObjectName(QStringLiteral("senderParametersPage"));
    // Without tracking, Qt reports moves only while a button is held, and neither the label
    // cursors nor the header highlighting would follow a plain hover.
    setMouseTracking(true);
    BuildControls();
    // Leaving a row field tells the state which one.
    const auto fieldLeft = [this](int n, const QObject* field) {
        const SenderRowWidgets& row = *m_rows[static_cast<std::size_t>(n)];
        if (field == row.Address()) {
            m_state.OnAddressKillFocus(n);
        } else if (field == row.Port()) {
            m_state.OnPortKillFocus(n);
        } else {
            // ConnectRow registers three fields per row, so one that is neither the address nor
            // the port is the save file.
            m_state.OnSaveFileKillFocus(n);
        }
    };
    // Must exist before the loop below, because ConnectRow registers the fields of its row with
    // it.
    m_fieldWatch = std::make_unique<RowFieldWatch>([this](int n) { m_state.OnAddressEnter(n); }, fieldLeft);
    for (int n = 0; n < kCnxCount; ++n) {
        SenderRowWidgets& row = *m_rows[static_cast<std::size_t>(n)];
        row.Address()->Init(kAcShowAllOnNavigate, &m_state.History(), m_state.Context().AutoCompleteActive);
        m_rowModel.UpdateSender(n, [](SenderRow& r) { r.modifiedFlag = true; });
        ConnectRow(row);
    }
    // Initialise runs once all rows are built and connected, so the state can call back into any
    // of them. The drawing that follows passes -1, which names no single row, to cover the whole
    // page.
    m_state.Initialise();
    Render(-1);
    // Registered only now, so the result of a row check finds a finished page.
    m_host->RowChecks().SetSenderHandler(this);
    // The window builds its next page once this one is done; nothing follows a page already gone.
    PostBehind(this, [this] { m_host->ContinuePageChain(); });
}

// The hub keeps a plain pointer to this page, so it is cleared before any member goes away. This
// needs the host to be still alive when the page is destroyed.
CSenderParameters::~CSenderParameters() {
    m_host->RowChecks().SetSenderHandler(nullptr);
}

// Creates the widgets as children of the page, which deletes them. Qt draws later siblings above
// earlier ones, so the order of creation is also the stacking order: frames, striped columns, then
// the controls.
void CSenderParameters::BuildControls() {
    const DialogUnits du(this);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(du.Margins(4, 2, 4, 3));
    m_grid->setHorizontalSpacing(du.X(2));
    m_grid->setVerticalSpacing(du.Y(1));
    // Empty columns just inside the left and right edge of each frame; their minimum width keeps
    // the controls off the border.
    for (int pad : {C::kDestinationLeft, C::kDestinationRight, C::kSaveLeft, C::kSaveRight, C::kGeneratorLeft,
                    C::kGeneratorRight, C::kOnOffLeft, C::kOnOffRight}) {
        m_grid->setColumnMinimumWidth(pad, du.X(2));
    }
    // Columns without a stretch keep to the width they need, and these three share the rest 3:3:1.
    // With 700 pixels to share they would get 300, 300 and 100, as far as their minimum widths
    // allow.
    m_grid->setColumnStretch(C::kAddress, 3);
    m_grid->setColumnStretch(C::kSaveFile, 3);
    m_grid->setColumnStretch(C::kGenerator, 1);
    m_grid->setRowMinimumHeight(C::kCaptionRow, du.Y(10));
    m_grid->setRowMinimumHeight(C::kBottomRow, du.Y(3));

    // The frames first, so every control is drawn above them.
    m_destinationGroup = MakeGroup(QStringLiteral("Destination Parameters"), this);
    m_saveGroup = MakeGroup(QStringLiteral("Save the Received Data"), this);
    m_generatorGroup = MakeGroup(QString(), this);
    m_onOffGroup = MakeGroup(QString(), this);
    // Both end rows belong to the frame, hence the + 1; the column spans below count the same way,
    // so a frame from column 3 to column 6 spans 4.
    const int groupRows = C::kBottomRow - C::kCaptionRow + 1;
    m_grid->addWidget(m_destinationGroup, C::kCaptionRow, C::kDestinationLeft, groupRows,
                      C::kDestinationRight - C::kDestinationLeft + 1);
    m_grid->addWidget(m_saveGroup, C::kCaptionRow, C::kSaveLeft, groupRows, C::kSaveRight - C::kSaveLeft + 1);
    m_grid->addWidget(m_generatorGroup, C::kCaptionRow, C::kGeneratorLeft, groupRows,
                      C::kGeneratorRight - C::kGeneratorLeft + 1);
    m_grid->addWidget(m_onOffGroup, C::kCaptionRow, C::kOnOffLeft, groupRows,
                      C::kOnOffRight - C::kOnOffLeft + 1);
    // The striped backgrounds behind the file names and the generator column.
    m_grid->addWidget(new CStripedColumn(kCnxCount, this), C::kFirstRow, C::kSaveFile, kCnxCount, 1);
    m_grid->addWidget(new CStripedColumn(kCnxCount, this), C::kFirstRow, C::kGenerator, kCnxCount, 1);

    m_unitaryRadio = new CMyButton(QStringLiteral("Unitary Mode"), kUnitaryModeRadioId, m_image, this);
    m_unitaryRadio->setObjectName(QStringLiteral("unitaryMode"));
    // Qt must not switch the two radios by itself: which one is checked comes from the state
    // alone, through RenderPage.
    m_unitaryRadio->setAutoExclusive(false);
    m_grid->addWidget(m_unitaryRadio, C::kCaptionRow, C::kGenerator, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
    m_automaticRadio = new CMyButton(QStringLiteral("Automatic Mode"), kAutomaticModeRadioId, m_image, this);
    m_automaticRadio->setObjectName(QStringLiteral("automaticMode"));
    m_automaticRadio->setAutoExclusive(false);
    m_grid->addWidget(m_automaticRadio, C::kCaptionRow, C::kOnOff, 1, C::kAutomaticParameters - C::kOnOff + 1,
                      Qt::AlignLeft | Qt::AlignVCenter);
    // A click can change the button's own mark before this runs, even if the state refuses or
    // already has the mode. RenderPage then puts both marks back to what the state says.
    connect(m_unitaryRadio, &QAbstractButton::clicked, this, [this] {
        m_state.OnUnitaryMode();
        RenderPage();
    });
    connect(m_automaticRadio, &QAbstractButton::clicked, this, [this] {
        m_state.OnAutomaticMode();
        RenderPage();
    });

    struct HeaderPlace {
        HeaderMenu menu;
        const char* text;
        int column;
        int arrowColumn;
    };
    const HeaderPlace places[] = {
        {HeaderMenu::Addresses, kAddressHeaderText, C::kAddress, C::kAddressArrow},
        {HeaderMenu::Protocol, kProtocolHeaderText, C::kProtocol, C::kProtocolArrow},
        {HeaderMenu::Port, kPortHeaderText, C::kPort, C::kPortArrow},
    };
    for (const HeaderPlace& place : places) {
        // The enum value is the index into the titles, edits, arrows and menus, so the order of
        // the entries in places does not matter.
        const auto i = static_cast<std::size_t>(place.menu);
        auto* header = new CMyEdit(this);
        header->setObjectName(QStringLiteral("header%1").arg(kHeaderMenuTitles[i]));
        header->setText(QLatin1String(place.text));
        header->setReadOnly(true);
        // The header is an edit made to look like a caption. It swallows the mouse as any child
        // widget would, so forwardToSender has it hand presses and moves back through the two
        // signals connected below.
        EditOptions& o = header->options();
        o.arrowCursor = 1;
        o.greyBackground = 1;
        o.navyText = 1;
        o.forwardToSender = 1;
        o.allowContextMenu = 0;
        header->ApplyOptions();
        header->setFixedHeight(du.Y(11));
        // A caption: its whole text shows, also where the window leaves the page little room.
        header->setMinimumWidth(header->fontMetrics().horizontalAdvance(header->text()) + du.X(6));
        m_grid->addWidget(header, C::kHeaderRow, place.column);
        // The point goes unchanged to the handler that also serves the page's own clicks, which
        // reads it as page coordinates. The signal carries a set of buttons, hence the mask
        // instead of a comparison.
        connect(header, &CMyEdit::mousePressForwarded, this, [this](QPoint point, Qt::MouseButtons buttons) {
            if ((buttons & Qt::LeftButton) != 0) {
                OnLButtonDown(point);
            }
        });
        connect(header, &CMyEdit::mouseMoveForwarded, this,
                [this](QPoint point, Qt::MouseButtons) { OnMouseMove(point); });
        m_heads.edits[i] = header;
        auto* arrow = new CArrow(this);
        arrow->setFixedSize(9, 13);
        // A click on the arrow falls through to the page, where OnLButtonDown finds the header
        // from its area.
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_grid->addWidget(arrow, C::kHeaderRow, place.arrowColumn, Qt::AlignCenter);
        m_heads.arrows[i] = arrow;

        // A chosen menu entry runs in the state directly, as menus already work on the GUI thread;
        // the public ExecuteEditCommand posts instead.
        m_heads.BuildMenu(i, place.menu, this,
                          [this](EditCommand command) { m_state.ExecuteEditCommand(command); });
    }
    m_fileNameCaption = MakeCaption(QStringLiteral("Filename"), this);
    m_grid->addWidget(m_fileNameCaption, C::kHeaderRow, C::kSaveFile);
    m_generatorCaption = MakeCaption(QStringLiteral("Traffic Generator"), this);
    m_grid->addWidget(m_generatorCaption, C::kHeaderRow, C::kGenerator, 1, 2);

    // Needs m_grid, because each row places its own widgets there. Coming after the striped
    // columns, the row fields are drawn on top of them.
    for (int n = 0; n < kCnxCount; ++n) {
        m_rows[static_cast<std::size_t>(n)] = std::make_unique<SenderRowWidgets>(n, this, m_grid);
    }

    m_brace = new CMetafile(m_image, this);
    m_brace->setFixedWidth(du.X(6));
    m_brace->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_grid->addWidget(m_brace, C::kFirstRow, C::kBrace, kCnxCount, 1);
    m_automaticParameters = new QPushButton(QStringLiteral("[P]"), this);
    m_automaticParameters->setObjectName(QStringLiteral("automaticParameters"));
    m_automaticParameters->setAutoDefault(false);
    m_automaticParameters->setFixedSize(du.Size(16, 14));
    m_automaticParameters->setToolTip(QString::fromUtf8(LoadString(kStringAutomaticParameters)));
    m_grid->addWidget(m_automaticParameters, C::kFirstRow, C::kAutomaticParameters, kCnxCount, 1,
                      Qt::AlignCenter);
    connect(m_automaticParameters, &QPushButton::clicked, this, [this] { OnAutomaticParameters(); });
}

// The handlers keep the row number by value, so they do not depend on the reference passed in.
// Text changes go through ConnectTyping with m_rendering, so that drawing a row is not taken for
// typing.
void CSenderParameters::ConnectRow(SenderRowWidgets& row) {
    const int n = row.Row();
    // The focus is read at the moment of the change, so the state can tell an edit made in the
    // field from text that arrived while the user was elsewhere.
    ConnectTyping(this, row.Address(), m_rendering, [this, n, edit = row.Address()](const std::string& text) {
        m_state.OnAddressTextChanged(n, text, edit->hasFocus());
    });
    ConnectTyping(this, row.Port(), m_rendering,
                  [this, n](const std::string& text) { m_state.OnPortTextChanged(n, text); });
    ConnectTyping(this, row.SaveFile(), m_rendering,
                  [this, n](const std::string& text) { m_state.OnSaveFileTextChanged(n, text); });
    // QComboBox emits activated for a choice by the user, not when the program sets the index.
    // Render can therefore select an entry without calling back into the state.
    connect(row.Protocol(), &QComboBox::activated, this,
            [this, n](int index) { m_state.OnProtocolChange(n, index); });
    connect(row.OnOff(), &QComboBox::activated, this,
            [this, n](int index) { m_state.OnOnOffChange(n, index); });
    connect(row.Browse(), &QPushButton::clicked, this, [this, n] { OnBrowse(n); });
    connect(row.Parameters(), &QPushButton::clicked, this, [this, n] { OnParameters(n); });
    connect(row.Interface(), &QAbstractButton::clicked, this, [this, n] { OnInterfaceButton(n); });
    // The address stands apart because entering it is also reported, to OnAddressEnter; for the
    // port and the save file only leaving matters.
    m_fieldWatch->Watch(n, row.Address(), {row.Port(), row.SaveFile()});
}

// Draws what depends on the row number, then the page-wide controls. RenderPage comes last: it
// raises m_rendering again for itself, and no field is written after it returns.
void CSenderParameters::Render(int n) {
    RenderGuard guard(m_rendering);
    RenderRows(m_rows, m_state.Controls(), n);
    RenderPage();
}

// Both radio marks derive from the one unitaryChecked value, so exactly one is asked to be
// checked; whether each can be clicked is a separate matter. It is also called alone after a click
// on a radio, when no row needs drawing here.
void CSenderParameters::RenderPage() {
    RenderGuard guard(m_rendering);
    const SenderPageControls& c = m_state.Controls();
    m_unitaryRadio->setChecked(c.unitaryChecked);
    m_automaticRadio->setChecked(!c.unitaryChecked);
    m_unitaryRadio->setEnabled(c.unitaryRadioEnabled);
    m_automaticRadio->setEnabled(c.automaticRadioEnabled);
    // These widgets were given the context image when built. A change in that image alters no Qt
    // property, so a repaint has to be requested explicitly.
    m_unitaryRadio->update();
    m_automaticRadio->update();
    m_brace->update();
    m_automaticParameters->setEnabled(c.automaticParametersEnabled);
    m_heads.Show(c.headerTooltips, c.hotHeaders);
}

// Row labels, captions and arrows let the mouse through, so their clicks arrive here. Testing
// button() reacts to the press of the left button itself, not to another button pressed while the
// left one is held.
void CSenderParameters::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(event->position().toPoint());
    }
    QWidget::mousePressEvent(event);
}

void CSenderParameters::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

// Serves both the row labels, which pick and copy rows, and the headers, which open menus. A click
// on the third label gives n = 2, and a negative n means no label was hit. An ignored label click
// ends here without a repaint.
void CSenderParameters::OnLButtonDown(QPoint point) {
    const int n = LabelRowAt(LabelRectsOf(m_rows), point.x(), point.y());
    if (n >= 0) {
        // An edit being left runs its own handling before the copy.
        FocusRowLabel(n);
        if (m_state.OnLabelClick(n).outcome == LabelClickOutcome::Ignored) {
            return;
        }
    }
    update();
    if (const auto menu = m_state.HeaderMenuAt(m_heads.Areas(), point.x(), point.y())) {
        // Moving the focus to the first row's label makes an edit being left finish its own
        // handling before a menu command can act on the rows. popup() returns at once; the chosen
        // command arrives later through the callback given to BuildMenu.
        FocusRowLabel(0);
        m_heads.menus[static_cast<std::size_t>(*menu)]->popup(mapToGlobal(point));
    }
}

// Chooses the cursor from the label under the mouse and the row already picked. With nothing
// picked (-1), a label shows the selection cursor; with row 2 picked, row 5 shows the copy cursor,
// while row 2 itself and the space off the labels show the normal one.
void CSenderParameters::OnMouseMove(QPoint point) {
    const int n = LabelRowAt(LabelRectsOf(m_rows), point.x(), point.y());
    const int picked = m_state.Controls().pickedSource;
    if (n >= 0 && picked < 0) {
        setCursor(SelectionCursor());
    } else if (n >= 0 && n != picked) {
        setCursor(CopyRowCursor());
    } else {
        unsetCursor();
    }
    // Passed on in all cases, since the state also tracks which header the mouse is over.
    m_state.OnMouseMove(m_heads.Areas(), point.x(), point.y());
}

void CSenderParameters::OnInterfaceButton(int n) {
    CnxParameters& record = m_image.SenderCnx[n];
    // The dialog works on the live record, so the IP version has to be copied first; the state
    // receives it at the end as the value to compare with.
    const std::int32_t before = record.ipVersion;
    const SenderRow rowState = m_rowModel.Sender(n);
    RowInterfaceValues values{rowState.binding, rowState.ipv6MulticastAddress};
    bool accepted = false;
    {
        // The inner block destroys the dialog before the row model is written and the state
        // reacts. Only the accepted flag and the edited values outlive it.
        CConfigCnx dialog(n, record, values, rowState.unresolvedFlag, m_host->Interfaces(),
                          m_state.Context().ipv6Available, m_helpPages, this);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    // Opening may already have refreshed the row's interface values; they stay either way.
    m_rowModel.SetBinding(false, n, values.binding);
    m_rowModel.UpdateSender(n, [&](SenderRow& r) { r.ipv6MulticastAddress = values.ipv6Multicast; });
    m_state.OnInterfaceDialogClosed(n, accepted, before);
}

// Nothing is stored unless a file is chosen. The title counts from one with two digits, so row 0
// reads "#01".
void CSenderParameters::OnBrowse(int n) {
    const CnxParameters& record = m_image.SenderCnx[n];
    QFileDialog dialog(
        this, QString::fromStdString(FormatText("%s for connection #%2.2d",
                                                "Ondara V2 Vareveze - Destination File name", n + 1)));
    dialog.setObjectName(QStringLiteral("browseDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The file receives the data: it need not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("All files (*)"));
    dialog.setDirectory(QString::fromStdString(DefaultFilesFolder()));
    const std::string current = TextString(record.destinationFile);
    if (!current.empty()) {
        // Comes after setDirectory on purpose: for an absolute path QFileDialog moves to that
        // file's folder, so the default folder serves only rows without such a path.
        dialog.selectFile(QString::fromStdString(current));
    }
    SizeFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    m_state.OnBrowseChosen(n, dialog.selectedFiles().constFirst().toStdString());
}

// The state hears only of an accepted dialog; after a cancel the row stays as drawn.
void CSenderParameters::OnParameters(int n) {
    if (m_openers.UnitaryParameters(this, n, true)) {
        m_state.OnParametersAccepted(n);
    }
}

void CSenderParameters::OnAutomaticParameters() {
    m_openers.AutomaticParameters(this);
}

// --- SenderPageView ---

void CSenderParameters::ControlsChanged(int n) {
    Render(n);
}

// Qt keeps override cursors on a stack, so each call with true needs one matching call with false.
// An extra true would leave the wait cursor showing.
void CSenderParameters::SetBusyCursor(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void CSenderParameters::HideCompletionList(int n) {
    m_rows[static_cast<std::size_t>(n)]->Address()->ShowDropDown(false);
}

// Works on the port text held by the state rather than on a copy of its own, so the state must be
// up to date for row n.
void CSenderParameters::RunPortCheck(int n) {
    CheckPortField(m_rows[static_cast<std::size_t>(n)]->Port(),
                   m_state.Controls().rows[static_cast<std::size_t>(n)].port, m_rendering);
}

// Brings the end of a long path into view. The text is written only if it differs, under the guard
// so it does not count as typing.
void CSenderParameters::ShowEndOfSaveFile(int n) {
    CMyEdit* edit = m_rows[static_cast<std::size_t>(n)]->SaveFile();
    {
        RenderGuard guard(m_rendering);
        const QString text =
            QString::fromStdString(m_state.Controls().rows[static_cast<std::size_t>(n)].saveFile);
        if (edit->text() != text) {
            edit->setText(text);
        }
    }
    // One position before the end: 8 characters give 7. An empty field would give -1, which the
    // lower bound turns into 0.
    edit->setCursorPosition(std::max(0, static_cast<int>(edit->text().size()) - 1));
}

// A caption takes no typing, so sending the focus here makes the field that had it run its leaving
// code.
void CSenderParameters::FocusGeneratorCaption() {
    FocusWithinWindow(*m_generatorCaption);
}

void CSenderParameters::FocusRowLabel(int n) {
    FocusWithinWindow(*m_rows[static_cast<std::size_t>(n)]->Label());
}

// --- RowCheckHandler ---

void CSenderParameters::RowChecked(int n, bool forced) {
    // A check can finish on a worker thread, while AfterRowChecked touches widgets. The arguments
    // are copied because the caller does not wait.
    PostAndForget(this, [this, n, forced] { m_state.AfterRowChecked(n, forced); });
}

void CSenderParameters::RefreshStatisticsRow(int n) {
    PostAndForget(this, [this, n] { m_host->RefreshStatisticsRow(n); });
}

// --- SenderPageCalls ---

bool CSenderParameters::LoadRows() {
    return CallAndWait(
        this, [this] { m_state.LoadRows(); }, kGuiTakeUpBound);
}

// A row number outside 0 to kCnxCount - 1 is dropped silently. On the GUI thread the state does
// the check; elsewhere it runs on the calling thread, so resolving a name there does not hold up
// the window.
void CSenderParameters::CheckDestination(int n, bool force) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    if (QThread::currentThread() == thread()) {
        m_state.CheckDestination(n, force);
        return;
    }
    // The check itself needs no window; the row is drawn again on the GUI thread.
    ondara::CheckDestination(n, force, m_image, m_rowModel, m_state.Context().AutoCompleteActive.load(),
                             m_host->RowChecks(), m_state.Senders(), m_resolver);
}

// Like the other posted setters here, it takes its arguments by value and does not wait, so a
// caller on another thread may still find the old state right after it returns.
void CSenderParameters::EnableRow(int n, bool enable) {
    PostAndForget(this, [this, n, enable] { m_state.EnableRow(n, enable); });
}

void CSenderParameters::ApplyWorkingMode(bool unitary) {
    PostAndForget(this, [this, unitary] { m_state.ApplyWorkingMode(unitary); });
}

void CSenderParameters::SetIcmpState(int n, bool on) {
    PostAndForget(this, [this, n, on] { m_state.SetIcmpState(n, on); });
}

void CSenderParameters::ShowRecord(int n) {
    PostAndForget(this, [this, n] { m_state.ShowRecord(n); });
}

// Unlike the radio's click handler, it does not call RenderPage: no click has touched the radio's
// mark, and drawing is left to the state's own callbacks.
void CSenderParameters::OnUnitaryMode() {
    PostAndForget(this, [this] { m_state.OnUnitaryMode(); });
}

void CSenderParameters::OnAutomaticMode() {
    PostAndForget(this, [this] { m_state.OnAutomaticMode(); });
}

void CSenderParameters::RecheckRows() {
    PostAndForget(this, [this] { m_state.OnRecheckRows(); });
}

// The result says whether the id stands for an edit command, not whether the command has run: true
// is returned as soon as it is posted.
bool CSenderParameters::ExecuteEditCommand(int id) {
    const auto command = EditCommandOfId(id);
    if (!command) {
        return false;
    }
    PostAndForget(this, [this, c = *command] { m_state.ExecuteEditCommand(c); });
    return true;
}

void CSenderParameters::EnableModeRadios(bool enable) {
    PostAndForget(this, [this, enable] { m_state.EnableModeRadios(enable); });
}

void CSenderParameters::EnableAutomaticParametersButton(bool enable) {
    PostAndForget(this, [this, enable] { m_state.EnableAutomaticParametersButton(enable); });
}

void CSenderParameters::SetRowCopyAllowed(bool allowed) {
    PostAndForget(this, [this, allowed] { m_state.SetRowCopyAllowed(allowed); });
}

// The row is checked before posting because the posted code indexes m_rows directly; cast to an
// unsigned index, -1 would become a huge number.
void CSenderParameters::SkipNextCompletion(int n, bool skip) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    PostAndForget(this, [this, n, skip] {
        m_rows[static_cast<std::size_t>(n)]->Address()->SetSuppressCompletion(skip);
    });
}

} // namespace ondara
