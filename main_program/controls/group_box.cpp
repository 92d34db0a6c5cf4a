/*
 * Draws a group box frame and its caption from stored colours, font and alignment. The setters
 * only store values, some with an optional repaint; painting measures the caption, has the
 * geometry code place the lines and the gap, then draws the frame and puts the text in the gap.
 * Size hints use the same padded caption and font as painting, so the two must change together.
 */
#include "main_program/controls/group_box.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace ondara {

// The system colours are copied from m_shadow and m_highlight, which works because those two
// members are declared first and so are initialised first.
CSxGroupBox::CSxGroupBox(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), m_shadow(ColorRefOf(QApplication::palette().color(QPalette::Dark))),
      m_highlight(ColorRefOf(QApplication::palette().color(QPalette::Light))), m_systemShadow(m_shadow),
      m_systemHighlight(m_highlight), m_captionFont(QStringLiteral("MS Sans Serif")) {
    m_captionFont.setPointSizeF(9.6);
    m_captionFont.setWeight(QFont::Normal);
}

void CSxGroupBox::SetBorderColors(ColorRef shadow, ColorRef highlight, bool redraw) {
    // The system colours saved at construction are restored here, so a caller can undo its own
    // colours by passing 0.
    m_shadow = shadow == 0 ? m_systemShadow : shadow;
    m_highlight = highlight == 0 ? m_systemHighlight : highlight;
    if (redraw) {
        update();
    }
}

void CSxGroupBox::SetCaptionColors(ColorRef text, ColorRef background, bool redraw) {
    m_captionText = text;
    m_captionBackground = background;
    if (redraw) {
        update();
    }
}

void CSxGroupBox::SetAlignment(int alignment) {
    // No repaint is requested, so a visible box shows the new alignment only at its next paint.
    m_alignment = GroupBoxAlignmentOf(alignment);
}

QSize CSxGroupBox::minimumSizeHint() const {
    QSize size = QGroupBox::minimumSizeHint();
    if (!title().isEmpty()) {
        const int caption =
            QFontMetrics(m_captionFont).horizontalAdvance(QStringLiteral(" %1 ").arg(title()));
        // The caption starts 8 pixels in; leave the same on its right before the frame's corner.
        size.setWidth(std::max(size.width(), caption + 2 * 8 + 2));
    }
    size.setWidth(std::max(size.width(), m_leastWidth));
    return size;
}

void CSxGroupBox::SetLeastWidth(int width) {
    if (width != m_leastWidth) {
        m_leastWidth = width;
        // Makes the surrounding layout ask for the minimum size again; without it the new width
        // would wait for some other layout change.
        updateGeometry();
    }
}

void CSxGroupBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    const QString padded = title().isEmpty() ? QString() : QStringLiteral(" %1 ").arg(title());
    const QFontMetrics captionMetrics(m_captionFont);
    const int cx = padded.isEmpty() ? 0 : captionMetrics.horizontalAdvance(padded);
    const int cy = captionMetrics.height();
    // The top line's height comes from the box's own font, the gap's width from the caption font.
    // An empty title gives a width of 0, which closes the gap.
    const GroupBoxSegments s = ComputeGroupBox(rect(), fontMetrics().height(), cx, m_alignment, isFlat());

    const bool enabled = isEnabled();
    // A disabled box goes back to the system colours whatever SetBorderColors chose. The array
    // order must match the pen numbers in the chains, 0 for shadow and 1 for highlight.
    const QColor pens[2] = {ColorFromRef(enabled ? m_shadow : m_systemShadow),
                            ColorFromRef(enabled ? m_highlight : m_systemHighlight)};
    for (const auto& [pen, points] : s.chains) {
        p.setPen(QPen(pens[pen], 1, Qt::SolidLine, Qt::SquareCap));
        p.drawPolyline(points.data(), static_cast<int>(points.size()));
    }
    if (padded.isEmpty()) {
        return;
    }
    p.setFont(m_captionFont);
    // Centres the caption on the top line: with a text height of 16 the box starts 8 pixels above
    // it.
    const QRect box(s.x1, s.lineY - cy / 2, cx, cy);
    constexpr int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    if (!enabled) {
        // The embossed look of a disabled caption.
        p.setPen(palette().color(QPalette::Light));
        // The light copy goes first, one pixel down and right, so that the grey text covers it
        // where they overlap.
        p.drawText(box.translated(1, 1), flags, padded);
        p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        p.drawText(box, flags, padded);
        return;
    }
    // Here the background copy stays in place and the caption itself moves one pixel down and
    // right over it.
    if (m_captionBackground != 0) {
        p.setPen(ColorFromRef(m_captionBackground));
        p.drawText(box, flags, padded);
        p.setPen(ColorFromRef(m_captionText));
        p.drawText(box.translated(1, 1), flags, padded);
        return;
    }
    p.setPen(ColorFromRef(m_captionText));
    p.drawText(box, flags, padded);
}

} // namespace ondara
