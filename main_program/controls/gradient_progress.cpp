/*
 * Draws a progress bar from its own range, position and colours, and keeps the base QProgressBar
 * in step. Setters store the values and ask for a repaint; painting computes the bands afresh and
 * fills the rest with the background.
 */
#include "main_program/controls/gradient_progress.h"

#include "main_program/controls/gradient_bands.h"

#include <QApplication>
#include <QPainter>

namespace ondara {

CGradientProgressCtrl::CGradientProgressCtrl(QWidget* parent)
    : QProgressBar(parent), m_background(ColorRefOf(QApplication::palette().color(QPalette::Button))) {
    setTextVisible(false);
}

void CGradientProgressCtrl::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    // Set before the repaint, so a new range starts out empty.
    m_position = lower;
    // The base bar only mirrors a usable range (an empty one would make it a busy indicator).
    if (upper > lower) {
        QProgressBar::setRange(lower, upper);
        QProgressBar::setValue(lower);
    }
    update();
}

void CGradientProgressCtrl::SetPos(int position) {
    m_position = position;
    // QProgressBar ignores a value outside its range, so the base gets a clamped one, while GetPos
    // still returns the position as given.
    QProgressBar::setValue(std::clamp(position, minimum(), maximum()));
    update();
}

void CGradientProgressCtrl::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    const GradientPaint paint = ComputeGradientPaint(m_start, m_end, width(), m_lower, m_upper, m_position);
    for (const GradientBand& band : paint.bands) {
        p.fillRect(QRect(band.left, 0, band.right - band.left, height() + 1), ColorFromRef(band.colour));
    }
    if (paint.background) {
        p.fillRect(QRect(paint.backgroundLeft, 0, width() - paint.backgroundLeft, height()),
                   ColorFromRef(m_background));
    }
}

} // namespace ondara
