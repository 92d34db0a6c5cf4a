/*
 * Builds the receiver page and passes typing, clicks and keys to m_state, which decides what
 * happens and answers through the page's view methods; Render then copies the state's controls
 * into the widgets. The configuration image and the row model are shared with the rest of the
 * program, so dialogs opened here work on live data. Calls meant for any thread are handed to the
 * GUI thread, either posted or waited for with a time bound. Construction has a fixed order:
 * widgets, signal connections, state initialisation, first render, and then the registration for
 * row checks.
 */
#include "main_program/pages/receiver_page.h"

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
#include "main_program/controls/colour_combo_box.h"
#include "main_program/controls/dialog_openers.h"
#include "main_program/controls/gradient_progress.h"
#include "main_program/controls/group_box.h"
#include "main_program/controls/skin_button.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/pages/config_cnx_dialog.h"
#include "main_program/pages/page_headers.h"
#include "main_program/pages/page_pictures.h"
#include "main_program/pages/page_widgets.h"
#include "main_program/pages/receiver_row_widgets.h"
#include "main_program/pages/row_widget_parts.h"
#include "main_program/resources/strings.h"
#include "main_program/statistics/widgets/export_dialog.h"
#include "main_program/statistics/widgets/page_helpers.h"
#include "main_program/statistics/widgets/statistics_lists.h"
#include "main_program/statistics/widgets/statistics_lists_registry.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace ondara {

namespace {

using C = ReceiverPageColumns;

// A start from another thread waits this long for the GUI thread, which may itself be starting
// rows (up to 4 s for each row that does not acknowledge).
constexpr std::chrono::milliseconds kStartBound{120000};

QLabel* TitleLabel(const char* text) {
    auto* label = ColouredLabel(QString::fromUtf8(text), kNavyText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    // The title box holding these labels lets the mouse through as well, so moves over a title
    // reach the page.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void SetButtonLook(CxSkinButton* button, bool active) {
    if (active) {
        button->SetFaceColor(kHighlightedFace);
        button->SetTextColor(kNavyText);
    } else {
        button->SetFaceColor(ColorRefOf(QApplication::palette().color(QPalette::Button)));
        button->SetTextColor(kBlackText);
    }
    button->update();
}

// The file that takes a row's received data; nothing when cancelled.
std::optional<std::string> ChooseReceiveFile(QWidget* parent, const std::string& title,
                                             const std::string& initialPath) {
    QFileDialog dialog(parent, QString::fromStdString(title));
    dialog.setObjectName(QStringLiteral("receiveFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The file takes the received data: it need not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("All files (*)"));
    dialog.setDirectory(QString::fromStdString(CreateDefaultFolders(PublicShareFolder()).userFilesFolder));
    // Done after the folder is set: a full path takes the dialog to its own folder, while an empty
    // one leaves it in the user files folder.
    if (!initialPath.empty()) {
        dialog.selectFile(QString::fromStdString(initialPath));
    }
    SizeFileDialog(dialog);
    // An accepted dialog without a selection counts as cancelled, which also keeps constFirst off
    // an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst().toStdString();
}

} // namespace

// The page keeps references to the state's data, the openers, the help service, the lists and the
// resolver, so these must outlive it. m_state receives the page as its view before any widget
// exists; rendering is possible only after BuildControls, because RenderPage uses the buttons
// without a null check.
CReceiver::CReceiver(ContextState& state, ReceiverPageHost& host, DialogOpeners& openers,
                     HelpPageService& help, StatisticsListsRegistry& lists, QWidget* parent,
                     const AddressResolver& resolver)
    : QWidget(parent), m_host(&host), m_openers(openers), m_helpPages(help), m_lists(lists),
      m_image(state.LiveContextImage), m_usedUnit(state.usedUnit), m_guiReady(state.guiReady),
      m_rowModel(state.rows), m_resolver(resolver),
      m_state(*this, *m_host, state, host.Traffic().senderAccess, resolver) {
    setObjectName(QStringLiteral("receiverPage"));
    // Without tracking, move events come only while a button is held, and the row-copy cursors and
    // header highlights would not follow the pointer.
    setMouseTracking(true);
    BuildControls();
    // Leaving a row field tells the state which one.
    const auto fieldLeft = [this](int n, const QObject* field) {
        // ConnectRow has the watch follow just the address and the port of a row, so a field that
        // is not the address is the port.
        if (field == RowWidgets(n).Address()) {
            m_state.OnAddressKillFocus(n);
        } else {
            m_state.OnPortKillFocus(n);
        }
    };
    // Must exist before the loop below, since ConnectRow registers the fields of each row with it.
    m_fieldWatch = std::make_unique<RowFieldWatch>([this](int n) { m_state.OnAddressEnter(n); }, fieldLeft);
    for (int n = 0; n < kCnxCount; ++n) {
        ReceiverRowWidgets& row = *m_rows[static_cast<std::size_t>(n)];
        row.Address()->Init(kAcShowAllOnNavigate, &m_state.History(), m_state.Context().AutoCompleteActive);
        ConnectRow(row);
    }
    // The host may have no export group, hence the test here and again in the destructor.
    if (ReceiverExportState* exportState = m_host->ReceiverExportGroup()) {
        exportState->SetControls(this);
    }
    m_list->SetSenderList(false);
    m_state.Initialise();
    Render(-1);
    // Registered after Initialise and the first render, so a check result finds a state that is
    // ready for it.
    m_host->RowChecks().SetReceiverHandler(this);
    // The window builds its next page once this one is done.
    PostBehind(this, [this] { m_host->ContinuePageChain(); });
}

// The row checks and the export state hold plain pointers to this page, so both are cleared before
// any part of it goes away.
CReceiver::~CReceiver() {
    m_host->RowChecks().SetReceiverHandler(nullptr);
    if (ReceiverExportState* exportState = m_host->ReceiverExportGroup()) {
        exportState->SetControls(nullptr);
    }
    // Override cursors form one stack for the whole application. Each one still pushed by this
    // page must be popped here, or the wait cursor would outlive the page: a depth of 2 takes two
    // restores.
    while (m_busyDepth > 0) {
        SetBusyCursor(false);
    }
}

void CReceiver::BuildControls() {
    const DialogUnits du(this);
    // The larger of the text height plus 8 pixels and 13 dialog units: a 16 pixel font gives 24
    // unless the units ask for more. The grid rows, the row widgets and the statistics list share
    // this pitch; changing it for one alone breaks their alignment.
    const int pitch = std::max(fontMetrics().height() + 8, du.Y(13));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(du.Margins(4, 2, 4, 3));
    outer->setSpacing(du.Y(3));
    m_grid = new QGridLayout;
    outer->addLayout(m_grid);
    m_grid->setHorizontalSpacing(du.X(2));
    // Rows follow each other without a gap, so the statistics list's rows line up with them.
    m_grid->setVerticalSpacing(0);
    // These columns lie at the left and right edges of the four frames, and their minimum width
    // keeps the fields clear of the frame lines.
    for (int pad : {C::kListeningLeft, C::kListeningRight, C::kComingLeft, C::kComingRight, C::kModeLeft,
                    C::kModeRight, C::kStatisticsLeft, C::kStatisticsRight}) {
        m_grid->setColumnMinimumWidth(pad, du.X(2));
    }
    // Spare page width goes to the address, the field with the longest text.
    m_grid->setColumnStretch(C::kAddress, 1);
    m_grid->setRowMinimumHeight(C::kCaptionRow, du.Y(10));
    for (int n = 0; n < kCnxCount; ++n) {
        m_grid->setRowMinimumHeight(C::kFirstRow + n, pitch);
    }
    // Below the rows: the list's own margin and the frames' bottom edges.
    m_grid->setRowMinimumHeight(C::kBottomRow, std::max(du.Y(4), 6));

    // The frames first, so every control is drawn above them.
    const int groupRows = C::kBottomRow - C::kCaptionRow + 1;
    struct Frame {
        const char* caption;
        int left;
        int right;
    };
    for (const Frame& f :
         {Frame{"Listening To ...", C::kListeningLeft, C::kListeningRight},
          Frame{"Coming From ...", C::kComingLeft, C::kComingRight},
          Frame{"Working Mode", C::kModeLeft, C::kModeRight},
          Frame{"Statistics (based on application data)", C::kStatisticsLeft, C::kStatisticsRight}}) {
        // Both end columns belong to the frame, hence the + 1: a frame from column 2 to column 5
        // spans 4 columns. The row span is counted in the same way.
        m_grid->addWidget(MakeGroup(QLatin1String(f.caption), this), C::kCaptionRow, f.left, groupRows,
                          f.right - f.left + 1);
    }

    struct HeaderPlace {
        HeaderMenu menu;
        const char* text;
        int column;
        int arrowColumn;
    };
    const HeaderPlace places[] = {
        {HeaderMenu::Addresses, kReceiverAddressHeaderText, C::kAddress, C::kAddressArrow},
        {HeaderMenu::Port, "Port", C::kPort, C::kPortArrow},
        {HeaderMenu::Protocol, "Protocol", C::kProtocol, C::kProtocolArrow},
    };
    for (const HeaderPlace& place : places) {
        // The menu's value is the index into the edits, arrows, menus and titles alike, so the
        // order of HeaderMenu and of kHeaderMenuTitles must stay the same.
        const auto i = static_cast<std::size_t>(place.menu);
        auto* header = new CMyEdit(this);
        header->setObjectName(QStringLiteral("header%1").arg(kHeaderMenuTitles[i]));
        header->setText(QLatin1String(place.text));
        header->setReadOnly(true);
        EditOptions& o = header->options();
        o.arrowCursor = 1;
        o.greyBackground = 1;
        o.navyText = 1;
        o.forwardToSender = 1;
        o.allowContextMenu = 0;
        header->ApplyOptions();
        header->setFixedHeight(du.Y(11));
        // A caption, never a field the user types into: its whole text shows, from the start.
        header->setFocusPolicy(Qt::NoFocus);
        header->setMinimumWidth(header->fontMetrics().horizontalAdvance(header->text()) + du.X(6));
        header->setCursorPosition(0);
        m_grid->addWidget(header, C::kHeaderRow, place.column, Qt::AlignBottom);
        // The header edit covers its part of the page and would keep the press to itself. The
        // forwarded point enters the same handler as the page's own presses, which reads it as
        // page coordinates.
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
        // A click on the arrow goes to the page, where the point is tested against the header
        // areas.
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_grid->addWidget(arrow, C::kHeaderRow, place.arrowColumn, Qt::AlignHCenter | Qt::AlignBottom);
        m_heads.arrows[i] = arrow;

        // A chosen menu item runs the same state method as the public ExecuteEditCommand, but
        // directly, since the menu already works on the GUI thread.
        m_heads.BuildMenu(i, place.menu, this,
                          [this](EditCommand command) { m_state.ExecuteEditCommand(command); });
    }

    for (int n = 0; n < kCnxCount; ++n) {
        m_rows[static_cast<std::size_t>(n)] =
            std::make_unique<ReceiverRowWidgets>(n, this, m_grid, pitch, m_guiReady);
    }

    // The statistics list: one line per row, its rows on the grid's rows.
    m_list = new CMyListCtrl(m_host->Traffic(), this, m_image, m_rowModel, m_usedUnit, m_lists);
    m_list->setObjectName(QStringLiteral("statisticsList"));
    // The width is 46 units for each of the five titles. The height is a whole number of row
    // pitches plus 4 pixels, so the list's lines keep step with the connection rows.
    m_list->setFixedSize(5 * du.X(46), kListRows * pitch + 4);
    // The list spans one grid row more than there are connections: the extra row takes up its
    // surplus height, which would otherwise stretch the connection rows and spoil the alignment.
    m_grid->addWidget(m_list, C::kFirstRow, C::kList, kCnxCount + 1, 1, Qt::AlignTop);
    auto* titleBox = new QWidget(this);
    titleBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* titleRow = new QHBoxLayout(titleBox);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(0);
    const char* defaults[] = {"Throughput", "Data received", "Data sent", "Seq. numb. errors",
                              "Data not echoed"};
    // The loop runs over the labels, so defaults must hold at least as many texts as m_titles has
    // entries. Equal stretch gives each title a fifth of the list's width. Object names count from
    // 1, while ColumnTitle counts from 0.
    for (std::size_t k = 0; k < m_titles.size(); ++k) {
        m_titles[k] = TitleLabel(defaults[k]);
        m_titles[k]->setObjectName(QStringLiteral("columnTitle%1").arg(k + 1));
        titleRow->addWidget(m_titles[k], 1);
    }
    titleBox->setFixedSize(m_list->width(), 2 * fontMetrics().height() + 4);
    m_grid->addWidget(titleBox, C::kHeaderRow, C::kList, Qt::AlignBottom);
    m_lists.RegisterColumnTitles(true, {m_titles.begin(), m_titles.end()});

    m_bottom = BuildBottom();
    outer->addWidget(m_bottom);
    outer->addStretch(1);
    KeepCaptionsVisible(this);
}

// The buttons and the export controls have this widget or the group inside it as parent, so a
// window that lays BottomRow() elsewhere moves them all together.
QWidget* CReceiver::BuildBottom() {
    const DialogUnits du(this);
    auto* bottom = new QWidget(this);
    auto* layout = new QHBoxLayout(bottom);
    layout->setContentsMargins(0, 0, 0, 0);

    m_start = new CxSkinButton(m_guiReady, QStringLiteral("Start Receiving\nTraffic"), bottom);
    m_start->setObjectName(QStringLiteral("startReceiving"));
    m_stop = new CxSkinButton(m_guiReady, QStringLiteral("Stop Receiving\nTraffic"), bottom);
    m_stop->setObjectName(QStringLiteral("stopReceiving"));
    CxSkinButton::PairForFocus(m_start, m_stop);
    for (CxSkinButton* b : {m_start, m_stop}) {
        b->setFixedSize(du.X(70), 2 * fontMetrics().height() + 12);
        b->setEnabled(false); // until the rows are loaded
    }
    m_resetDisplay = new QPushButton(QStringLiteral("Reset Display"), bottom);
    m_resetDisplay->setObjectName(QStringLiteral("resetDisplay"));
    // Inside a dialog an auto-default button could be pressed by Enter, which is meant to do
    // nothing on this page.
    m_resetDisplay->setAutoDefault(false);
    m_chooseColumns = new QPushButton(QStringLiteral("Choose Columns"), bottom);
    m_chooseColumns->setObjectName(QStringLiteral("chooseColumns"));
    m_chooseColumns->setAutoDefault(false);

    auto* exportGroup =
        CaptionedGroup(QStringLiteral("Export Statistics into a File"), kGroupCaptionColour, bottom);
    m_exportParameters = new QPushButton(QStringLiteral("Parameters"), exportGroup);
    m_exportParameters->setObjectName(QStringLiteral("exportParameters"));
    m_exportParameters->setAutoDefault(false);
    m_exportStart = new QPushButton(QStringLiteral("Start"), exportGroup);
    m_exportStop = new CxSkinButton(m_guiReady, QStringLiteral("Stop"), exportGroup);
    // Start Receiving opens the export and Stop Receiving closes it: these two are never shown.
    for (QPushButton* b : {m_exportStart, static_cast<QPushButton*>(m_exportStop)}) {
        // Though hidden, both must exist: SetExportButtons goes on setting their enabled state
        // without a null check.
        b->setEnabled(false);
        b->hide();
    }
    m_exportStatus = new CMyEdit(exportGroup);
    m_exportStatus->setObjectName(QStringLiteral("exportStatus"));
    m_activityBar = new CGradientProgressCtrl(exportGroup);
    m_activityBar->setObjectName(QStringLiteral("activityBar"));
    m_activityBar->SetRange(0, 100);
    m_activityBar->SetPos(0);
    LayOutExportGroup(exportGroup, m_exportParameters, m_exportStatus, m_activityBar, du);

    layout->addWidget(m_start);
    layout->addWidget(m_stop);
    layout->addSpacing(du.X(6));
    layout->addWidget(m_resetDisplay, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(m_chooseColumns, 0, Qt::AlignVCenter);
    layout->addSpacing(du.X(6));
    layout->addWidget(exportGroup);

    // The result of the start is dropped here; callers that need it use StartReceiving, which runs
    // the same state method.
    connect(m_start, &QPushButton::clicked, this, [this] { m_state.OnStartReceiving(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { m_state.OnStopReceiving(); });
    connect(m_resetDisplay, &QPushButton::clicked, this, [this] { m_state.OnResetDisplay(); });
    connect(m_chooseColumns, &QPushButton::clicked, this, [this] { m_list->ChooseColumns(); });
    connect(m_exportParameters, &QPushButton::clicked, this, &CReceiver::OnExportParameters);

    // The activity bar moves every 50 ms, shown or not.
    m_timer = new QTimer(this);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &CReceiver::OnTimer);
    m_timer->start();
    return bottom;
}

void CReceiver::ConnectRow(ReceiverRowWidgets& row) {
    const int n = row.Row();
    // The state is told whether the field has the focus at the moment of the change, which
    // separates the user's typing from text set by other means. ConnectTyping also gets
    // m_rendering, the flag that is held while Render writes to the widgets.
    ConnectTyping(this, row.Address(), m_rendering, [this, n, edit = row.Address()](const std::string& text) {
        m_state.OnAddressTextChanged(n, text, edit->hasFocus());
    });
    ConnectTyping(this, row.Port(), m_rendering,
                  [this, n](const std::string& text) { m_state.OnPortTextChanged(n, text); });
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so showing a
    // new index from code does not call the state again.
    connect(row.Protocol(), &QComboBox::activated, this,
            [this, n](int index) { m_state.OnProtocolChange(n, index); });
    connect(row.Mode(), &QComboBox::activated, this,
            [this, n](int index) { m_state.OnModeChange(n, index); });
    connect(row.Browse(), &QPushButton::clicked, this, [this, n] { OnBrowse(n); });
    connect(row.Interface(), &QAbstractButton::clicked, this, [this, n] { OnInterfaceButton(n); });
    m_fieldWatch->Watch(n, row.Address(), {row.Port()});
}

void CReceiver::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Esc drops a picked row; the page stays.
        m_state.OnCancel();
        update();
        // Accepting stops the key from travelling on to the parent; a dialog there would close on
        // Esc.
        event->accept();
        return;
    }
    // Enter does nothing on the page.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The row number matters to RenderRows alone. The page-wide buttons and headers are refreshed
// whichever row changed, since one row can alter what may be started or reset.
void CReceiver::Render(int n) {
    RenderGuard guard(m_rendering);
    RenderRows(m_rows, m_state.Controls(), n);
    RenderPage();
}

void CReceiver::RenderPage() {
    RenderGuard guard(m_rendering);
    const ReceiverPageControls& c = m_state.Controls();
    m_start->setEnabled(c.startEnabled);
    m_stop->setEnabled(c.stopEnabled);
    // m_stopLookShown starts at -1, which equals neither 0 nor 1, so the first render sets the
    // look in either case. Later renders recolour and repaint the button only when stopActive has
    // changed.
    if (m_stopLookShown != static_cast<int>(c.stopActive)) {
        m_stopLookShown = c.stopActive ? 1 : 0;
        SetButtonLook(m_stop, c.stopActive);
    }
    m_resetDisplay->setEnabled(c.resetEnabled);
    m_heads.Show(c.headerTooltips, c.hotHeaders);
}

void CReceiver::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(event->position().toPoint());
    }
    QWidget::mousePressEvent(event);
}

void CReceiver::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

// Handles presses on the page itself and those forwarded by the header edits. With row copy on, a
// press on a row label goes to the state first; a press elsewhere goes straight to the header
// test.
void CReceiver::OnLButtonDown(QPoint point) {
    if (m_state.RowCopyOn()) {
        const int n = LabelRowAt(LabelRectsOf(m_rows), point.x(), point.y());
        if (n >= 0) {
            // An edit being left runs its own handling before the copy.
            FocusRowLabel(n);
            if (m_state.OnLabelClick(n).outcome == LabelClickOutcome::Ignored) {
                // An ignored label click ends the handling here. Other outcomes repaint the page
                // and go on to the header test.
                return;
            }
            update();
        }
    }
    if (const auto menu = m_state.HeaderMenuAt(m_heads.Areas(), point.x(), point.y())) {
        // Moving the focus to a label makes a field being edited run its leave handling before a
        // menu command can act on the rows. popup returns at once, so the command arrives later
        // through the menu's callback.
        FocusRowLabel(0);
        m_heads.menus[static_cast<std::size_t>(*menu)]->popup(mapToGlobal(point));
    }
}

void CReceiver::OnMouseMove(QPoint point) {
    if (m_state.RowCopyOn()) {
        const int n = LabelRowAt(LabelRectsOf(m_rows), point.x(), point.y());
        const int picked = m_state.Controls().pickedSource;
        // With nothing picked (-1), a label shows the selection cursor. With row 2 picked, row 5
        // shows the copy cursor, while row 2 itself matches no branch and keeps the cursor it had.
        // Off the labels the normal cursor returns.
        if (n >= 0 && picked < 0) {
            setCursor(SelectionCursor());
        } else if (n >= 0 && n != picked) {
            setCursor(CopyRowCursor());
        } else if (n < 0) {
            unsetCursor();
        }
    } else {
        unsetCursor();
    }
    // The state hears of each move, with row copy on or off, because it works out which header is
    // hot.
    m_state.OnMouseMove(m_heads.Areas(), point.x(), point.y());
}

void CReceiver::OnInterfaceButton(int n) {
    CnxParameters& record = m_image.ReceiverCnx[n];
    // Read before the dialog opens: the dialog gets the live record by reference, so the earlier
    // version could not be found afterwards.
    const std::int32_t before = record.ipVersion;
    const ReceiverRow rowState = m_rowModel.Receiver(n);
    RowInterfaceValues values{rowState.binding, rowState.ipv6MulticastAddress};
    bool accepted = false;
    {
        // The inner scope destroys the dialog before its values go back into the row model.
        CConfigCnx dialog(n, record, values, rowState.unresolvedFlag, m_host->Interfaces(),
                          m_state.Context().ipv6Available, m_helpPages, this, m_resolver);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    // Opening may already have refreshed the row's interface values; they stay either way.
    m_rowModel.SetBinding(true, n, values.binding);
    // Changes one field in the row as it stands now. Writing the earlier rowState back whole would
    // undo whatever else changed while the dialog's event loop ran. Both updates come before the
    // state is told, so that it finds the new values.
    m_rowModel.UpdateReceiver(n, [&](ReceiverRow& r) { r.ipv6MulticastAddress = values.ipv6Multicast; });
    m_state.OnInterfaceDialogClosed(n, accepted, before);
}

void CReceiver::OnBrowse(int n) {
    // The state chooses the action, the page opens the matching dialog, and the outcome goes back
    // to the state even after a cancel.
    switch (m_state.OnRowBrowse(n)) {
    case RowBrowseAction::GeneratorParameters: {
        // The final false asks for the receiver's side; the sender page passes true.
        const bool accepted = m_openers.UnitaryParameters(this, n, false);
        m_state.OnGeneratorParametersClosed(n, accepted);
        break;
    }
    case RowBrowseAction::ReceiveFile: {
        const std::optional<std::string> path =
            ChooseReceiveFile(this, ReceiverPageState::ReceiveFileDialogTitle(n),
                              TextString(m_image.ReceiverCnx[n].destinationFile));
        // A cancelled choice arrives as an empty optional, not as an empty path.
        m_state.OnReceiveFileChosen(n, path);
        break;
    }
    case RowBrowseAction::None:
        break;
    }
}

void CReceiver::OnExportParameters() {
    ExportParameters& params = m_image.ReceiverExportParameters;
    params.part = 1;
    // The used unit is read once and stays the same while the dialog is open, whereas the scenario
    // state is passed as a function and can be asked again at any time.
    CExportSenderStats dialog(
        params, window(), m_image, m_usedUnit.load(), [this] { return m_host->ScenarioRunning(); },
        m_helpPages, ChooseExportFile);
    if (dialog.exec() == QDialog::Accepted) {
        m_state.OnExportParametersAccepted();
    }
}

void CReceiver::OnTimer() {
    // The bar runs from 0 to 100 and starts over: 101 steps of 50 ms make a sweep of about 5
    // seconds.
    const int next = m_activityBar->GetPos() + 1;
    m_activityBar->SetPos(next > 100 ? 0 : next);
}

// --- ReceiverPageView ---

void CReceiver::ControlsChanged(int n) {
    Render(n);
}

void CReceiver::SetBusyCursor(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_busyDepth;
    } else if (m_busyDepth > 0) {
        QApplication::restoreOverrideCursor();
        --m_busyDepth;
    }
}

void CReceiver::HideCompletionList(int n) {
    m_rows[static_cast<std::size_t>(n)]->Address()->ShowDropDown(false);
}

void CReceiver::SuppressCompletion(int n, bool suppress) {
    m_rows[static_cast<std::size_t>(n)]->Address()->SetSuppressCompletion(suppress);
}

void CReceiver::RunPortCheck(int n) {
    CheckPortField(m_rows[static_cast<std::size_t>(n)]->Port(),
                   m_state.Controls().rows[static_cast<std::size_t>(n)].port, m_rendering);
}

void CReceiver::FocusRowLabel(int n) {
    FocusWithinWindow(*m_rows[static_cast<std::size_t>(n)]->Label());
}

void CReceiver::EnableExportParameters(bool enable) {
    PostAndForget(this, [this, enable] { m_exportParameters->setEnabled(enable); });
}

void CReceiver::SetupColumns() {
    m_list->SetupColumns();
}

// --- RowCheckHandler ---

void CReceiver::RowChecked(int n, bool forced) {
    // Checks may finish on any thread, so the result is copied into the call and the state is
    // touched on the GUI thread.
    PostAndForget(this, [this, n, forced] { m_state.AfterRowChecked(n, forced); });
}

// --- ExportControls ---

void CReceiver::SetExportButtons(bool startEnabled, bool stopEnabled) {
    PostAndForget(this, [this, startEnabled, stopEnabled] {
        m_exportStart->setEnabled(startEnabled);
        SetButtonLook(m_exportStop, stopEnabled);
        m_exportStop->setEnabled(stopEnabled);
    });
}

void CReceiver::ShowExportStatus(const std::string& text, ColorRef colour, bool activityBar) {
    // The text is captured by copy, since the caller's string may be gone when the call runs.
    PostAndForget(this, [this, text, colour, activityBar] {
        EditOptions& o = m_exportStatus->options();
        // Each flag is written as 0 or 1, so the previous status colour does not linger. Red text
        // leaves redText and navyText set; a colour other than these three leaves navyText alone.
        o.blackText = colour == kBlackText ? 1 : 0;
        o.greenText = colour == kGreenText ? 1 : 0;
        o.redText = colour == kRedText ? 1 : 0;
        o.navyText = 1;
        m_exportStatus->ApplyOptions();
        m_exportStatus->setText(QString::fromStdString(text));
        m_activityBar->setVisible(activityBar);
    });
}

// --- ReceiverPageCalls ---

bool CReceiver::LoadRows() {
    // True means that the load ran on the GUI thread; it says nothing about what was loaded.
    return CallAndWait(
        this, [this] { m_state.LoadRowsFromLoader(); }, kGuiTakeUpBound);
}

bool CReceiver::StartReceiving() {
    // Work not taken up in time never runs; work that began is waited for, so `started` holds.
    bool started = false;
    // Sixteen rows that each take the full 4 s add up to 64 s, well within the 120 s bound.
    const bool ran = CallAndWait(
        this, [this, &started] { started = m_state.OnStartReceiving(); }, kStartBound);
    // False covers two cases: the GUI thread did not take the call up in time, or the state did
    // not start.
    return ran && started;
}

bool CReceiver::StartIfAllowed() {
    bool started = false;
    // Waits just as StartReceiving does, but leaves it to the state to decide whether a start is
    // allowed at all.
    const bool ran = CallAndWait(
        this, [this, &started] { started = m_state.StartIfAllowed(); }, kStartBound);
    return ran && started;
}

void CReceiver::StopReceiving() {
    // Waits instead of posting, so a stop that was taken up is complete when the caller goes on.
    CallAndWait(
        this, [this] { m_state.OnStopReceiving(); }, kGuiTakeUpBound);
}

void CReceiver::UpdateStartButtons() {
    PostAndForget(this, [this] { m_state.UpdateStartButtons(); });
}

void CReceiver::RecheckRows() {
    PostAndForget(this, [this] { m_state.OnRecheckRows(); });
}

bool CReceiver::ExecuteEditCommand(int id) {
    const auto command = EditCommandOfId(id);
    if (!command) {
        return false;
    }
    PostAndForget(this, [this, c = *command] { m_state.ExecuteEditCommand(c); });
    // True means that the id is a known command and was handed over, not that the command has
    // already run. An unknown id returns false and changes nothing.
    return true;
}

void CReceiver::RedrawStatisticsList() {
    PostAndForget(this, [this] { m_list->Refresh(); });
}

} // namespace ondara
