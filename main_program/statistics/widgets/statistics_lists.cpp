/*
 * Paints the statistics lists row by row and lines widgets up beside them, with ListRowTop and
 * ListRowHeight as the shared geometry, so widgets of equal height have matching rows. In both
 * lists Refresh turns the live traffic state, image and rows into one view per row, compares it
 * with the stored view and repaints just the rows that differ. Painting reads the stored views and
 * not the live state, so a change shows up only after a Refresh. SetupColumns and SetupRows do a
 * first Refresh and repaint everything. Which kind of row a list builds depends on its mode flags,
 * which are read anew at each Refresh and paint.
 */
#include "main_program/statistics/widgets/statistics_lists.h"

#include "common/widgets/color_ref.h"
#include "main_program/core/readiness.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/statistics/statistic_columns.h"
#include "main_program/statistics/widgets/column_chooser_dialog.h"
#include "main_program/statistics/widgets/page_helpers.h"
#include "main_program/statistics/widgets/statistics_lists_registry.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>

#include <algorithm>
#include <numeric>

namespace ondara {

namespace {

// Rows count from 0, so the top row takes the even colour.
QColor RowBackground(int n) {
    return ColorFromRef(n % 2 == 0 ? kCellEvenRowColour : kCellOddRowColour);
}

// The grey flag wins over the stored colour and follows the application palette, so greyed text
// adapts to the desktop theme.
QColor TextColour(const ListTextColour& colour) {
    return colour.systemGrey ? QApplication::palette().color(QPalette::Disabled, QPalette::Text)
                             : ColorFromRef(colour.colour);
}

// The bar is one pixel wide with x as its column. Filling the row background would wipe it out, so
// it has to be drawn after that.
void DrawBar(QPainter& p, int x, const QRect& row) {
    p.fillRect(QRect(x, row.top(), 1, row.height()), ColorFromRef(kCellSeparatorColour));
}

} // namespace

CMyListCtrl::CMyListCtrl(TrafficState& traffic, QWidget* parent, ContextImage& image, CnxRows& rows,
                         const std::atomic<std::uint32_t>& usedUnit, StatisticsListsRegistry& lists)
    : QWidget(parent), m_traffic(traffic), m_image(image), m_rows(rows), m_usedUnit(usedUnit),
      m_lists(lists) {
    m_lists.AddList(this);
    // Every row paints its whole background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Leaves room for 12 pixels a row plus 4 more.
    setMinimumHeight(kListRows * 12 + 4);
}

// Worked out from the current height on each call, so nothing has to be updated on a resize.
// Painting, tooltip hit tests and partial updates all go through it and therefore agree.
QRect CMyListCtrl::RowRect(int n) const {
    const int h = ListRowHeight(height());
    return {0, ListRowTop(height(), n), width(), h};
}

// Runs from the view's text start to one pixel short of the right edge, where the border is drawn:
// width 100 and start 10 give 89 pixels, 10 to 98. The lower limit of 0 covers a list narrower
// than the text start.
QRect CMyListCtrl::TextRect(int n) const {
    const QRect row = RowRect(n);
    const int x = m_views[static_cast<std::size_t>(n)].textX;
    return {x, row.top(), std::max(0, width() - 1 - x), row.height()};
}

// Painting and the tooltip test both use this result, so a tooltip appears exactly when the drawn
// text has been cut. Rows with values have no such text and give an empty string.
QString CMyListCtrl::ShownText(int n) const {
    const StatisticsRowView& view = m_views[static_cast<std::size_t>(n)];
    if (view.showsValues) {
        return {};
    }
    return fontMetrics().elidedText(QString::fromStdString(view.text), Qt::ElideRight, TextRect(n).width());
}

bool CMyListCtrl::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const QPoint at = static_cast<QHelpEvent*>(event)->pos();
        for (int n = 0; n < kListRows; ++n) {
            if (!RowRect(n).contains(at) || m_views[static_cast<std::size_t>(n)].showsValues) {
                continue;
            }
            const QString whole = QString::fromStdString(m_views[static_cast<std::size_t>(n)].text);
            if (ShownText(n) != whole) {
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), whole, this, RowRect(n));
                return true;
            }
        }
        // Reached when the pointer is over no shortened text: a tip left from another row is
        // removed, and ignoring the event lets the parent widget offer its own.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void CMyListCtrl::SetupColumns() {
    // The first call builds the list; every call takes the current titles and measures again.
    m_initialised = true;
    // The flag is true for the receiver list, the reverse of m_senderList.
    m_lists.WriteColumnTitles(!m_senderList, m_image);
    Refresh();
    update();
}

// The dialog is modal and blocks here until it closes. The titles are rewritten only on
// acceptance, while the rows are rebuilt and repainted after a cancel as well.
void CMyListCtrl::ChooseColumns() {
    CChooseColumns chooser(m_senderList, window(), m_image);
    if (chooser.exec() == QDialog::Accepted) {
        m_lists.WriteColumnTitles(!m_senderList, m_image);
    }
    Refresh();
    update();
}

// Takes the live values for one row. A sender row also depends on the readiness of its connection,
// a receiver row on the receiving flag; the unit is loaded from its atomic for each row.
StatisticsRowView CMyListCtrl::BuildView(int n) {
    const auto index = static_cast<std::size_t>(n);
    if (m_senderList) {
        return BuildSenderRow(m_traffic, n, m_traffic.SenderStatus[index], m_image,
                              IsSenderCnxReady(n, m_image, m_rows, m_traffic.senderAccess),
                              m_usedUnit.load());
    }
    return BuildReceiverRow(m_traffic.ReceiverStatus[index], m_image.ReceiverCnx[n], m_image,
                            m_rows.receivingFlag.load(), m_usedUnit.load());
}

void CMyListCtrl::Refresh() {
    const bool receiver = !m_senderList;
    std::array<bool, kStatisticCount> separators{};
    const auto& columns = receiver ? m_image.ReceiverStatsColumns : m_image.SenderStatsColumns;
    for (int k = 0; k < kStatisticCount; ++k) {
        separators[static_cast<std::size_t>(k)] = SeparatorAfterColumn(columns, k, receiver);
    }
    // A moved separator crosses every row, so a change in any column forces all rows to be
    // replaced even where their contents are equal.
    const bool all = separators != m_separators;
    m_separators = separators;
    // Counts the rows replaced by this Refresh: 2 when two views differ, kListRows when the
    // separators changed. Whole-widget updates are not counted.
    m_lastRepainted = 0;
    for (int n = 0; n < kListRows; ++n) {
        StatisticsRowView view = BuildView(n);
        // Must come before the view is moved into the store below. The hook runs on each Refresh
        // whose view carries a button state, changed or not; a view without one leaves the button
        // alone.
        if (view.enableRowButton && m_rowButtonHook) {
            m_rowButtonHook(n, *view.enableRowButton);
        }
        if (all || !(view == m_views[static_cast<std::size_t>(n)])) {
            m_views[static_cast<std::size_t>(n)] = std::move(view);
            update(RowRect(n));
            ++m_lastRepainted;
        }
    }
}

// A row is either one line of text or a set of cells. Columns have equal width, and the bar after
// column k stands on the first pixel of the next one: with a width of 60, the bar after column 2
// is at x = 180.
void CMyListCtrl::PaintRow(QPainter& p, int n) {
    const QRect row = RowRect(n);
    p.fillRect(row, RowBackground(n));
    const StatisticsRowView& view = m_views[static_cast<std::size_t>(n)];
    const bool receiver = !m_senderList;
    const int columns = receiver ? kReceiverShownColumns : kSenderShownColumns;
    const int w = ListColumnWidth(width(), columns);
    auto separators = [&] {
        for (int k = 0; k < columns; ++k) {
            if (m_separators[static_cast<std::size_t>(k)]) {
                DrawBar(p, (k + 1) * w, row);
            }
        }
    };
    // A row with neither text nor separators ends up as plain background.
    if (!view.showsValues) {
        if (!view.text.empty()) {
            p.setPen(ColorFromRef(view.textColour));
            p.drawText(TextRect(n), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ShownText(n));
        }
        if (view.separators) {
            separators();
        }
        return;
    }
    // Gap in pixels between right-aligned values and the cell's right edge; a 60 pixel receiver
    // cell leaves 57 for the text.
    const int margin = receiver ? 3 : 1;
    p.setPen(ColorFromRef(view.valueColour));
    for (int k = 0; k < columns; ++k) {
        const std::string& text = view.cells[static_cast<std::size_t>(k)];
        const QRect cell(k * w, row.top(), w, row.height());
        if (!text.empty()) {
            if (IsCentredCellText(text)) {
                p.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(text));
            } else {
                p.drawText(cell.adjusted(0, 0, -margin, 0),
                           Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                           QString::fromStdString(text));
            }
        }
        if (m_separators[static_cast<std::size_t>(k)]) {
            DrawBar(p, (k + 1) * w, row);
        }
    }
}

void CMyListCtrl::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setClipRegion(event->region());
    // The widget is declared opaque, so Qt does not erase it first; this fill covers the pixels
    // that no row reaches.
    p.fillRect(rect(), palette().color(QPalette::Base));
    for (int n = 0; n < kListRows; ++n) {
        if (event->region().intersects(RowRect(n))) {
            PaintRow(p, n);
        }
    }
    // The list's border.
    p.setPen(palette().color(QPalette::Mid));
    // Drawn last so that row backgrounds cannot cover it. A one-pixel outline reaches one pixel
    // past the rectangle's size, hence the reduction: a 100 by 50 list uses 99 by 49.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CMyListCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

void CMyListCtrl::changeEvent(QEvent* event) {
    // A new font measures the rows again.
    if (event->type() == QEvent::FontChange) {
        update();
    }
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------

CMyListCtrl2::CMyListCtrl2(TrafficState& traffic, QWidget* parent, ContextImage& image, CnxRows& rows)
    : QWidget(parent), m_traffic(traffic), m_image(image), m_rows(rows) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(kListRows * 12 + 4);
}

// Only stores the settings; they show at the next repaint. The last three flags matter only while
// the list has fewer than two field columns.
void CMyListCtrl2::SetMarkerMode(bool on, bool a, bool b, bool c) {
    m_markerMode = on;
    m_markerA = a;
    m_markerB = b;
    m_markerC = c;
}

// The list becomes the Qt parent of the fields and so deletes them with itself. Null entries leave
// their row empty. Reparenting hides a widget, so a field added once the list is on screen needs a
// show() call.
void CMyListCtrl2::AddFieldColumn(const std::array<QWidget*, kListRows>& fields, int stretch) {
    FieldColumn column;
    for (int n = 0; n < kListRows; ++n) {
        QWidget* field = fields[static_cast<std::size_t>(n)];
        if (field != nullptr) {
            field->setParent(this);
        }
        column.fields[static_cast<std::size_t>(n)] = field;
    }
    // At least 1, so each column gets a share and the total of the stretches cannot be zero.
    column.stretch = std::max(stretch, 1);
    m_columns.push_back(column);
    // A new column narrows the earlier ones, so all fields are placed again.
    PlaceFields();
}

QRect CMyListCtrl2::RowRect(int n) const {
    return {0, ListRowTop(height(), n), width(), ListRowHeight(height())};
}

// Gives one edge more than there are columns, from 0 to the full width. Each edge comes from the
// running sum of stretches, so rounding does not build up: width 200 with stretches 1, 2, 1 gives
// 0, 50, 150, 200. Without columns the result is just 0.
std::vector<int> CMyListCtrl2::ColumnEdges() const {
    std::vector<int> edges{0};
    const int total = std::accumulate(m_columns.begin(), m_columns.end(), 0,
                                      [](int s, const FieldColumn& c) { return s + c.stretch; });
    int used = 0;
    for (const FieldColumn& column : m_columns) {
        used += column.stretch;
        edges.push_back(total > 0 ? width() * used / total : width());
    }
    return edges;
}

std::vector<int> CMyListCtrl2::MarkerPositions() const {
    if (!m_markerMode) {
        return {};
    }
    if (m_columns.size() > 1) {
        // Fields laid out by the page: the bars part their columns.
        const std::vector<int> edges = ColumnEdges();
        // Drops the two outer edges, which coincide with the list's sides: 0, 50, 150, 200 leaves
        // bars at 50 and 150.
        return {edges.begin() + 1, edges.end() - 1};
    }
    return MarkerBarPositions(m_markerA, m_markerB, m_markerC);
}

void CMyListCtrl2::PlaceFields() {
    const std::vector<int> edges = ColumnEdges();
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        for (int n = 0; n < kListRows; ++n) {
            QWidget* field = m_columns[c].fields[static_cast<std::size_t>(n)];
            if (field == nullptr) {
                continue;
            }
            const QRect row = RowRect(n);
            // Keeps the field clear of bars and border by 2 pixels at the sides and 1 above and
            // below. A column from 50 to 150 gives a field at 52 that is 96 wide.
            field->setGeometry(edges[c] + 2, row.top() + 1, edges[c + 1] - edges[c] - 4, row.height() - 2);
        }
    }
}

void CMyListCtrl2::SetupRows() {
    m_initialised = true;
    Refresh();
    // Needed because Refresh requests no repaint outside destination mode or when no view has
    // changed.
    update();
}

// Views exist only for destination mode; in the other modes the rows are background, bars and
// child fields.
void CMyListCtrl2::Refresh() {
    if (!m_destinationMode) {
        return;
    }
    for (int n = 0; n < kListRows; ++n) {
        DestinationRowView view = BuildDestinationRow(
            n, m_image, m_rows, m_traffic.SenderStatus[static_cast<std::size_t>(n)].state.Load());
        if (!(view == m_views[static_cast<std::size_t>(n)])) {
            m_views[static_cast<std::size_t>(n)] = std::move(view);
            update(RowRect(n));
        }
    }
}

// Fits the address at paint time by measuring candidates in the list's current font, while the
// stored view keeps the full address.
QString CMyListCtrl2::ShownAddress(int n) const {
    const QFontMetrics metrics(font());
    const std::string fitted =
        FitDestinationText(m_views[static_cast<std::size_t>(n)].address, [&](const std::string& t) {
            return metrics.horizontalAdvance(QString::fromStdString(t));
        });
    return QString::fromStdString(fitted);
}

void CMyListCtrl2::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setClipRegion(event->region());
    p.fillRect(rect(), palette().color(QPalette::Base));
    const std::vector<int> markers = MarkerPositions();
    // The address takes 80 percent and the port the rest: a width of 300 puts the bar at 240 and
    // leaves 60 for the port. Multiplying before dividing keeps the integer result accurate.
    const int addressWidth = width() * 80 / 100;
    for (int n = 0; n < kListRows; ++n) {
        const QRect row = RowRect(n);
        if (!event->region().intersects(row)) {
            continue;
        }
        p.fillRect(row, RowBackground(n));
        if (m_destinationMode) {
            const DestinationRowView& view = m_views[static_cast<std::size_t>(n)];
            p.setPen(TextColour(view.addressColour));
            p.drawText(QRect(5, row.top(), addressWidth - 5, row.height()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ShownAddress(n));
            p.setPen(TextColour(view.portColour));
            p.drawText(QRect(addressWidth, row.top(), width() - addressWidth, row.height()),
                       Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(view.port));
            DrawBar(p, addressWidth, row);
        } else {
            for (int x : markers) {
                DrawBar(p, x, row);
            }
        }
    }
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CMyListCtrl2::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The fields are in no Qt layout, so they keep their old geometry unless they are placed here.
    PlaceFields();
    update();
}

// ---------------------------------------------------------------------------------------------

ListRowStrip::ListRowStrip(QWidget* parent) : QWidget(parent) {}

// Rows out of range are ignored, but the widget itself must not be null. The strip becomes its
// parent, and the layout around is told that the preferred width may have changed.
void ListRowStrip::SetRowWidget(int row, QWidget* widget) {
    if (row < 0 || row >= kListRows) {
        return;
    }
    widget->setParent(this);
    m_widgets[static_cast<std::size_t>(row)] = widget;
    updateGeometry();
}

// As wide as the widest row widget prefers, with 20 pixels a row plus 4; rows without a widget do
// not count.
QSize ListRowStrip::sizeHint() const {
    int w = 0;
    for (QWidget* widget : m_widgets) {
        if (widget != nullptr) {
            w = std::max(w, widget->sizeHint().width());
        }
    }
    return {w, kListRows * 20 + 4};
}

// Each widget fills its whole row and takes its position here.
void ListRowStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (int n = 0; n < kListRows; ++n) {
        if (QWidget* widget = m_widgets[static_cast<std::size_t>(n)]) {
            const int h = ListRowHeight(height());
            widget->setGeometry(0, ListRowTop(height(), n), width(), h);
        }
    }
}

} // namespace ondara
