/*
 * Fills the fixed kArrowPolygon with one colour for both pen and brush, picked from the state at
 * each paint, so no separate outline shows.
 */
#include "main_program/controls/arrow_static.h"

#include "main_program/controls/control_geometry.h"

#include <QPainter>

namespace ondara {

CArrow::CArrow(QWidget* parent) : QWidget(parent) {}

void CArrow::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    const QColor colour = m_state == 1 ? Qt::white : Qt::black;
    p.setPen(QPen(colour, 1));
    p.setBrush(colour);
    p.drawPolygon(kArrowPolygon.data(), static_cast<int>(kArrowPolygon.size()));
}

} // namespace ondara
