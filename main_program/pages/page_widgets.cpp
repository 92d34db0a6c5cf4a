/*
 * Paints two small widgets afresh on each paint event from their current size and state, with no
 * picture kept between calls. The button centres its picture and adds a focus frame; the column
 * cuts its height into bands.
 */
#include "main_program/pages/page_widgets.h"

#include "common/widgets/color_ref.h"
#include "main_program/pages/page_pictures.h"

#include <QPainter>

namespace ondara {

CInterfaceButton::CInterfaceButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CInterfaceButton::sizeHint() const {
    return {18, 18};
}

void CInterfaceButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    const QPixmap picture = InterfaceButtonPicture(isEnabled());
    // Pressed: the picture moves by one pixel, as a bitmap button shows its pressed state.
    const int shift = isDown() ? 1 : 0;
    p.drawPixmap((width() - picture.width()) / 2 + shift, (height() - picture.height()) / 2 + shift, picture);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// At least one row, as paintEvent divides by the count.
CStripedColumn::CStripedColumn(int rows, QWidget* parent) : QWidget(parent), m_rows(rows > 0 ? rows : 1) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CStripedColumn::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    for (int i = 0; i < m_rows; ++i) {
        // Multiplying before dividing spreads the remainder: 100 pixels over 16 rows give edges at
        // 0, 6, 12, 18 and 25, and the last band ends at 100.
        const int top = i * height() / m_rows;
        const int bottom = (i + 1) * height() / m_rows;
        p.fillRect(QRect(0, top, width(), bottom - top),
                   ColorFromRef(i % 2 == 0 ? kLightRowColor : kDarkRowColor));
    }
}

} // namespace ondara
