/*
 * Builds the two pages shown while a scenario runs, one for the sender rows and one for the
 * receiver rows, and carries calls from other threads to them. The helpers at the top make the
 * parts both pages share, so both constructors follow one order: make the fields, add them to
 * lists as columns, lay out the groups, then set up columns and rows. FillDialog and the refresh
 * methods later take row data from the image and the rows and write it into those fields. Outside
 * calls pass through a PageLink that is emptied when its page goes.
 */
#include "main_program/statistics/widgets/scenario_pages.h"

#include "common/widgets/dialog_units.h"
#include "common/widgets/my_edit.h"
#include "common/widgets/view_keeping_scroll_area.h"
#include "main_program/controls/gradient_progress.h"
#include "main_program/controls/group_box.h"
#include "main_program/controls/skin_button.h"
#include "main_program/statistics/scenario_rows.h"
#include "main_program/statistics/sender_statistics_hub.h"
#include "main_program/statistics/widgets/page_helpers.h"
#include "main_program/statistics/widgets/statistics_lists.h"
#include "main_program/statistics/widgets/statistics_lists_registry.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <initializer_list>
#include <span>

namespace ondara {

namespace {

constexpr ColorRef kScenarioLineColour = 0x0000FF;

struct RowGeometry {
    int rowHeight;
    int rowsHeight;
    int titleHeight;
};

// Pixel sizes shared by a page's groups, so that lists, labels and titles standing side by side
// keep their rows level. A row is as high as a text line plus 7 pixels, but not lower than 11
// vertical dialog units: with a font height of 16 and du.Y(11) giving 20, rowHeight is 23 and
// titleHeight, made for two text lines, is 36.
RowGeometry Geometry(const QWidget* page) {
    const DialogUnits du(page);
    const int rowHeight = std::max(page->fontMetrics().height() + 7, du.Y(11));
    return {rowHeight, kListRows * rowHeight + 4, 2 * page->fontMetrics().height() + 4};
}

// One edit per connection row, shaded by its row number and made passive. The edits have no parent
// yet; the constructors hand them to a list through AddFieldColumn.
std::array<CMyEdit*, kCnxCount> MakeFields(bool centred) {
    std::array<CMyEdit*, kCnxCount> fields{};
    for (int n = 0; n < kCnxCount; ++n) {
        auto* field = new CMyEdit;
        field->setFrame(false);
        if (centred) {
            field->setAlignment(Qt::AlignCenter);
        }
        field->SetRowShade(RowShadeOfRow(n));
        MakePassiveDisplay(field);
        fields[static_cast<std::size_t>(n)] = field;
    }
    return fields;
}

// Widens the field array to the kListRows slots passed to AddFieldColumn. kListRows must not be
// smaller than kCnxCount, or the copy would run past the end; slots left over stay null.
std::array<QWidget*, kListRows> AsWidgets(const std::array<CMyEdit*, kCnxCount>& fields) {
    std::array<QWidget*, kListRows> widgets{};
    std::copy(fields.begin(), fields.end(), widgets.begin());
    return widgets;
}

// Makes the label column and stores each label in the caller's array, where FillDialog later finds
// it to set its tooltip. The strip gets the height of the list beside it, so that label n stands
// level with row n.
ListRowStrip* RowLabels(std::array<QLabel*, kCnxCount>& labels, int height, const QWidget* page) {
    auto* strip = new ListRowStrip;
    for (int n = 0; n < kCnxCount; ++n) {
        auto* label = ColouredLabel(RowLabelText(n), kNavyText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        labels[static_cast<std::size_t>(n)] = label;
        strip->SetRowWidget(n, label);
    }
    strip->setFixedSize(RowLabelsWidth(page->fontMetrics()) + 8, height);
    return strip;
}

QLabel* Title(const char* text) {
    auto* label = ColouredLabel(QString::fromUtf8(text), kNavyText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    return label;
}

// A row of titles over a list, sharing its width as the list's columns do.
QWidget* TitleRow(const std::vector<std::pair<QLabel*, int>>& titles, int width, int height) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    // Margins and spacing are zero so that the stretch factors divide the list's exact width. With
    // stretches 5, 2 and 2 over 180 pixels the titles get 100, 40 and 40, as long as their minimum
    // widths allow it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto& [label, stretch] : titles) {
        layout->addWidget(label, stretch);
    }
    box->setFixedSize(width, height);
    return box;
}

void SetField(CMyEdit* field, const std::string& text) {
    field->setText(QString::fromStdString(text));
    // setText leaves the cursor at the end; moving it to 0 makes a text too long for the field
    // show its beginning.
    field->setCursorPosition(0);
}

// Row fields show red through their invalid look (their row shade decides the rest).
void SetRed(CMyEdit* field, bool red) {
    // Options are applied only on a change, so refreshing an already red or already plain field
    // does no extra work.
    if ((field->options().markedInvalid != 0) != red) {
        field->options().markedInvalid = red ? 1 : 0;
        field->ApplyOptions();
    }
}

// Moves the bar one step and wraps after the end of the range: 99 goes to 100, and 100 goes to 0.
// At one step every 50 ms a full round of 101 positions takes about five seconds.
void StepBar(CGradientProgressCtrl* bar) {
    const int next = bar->GetPos() + 1;
    bar->SetPos(next > 100 ? 0 : next);
}

// The page is the timer's parent and also the context of the connection, so the stepping ends with
// the page that holds the bar. The timer runs from construction on, whether or not the page is
// shown.
QTimer* StartBarTimer(QWidget* page, CGradientProgressCtrl* bar) {
    bar->SetRange(0, 100);
    auto* timer = new QTimer(page);
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, page, [bar] { StepBar(bar); });
    timer->start();
    return timer;
}

// The "Statistics (based on application data)" group: the disabled list, one titled column per
// default title, for the sender part's or the receiver part's columns.
QWidget* StatisticsGroup(StatisticsListsRegistry& lists, CMyListCtrl* list, bool senderPart,
                         std::initializer_list<const char*> defaults, std::span<QLabel*> columnTitles,
                         const DialogUnits& du, const RowGeometry& g) {
    auto* group = CaptionedGroup(QStringLiteral("Statistics (based on application data)"));
    // The number of default titles sets the list's width, 46 dialog units a column, and
    // columnTitles needs at least that many slots for the loop below.
    const int count = static_cast<int>(defaults.size());
    list->SetSenderList(senderPart);
    list->setFixedSize(count * du.X(46), g.rowsHeight);
    list->setEnabled(false);
    std::vector<std::pair<QLabel*, int>> titles;
    std::size_t k = 0;
    for (const char* text : defaults) {
        columnTitles[k] = Title(text);
        titles.emplace_back(columnTitles[k], 1);
        ++k;
    }
    // The whole span is registered, so it has to be exactly as long as the defaults: 7 for the
    // sender page, 5 for the receiver page. A longer one would hand over null labels. The first
    // argument is true for the receiver part.
    lists.RegisterColumnTitles(!senderPart, {columnTitles.begin(), columnTitles.end()});
    auto* layout = new QVBoxLayout(group);
    layout->setSpacing(2);
    // width() already gives the fixed width here, because setFixedSize above has resized the list.
    layout->addWidget(TitleRow(titles, list->width(), g.titleHeight));
    layout->addWidget(list);
    return group;
}

// The groups side by side over the scenario line and the activity bar, which starts stepping.
QTimer* LayOutPage(QWidget* page, std::initializer_list<QWidget*> groups, CGradientProgressCtrl*& bar) {
    auto* line = ColouredLabel(QString::fromUtf8(kScenarioLine), kScenarioLineColour);
    // Set through the reference, so the caller's member points to the bar before the timer starts.
    bar = new CGradientProgressCtrl;
    bar->setFixedHeight(4);

    // The rows and their columns scroll in a small window; the scenario line stays in view.
    auto* rows = new QWidget;
    auto* top = new QHBoxLayout(rows);
    top->setContentsMargins(0, 0, 0, 0);
    for (QWidget* group : groups) {
        top->addWidget(group);
    }
    // Takes the spare width, so the groups stay together at the left.
    top->addStretch(1);
    auto* view = new ViewKeepingScrollArea(FocusPartnerOf, rows, QStringLiteral("scenarioRowsView"));
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(view);
    layout->addWidget(line);
    layout->addWidget(bar);
    layout->addStretch(1);
    KeepCaptionsVisible(page);
    return StartBarTimer(page, bar);
}

} // namespace

// The state's row refresh reaches the scenario page through the hub while a scenario runs.
class CAutoSenderStats::Services final : public SenderStatisticsWidgets {
public:
    // The page may go while a call is still on its way from another thread, so the calls hold no
    // page pointer and ask the link instead. Members of SenderStatisticsWidgets not overridden
    // here keep their inherited behaviour.
    explicit Services(CAutoSenderStats* page) : m_link(std::make_shared<PageLink<CAutoSenderStats>>(page)) {}
    void Detach() { m_link->Detach(); }
    void RefreshScenarioSenderRow(int n) override {
        m_link->Run([n](CAutoSenderStats& p) { p.RefreshRow(n); });
    }

private:
    std::shared_ptr<PageLink<CAutoSenderStats>> m_link;
};

CAutoSenderStats::CAutoSenderStats(TrafficState& traffic, SenderStatisticsHub& hub, QWidget* parent,
                                   ContextImage& image, CnxRows& rows,
                                   const std::atomic<std::uint32_t>& usedUnit, StatisticsListsRegistry& lists)
    : QWidget(parent), m_traffic(traffic), m_image(image), m_rows(rows), m_usedUnit(usedUnit), m_hub(hub),
      m_services(std::make_shared<Services>(this)) {
    const DialogUnits du(this);
    const RowGeometry g = Geometry(this);

    // Destination Parameters: the row labels, then destination, port and protocol over list 1980.
    auto* destinationGroup = CaptionedGroup(QStringLiteral("Destination Parameters"));
    m_destination = MakeFields(false);
    m_port = MakeFields(false);
    m_protocol = MakeFields(true);
    m_fieldList = new CMyListCtrl2(m_traffic, nullptr, m_image, m_rows);
    m_fieldList->SetDestinationMode(false);
    m_fieldList->SetMarkerMode(true, false, false, true);
    m_fieldList->setFixedSize(du.X(170), g.rowsHeight);
    // The stretch factors 5, 2 and 2 must match those given to TitleRow below, or the titles would
    // drift away from their columns.
    m_fieldList->AddFieldColumn(AsWidgets(m_destination), 5);
    m_fieldList->AddFieldColumn(AsWidgets(m_port), 2);
    m_fieldList->AddFieldColumn(AsWidgets(m_protocol), 2);
    auto* destinationLayout = new QGridLayout(destinationGroup);
    destinationLayout->setHorizontalSpacing(2);
    destinationLayout->setVerticalSpacing(2);
    destinationLayout->addWidget(
        TitleRow({{Title("IP Address or Host Name"), 5}, {Title("Port"), 2}, {Title("Protocol"), 2}},
                 m_fieldList->width(), g.titleHeight),
        0, 1);
    // Labels and list share grid row 1 while the titles take row 0 of the list's column, which
    // leaves the corner above the labels empty and keeps label n beside row n.
    destinationLayout->addWidget(RowLabels(m_labels, g.rowsHeight, this), 1, 0);
    destinationLayout->addWidget(m_fieldList, 1, 1);

    // Mode: the traffic source of each row over list 1981.
    auto* modeGroup = CaptionedGroup(QStringLiteral("Mode"));
    m_source = MakeFields(true);
    m_sourceList = new CMyListCtrl2(m_traffic, nullptr, m_image, m_rows);
    m_sourceList->SetDestinationMode(false);
    m_sourceList->setFixedSize(du.X(44), g.rowsHeight);
    m_sourceList->AddFieldColumn(AsWidgets(m_source), 1);
    auto* modeLayout = new QVBoxLayout(modeGroup);
    modeLayout->setSpacing(2);
    // This group has no title row; blank space of the same height stands in for it and brings the
    // list down to the lists beside it.
    modeLayout->addSpacing(g.titleHeight);
    modeLayout->addWidget(m_sourceList);

    // Statistics (based on application data).
    m_statistics = new CMyListCtrl(m_traffic, nullptr, m_image, m_rows, m_usedUnit, lists);
    QWidget* statisticsGroup = StatisticsGroup(lists, m_statistics, true,
                                               {"Throughput", "Data sent", "Data received", "Volume to send",
                                                "Remaining volume", "Seq. numb. errors", "RTT"},
                                               m_titles, du, g);

    m_timer = LayOutPage(this, {destinationGroup, modeGroup, statisticsGroup}, m_bar);
    m_statistics->SetupColumns();
    m_fieldList->SetupRows();
    m_sourceList->SetupRows();
    // Joining comes last: a refresh that arrives through the hub uses m_destination, m_port and
    // m_statistics, which must all be set by then.
    m_hub.Join(m_services);
}

// Leaving the hub first keeps new calls from starting; emptying the link then keeps a call already
// on its way from reaching a page that is being destroyed.
CAutoSenderStats::~CAutoSenderStats() {
    m_hub.Leave(m_services.get());
    m_services->Detach();
}

void CAutoSenderStats::FillDialog() {
    for (int n = 0; n < kCnxCount; ++n) {
        const auto i = static_cast<std::size_t>(n);
        const ScenarioSenderRow row = FillScenarioSenderRow(n, m_image, m_rows);
        SetField(m_destination[i], row.destination);
        SetField(m_port[i], row.port);
        SetField(m_protocol[i], row.protocol);
        // trafficSource is optional: when the row carries none, the field keeps the text of an
        // earlier fill instead of being cleared.
        if (row.trafficSource) {
            SetField(m_source[i], *row.trafficSource);
        }
        for (CMyEdit* field : {m_destination[i], m_port[i], m_protocol[i], m_source[i]}) {
            MakePassiveDisplay(field);
        }
        // Any colour other than navy is shown as red, since SetRed knows just these two looks.
        SetRed(m_destination[i], row.destinationColour != kNavyText);
        m_labels[i]->setToolTip(QString::fromStdString(row.tooltip));
    }
    // The column titles may have changed.
    m_statistics->SetupColumns();
}

// Narrower than FillDialog: protocol, traffic source and tooltip stay as the last fill left them.
// A number outside 0 to kCnxCount - 1 is dropped before it can index the arrays. The statistics
// list is refreshed as a whole, not by row.
void CAutoSenderStats::RefreshRow(int n) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    const auto i = static_cast<std::size_t>(n);
    const ScenarioSenderRow row = RefreshScenarioSenderRow(n, m_image, m_rows);
    SetField(m_destination[i], row.destination);
    SetField(m_port[i], row.port);
    SetRed(m_destination[i], row.destinationColour != kNavyText);
    m_statistics->Refresh();
}

// ---------------------------------------------------------------------------------------------

CAutoReceiverStats::CAutoReceiverStats(TrafficState& traffic, QWidget* parent, ContextImage& image,
                                       CnxRows& rows, const std::atomic<std::uint32_t>& usedUnit,
                                       StatisticsListsRegistry& lists)
    : QWidget(parent), m_traffic(traffic), m_image(image), m_rows(rows), m_usedUnit(usedUnit) {
    const DialogUnits du(this);
    const RowGeometry g = Geometry(this);

    // Listening To ...: port and protocol over list 1979.
    auto* listening = CaptionedGroup(QStringLiteral("Listening To ..."));
    m_port = MakeFields(true);
    m_protocol = MakeFields(true);
    auto* listeningList = new CMyListCtrl2(m_traffic, nullptr, m_image, m_rows);
    listeningList->SetDestinationMode(false);
    listeningList->SetMarkerMode(true, false, true, false);
    listeningList->setFixedSize(du.X(70), g.rowsHeight);
    listeningList->AddFieldColumn(AsWidgets(m_port), 1);
    listeningList->AddFieldColumn(AsWidgets(m_protocol), 1);
    auto* listeningLayout = new QGridLayout(listening);
    listeningLayout->setHorizontalSpacing(2);
    listeningLayout->setVerticalSpacing(2);
    listeningLayout->addWidget(
        TitleRow({{Title("Port"), 1}, {Title("Protocol"), 1}}, listeningList->width(), g.titleHeight), 0, 1);
    listeningLayout->addWidget(RowLabels(m_labels, g.rowsHeight, this), 1, 0);
    listeningLayout->addWidget(listeningList, 1, 1);

    // Coming From ...: the remote address over list 1981.
    auto* coming = CaptionedGroup(QStringLiteral("Coming From ..."));
    m_address = MakeFields(false);
    auto* addressList = new CMyListCtrl2(m_traffic, nullptr, m_image, m_rows);
    addressList->SetDestinationMode(false);
    addressList->setFixedSize(du.X(124), g.rowsHeight);
    addressList->AddFieldColumn(AsWidgets(m_address), 1);
    auto* comingLayout = new QVBoxLayout(coming);
    comingLayout->setSpacing(2);
    comingLayout->addWidget(
        TitleRow({{Title("Remote IP Address or Host Name"), 1}}, addressList->width(), g.titleHeight));
    comingLayout->addWidget(addressList);

    // Working Mode: the mode of each row over list 1974.
    auto* working = CaptionedGroup(QStringLiteral("Working Mode"));
    m_mode = MakeFields(true);
    auto* modeList = new CMyListCtrl2(m_traffic, nullptr, m_image, m_rows);
    modeList->SetDestinationMode(false);
    modeList->setFixedSize(du.X(56), g.rowsHeight);
    modeList->AddFieldColumn(AsWidgets(m_mode), 1);
    auto* workingLayout = new QVBoxLayout(working);
    workingLayout->setSpacing(2);
    workingLayout->addWidget(TitleRow({{Title("Mode"), 1}}, modeList->width(), g.titleHeight));
    workingLayout->addWidget(modeList);

    // Statistics (based on application data), the receiver part's five columns.
    m_statistics = new CMyListCtrl(m_traffic, nullptr, m_image, m_rows, m_usedUnit, lists);
    QWidget* statisticsGroup =
        StatisticsGroup(lists, m_statistics, false,
                        {"Throughput", "Data received", "Data sent", "Seq. numb. errors", "Data not echoed"},
                        m_titles, du, g);

    m_timer = LayOutPage(this, {listening, coming, working, statisticsGroup}, m_bar);
    m_statistics->SetupColumns();
    // These three lists are not kept as members, so their rows have to be set up here, once their
    // field columns are in place. The page owns the lists through its layouts.
    for (CMyListCtrl2* list : {listeningList, addressList, modeList}) {
        list->SetupRows();
    }
}

void CAutoReceiverStats::FillDialog() {
    for (int n = 0; n < kCnxCount; ++n) {
        const auto i = static_cast<std::size_t>(n);
        const ScenarioReceiverRow row = FillScenarioReceiverRow(n, m_image, m_rows);
        SetField(m_address[i], row.remoteAddress);
        SetField(m_port[i], row.port);
        SetField(m_mode[i], row.mode);
        SetField(m_protocol[i], row.protocol);
        for (CMyEdit* field : {m_port[i], m_address[i], m_protocol[i], m_mode[i]}) {
            MakePassiveDisplay(field);
        }
        m_labels[i]->setToolTip(QString::fromStdString(row.tooltip));
    }
    m_statistics->SetupColumns();
}

void CAutoReceiverStats::RefreshRows() {
    for (int n = 0; n < kCnxCount; ++n) {
        RefreshRow(n);
    }
}

void CAutoReceiverStats::RefreshRow(int /*n*/) {
    m_statistics->Refresh();
    // The receiving state belongs to the whole part: every row takes the look, whichever was asked.
    const bool enabled = ScenarioReceiverFieldsEnabled(m_rows);
    for (int i = 0; i < kCnxCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        for (CMyEdit* field : {m_port[k], m_address[k], m_protocol[k], m_mode[k]}) {
            // Only fields whose state differs are touched, so a repeated call with the same state
            // leaves them alone.
            if (field->isEnabled() != enabled) {
                field->EnableWindow(enabled);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------

struct ScenarioPagesLink::Links {
    // Shared, because the destroyed handlers connected in Attach hold the links too and can run
    // after the ScenarioPagesLink itself is gone.
    std::shared_ptr<PageLink<CAutoSenderStats>> sender;
    std::shared_ptr<PageLink<CAutoReceiverStats>> receiver;
};

// Both links start without a page, so calls made before Attach have nothing to run on and are
// dropped.
ScenarioPagesLink::ScenarioPagesLink() : m_links(std::make_unique<Links>()) {
    m_links->sender = std::make_shared<PageLink<CAutoSenderStats>>(nullptr);
    m_links->receiver = std::make_shared<PageLink<CAutoReceiverStats>>(nullptr);
}

// Delegates first, because Attach needs the links to exist.
ScenarioPagesLink::ScenarioPagesLink(CAutoSenderStats* sender, CAutoReceiverStats* receiver)
    : ScenarioPagesLink() {
    Attach(sender, receiver);
}

// Either pointer may be null: that link then holds no page, and no handler is connected for it.
void ScenarioPagesLink::Attach(CAutoSenderStats* sender, CAutoReceiverStats* receiver) {
    m_links->sender->Attach(sender);
    m_links->receiver->Attach(receiver);
    // A page that goes first leaves its link empty.
    if (sender != nullptr) {
        // The handler uses the link and not the page, whose own members are already gone when
        // destroyed is emitted. It empties the link whichever page it holds by then, so a link is
        // meant to serve one page for its whole life.
        QObject::connect(sender, &QObject::destroyed, [link = m_links->sender] { link->Detach(); });
    }
    if (receiver != nullptr) {
        QObject::connect(receiver, &QObject::destroyed, [link = m_links->receiver] { link->Detach(); });
    }
}

// The pages may live longer than this object. A page destroyed later empties its link a second
// time, which works because the handler keeps its own shared pointer to it.
ScenarioPagesLink::~ScenarioPagesLink() {
    m_links->sender->Detach();
    m_links->receiver->Detach();
}

// The page reaches the lambda as an argument and is not captured, so its existence is decided when
// the call runs, not when it is made.
void ScenarioPagesLink::FillScenarioSenderPage() {
    m_links->sender->Run([](CAutoSenderStats& p) { p.FillDialog(); });
}

// n is captured by value, because the lambda may run on a different thread from the caller's. The
// same refresh can also arrive through the hub and the page's Services; both ways end in
// RefreshRow.
void ScenarioPagesLink::RefreshScenarioSenderRow(int n) {
    m_links->sender->Run([n](CAutoSenderStats& p) { p.RefreshRow(n); });
}

void ScenarioPagesLink::FillScenarioReceiverPage() {
    m_links->receiver->Run([](CAutoReceiverStats& p) { p.FillDialog(); });
}

void ScenarioPagesLink::RefreshScenarioReceiverRow(int n) {
    m_links->receiver->Run([n](CAutoReceiverStats& p) { p.RefreshRow(n); });
}

void ScenarioPagesLink::RefreshScenarioReceiverRows() {
    m_links->receiver->Run([](CAutoReceiverStats& p) { p.RefreshRows(); });
}

} // namespace ondara
