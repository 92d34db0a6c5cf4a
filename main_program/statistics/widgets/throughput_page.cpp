/*
 * Builds and runs the throughput graph page: a black graph with grid and curves, beside the
 * controls that choose what it shows. A click handler passes the action to m_state and then calls
 * Apply, which copies the resulting view into the widgets and redraws the graph when the state's
 * redraw counter has moved. The number fields store their text while it is typed but apply it on
 * Enter or on losing focus. CGraphArea reads the histories, settings and unit afresh at each
 * paint. The constructor only builds the controls; InitControls has to follow to give them their
 * limits and texts.
 */
#include "main_program/statistics/widgets/throughput_page.h"

#include "common/widgets/dialog_units.h"
#include "common/widgets/my_edit.h"
#include "main_program/controls/gradient_progress.h"
#include "main_program/controls/group_box.h"
#include "main_program/core/help_page.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/statistics/graph_model.h"
#include "main_program/statistics/widgets/page_helpers.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ondara {

namespace {

constexpr ColorRef kTimeUnitColour = 0x800000;
constexpr ColorRef kScenarioTextColour = 0x0000FF;

// A cosmetic pen keeps its width in pixels whatever transformation the painter has, so width 2
// stays two pixels wide.
QPen GraphPen(ColorRef colour, int width = 1, bool dotted = false) {
    QPen pen(ColorFromRef(colour));
    pen.setWidth(width);
    pen.setCosmetic(true);
    if (dotted) {
        pen.setStyle(Qt::DotLine);
    }
    return pen;
}

// A line sample of the legend: a colour fill, or dotted one-pixel lines over every pixel row.
class LegendSample final : public QWidget {
public:
    LegendSample(ColorRef colour, bool dotted) : m_colour(colour), m_dotted(dotted) { setFixedSize(28, 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!m_dotted) {
            p.fillRect(rect(), ColorFromRef(m_colour));
            return;
        }
        p.fillRect(rect(), Qt::black);
        p.setPen(ColorFromRef(m_colour));
        for (int y = 0; y < height(); ++y) {
            // Starting at y % 2 shifts odd rows by one pixel and gives a checkerboard: row 0 gets
            // x = 0, 2, ... 26 and row 1 gets x = 1, 3, ... 27 of the 28 columns.
            for (int x = y % 2; x < width(); x += 2) {
                p.drawPoint(x, y);
            }
        }
    }

private:
    ColorRef m_colour;
    bool m_dotted;
};

// White (or coloured) text on black: the legend's texts and connection boxes.
void OnBlack(QWidget* widget, ColorRef text) {
    // Sets both text roles because labels take their colour from WindowText while buttons may use
    // ButtonText. The palette is copied from the widget, so its other colours stay as they were.
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, ColorFromRef(text));
    pal.setColor(QPalette::ButtonText, ColorFromRef(text));
    pal.setColor(QPalette::Window, Qt::black);
    widget->setPalette(pal);
    // Buttons fill with their button colour unless told otherwise.
    widget->setBackgroundRole(QPalette::Window);
    widget->setAutoFillBackground(true);
}

// options() hands out a reference, so the settings are changed in place inside the edit;
// ApplyOptions comes last, once the whole set and the maximum length are written. Calling this
// again with other limits, as InitControls does, overwrites the earlier ones.
void SetUpNumericField(CMyEdit* edit, float minimum, float maximum, int length) {
    EditOptions& o = edit->options();
    o.keyFilter = 1;
    o.charFilter = 1;
    o.integerMode = 1;
    o.minValue = minimum;
    o.maxValue = maximum;
    o.signalErrors = 1;
    edit->setMaxLength(length);
    edit->ApplyOptions();
}

} // namespace

// ---------------------------------------------------------------------------------------------

CGraphArea::CGraphArea(const TrafficState& traffic, QWidget* parent, ContextImage& image,
                       const std::atomic<std::uint32_t>& usedUnit)
    : QWidget(parent), m_traffic(traffic), m_image(image), m_usedUnit(usedUnit) {
    // Tells Qt not to erase the background before a paint. paintEvent must therefore fill the
    // whole rectangle itself before it draws, or old pixels would remain between the curves.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(kGraphPeriods, 160);
}

void CGraphArea::paintEvent(QPaintEvent* /*event*/) {
    ++m_paints;
    QPainter p(this);
    const GraphArea area{0, 0, width(), height()};
    p.fillRect(rect(), Qt::black);

    const QPen grid = GraphPen(kGraphGridColour);
    p.setPen(grid);
    for (int y : GraphHorizontalGrid(area)) {
        // The area's right and bottom are exclusive, hence the - 1: in a graph 400 pixels wide the
        // last column is 399.
        p.drawLine(area.left, y, area.right - 1, y);
    }
    const std::int32_t period = SafeGraphPeriod(m_image.graphRefreshPeriod);
    for (int x : GraphVerticalGrid(area, m_traffic.HistoryIndex, period)) {
        // Ends one pixel above the last row: with a height of 160 the rows run to 159 and the line
        // stops at 158.
        p.drawLine(x, area.top, x, area.bottom - 2);
    }

    // The unit is atomic and may change during a paint. It is read once here, so that the scale
    // range and the curve points of one picture are computed in the same unit.
    const std::uint32_t unit = m_usedUnit.load();
    const GraphRange range =
        GraphScaleRange(m_image.graphScale, m_image.graphUserMinimum, m_image.graphUserMaximum, unit);
    const QPen clip = GraphPen(kGraphClipColour);
    for (const GraphCurve& curve : GraphCurves(m_traffic, m_image)) {
        const QPen pen = GraphPen(curve.colour, curve.wide ? 2 : 1, curve.dotted);
        const std::vector<GraphPoint> points = GraphCurvePoints(curve.values, area, range, unit);
        // Starts at 1 because a segment needs a predecessor: five points give four segments, while
        // no point or a single one draws nothing. Counting up to size() - 1 instead would wrap
        // around on an empty vector, as the size is unsigned.
        for (std::size_t i = 1; i < points.size(); ++i) {
            const GraphPoint& a = points[i - 1];
            const GraphPoint& b = points[i];
            // A segment that ends at a clipped point is drawn with the clip pen.
            p.setPen(b.clip == GraphClip::None ? pen : clip);
            p.drawLine(a.x, a.y, b.x, b.y);
        }
    }
}

// ---------------------------------------------------------------------------------------------

CThroughput::CThroughput(TrafficState& traffic, QWidget* parent, ContextImage& image,
                         const std::atomic<std::uint32_t>& usedUnit, std::function<bool()> scenarioRunning,
                         HelpPageService& help)
    : QWidget(parent), m_image(image), m_scenarioRunning(std::move(scenarioRunning)), m_helpPages(help),
      m_state(traffic, image, usedUnit) {
    // Has to run first: it creates m_bar, which the timer's handler and SetRange use. The timer's
    // first tick can only arrive from the event loop, so the range set after start() is in place
    // by then.
    BuildLayout();
    m_timer = new QTimer(this);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Positions 0 to 100 make 101 steps, so at 50 ms a step one sweep lasts about 5 seconds;
        // after 100 the next value, 101, becomes 0. The timer keeps running while the bar is
        // hidden.
        const int next = m_bar->GetPos() + 1;
        m_bar->SetPos(next > 100 ? 0 : next);
    });
    m_timer->start();
    m_bar->SetRange(0, 100);
}

void CThroughput::BuildLayout() {
    // The parts are built without a parent; adding them to the page's layout makes the page their
    // owner. BuildScenarioNotice must run before the rows are put together, since it creates
    // m_help, m_scenarioText and m_bar, and ConnectControls comes last because it needs the
    // finished controls.
    const DialogUnits du(this);
    QLayout* graphColumn = BuildGraph(du);
    QWidget* display = BuildDisplayGroup();
    QWidget* configuration = BuildConfigurationGroup(du);
    BuildScenarioNotice();

    auto* top = new QHBoxLayout;
    top->addLayout(graphColumn, 1);
    top->addWidget(display);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(configuration, 1);
    bottom->addWidget(m_help, 0, Qt::AlignBottom);
    auto* page = new QVBoxLayout(this);
    page->addLayout(top, 1);
    page->addLayout(bottom);
    page->addWidget(m_scenarioText);
    page->addWidget(m_bar);
    KeepCaptionsVisible(this);
    ConnectControls();
}

// The graph with its scale labels on the left and the time-unit line under it. The labels' column
// reaches half a label above the graph and into the time-unit line's row, so that the top and
// bottom labels stand whole, centred on the graph's top and bottom lines.
QLayout* CThroughput::BuildGraph(const DialogUnits& du) {
    // Traffic and units are taken from m_state, so the curves are drawn from the same sources as
    // the state's labels.
    m_graph = new CGraphArea(m_state.Traffic(), nullptr, m_image, m_state.Units());
    m_graph->setObjectName(QStringLiteral("graphArea"));
    m_graph->setMinimumSize(du.X(250), du.Y(150));
    m_graph->installEventFilter(this);
    m_labelColumn = new QWidget;
    // The width is fixed from a long sample text, so the graph does not shift sideways when the
    // captions change with the scale or the unit.
    m_labelColumn->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("9999.99 Gib/s")) + 6);
    m_labelColumn->installEventFilter(this);
    const char* defaults[] = {"10 Mb/s", "8 Mb/s", "6 Mb/s", "4 Mb/s", "2 Mb/s", "2 Mb/s"};
    // The labels are plain children without a layout; PlaceScaleLabels positions them by hand. The
    // array holds six texts, so kGraphLabels must not exceed 6. Apply replaces these texts with
    // the state's.
    for (int i = 0; i < kGraphLabels; ++i) {
        auto* label = new QLabel(QString::fromUtf8(defaults[i]), m_labelColumn);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_scaleLabels[static_cast<std::size_t>(i)] = label;
    }
    const int labelHeight = m_scaleLabels[0]->sizeHint().height();
    m_timeUnit = ColouredLabel(QString(), kTimeUnitColour);
    m_timeUnit->setAlignment(Qt::AlignCenter);
    m_timeUnit->setMinimumHeight(labelHeight);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    // A row's least height stays what it is at every scale of the layouts.
    grid->setRowMinimumHeight(0, (labelHeight + 1) / 2);
    grid->addWidget(m_labelColumn, 0, 0, 3, 1);
    grid->addWidget(m_graph, 1, 1);
    grid->addWidget(m_timeUnit, 2, 1);
    grid->setRowStretch(1, 1);
    return grid;
}

// Graphical Display: the view, the totals' legend, Tx/Rx, the connections and their colours.
QWidget* CThroughput::BuildDisplayGroup() {
    auto* display = CaptionedGroup(QStringLiteral("Graphical Display"));
    auto* displayLayout = new QVBoxLayout(display);
    const char* views[] = {"Sender+ Receiver", "Sender", "Receiver"};
    auto* viewRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(views[i]));
        // The view buttons and Tx/Rx end up under the same parent, where auto-exclusive radio
        // buttons would form one group of five and checking Tx would clear the view. Without it
        // Apply alone decides what is checked; it also restores a button that a second click has
        // just unchecked.
        radio->setAutoExclusive(false);
        m_viewButtons[static_cast<std::size_t>(i)] = radio;
        viewRow->addWidget(radio);
    }
    displayLayout->addLayout(viewRow);
    auto* totals = new QWidget;
    OnBlack(totals, kWhite);
    auto* totalsLayout = new QGridLayout(totals);
    totalsLayout->setContentsMargins(6, 4, 6, 4);
    auto* totalTx = new QLabel(QStringLiteral("Total Tx"));
    auto* totalRx = new QLabel(QStringLiteral("Total Rx"));
    OnBlack(totalTx, kGraphTxColour);
    OnBlack(totalRx, kGraphRxColour);
    totalsLayout->addWidget(new LegendSample(kGraphTxColour, false), 0, 0);
    totalsLayout->addWidget(totalTx, 0, 1);
    totalsLayout->addWidget(new LegendSample(kGraphRxColour, false), 1, 0);
    totalsLayout->addWidget(totalRx, 1, 1);
    totalsLayout->setColumnStretch(1, 1);
    displayLayout->addWidget(totals);
    m_tx = new QRadioButton(QStringLiteral("Tx"));
    m_rx = new QRadioButton(QStringLiteral("Rx"));
    auto* txRx = new QHBoxLayout;
    for (QRadioButton* radio : {m_tx, m_rx}) {
        radio->setAutoExclusive(false);
        txRx->addWidget(radio);
    }
    txRx->addStretch(1);
    displayLayout->addLayout(txRx);
    auto* connectionsFrame = new CSxGroupBox(QString());
    auto* legend = new QWidget;
    OnBlack(legend, kWhite);
    auto* connectionsLayout = new QGridLayout(legend);
    connectionsLayout->setContentsMargins(4, 2, 4, 2);
    connectionsLayout->setHorizontalSpacing(10);
    connectionsLayout->setVerticalSpacing(0);
    auto* frameLayout = new QVBoxLayout(connectionsFrame);
    frameLayout->addWidget(legend);
    for (int n = 0; n < kCnxCount; ++n) {
        // The black cell behind each legend row.
        auto* cell = new QWidget;
        OnBlack(cell, kWhite);
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(2, 0, 2, 0);
        // The number is one-based and padded to two digits: n = 0 reads "#01" and n = 9 reads
        // "#10".
        auto* box = new QCheckBox(QString::asprintf("#%2.2d", n + 1));
        OnBlack(box, kWhite);
        m_connections[static_cast<std::size_t>(n)] = box;
        cellLayout->addWidget(box);
        cellLayout->addWidget(new LegendSample(GraphConnectionColour(n), GraphConnectionDotted(n)));
        // Fills column by column, eight to a column: n = 7 goes to row 7 of column 0, n = 8 to row
        // 0 of column 1.
        connectionsLayout->addWidget(cell, n % 8, n / 8);
        // n is captured by value, so the handler still knows its own connection after the loop has
        // ended.
        connect(box, &QCheckBox::clicked, this, [this, n] {
            m_state.OnCnxCheck(n);
            Apply();
        });
    }
    displayLayout->addWidget(connectionsFrame);
    m_sum = new QCheckBox(QStringLiteral("Sum of all Connections"));
    displayLayout->addWidget(m_sum);
    m_reset = new QPushButton(QStringLiteral("Reset Display"));
    displayLayout->addWidget(m_reset);
    return display;
}

// Display Configuration: the graph period and the scale.
QWidget* CThroughput::BuildConfigurationGroup(const DialogUnits& du) {
    auto* configuration = CaptionedGroup(QStringLiteral("Display Configuration"));
    auto* configurationLayout = new QHBoxLayout(configuration);
    auto* periodCaption =
        new QLabel(QStringLiteral("Refresh time for the graphic display (1 to 60 seconds)"));
    periodCaption->setWordWrap(true);
    periodCaption->setFixedWidth(du.X(90));
    m_period = new CMyEdit;
    m_period->setFixedWidth(du.X(20));
    auto* periodColumn = new QHBoxLayout;
    periodColumn->addWidget(periodCaption);
    periodColumn->addWidget(m_period, 0, Qt::AlignVCenter);
    configurationLayout->addLayout(periodColumn);
    auto* link = CaptionedGroup(QStringLiteral("Physical Link Throughput"), 0);
    auto* linkLayout = new QGridLayout(link);
    const char* scales[] = {"10 Mb/s", "100 Mb/s", "1 Gb/s", "10 Gb/s", "User-defined scale:"};
    // The index is the button's identity elsewhere: 0 to 3 select an entry of kGraphFixedScales, 4
    // is the user-defined scale, and Apply compares it with the view's scaleButton. Reordering the
    // texts means changing those places too.
    for (int i = 0; i < kGraphScaleButtons; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(scales[i]));
        radio->setAutoExclusive(false);
        m_scaleButtons[static_cast<std::size_t>(i)] = radio;
    }
    for (int i = 0; i < 4; ++i) {
        linkLayout->addWidget(m_scaleButtons[static_cast<std::size_t>(i)], 0, i);
    }
    linkLayout->addWidget(m_scaleButtons[4], 1, 0, 1, 2);
    // The numbers and units in both captions are only a start; Apply overwrites them with the
    // state's captions.
    m_minimumCaption = new QLabel(QStringLiteral("Minimum Value (from 0 to 9,999,999 kb/s):"));
    m_maximumCaption = new QLabel(QStringLiteral("Maximum Value (from 1 to 10,000,000 kb/s):"));
    m_minimum = new CMyEdit;
    m_maximum = new CMyEdit;
    for (CMyEdit* edit : {m_minimum, m_maximum}) {
        edit->setFixedWidth(du.X(40));
    }
    linkLayout->addWidget(m_minimumCaption, 2, 0, 1, 3);
    linkLayout->addWidget(m_minimum, 2, 3);
    linkLayout->addWidget(m_maximumCaption, 3, 0, 1, 3);
    linkLayout->addWidget(m_maximum, 3, 3);
    configurationLayout->addWidget(link, 1);
    return configuration;
}

// Help, and the notice shown while a scenario runs.
void CThroughput::BuildScenarioNotice() {
    m_help = new QPushButton(QStringLiteral("Help"));
    m_scenarioText = ColouredLabel(
        QString::fromUtf8("The Automation Tool for Ondara V2 Vareveze is running a scenario. You can "
                          "view the statistics in the different tabs only."),
        kScenarioTextColour);
    m_bar = new CGradientProgressCtrl;
    m_bar->setFixedHeight(4);
    // Both start hidden; RedrawGraph is the place that shows them, depending on m_scenarioRunning.
    m_scenarioText->hide();
    m_bar->hide();
    // Their place stays taken, so the page (and the window) keep their size when a scenario starts.
    for (QWidget* w : {static_cast<QWidget*>(m_scenarioText), static_cast<QWidget*>(m_bar)}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
}

// The buttons use clicked rather than toggled: clicked comes from the user and not from
// setChecked, so Apply can set the checks without calling these handlers again. Each handler first
// changes the state and then calls Apply; the other way round the page would show the previous
// state.
void CThroughput::ConnectControls() {
    // The buttons set every check themselves (plain radio buttons; the boxes follow the settings).
    connect(m_viewButtons[0], &QRadioButton::clicked, this, [this] {
        m_state.OnViewBoth();
        Apply();
    });
    connect(m_viewButtons[1], &QRadioButton::clicked, this, [this] {
        m_state.OnViewSender();
        Apply();
    });
    connect(m_viewButtons[2], &QRadioButton::clicked, this, [this] {
        m_state.OnViewReceiver();
        Apply();
    });
    connect(m_tx, &QRadioButton::clicked, this, [this] {
        m_state.OnShowTx();
        Apply();
    });
    connect(m_rx, &QRadioButton::clicked, this, [this] {
        m_state.OnShowRx();
        Apply();
    });
    connect(m_sum, &QCheckBox::clicked, this, [this] {
        m_state.OnSumOfAllConnections();
        Apply();
    });
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_state.OnResetDisplay();
        Apply();
    });
    for (int i = 0; i < 4; ++i) {
        connect(m_scaleButtons[static_cast<std::size_t>(i)], &QRadioButton::clicked, this, [this, i] {
            m_state.OnFixedScale(kGraphFixedScales[static_cast<std::size_t>(i)]);
            Apply();
        });
    }
    connect(m_scaleButtons[4], &QRadioButton::clicked, this, [this] {
        m_state.OnUserScale();
        Apply();
    });
    connect(m_help, &QPushButton::clicked, this, &CThroughput::OnHelp);
    // textChanged also fires when the program changes the text, so the texts InitControls writes
    // reach the state as well. Storing a text does not apply it; that happens in eventFilter.
    connect(m_period, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_state.SetPeriodText(t.toStdString()); });
    connect(m_minimum, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_state.SetMinimumText(t.toStdString()); });
    connect(m_maximum, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_state.SetMaximumText(t.toStdString()); });
    for (CMyEdit* edit : {m_period, m_minimum, m_maximum}) {
        edit->installEventFilter(this);
    }
}

bool CThroughput::eventFilter(QObject* watched, QEvent* event) {
    // Whichever of the graph and the column the layout moves last, the labels follow it.
    const bool moved = event->type() == QEvent::Resize || event->type() == QEvent::Move;
    // Returning false lets the widget handle its own move or resize as usual. Both widgets are
    // watched because the label positions depend on the geometry of both.
    if ((watched == m_graph || watched == m_labelColumn) && moved) {
        PlaceScaleLabels();
        return false;
    }
    const bool field = watched == m_period || watched == m_minimum || watched == m_maximum;
    if (!field) {
        return QWidget::eventFilter(watched, event);
    }
    // Key_Return is the main key and Key_Enter the one on the keypad; both count.
    const bool enter =
        event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                              static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
    // FocusOut also arrives when the whole window loses focus, so switching to another program
    // applies the typed value too. The state takes the text it stored from textChanged, which is
    // why nothing is read from the edit here.
    if (enter || event->type() == QEvent::FocusOut) {
        if (watched == m_period) {
            m_state.ApplyGraphPeriod();
        } else if (watched == m_minimum) {
            m_state.ApplyUserMinimum();
        } else {
            m_state.ApplyUserMaximum();
        }
        Apply();
        // Enter is consumed; leaving the field goes on as usual.
        return enter;
    }
    return QWidget::eventFilter(watched, event);
}

void CThroughput::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A scenario may have started or ended while the page was hidden; this brings the notice and
    // bar up to date along with the graph.
    RedrawGraph(true);
}

void CThroughput::PlaceScaleLabels() {
    // The graph and the column are both the page's children: the graph in the column's coordinates.
    const QRect graph = m_graph->geometry().translated(-m_labelColumn->pos());
    const int labelHeight = m_scaleLabels[0]->sizeHint().height();
    // QRect's right() and bottom() are the last pixel inside, while GraphArea wants the exclusive
    // edge as in paintEvent. A graph from y = 8 with a height of 200 has bottom() 207, so 208 is
    // passed.
    const std::array<int, kGraphLabels> tops =
        GraphLabelTops({graph.left(), graph.top(), graph.right() + 1, graph.bottom() + 1}, labelHeight);
    for (int i = 0; i < kGraphLabels; ++i) {
        // The two pixels left free keep the right-aligned text off the column's edge.
        m_scaleLabels[static_cast<std::size_t>(i)]->setGeometry(0, tops[static_cast<std::size_t>(i)],
                                                                m_labelColumn->width() - 2, labelHeight);
    }
}

// Loads the state from the settings first, since the limits, lengths and texts below come from it.
// Limits and lengths go in before the texts: QLineEdit cuts a text to its current maximum length,
// so a longer new value would lose digits under an old, shorter limit.
void CThroughput::InitControls() {
    const GraphPageState::FieldTexts texts = m_state.InitControls();
    const GraphControlsView& v = m_state.View();
    SetUpNumericField(m_minimum, 0.0f, static_cast<float>(v.minimumLimit), v.minimumLength);
    SetUpNumericField(m_maximum, 1.0f, static_cast<float>(v.maximumLimit), v.maximumLength);
    // Two characters are just enough for the upper limit of 60.
    SetUpNumericField(m_period, 1.0f, 60.0f, 2);
    m_minimum->setText(QString::fromStdString(texts.minimum));
    m_maximum->setText(QString::fromStdString(texts.maximum));
    m_period->setText(QString::fromStdString(texts.period));
    Apply();
    // Apply redraws only when the state has asked for it; after a reload the graph is drawn again
    // in either case.
    RedrawGraph(true);
}

void CThroughput::RefreshLabels() {
    UpdateScaleLabels();
}

void CThroughput::UpdateScaleLabels() {
    m_state.RefreshLabels();
    Apply();
}

// Copies the whole view each time instead of tracking what changed, so it can be called after any
// action, repeatedly. It leaves the text of the three number fields alone, so a value being typed
// in one field is not overwritten by a click elsewhere.
void CThroughput::Apply() {
    const GraphControlsView& v = m_state.View();
    for (int i = 0; i < kGraphScaleButtons; ++i) {
        // At most one button matches; a scaleButton outside the index range would leave them all
        // unchecked.
        m_scaleButtons[static_cast<std::size_t>(i)]->setChecked(i == v.scaleButton);
    }
    // Only the four fixed scales have captions that follow the state; the fifth button keeps its
    // text.
    for (int i = 0; i < 4; ++i) {
        m_scaleButtons[static_cast<std::size_t>(i)]->setText(
            QString::fromStdString(v.fixedScaleCaptions[static_cast<std::size_t>(i)]));
    }
    m_minimumCaption->setText(QString::fromStdString(v.minimumCaption));
    m_maximumCaption->setText(QString::fromStdString(v.maximumCaption));
    m_minimumCaption->setEnabled(v.rangeFieldsEnabled);
    m_maximumCaption->setEnabled(v.rangeFieldsEnabled);
    m_minimum->EnableWindow(v.rangeFieldsEnabled);
    m_maximum->EnableWindow(v.rangeFieldsEnabled);
    for (auto [edit, invalid] :
         {std::pair{m_minimum, v.minimumInvalid}, std::pair{m_maximum, v.maximumInvalid}}) {
        // ApplyOptions is called only when the colour really changes. redText is an integer flag,
        // so it is turned into a bool before the comparison.
        if ((edit->options().redText != 0) != invalid) {
            edit->options().redText = invalid ? 1 : 0;
            edit->ApplyOptions();
        }
    }
    for (int i = 0; i < kGraphLabels; ++i) {
        m_scaleLabels[static_cast<std::size_t>(i)]->setText(
            QString::fromStdString(v.scaleLabels[static_cast<std::size_t>(i)]));
    }
    m_timeUnit->setText(QString::fromStdString(v.timeUnitLine));
    for (int i = 0; i < 3; ++i) {
        m_viewButtons[static_cast<std::size_t>(i)]->setChecked(i == v.view);
    }
    for (int n = 0; n < kCnxCount; ++n) {
        QCheckBox* box = m_connections[static_cast<std::size_t>(n)];
        box->setChecked(v.connectionChecked[static_cast<std::size_t>(n)]);
        box->setEnabled(v.connectionsEnabled);
    }
    m_tx->setChecked(v.txChecked);
    m_rx->setChecked(!v.txChecked);
    m_tx->setEnabled(v.txRxEnabled);
    m_rx->setEnabled(v.txRxEnabled);
    m_sum->setChecked(v.sumChecked);
    m_sum->setEnabled(v.sumEnabled);
    // The state counts its requests, and the page remembers the last count it served. If one
    // action raises the count from 3 to 5, a single redraw follows and 5 is remembered; an
    // unchanged count costs no repaint.
    if (m_state.RedrawRequests() != m_appliedRedraws) {
        m_appliedRedraws = m_state.RedrawRequests();
        RedrawGraph(true);
    }
}

void CThroughput::RedrawGraph(bool /*erase*/) {
    // Every paint draws the whole area (it is opaque), so erasing first adds nothing.
    m_graph->update();
    // Asked anew at each redraw, so a scenario's start or end shows at the next call of this
    // method, not at the moment it happens. The function must not be empty: calling an empty
    // std::function throws.
    const bool scenario = m_scenarioRunning();
    m_scenarioText->setVisible(scenario);
    m_bar->setVisible(scenario);
}

void CThroughput::OnHelp() {
    m_helpPages.ShowHelpPage("HELP-THROUGHPUT");
}

} // namespace ondara
