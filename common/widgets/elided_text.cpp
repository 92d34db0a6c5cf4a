/*
 * Draws one line of text, cut to the widget's present width. Painting and the tooltip both take
 * the cut text from ShownText, so they agree on whether it is cut, and a new text, font or size
 * refreshes the tooltip.
 */
#include "common/widgets/elided_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace ondara {

ElidedText::ElidedText(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedText::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    updateGeometry();
    UpdateToolTip();
    update();
}

QString ElidedText::ShownText() const {
    return fontMetrics().elidedText(m_text, Qt::ElideRight, std::max(0, width()));
}

// Rounds up with one pixel to spare, 80.2 giving 82, so that a widget of this width shows its text
// uncut.
QSize ElidedText::sizeHint() const {
    // Eliding measures the text to the fraction of a pixel.
    const int whole = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text))) + 1;
    return {whole, fontMetrics().height() + 2};
}

QSize ElidedText::minimumSizeHint() const {
    // Room for the ellipsis after a few characters.
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(QStringLiteral("xxx…")), metrics.height() + 2};
}

void ElidedText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        UpdateToolTip();
    }
    QWidget::changeEvent(event);
}

void ElidedText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The widget already has its new width here, which ShownText measures against.
    UpdateToolTip();
}

void ElidedText::UpdateToolTip() {
    // An empty tooltip shows nothing, so text that fits gets none.
    setToolTip(ShownText() == m_text ? QString() : m_text);
}

void ElidedText::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    style()->drawItemText(&painter, rect(), Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                          ShownText(), foregroundRole());
}

} // namespace ondara
