/*
 * Builds the sender statistics page and keeps it in step with the sender's state. Start and stop
 * clicks go to SenderStatisticsState; calls for the widgets come back, from any thread, through
 * Services and its PageLink, which run the matching method on the page in the GUI thread. The
 * constructor builds the widgets before it connects them, and joins the hub before it asks the
 * state for the export buttons. The destructor leaves the hub and empties the link before it gives
 * back busy cursors. List redraws are gathered into one refresh per burst, and a timer moves the
 * activity bar.
 */
#include "main_program/statistics/widgets/sender_statistics_page.h"

#include "common/gui_thread_call.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/my_edit.h"
#include "common/widgets/view_keeping_scroll_area.h"
#include "main_program/controls/brace_static.h"
#include "main_program/controls/gradient_progress.h"
#include "main_program/controls/group_box.h"
#include "main_program/controls/skin_button.h"
#include "main_program/core/readiness.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"
#include "main_program/statistics/sender_statistics_hub.h"
#include "main_program/statistics/sender_statistics_state.h"
#include "main_program/statistics/statistics_list_rows.h"
#include "main_program/statistics/widgets/export_dialog.h"
#include "main_program/statistics/widgets/page_helpers.h"
#include "main_program/statistics/widgets/statistics_lists.h"
#include "main_program/statistics/widgets/statistics_lists_registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ondara {

namespace {

constexpr int kStringClearOnStopTip = 194;
constexpr ColorRef kModeLabelColour = 0x3F3FB6;

// Rows are counted from 0 in the code and from 1 on screen, with two digits: "Start" with n = 0
// gives Start #01, and with n = 9 it gives Start #10.
QString RowText(const char* word, int n) {
    return QString::asprintf("%s #%2.2d", word, n + 1);
}

// Active uses two fixed colours. The other look reads the button colour from the application
// palette at the time of the call, so it follows the palette in force at that moment.
void SetLook(CxSkinButton* button, ButtonLook look) {
    if (look == ButtonLook::Active) {
        button->SetFaceColor(kActiveButtonFace);
        button->SetTextColor(kActiveButtonCaption);
    } else {
        button->SetFaceColor(ColorRefOf(QApplication::palette().color(QPalette::Button)));
        button->SetTextColor(kBlackText);
    }
    button->update();
}

// The default-look column title: two lines, centred, navy.
QLabel* TitleLabel(const char* text) {
    auto* label = ColouredLabel(QString::fromUtf8(text), kNavyText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    // Without word wrap a title breaks only where its text contains a line break.
    label->setWordWrap(false);
    return label;
}

} // namespace

// The state's widget calls, from any thread, run on the page in the GUI thread.
class CSenderStatistics::Services final : public SenderStatisticsWidgets {
public:
    // Inside this class the page pointer goes into the link and nowhere else. Calls not overridden
    // here, such as RefreshScenarioSenderRow, keep their inherited behaviour.
    explicit Services(CSenderStatistics* page)
        : m_link(std::make_shared<PageLink<CSenderStatistics>>(page)) {}
    void Detach() { m_link->Detach(); }

    void SetRowButtonCaption(int n, const std::string& caption) override {
        // The caption is captured by value: the reference belongs to the caller, whose string may
        // be gone or changed by the time the lambda runs in the GUI thread.
        m_link->Run([n, caption](CSenderStatistics& p) {
            p.SetRowButtonCaption(n, QString::fromStdString(caption));
        });
    }
    void SetRowButtonLook(int n, ButtonLook look) override {
        m_link->Run([n, look](CSenderStatistics& p) { p.SetRowButtonLook(n, look); });
    }
    void EnableRowButton(int n, bool enable) override {
        m_link->Run([n, enable](CSenderStatistics& p) { p.EnableRowButton(n, enable); });
    }
    void SetRowTooltip(int n, const std::string& text) override {
        m_link->Run([n, text](CSenderStatistics& p) { p.SetRowTooltip(n, QString::fromStdString(text)); });
    }
    void EnableStartAll(bool enable) override {
        m_link->Run([enable](CSenderStatistics& p) { p.EnableStartAll(enable); });
    }
    void SetStopAll(bool enable) override {
        m_link->Run([enable](CSenderStatistics& p) { p.SetStopAll(enable); });
    }
    void EnableResetDisplay(bool enable) override {
        m_link->Run([enable](CSenderStatistics& p) { p.EnableResetDisplay(enable); });
    }
    void EnableClearOnStop(bool enable) override {
        m_link->Run([enable](CSenderStatistics& p) { p.EnableClearOnStop(enable); });
    }
    void CheckClearOnStop(bool checked) override {
        m_link->Run([checked](CSenderStatistics& p) { p.CheckClearOnStop(checked); });
    }
    void RedrawLists() override {
        m_link->Run([](CSenderStatistics& p) { p.RedrawLists(); });
    }
    void SetupLists() override {
        m_link->Run([](CSenderStatistics& p) { p.SetupLists(); });
    }
    void SetExportButtons(bool startEnabled, bool stopEnabled) override {
        m_link->Run([=](CSenderStatistics& p) { p.SetExportButtons(startEnabled, stopEnabled); });
    }
    void EnableExportParameters(bool enable) override {
        m_link->Run([enable](CSenderStatistics& p) { p.EnableExportParameters(enable); });
    }
    void ShowExportStatus(const std::string& text, ColorRef colour, bool activityBar) override {
        // The = capture copies the text along with the colour and the flag, so the caller's string
        // need not live on.
        m_link->Run([=](CSenderStatistics& p) {
            p.ShowExportStatus(QString::fromStdString(text), colour, activityBar);
        });
    }
    void SetBusyCursor(bool busy) override {
        m_link->Run([busy](CSenderStatistics& p) { p.SetBusyCursor(busy); });
    }
    void EnableSenderStatistics(bool enable) override {
        // More than a plain setter: OnSenderStatisticsEnabled sets several controls and, for
        // false, first checks that nothing is running.
        m_link->Run([enable](CSenderStatistics& p) { p.OnSenderStatisticsEnabled(enable); });
    }

private:
    std::shared_ptr<PageLink<CSenderStatistics>> m_link;
};

CSenderStatistics::CSenderStatistics(SenderStatisticsState& state, SenderStatisticsHub& hub, QWidget* parent,
                                     ContextImage& image, CnxRows& rows, const std::atomic<bool>& guiReady,
                                     HelpPageService& help, StatisticsListsRegistry& lists)
    : QWidget(parent), m_state(state), m_hub(hub), m_image(image), m_rows(rows), m_guiReady(guiReady),
      m_helpPages(help), m_lists(lists), m_services(std::make_shared<Services>(this)) {
    // Has to come first, because the connections below need their widgets to exist.
    BuildLayout();

    for (int n = 0; n < kCnxCount; ++n) {
        // n is captured by value, so each button keeps its own row number. One click handler
        // serves both starting and stopping; ToggleCnx gets just the row.
        connect(m_rowButtons[static_cast<std::size_t>(n)], &QPushButton::clicked, this,
                [this, n] { m_state.ToggleCnx(n); });
    }
    connect(m_startAll, &QPushButton::clicked, this, [this] { m_state.OnStartAll(); });
    connect(m_stopAll, &QPushButton::clicked, this, [this] { m_state.OnStopAll(); });
    connect(m_resetDisplay, &QPushButton::clicked, this, [this] { m_state.OnResetDisplay(); });
    // Connected to clicked and not to toggled, so that setChecked in CheckClearOnStop does not
    // come back to the state. The redraw is asked for after the state has taken the new setting.
    connect(m_clearOnStop, &QCheckBox::clicked, this, [this](bool ticked) {
        m_state.OnClearOnStop(ticked);
        RedrawLists();
    });
    connect(m_chooseColumns, &QPushButton::clicked, this, [this] { m_statisticsList->ChooseColumns(); });
    connect(m_exportParameters, &QPushButton::clicked, this, &CSenderStatistics::OnExportParameters);
    connect(m_exportStart, &QPushButton::clicked, this, [this] { m_state.OnStartExport(); });
    connect(m_exportStop, &QPushButton::clicked, this, [this] { m_state.StopExport(); });
    // Gives the statistics list a direct way to enable or disable a row's button, without a detour
    // through the state and the hub.
    m_statisticsList->SetRowButtonHook([this](int n, bool enable) { EnableRowButton(n, enable); });

    // 50 ms: the activity bar moves whether or not it is shown.
    m_timer = new QTimer(this);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &CSenderStatistics::OnTimer);
    m_timer->start();
    m_activityBar->SetRange(0, 100);

    // Joined before UpdateExportButtons, so that a widget call the state makes in answer can
    // already find this page.
    m_hub.Join(m_services);
    m_state.UpdateExportButtons();
    SetupLists();
    UpdateModeLabel();
}

// The order matters: once the page has left the hub and the link is empty, no further
// SetBusyCursor(true) can arrive through Services and add to the count that the loop below works
// off.
CSenderStatistics::~CSenderStatistics() {
    m_hub.Leave(m_services.get());
    m_services->Detach();
    // Override cursors form one stack for the whole application, so the page takes back exactly
    // what it pushed: with m_busyDepth at 2, two restores are made. A cursor left behind would
    // stay busy for the rest of the program.
    while (m_busyDepth > 0) {
        SetBusyCursor(false);
    }
}

// Both halves come back as layouts without a parent; addLayout hands them over, and the page
// becomes the parent of their widgets.
void CSenderStatistics::BuildLayout() {
    const DialogUnits du(this);
    QHBoxLayout* top = BuildTop(du);
    QHBoxLayout* bottom = BuildBottom(du);
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addLayout(bottom);
    page->addStretch(1);
    KeepCaptionsVisible(this);
}

QHBoxLayout* CSenderStatistics::BuildTop(const DialogUnits& du) {
    // The same arithmetic as Geometry in the scenario pages, which take this page's place, so the
    // rows keep their height when the pages change over. With a font height of 15 and du.Y(11)
    // giving 18, a row is 22 pixels high and the title box 34.
    const int rowHeight = std::max(fontMetrics().height() + 7, du.Y(11));
    const int rowsHeight = kListRows * rowHeight + 4;
    const int titleHeight = 2 * fontMetrics().height() + 4;

    QWidget* destinationGroup = BuildDestinationGroup(du, rowsHeight, titleHeight);
    QWidget* statisticsGroup = BuildStatisticsGroup(du, rowsHeight, titleHeight);

    // The row buttons, framed, with the brace that leads to Start All and Stop All.
    auto* buttonsGroup = new CSxGroupBox(QString());
    auto* buttons = new ListRowStrip;
    for (int n = 0; n < kCnxCount; ++n) {
        auto* button = new CxSkinButton(m_guiReady, RowText("Start", n));
        button->setObjectName(QString::asprintf("rowButton%02d", n + 1));
        // Sends the button's events through eventFilter, which holds back the tooltip of some
        // rows.
        button->installEventFilter(this);
        m_rowButtons[static_cast<std::size_t>(n)] = button;
        buttons->SetRowWidget(n, button);
    }
    // Wide enough for a Start caption with two digits plus 20 pixels. The height is that of the
    // lists, so that button n stands beside row n.
    buttons->setFixedSize(fontMetrics().horizontalAdvance(QStringLiteral("Start #00")) + 20, rowsHeight);
    auto* buttonsLayout = new QVBoxLayout(buttonsGroup);
    buttonsLayout->setSpacing(2);
    // The buttons sit on the rows of the lists, whose groups have captions.
    buttonsLayout->addSpacing(titleHeight + CaptionMarginDifference(buttonsGroup));
    buttonsLayout->addWidget(buttons);
    buttonsLayout->addStretch(1);
    m_brace = new CMetafile(m_image);
    m_brace->setFixedSize(du.X(10), rowsHeight);
    // Hidden in unitary mode without moving the buttons beside it.
    QSizePolicy bracePolicy = m_brace->sizePolicy();
    bracePolicy.setRetainSizeWhenHidden(true);
    m_brace->setSizePolicy(bracePolicy);
    m_startAll = new CxSkinButton(m_guiReady, QStringLiteral("Start All\nConnections"));
    m_stopAll = new CxSkinButton(m_guiReady, QStringLiteral("Stop All\nConnections"));
    CxSkinButton::PairForFocus(m_startAll, m_stopAll);
    for (CxSkinButton* b : {m_startAll, m_stopAll}) {
        // Room for two text lines plus 12 pixels, since both captions contain a line break.
        b->setFixedSize(du.X(54), 2 * fontMetrics().height() + 12);
        b->setEnabled(false); // created disabled
    }
    auto* allButtons = new QVBoxLayout;
    allButtons->addStretch(1);
    allButtons->addWidget(m_startAll);
    allButtons->addSpacing(du.Y(4));
    allButtons->addWidget(m_stopAll);
    allButtons->addStretch(1);
    auto* braceColumn = new QVBoxLayout;
    braceColumn->addSpacing(titleHeight + du.Y(10));
    braceColumn->addWidget(m_brace);
    braceColumn->addStretch(1);

    // The rows and their columns scroll in a small window; their Start/Stop buttons scroll down
    // with them, never sideways, and Start All and Stop All stay where they are.
    auto* rows = new QWidget;
    auto* rowsLayout = new QHBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->addWidget(destinationGroup);
    rowsLayout->addWidget(statisticsGroup);
    auto* rowsView = new ViewKeepingScrollArea(FocusPartnerOf, rows, QStringLiteral("senderRowsView"));
    rowsView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* beside = new QWidget;
    auto* besideLayout = new QHBoxLayout(beside);
    besideLayout->setContentsMargins(0, 0, 0, 0);
    besideLayout->addWidget(buttonsGroup);
    besideLayout->addLayout(braceColumn);
    auto* besideView =
        new ViewKeepingScrollArea(FocusPartnerOf, beside, QStringLiteral("senderRowButtonsView"));
    // Fixed in width, unlike the view of the rows: when the window gets narrow the rows give way
    // and the buttons keep their full width.
    besideView->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    besideView->ScrollBeside(*rowsView);

    auto* top = new QHBoxLayout;
    top->addWidget(rowsView, 0);
    top->addWidget(besideView);
    top->addLayout(allButtons);
    top->addStretch(1);
    return top;
}

// Destination Parameters: the row labels and the destinations of the rows.
QWidget* CSenderStatistics::BuildDestinationGroup(const DialogUnits& du, int rowsHeight, int titleHeight) {
    auto* destinationGroup = CaptionedGroup(QStringLiteral("Destination Parameters"));
    auto* labels = new ListRowStrip;
    for (int n = 0; n < kCnxCount; ++n) {
        auto* label = ColouredLabel(RowLabelText(n), kNavyText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_rowLabels[static_cast<std::size_t>(n)] = label;
        labels->SetRowWidget(n, label);
    }
    labels->setFixedSize(RowLabelsWidth(fontMetrics()) + 8, rowsHeight);
    m_destinationList = new CMyListCtrl2(m_state.Traffic(), nullptr, m_image, m_rows);
    m_destinationList->setObjectName(QStringLiteral("destinationList"));
    m_destinationList->setFixedSize(du.X(150), rowsHeight);
    auto* destinationTitles = new QHBoxLayout;
    destinationTitles->setContentsMargins(0, 0, 0, 0);
    destinationTitles->setSpacing(0);
    auto* addressTitle = TitleLabel("IP Address or Host Name");
    auto* portTitle = TitleLabel("Port");
    // The stretches share out the list's width four to one: of 200 pixels, 160 go to the address
    // title and 40 to the port title, as long as the minimum widths allow it.
    destinationTitles->addWidget(addressTitle, 4);
    destinationTitles->addWidget(portTitle, 1);
    auto* destinationTitleBox = new QWidget;
    destinationTitleBox->setLayout(destinationTitles);
    // The width is read after setFixedSize has resized the list; taken earlier, it would not be
    // the final one.
    destinationTitleBox->setFixedSize(m_destinationList->width(), titleHeight);
    auto* destinationLayout = new QGridLayout(destinationGroup);
    destinationLayout->setHorizontalSpacing(2);
    destinationLayout->setVerticalSpacing(2);
    destinationLayout->addWidget(destinationTitleBox, 0, 1);
    destinationLayout->addWidget(labels, 1, 0);
    destinationLayout->addWidget(m_destinationList, 1, 1);
    // The empty grid row 2 takes the spare height, so the titles stay directly over the list.
    destinationLayout->setRowStretch(2, 1);
    return destinationGroup;
}

// Statistics (based on application data): the column titles over the list.
QWidget* CSenderStatistics::BuildStatisticsGroup(const DialogUnits& du, int rowsHeight, int titleHeight) {
    auto* statisticsGroup = CaptionedGroup(QStringLiteral("Statistics (based on application data)"));
    m_statisticsList = new CMyListCtrl(m_state.Traffic(), nullptr, m_image, m_rows, m_state.Units(), m_lists);
    m_statisticsList->setObjectName(QStringLiteral("statisticsList"));
    // One column's width is converted to pixels first and then multiplied, so that seven title
    // cells of equal stretch fit over seven equal columns.
    m_statisticsList->setFixedSize(7 * du.X(46), rowsHeight);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(0);
    const char* defaults[] = {
        "Throughput",        "Data sent", "Data received", "Volume to send", "Remaining Volume",
        "Seq. numb. errors", "RTT"};
    // The bound has to agree with the number of defaults above, with the size of m_titles and with
    // the factor in the list's width.
    for (int k = 0; k < 7; ++k) {
        QLabel* title = TitleLabel(defaults[k]);
        m_titles[static_cast<std::size_t>(k)] = title;
        titleRow->addWidget(title, 1);
    }
    auto* titleBox = new QWidget;
    titleBox->setLayout(titleRow);
    titleBox->setFixedSize(m_statisticsList->width(), titleHeight);
    // Registered after the loop, because the label pointers are read out of m_titles at this
    // point. The first argument is false for the sender part; the scenario pages pass true for
    // their receiver part.
    m_lists.RegisterColumnTitles(false, {m_titles.begin(), m_titles.end()});
    auto* statisticsLayout = new QVBoxLayout(statisticsGroup);
    statisticsLayout->setSpacing(2);
    statisticsLayout->addWidget(titleBox);
    statisticsLayout->addWidget(m_statisticsList);
    statisticsLayout->addStretch(1);
    return statisticsGroup;
}

// The page buttons, the mode label and the export group.
QHBoxLayout* CSenderStatistics::BuildBottom(const DialogUnits& du) {
    m_resetDisplay = new QPushButton(QStringLiteral("Reset Display"));
    m_clearOnStop = new QCheckBox(QStringLiteral("Clear on Stop"));
    SetTextColour(m_clearOnStop, kNavyText);
    m_clearOnStop->setToolTip(QString::fromUtf8(LoadString(kStringClearOnStopTip)));
    m_chooseColumns = new QPushButton(QStringLiteral("Choose Columns"));
    m_unitaryLabel = new QLabel(QStringLiteral("Unitary Mode"));
    m_automaticLabel = new QLabel(QStringLiteral("Automatic Mode"));
    for (QLabel* label : {m_unitaryLabel, m_automaticLabel}) {
        // Problem-text colour on white.
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, ColorFromRef(kModeLabelColour));
        pal.setColor(QPalette::Window, Qt::white);
        label->setPalette(pal);
        // Without this the label would not paint its Window colour, and the white would not show.
        label->setAutoFillBackground(true);
        label->setContentsMargins(6, 2, 6, 2);
        // Keeps the white box as small as the text and its margins, instead of letting the row
        // stretch it.
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Just a starting state: UpdateModeLabel, called at the end of the constructor, picks the
    // label that fits the mode in the image.
    m_automaticLabel->hide();
    // This call also makes m_exportStatus and m_activityBar, so it has to be done before the
    // constructor sets the bar's range.
    QWidget* exportGroup = BuildExportGroup(du);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_resetDisplay);
    bottom->addWidget(m_clearOnStop);
    bottom->addWidget(m_chooseColumns);
    bottom->addSpacing(du.X(10));
    bottom->addWidget(m_unitaryLabel);
    bottom->addWidget(m_automaticLabel);
    bottom->addStretch(1);
    bottom->addWidget(exportGroup);
    return bottom;
}

QWidget* CSenderStatistics::BuildExportGroup(const DialogUnits& du) {
    auto* exportGroup = CaptionedGroup(QStringLiteral("Export Statistics into a File"));
    m_exportParameters = new QPushButton(QStringLiteral("Parameters"));
    // Start and Stop are not passed to LayOutExportGroup, so no layout gives them a parent; the
    // group named here owns them. SetExportButtons still sets their enabled state while they are
    // hidden.
    m_exportStart = new QPushButton(QStringLiteral("Start"), exportGroup);
    m_exportStop = new CxSkinButton(m_guiReady, QStringLiteral("Stop"), exportGroup);
    // Created hidden and disabled; they are never shown.
    for (QPushButton* b : {m_exportStart, static_cast<QPushButton*>(m_exportStop)}) {
        b->setEnabled(false);
        b->hide();
    }
    m_exportStatus = new CMyEdit;
    m_activityBar = new CGradientProgressCtrl;
    LayOutExportGroup(exportGroup, m_exportParameters, m_exportStatus, m_activityBar, du);
    return exportGroup;
}

// Receives the events of the row buttons, for which BuildTop installs it. Returning true swallows
// a tooltip event, so nothing pops up over that row even if SetRowTooltip has given the button a
// text. Other events go on to the base class.
bool CSenderStatistics::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        for (int n = 0; n < kCnxCount; ++n) {
            // SCTP rows show no tooltip.
            if (watched == m_rowButtons[static_cast<std::size_t>(n)] && !RowButtonShowsTooltip(m_image, n)) {
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Valid rows run from 0 to kCnxCount - 1. This setter and the three after it ignore a number
// outside that range instead of indexing past the array, so callers need no check of their own.
void CSenderStatistics::SetRowButtonCaption(int n, const QString& caption) {
    if (n >= 0 && n < kCnxCount) {
        m_rowButtons[static_cast<std::size_t>(n)]->setText(caption);
    }
}

void CSenderStatistics::SetRowButtonLook(int n, ButtonLook look) {
    if (n >= 0 && n < kCnxCount) {
        SetLook(m_rowButtons[static_cast<std::size_t>(n)], look);
    }
}

void CSenderStatistics::EnableRowButton(int n, bool enable) {
    if (n >= 0 && n < kCnxCount) {
        m_rowButtons[static_cast<std::size_t>(n)]->EnableWindow(enable);
    }
}

void CSenderStatistics::SetRowTooltip(int n, const QString& text) {
    if (n >= 0 && n < kCnxCount) {
        m_rowButtons[static_cast<std::size_t>(n)]->setToolTip(text);
    }
}

void CSenderStatistics::EnableStartAll(bool enable) {
    m_startAll->EnableWindow(enable);
}

// Look and enabled state change together: the active colours when the button can be pressed, the
// palette's button colour when it cannot.
void CSenderStatistics::SetStopAll(bool enable) {
    SetLook(m_stopAll, enable ? ButtonLook::Active : ButtonLook::Idle);
    m_stopAll->EnableWindow(enable);
}

void CSenderStatistics::EnableResetDisplay(bool enable) {
    m_resetDisplay->setEnabled(enable);
}

void CSenderStatistics::EnableClearOnStop(bool enable) {
    m_clearOnStop->setEnabled(enable);
}

// setChecked does not emit clicked, so a tick set by the state is not reported back to it as if
// the user had made it.
void CSenderStatistics::CheckClearOnStop(bool checked) {
    m_clearOnStop->setChecked(checked);
}

// Calls made before the posted refresh runs end in a single RefreshLists: of ten calls in a row
// the first posts and the other nine return at the flag. A plain bool is enough, because calls
// from other threads reach this method through Services in the GUI thread.
void CSenderStatistics::RedrawLists() {
    if (m_redrawPending) {
        return;
    }
    m_redrawPending = true;
    // One refresh for a burst of calls; dropped with the page.
    PostBehind(this, [this] {
        // Cleared before the refresh, so that a redraw asked for during RefreshLists is posted
        // anew and not lost.
        m_redrawPending = false;
        RefreshLists();
    });
}

void CSenderStatistics::RefreshLists() {
    m_statisticsList->Refresh();
    m_destinationList->Refresh();
    // The mode is read from the image again with each refresh, so a changed unitaryMode shows on
    // the page at the next redraw.
    UpdateModeLabel();
}

// Prepares the columns of one list and the rows of the other, where RefreshLists works on lists
// already set up. The constructor calls it once, and the state can ask for it again through
// Services.
void CSenderStatistics::SetupLists() {
    m_statisticsList->SetupColumns();
    m_destinationList->SetupRows();
}

void CSenderStatistics::SetExportButtons(bool startEnabled, bool stopEnabled) {
    m_exportStart->setEnabled(startEnabled);
    SetLook(m_exportStop, stopEnabled ? ButtonLook::Active : ButtonLook::Idle);
    m_exportStop->EnableWindow(stopEnabled);
}

void CSenderStatistics::EnableExportParameters(bool enable) {
    m_exportParameters->setEnabled(enable);
}

// The colour is turned into option flags for the edit: kRedText gives redText 1 with blackText and
// greenText 0. A colour that is none of the three leaves navyText as the only one of these flags
// set. ApplyOptions has to follow the flags for them to take effect. The bar is only shown or
// hidden here; its position keeps moving on the timer either way.
void CSenderStatistics::ShowExportStatus(const QString& text, ColorRef colour, bool activityBar) {
    EditOptions& o = m_exportStatus->options();
    o.blackText = colour == kBlackText ? 1 : 0;
    o.greenText = colour == kGreenText ? 1 : 0;
    o.redText = colour == kRedText ? 1 : 0;
    o.navyText = 1;
    m_exportStatus->ApplyOptions();
    m_exportStatus->setText(text);
    m_activityBar->setVisible(activityBar);
}

// Counts the override cursors this page has pushed, so that each false takes back one true: after
// true, true, false the depth is 1 and the cursor is still busy. A false at depth 0 is ignored,
// since it would remove a cursor set by another part of the application.
void CSenderStatistics::SetBusyCursor(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        ++m_busyDepth;
    } else if (m_busyDepth > 0) {
        QApplication::restoreOverrideCursor();
        --m_busyDepth;
    }
}

// Switching the statistics on only locks the export parameters. Switching them off releases the
// controls, but not while a sender connection is active or automation is running: then the method
// returns early and the export parameters stay as they are. Otherwise Clear on Stop and the export
// parameters become usable, Start All is enabled only if some connection can be started, and Stop
// All gets its idle look without a change to its enabled state.
void CSenderStatistics::OnSenderStatisticsEnabled(bool enable) {
    if (enable) {
        m_exportParameters->setEnabled(false);
        return;
    }
    if (IsAnySenderCnxActive(m_state.Traffic().senderAccess) || m_hub.AutomaticRunning(m_image)) {
        return;
    }
    m_clearOnStop->setEnabled(true);
    SetLook(m_stopAll, ButtonLook::Idle);
    EnableStartAll(IsAnySenderCnxStartable(m_image, m_rows, m_state.Traffic().senderAccess));
    m_exportParameters->setEnabled(true);
}

void CSenderStatistics::OnExportParameters() {
    // A reference, so part is written straight into the image's own export parameters, and it
    // stays written even when the dialog is cancelled.
    ExportParameters& params = m_image.SenderExportParameters;
    params.part = 0;
    // The unit is read once, when the dialog is made, whereas the running scenario is passed as a
    // function that can be asked again while the dialog is open. exec() runs its own event loop,
    // so calls from the state still reach the page meanwhile. The state is told only when the
    // dialog is accepted.
    CExportSenderStats dialog(
        params, window(), m_image, m_state.Units().load(), [this] { return m_hub.ScenarioRunning(); },
        m_helpPages, ChooseExportFile);
    if (dialog.exec() == QDialog::Accepted) {
        m_state.OnExportParametersConfirmed();
    }
}

void CSenderStatistics::UpdateModeLabel() {
    ShowWorkingModeLabels(m_image.unitaryMode != 0);
}

// Visibility and enabled state are set separately, so a button can be shown yet not usable. A row
// number out of range is ignored.
void CSenderStatistics::ShowStartButton(int n, bool visible, bool enabled) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    CxSkinButton* button = m_rowButtons[static_cast<std::size_t>(n)];
    button->setVisible(visible);
    button->EnableWindow(enabled);
}

// Shows exactly one of the two labels. The brace belongs to automatic mode; in unitary mode it
// disappears but keeps its space, because of the size policy set in BuildTop.
void CSenderStatistics::ShowWorkingModeLabels(bool unitary) {
    m_unitaryLabel->setVisible(unitary);
    m_automaticLabel->setVisible(!unitary);
    m_brace->setVisible(!unitary);
}

// Steps the bar from 0 to 100 and then back to 0, so position 100 is still shown for one tick. A
// full round of 101 ticks at 50 ms lasts about five seconds.
void CSenderStatistics::OnTimer() {
    const int next = m_activityBar->GetPos() + 1;
    m_activityBar->SetPos(next > 100 ? 0 : next);
}

} // namespace ondara
