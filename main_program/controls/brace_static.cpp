#include "main_program/controls/brace_static.h"

#include "main_program/controls/control_geometry.h"
#include "main_program/core/context_image.h"

#include <QPainter>

namespace ondara {

CMetafile::CMetafile(const ContextImage& image, QWidget* parent) : QWidget(parent), m_image(image) {}

void CMetafile::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    // Read at every paint, so the brace shows the mode that holds now.
    const QColor colour = m_image.unitaryMode != 0
                              ? palette().color(QPalette::Disabled, QPalette::WindowText)
                              : QColor(Qt::black);
    p.setPen(QPen(colour, 2, Qt::SolidLine));
    const auto points = BracePoints(width(), height());
    p.drawPolyline(points.data(), static_cast<int>(points.size()));
}

} // namespace ondara
