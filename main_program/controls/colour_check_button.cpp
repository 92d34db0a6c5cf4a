#include "main_program/controls/colour_check_button.h"

#include "main_program/controls/control_colors.h"
#include "main_program/core/context_image.h"

#include <QApplication>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace ondara {

namespace {

// Taken once, as the brush of the first paint: a later change of the system colours is not followed.
QColor FirstButtonFace() {
    static const QColor face = QApplication::palette().color(QPalette::Button);
    return face;
}

} // namespace

CMyButton::CMyButton(const QString& text, int controlId, const ContextImage& image, QWidget* parent)
    : QRadioButton(text, parent), m_controlId(controlId), m_image(image) {}

void CMyButton::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The mode is read at every paint; repainting after a mode change is the page's business.
    const auto colours = ModeRadioColors(m_controlId, m_image.unitaryMode != 0);
    const QColor background = colours && colours->whiteBackground ? QColor(Qt::white) : FirstButtonFace();
    p.fillRect(rect(), background);
    if (colours) {
        option.palette.setColor(QPalette::WindowText, ColorFromRef(colours->text));
        option.palette.setColor(QPalette::ButtonText, ColorFromRef(colours->text));
        option.palette.setColor(QPalette::Window, background);
    }
    p.drawControl(QStyle::CE_RadioButton, option);
}

} // namespace ondara
