/*
 * Shows the result lines of one part under a title and a progress bar, and offers a menu of
 * commands on them. The lines belong to the part: the model only counts them and the delegate
 * measures and paints them, both through references to the same vector. Whoever changes that
 * vector must then call LineAdded or Reload, because the view learns of new rows only through the
 * model. A menu choice is not carried out here but goes to the host as a command id.
 */
#include "automation/editor/results_pane.h"

#include "automation/engine/results_pane_rules.h"
#include "common/widgets/color_ref.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>

#include <algorithm>

namespace ondara {

namespace {

constexpr int kDateGap = 15;
constexpr int kTextGap = 4;
constexpr int kBorderWidth = 1;

// Trace menu command ids.
enum TraceCommand : int {
    kCmdClearScenarioResults = 32818,
    kCmdSaveScenarioResults = 32819,
    kCmdResultsOptions = 32820,
    kCmdClearSenderResults = 32821,
    kCmdClearReceiverResults = 32822,
    kCmdSaveReceiverResults = 32823,
    kCmdSaveSenderResults = 32824,
};

} // namespace

// The row count is a copy, so it can differ from the vector until Reset or Appended runs. The
// vector must outlive the model.
ResultsModel::ResultsModel(const std::vector<ResultLine>& lines, QObject* parent)
    : QAbstractListModel(parent), m_lines(lines), m_rows(static_cast<int>(lines.size())) {}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

// No role has a value, because ResultsDelegate reads the lines itself by row number.
QVariant ResultsModel::data(const QModelIndex& /*index*/, int /*role*/) const {
    return {};
}

// The copied count catches up between the begin and end calls, so the view never sees it change
// unannounced.
void ResultsModel::Reset() {
    beginResetModel();
    m_rows = static_cast<int>(m_lines.size());
    endResetModel();
}

void ResultsModel::Appended() {
    const int rows = static_cast<int>(m_lines.size());
    // Without growth there is no insertion to announce, for example when lines were cleared before
    // one was added: with 5 known rows and 1 now, the range would run from 5 to 0.
    if (rows <= m_rows) {
        Reset();
        return;
    }
    // Lines added since the last count go in as one range: 5 known and 8 now give rows 5 to 7.
    beginInsertRows(QModelIndex(), m_rows, rows - 1);
    m_rows = rows;
    endInsertRows();
}

ResultsDelegate::ResultsDelegate(const std::vector<ResultLine>& lines, const ToolState& state,
                                 QObject* parent)
    : QStyledItemDelegate(parent), m_lines(lines), m_state(state) {}

void ResultsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const int row = index.row();
    // The vector may have shrunk before the model was told, so the row is checked against the
    // vector itself.
    if (row < 0 || row >= static_cast<int>(m_lines.size())) {
        return;
    }
    const ResultLine& line = m_lines[static_cast<std::size_t>(row)];
    const QWidget* widget = option.widget;
    painter->save();
    const QRect rect = option.rect;
    // The background reaches at least the widget's width, so a row narrower than the pane is still
    // filled to the edge.
    const int right = widget != nullptr ? std::max(rect.right(), widget->width()) : rect.right();
    painter->fillRect(QRect(rect.left(), rect.top(), right - rect.left() + 1, rect.height()),
                      option.palette.color(QPalette::Base));
    painter->setPen(ColorFromRef(ResultLineColour(line)));
    const QString date = QString::fromStdString(ResultDisplayDate(line, m_state.useLocalTime.load()));
    const QString text = QString::fromStdString(line.text);
    const QFontMetrics metrics(option.font);
    const int dateWidth = metrics.horizontalAdvance(date) + kDateGap;
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter->drawText(QRect(rect.left(), rect.top(), dateWidth, rect.height()), flags, date);
    painter->drawText(
        QRect(rect.left() + dateWidth, rect.top(), metrics.horizontalAdvance(text) + kTextGap, rect.height()),
        flags, text);
    painter->restore();
}

// The width must cover what paint draws, or the horizontal scroll range will not fit the text. A
// date 120 wide and a text 200 wide give 120 + 15 + 200 + 4 + 3 = 342.
QSize ResultsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    const QFontMetrics metrics(option.font);
    int width = 0;
    if (row >= 0 && row < static_cast<int>(m_lines.size())) {
        const ResultLine& line = m_lines[static_cast<std::size_t>(row)];
        width = metrics.horizontalAdvance(
                    QString::fromStdString(ResultDisplayDate(line, m_state.useLocalTime.load()))) +
                kDateGap + metrics.horizontalAdvance(QString::fromStdString(line.text)) + kTextGap +
                3 * kBorderWidth;
    }
    return {width, metrics.height() + 2};
}

ResultsPane::ResultsPane(ScenarioPart& part, bool sender, PartHost& host, QWidget* parent)
    : QWidget(parent), m_part(part), m_sender(sender), m_host(host) {
    m_title = new QLabel(QStringLiteral("Execution Results"), this);
    m_title->setObjectName("resultsTitle");
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, ColorFromRef(kResultsTitleColour));
    m_title->setPalette(titlePalette);
    m_title->setAlignment(Qt::AlignCenter);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("resultsProgress");
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_list = new QListView(this);
    m_list->setObjectName(sender ? "senderResults" : "receiverResults");
    m_model = new ResultsModel(m_part.results, this);
    m_list->setModel(m_model);
    // The delegate needs the same vector as the model, since it looks lines up by the model's row
    // numbers.
    m_list->setItemDelegate(new ResultsDelegate(m_part.results, host.State(), this));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The list's own context menu handling is off; eventFilter opens the menu on the right button
    // press instead.
    m_list->setContextMenuPolicy(Qt::NoContextMenu);
    // Mouse presses arrive at the viewport but focus changes at the list, so both are watched.
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    m_timer.setInterval(kProgressTickMs);
    // Each tick works out the next position from the present one alone, so the bar shows activity
    // and not a measured share of the work.
    connect(&m_timer, &QTimer::timeout, this,
            [this] { m_progress->setValue(NextProgressPosition(m_progress->value())); });
    // Focus given to the pane lands on the list, whose FocusIn event then raises focusEntered.
    setFocusProxy(m_list);
    LayOut();
}

void ResultsPane::Reload() {
    m_model->Reset();
}

void ResultsPane::LineAdded() {
    // The model must take in the new row first; until then its last index is still the previous
    // line.
    m_model->Appended();
    const QModelIndex last = m_model->index(m_model->rowCount() - 1);
    m_list->setCurrentIndex(last);
    m_list->scrollTo(last);
}

void ResultsPane::StartProgress() {
    m_timer.start();
}

void ResultsPane::StopProgress() {
    m_timer.stop();
    // Without this the bar would stay where the last tick left it.
    m_progress->setValue(0);
}

void ResultsPane::Refresh() {
    // The date texts change width with the time reference.
    m_model->Reset();
    m_list->viewport()->update();
}

void ResultsPane::LayOut() {
    const QFontMetrics metrics(m_title->font());
    const int titleWidth = std::min(metrics.horizontalAdvance(m_title->text()) + 8, width());
    const int titleHeight = metrics.height();
    const int left = (width() - titleWidth) / 2;
    m_title->setGeometry(left, 1, titleWidth, titleHeight);
    const int progressTop = titleHeight + 2;
    const int progressHeight = 6;
    m_progress->setGeometry(left, progressTop, titleWidth, progressHeight);
    // The list starts at 24 or lower down: a title height of 13 gives 15 + 6 + 2 = 23, so 24 is
    // used, while a height of 16 gives 18 + 6 + 2 = 26.
    const int listTop = std::max(24, progressTop + progressHeight + 2);
    // A pane shorter than listTop gives the list a height of 0, not a negative one.
    m_list->setGeometry(0, listTop, width(), std::max(0, height() - listTop));
}

void ResultsPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

bool ResultsPane::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed here and still goes on to the list.
    if (event->type() == QEvent::FocusIn && watched == m_list) {
        emit focusEntered();
    }
    if (event->type() == QEvent::MouseButtonPress && watched == m_list->viewport()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // Focus moves before the menu opens, so focusEntered is emitted first if the list did
            // not have the focus yet.
            m_list->setFocus(Qt::MouseFocusReason);
            ShowTraceMenu(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ResultsPane::ShowTraceMenu(QPoint globalPos) {
    ResultsPaneState state;
    // The state is gathered anew at each click, so the items match the lines and the run state of
    // that moment.
    state.hasLines = !m_part.results.empty();
    state.runState = m_host.State().State();
    state.partEnded = m_part.resultsEnded;
    state.senderPane = m_sender;
    if (!ResultsMenuShown(state)) {
        return;
    }
    const ResultsMenuItems items = ResultsMenuEnabling(state);
    QMenu menu(this);
    menu.setObjectName("traceContextMenu");
    const auto add = [&](const char* text, int id, bool enabled) {
        QAction* action = menu.addAction(QString::fromUtf8(text));
        action->setEnabled(enabled);
        action->setData(id);
    };
    add("Clear Scenario Results", kCmdClearScenarioResults, items.clearScenario);
    add("Clear Sender Part Results", kCmdClearSenderResults, items.clearSenderPart);
    add("Clear Receiver Part Results", kCmdClearReceiverResults, items.clearReceiverPart);
    menu.addSeparator();
    add("Save Scenario Results", kCmdSaveScenarioResults, items.saveScenario);
    add("Save Receiver Part Results", kCmdSaveReceiverResults, items.saveReceiverPart);
    add("Save Sender Part Results", kCmdSaveSenderResults, items.saveSenderPart);
    menu.addSeparator();
    add("Options ...", kCmdResultsOptions, items.options);
    // The call waits until the menu closes and returns null when it is dismissed, in which case no
    // command runs.
    if (QAction* chosen = menu.exec(globalPos)) {
        m_host.RunCommand(chosen->data().toInt());
    }
}

} // namespace ondara
