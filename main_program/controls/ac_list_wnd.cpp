/*
 * Shows the auto-complete list under its field and turns mouse, scroll bar and timer events into
 * calls on the model, which holds the entries, top and highlight. Setup must come first, as it
 * supplies the history and the row height. FilterHistory then sizes, places and shows the window,
 * or hides it when nothing matches. Showing starts the watch on the owner window, and hiding by
 * any route passes through hideEvent, which stops the timers and resets the model. The scroll bar
 * only mirrors the model's top entry and is brought back in step by UpdateScrollRange.
 */
#include "main_program/controls/ac_list_wnd.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace ondara {

namespace {

constexpr int kBorder = 1;
constexpr int kGripLines = 20;

int ScrollExtent(const QWidget* widget) {
    return widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

} // namespace

CACListWnd::CACListWnd(QLineEdit* field)
    : QWidget(field,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_field(field), m_scrollBar(new QScrollBar(Qt::Vertical, this)) {
    // Together with the window flags and the NoFocus policies, this leaves the keyboard focus in
    // the field while the list is open.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events would arrive only with a button held, and the highlight could
    // not follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    const int extent = ScrollExtent(this);
    setMinimumSize(4 * extent, extent + 2 * kBorder);

    m_ownerTimer.setInterval(kOwnerCheckMs);
    connect(&m_ownerTimer, &QTimer::timeout, this, &CACListWnd::CheckOwnerMoved);
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kPickHideMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (m_model.SetTop(value)) {
            update();
        }
    });
    // The window stays on top, so it would float over other applications if it were not hidden
    // when this one goes inactive.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) {
            hide();
        }
    });
}

void CACListWnd::Setup(AcHistory* history) {
    m_field->setMaxLength(80);
    m_model.Setup(history);
    // The row height is used as a divisor, so it must not be 0.
    m_itemHeight = std::max(QFontMetrics(font()).height(), 1);
    PlaceScrollBar();
    UpdateScrollRange();
}

QRect CACListWnd::ClientRect() const {
    return rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
}

QRect CACListWnd::GripRect() const {
    const QRect client = ClientRect();
    const int extent = ScrollExtent(this);
    // QRect::right() is the last column inside the rectangle, hence the + 1: with right 99 and
    // extent 16 the grip covers columns 84 to 99.
    return {client.right() - extent + 1, client.bottom() - extent + 1, extent, extent};
}

bool CACListWnd::ScrollBarShown() const {
    // isVisible() would also be false whenever the list itself is hidden, so the bar's own hidden
    // flag is asked.
    return !m_scrollBar->isHidden();
}

void CACListWnd::PlaceScrollBar() {
    const QRect client = ClientRect();
    const int extent = ScrollExtent(this);
    // The bar stops above the grip square in the bottom-right corner.
    m_scrollBar->setGeometry(client.right() - extent + 1, client.top(), extent,
                             std::max(client.height() - extent, 0));
}

void CACListWnd::UpdateScrollRange() {
    // The division counts whole rows only; a partly visible last row does not count as shown when
    // scrolling.
    const auto shown = m_model.UpdateScrollRange(ClientRect().height() / m_itemHeight);
    if (!shown) {
        return;
    }
    // Setting the range can clamp the bar's old value and emit valueChanged, which would write
    // that value into the model before its own top is copied here.
    const QSignalBlocker block(m_scrollBar);
    m_scrollBar->setRange(0, m_model.MaxTop());
    m_scrollBar->setPageStep(std::max(m_model.VisibleRows(), 1));
    m_scrollBar->setValue(m_model.Top());
    m_scrollBar->setVisible(*shown);
}

int CACListWnd::FilterHistory(int start, const std::string& text, bool showAll) {
    if (m_model.FilterHistory(start, text, showAll) < 0) {
        hide();
        return -1;
    }
    // A hide still pending from an earlier click would otherwise close the list just being shown.
    m_hideTimer.stop();
    // Ten matches at 16 pixels a row give 8 * 16 + 2 = 130, as PreferredRows stops at 8.
    const int height = m_model.PreferredRows() * m_itemHeight + 2 * kBorder;
    const QPoint below = m_field->mapToGlobal(QPoint(0, m_field->height()));
    const QSize size = HasUserSize() ? m_userSize.size() : QSize(m_field->width(), height);
    setGeometry(QRect(below, size));
    // These calls cannot be left to resizeEvent: none comes when the size stays the same, though
    // the number of entries may have changed.
    PlaceScrollBar();
    UpdateScrollRange();
    show();
    raise();
    update();
    return 1;
}

void CACListWnd::ShowWholeHistory() {
    if (m_model.ShowWholeHistory() > 0) {
        FilterHistory(0, std::string(), true);
    }
}

std::string CACListWnd::MoveSelection(ListKey key) {
    std::string text = m_model.MoveSelection(key);
    UpdateScrollRange();
    update();
    return text;
}

bool CACListWnd::SetSelection(int index) {
    const bool result = m_model.SetSelection(index);
    UpdateScrollRange();
    update();
    return result;
}

int CACListWnd::EntryAt(QPoint point) const {
    const QRect client = ClientRect();
    if (!client.contains(point) || (ScrollBarShown() && point.x() >= m_scrollBar->geometry().left())) {
        return -1;
    }
    // With top 3, a row height of 16 and the client area starting at y 1, a point at y 40 gives 3
    // + 39 / 16 = 5.
    const int entry = m_model.Top() + (point.y() - client.top()) / m_itemHeight;
    return entry < m_model.Count() ? entry : -1;
}

// Inverse of the row arithmetic in EntryAt, so the two must change together. Entries above the top
// get a rectangle above the client area.
QRect CACListWnd::EntryRect(int entry) const {
    const QRect client = ClientRect();
    const int width = client.width() - (ScrollBarShown() ? ScrollExtent(this) : 0);
    return {client.left(), client.top() + (entry - m_model.Top()) * m_itemHeight, width, m_itemHeight};
}

void CACListWnd::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QPalette& pal = palette();
    // Filling the whole window first and the client area over it leaves the border as a frame.
    painter.fillRect(rect(), pal.color(QPalette::WindowText));
    const QRect client = ClientRect();
    painter.fillRect(client, pal.color(QPalette::Base));
    painter.setClipRect(client);

    const auto& shown = m_model.Shown();
    // ClearEntries empties the shown list but leaves the count, so both limits are checked.
    for (int entry = m_model.Top(); entry < m_model.Count() && entry < static_cast<int>(shown.size());
         ++entry) {
        const QRect row = EntryRect(entry);
        if (row.top() > client.bottom()) {
            break;
        }
        QColor textColor = pal.color(QPalette::Text);
        if (entry == m_model.Selected()) {
            painter.fillRect(row, pal.color(QPalette::Highlight));
            textColor = pal.color(QPalette::HighlightedText);
        }
        painter.setPen(textColor);
        const QRect textRect = row.adjusted(2, 0, 0, 0);
        const QString text = QString::fromStdString(shown[static_cast<std::size_t>(entry)]);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    }

    // Size grip: diagonal lines in the window, face and shadow colours, repeating.
    const QRect grip = GripRect();
    // The grip is drawn last and over the rows; moving the clip keeps its lines inside the square.
    painter.setClipRect(grip);
    if (ScrollBarShown()) {
        painter.fillRect(grip, pal.color(QPalette::Button));
    }
    const QColor pens[4] = {pal.color(QPalette::Base), pal.color(QPalette::Button), pal.color(QPalette::Dark),
                            pal.color(QPalette::Dark)};
    for (int i = 0; i < kGripLines; ++i) {
        painter.setPen(pens[i % 4]);
        const int reach = i * grip.width() / kGripLines;
        painter.drawLine(grip.right() - reach, grip.bottom(), grip.right(), grip.bottom() - reach);
    }
}

void CACListWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceScrollBar();
    UpdateScrollRange();
    // Only a press on the grip first sets the user size. Recording each resize would turn the
    // automatic size from FilterHistory into a fixed one.
    if (HasUserSize()) {
        m_userSize = geometry();
    }
}

void CACListWnd::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        hide();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Tested before the entries, because without a scroll bar the grip lies over the rows and a
    // press there would pick one.
    if (GripRect().contains(point)) {
        m_userSize = geometry();
        m_resizing = true;
        m_resizeStart = event->globalPosition().toPoint();
        m_sizeAtStart = size();
        return;
    }
    const int entry = EntryAt(point);
    if (entry < 0) {
        // A press on the blank space below the entries keeps the list open, while one on the
        // border closes it.
        if (!ClientRect().contains(point)) {
            hide();
        }
        return;
    }
    m_model.ScrollToEntry(entry);
    m_model.SetHover(entry);
    UpdateScrollRange();
    // The highlight must be set before the signal, so that a slot calling SelectedText gets the
    // clicked entry. repaint() draws it at once, where update() would wait for the event loop.
    repaint();
    emit entryPicked();
    m_hideTimer.start();
}

void CACListWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (m_resizing) {
        // Measured from the start of the drag, not from the last move, so the grip stays with the
        // pointer after the minimum size has held it back.
        const QPoint delta = event->globalPosition().toPoint() - m_resizeStart;
        resize((m_sizeAtStart + QSize(delta.x(), delta.y())).expandedTo(minimumSize()));
        return;
    }
    setCursor(GripRect().contains(point) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
    const int entry = EntryAt(point);
    if (entry >= 0 && entry != m_model.Selected()) {
        m_model.SetHover(entry);
        update();
    }
}

void CACListWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_resizing = false;
    }
}

void CACListWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

QRect CACListWnd::OwnerRect() const {
    return m_field->window()->frameGeometry();
}

void CACListWnd::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Taken anew at each show, as the position that CheckOwnerMoved compares against.
    m_ownerRect = OwnerRect();
    m_ownerTimer.start();
}

void CACListWnd::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_ownerTimer.stop();
    m_hideTimer.stop();
    m_resizing = false;
    m_model.OnHidden();
    // OnHidden has already set the top to 0, so the bar follows silently.
    const QSignalBlocker block(m_scrollBar);
    m_scrollBar->setValue(0);
}

// Runs on the owner timer while the list is shown. The frame rectangle holds position and size, so
// moving or resizing the dialog closes the list instead of dragging it along.
void CACListWnd::CheckOwnerMoved() {
    // A hidden field (its dialog closed or its page switched away) takes its list along.
    if (!m_field->isVisible() || OwnerRect() != m_ownerRect) {
        hide();
    }
}

} // namespace ondara
