/*
 * Shows a ScenarioLines object in a Qt list view and carries the user's selection back to it. The
 * model supplies just the number of rows; the delegate asks GeometryOf for segment positions and
 * paints them from the records. ApplySelection copies the selection from the lines to Qt, and
 * OnSelectionChanged copies it the other way, with m_applying keeping the first from setting off
 * the second. After lines are added or removed, Reload must run so that the view learns the new
 * row count; for a change of selection, mark or countdown ShowState is enough.
 */
#include "automation/editor/scenario_list_box.h"

#include "common/widgets/color_ref.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>

#include <algorithm>

namespace ondara {

namespace {

constexpr int kMarkerLeft = 3;
constexpr int kBorderWidth = 1;

// Positions are computed in 64 bits and limited here, so the later casts to int cannot overflow,
// however deep the indent or long the text.
std::int64_t Clamp(std::int64_t x) {
    return std::clamp<std::int64_t>(x, 0, kMaxLineExtent);
}

} // namespace

ScenarioListModel::ScenarioListModel(const ScenarioLines& lines, QObject* parent)
    : QAbstractListModel(parent), m_lines(lines) {}

// A valid parent is a row of the list, and rows have no children.
int ScenarioListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_lines.Count();
}

QVariant ScenarioListModel::data(const QModelIndex& /*index*/, int /*role*/) const {
    // Every line is drawn by the delegate from its record; the item strings are empty.
    return {};
}

// The model announces changes in no other way, so the view trusts its old rows until this is
// called.
void ScenarioListModel::Reset() {
    beginResetModel();
    endResetModel();
}

ScenarioLineDelegate::ScenarioLineDelegate(ScenarioListBox& list)
    : QStyledItemDelegate(&list), m_list(list) {}

void ScenarioLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const ScenarioLines& lines = m_list.Lines();
    const int line = index.row();
    if (!lines.Valid(line)) {
        return;
    }
    painter->save();
    const QRect row = option.rect;
    // The whole width of the line, whatever part of it is scrolled into view.
    const int viewportRight = m_list.viewport()->width();
    // Scrolled 100 pixels to the right, the row starts at -100; in a viewport 400 wide the fill is
    // then at least 500 wide and reaches the right edge even when the row is shorter.
    const QRect full(row.left(), row.top(), std::max(row.width(), viewportRight - row.left()), row.height());
    const QColor highlight = m_list.palette().color(QPalette::Active, QPalette::Highlight);
    const int marked = lines.MarkedLine();
    // The same rule as ScenarioLines::Highlighted, which picks the text colours below, so text and
    // background agree: the selection counts only while no line is marked.
    if (marked == -1) {
        painter->fillRect(full, lines.Selected(line) ? highlight : m_list.palette().color(QPalette::Base));
    } else {
        painter->fillRect(full, m_list.palette().color(QPalette::Base));
        if (line == marked) {
            QRect markRect = full;
            // The mark's background starts after the margin, leaving the base colour behind the
            // triangle drawn at the end.
            markRect.setLeft(row.left() + kLineMargin);
            painter->fillRect(markRect, lines.MarkIsCurrent() ? highlight : ColorFromRef(kFailedLineColour));
        }
    }
    const bool highlighted = lines.Highlighted(line);
    painter->setFont(m_list.font());
    const LineGeometry geometry = m_list.GeometryOf(line);
    for (const LineGeometry::Placed& placed : geometry.segments) {
        painter->setPen(ColorFromRef(SegmentColour(placed.segment.kind, highlighted)));
        // The keyword and the comment expand tabs (the list uses tab stops); values do not.
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        const bool expandTabs = placed.segment.kind != SegmentKind::kValue;
        // Segments cut at kMaxLineExtent can have equal left and right edges; the box still gets a
        // width of one pixel.
        const QRect box(row.left() + placed.left, row.top(), std::max(placed.right - placed.left, 1),
                        row.height());
        painter->drawText(box, flags | (expandTabs ? Qt::TextExpandTabs : 0),
                          QString::fromStdString(placed.segment.text));
    }
    if (line == marked) {
        const QColor marker = ColorFromRef(lines.MarkIsCurrent() ? kCurrentMarkerColour : kFailedLineColour);
        painter->setPen(QPen(marker, 1));
        painter->setBrush(marker);
        const int top = row.top();
        painter->drawPolygon(QPolygon(
            {QPoint(kMarkerLeft, top + 3), QPoint(kMarkerLeft + 6, top + 8), QPoint(kMarkerLeft, top + 13)}));
    }
    painter->restore();
}

// The width comes from the same geometry that paint uses, so the horizontal scroll range fits what
// is drawn.
QSize ScenarioLineDelegate::sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& index) const {
    const LineGeometry geometry = m_list.GeometryOf(index.row());
    return {geometry.right + 3 * kBorderWidth, m_list.LineHeight()};
}

ScenarioListBox::ScenarioListBox(ScenarioLines& lines, SettingsSource settings, std::function<bool()> idle,
                                 QWidget* parent)
    : QListView(parent), m_lines(lines), m_settings(std::move(settings)), m_idle(std::move(idle)) {
    // Read before the model is set, so that the first row widths are measured with the real
    // settings. Without a source the default settings stay.
    if (m_settings) {
        m_paintSettings = m_settings();
    }
    m_model = new ScenarioListModel(m_lines, this);
    m_delegate = new ScenarioLineDelegate(*this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The menu is requested from mousePressEvent instead, after the selection has been adjusted to
    // the click.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAutoFillBackground(true);
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would be to the wrong object.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ScenarioListBox::OnSelectionChanged);
}

// A font height of 12 gives 15, so 16 is used; a height of 20 gives 23.
int ScenarioListBox::LineHeight() const {
    // Room for the 10-pixel marker and its 3-pixel margins.
    return std::max(fontMetrics().height() + 3, 16);
}

// Places the segments one after another from the indent's left edge, with a gap before all but the
// first. Starting at 100 with texts 30 and 20 wide, the first runs from 100 to 130 and the second
// starts at 130 + kSegmentGap. A line outside the list gives no segments and a right edge of 0.
LineGeometry ScenarioListBox::GeometryOf(int line) const {
    LineGeometry geometry;
    if (!m_lines.Valid(line)) {
        return geometry;
    }
    const CommandRecord& record = m_lines.Line(line);
    const std::vector<LineSegment> segments =
        CommandLineSegments(record, m_paintSettings, m_lines.Highlighted(line), m_lines.Countdown());
    const QFontMetrics metrics = fontMetrics();
    std::int64_t left = Clamp(LineLeftEdge(record.indent));
    bool first = true;
    for (const LineSegment& segment : segments) {
        if (!first) {
            left = Clamp(left + kSegmentGap);
        }
        first = false;
        const std::int64_t right =
            Clamp(left + metrics.horizontalAdvance(QString::fromStdString(segment.text)));
        geometry.segments.push_back({segment, static_cast<int>(left), static_cast<int>(right)});
        left = right;
    }
    geometry.right = static_cast<int>(left);
    return geometry;
}

void ScenarioListBox::Reload() {
    m_applying = true;
    // Taken before the reset, which makes the view forget its current index. It is restored by row
    // number, and only if that row still exists.
    const int caret = CaretLine();
    m_model->Reset();
    if (m_lines.Valid(caret)) {
        // NoUpdate moves the caret alone; the selection is applied separately from ScenarioLines.
        selectionModel()->setCurrentIndex(m_model->index(caret), QItemSelectionModel::NoUpdate);
    }
    m_applying = false;
    ApplySelection();
}

void ScenarioListBox::ShowState() {
    ApplySelection();
    viewport()->update();
}

void ScenarioListBox::MoveCaretTo(int line) {
    if (!m_lines.Valid(line)) {
        return;
    }
    // Guarded so that moving the caret during a run is not taken for a selection made by the user.
    m_applying = true;
    const QModelIndex index = m_model->index(line);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
    m_applying = false;
}

int ScenarioListBox::CaretLine() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ScenarioListBox::ApplySelection() {
    m_applying = true;
    QItemSelection selection;
    for (const int line : m_lines.Selection()) {
        const QModelIndex index = m_model->index(line);
        selection.select(index, index);
    }
    // One call replaces the whole selection; when no line is selected, the empty selection clears
    // the view.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_applying = false;
    viewport()->update();
}

void ScenarioListBox::OnSelectionChanged() {
    // The change came from this widget's own code, and ScenarioLines already holds the right
    // state.
    if (m_applying) {
        return;
    }
    std::vector<int> selected;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        selected.push_back(index.row());
    }
    std::sort(selected.begin(), selected.end());
    m_lines.SetSelection(selected);
    // Without an `idle` function the list counts as idle. Selecting all rows of a part with three
    // commands leaves 0 to 2 selected and drops the placeholder at 3, which then has to be shown
    // in the view as well. During a run the placeholder may stay selected.
    if ((!m_idle || m_idle()) && m_lines.DeselectPlaceholderAmongCommands()) {
        ApplySelection();
    }
    viewport()->update();
    emit selectionEdited();
}

void ScenarioListBox::paintEvent(QPaintEvent* event) {
    // The settings are read again before the lines are drawn, so a change made elsewhere (time
    // reference, units, port) shows at the next repaint.
    if (m_settings) {
        const LineTextSettings settings = m_settings();
        if (settings.usedUnit != m_paintSettings.usedUnit ||
            settings.useLocalTime != m_paintSettings.useLocalTime) {
            // Stored before the base class paints, so this repaint already uses the new texts.
            // Their widths may differ, so the rows are laid out again.
            m_paintSettings = settings;
            scheduleDelayedItemsLayout();
        }
    }
    QListView::paintEvent(event);
}

void ScenarioListBox::mousePressEvent(QMouseEvent* event) {
    // Right clicks skip the base class, whose own selection handling would compete with the rules
    // below.
    if (event->button() != Qt::RightButton) {
        QListView::mousePressEvent(event);
        return;
    }
    const QModelIndex hit = indexAt(event->position().toPoint());
    const int line = hit.isValid() ? hit.row() : -1;
    // A click on an unselected line selects it alone; on a selected line the whole selection is
    // kept, so the menu can act on several lines. Below the last line nothing changes.
    if (line != -1 && !m_lines.Selected(line)) {
        m_lines.ClearSelection();
        m_lines.Select(line, true);
    }
    if (line != -1 && !m_lines.IsPlaceholder(line)) {
        m_lines.Select(line, true);
    }
    ApplySelection();
    emit selectionEdited();
    emit contextMenuRequested(event->globalPosition().toPoint(), line);
    // The receiver has shown its menu by now and the lines may have changed, so the index is
    // checked again. The placeholder was selected only to serve as the menu's anchor and is
    // released.
    if (line != -1 && m_lines.Valid(line) && m_lines.IsPlaceholder(line)) {
        m_lines.Select(line, false);
        ApplySelection();
        emit selectionEdited();
    }
}

void ScenarioListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit lineDoubleClicked();
    }
}

void ScenarioListBox::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    emit focusEntered();
}

} // namespace ondara
