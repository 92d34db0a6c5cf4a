#include "main_program/controls/colour_combo_box.h"

#include "main_program/controls/control_colors.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace ondara {

CMyComboBox::CMyComboBox(int controlId, QWidget* parent) : QComboBox(parent), m_controlId(controlId) {
    // The open list takes the row's shade as well.
    if (const auto shade = RowComboShade(m_controlId)) {
        QPalette listPalette = view()->palette();
        listPalette.setColor(QPalette::Base, ColorFromRef(*shade));
        listPalette.setColor(QPalette::Text, Qt::black);
        view()->setPalette(listPalette);
    }
}

void CMyComboBox::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter p(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (const auto shade = RowComboShade(m_controlId)) {
        const QColor background = ColorFromRef(*shade);
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window}) {
            option.palette.setColor(role, background);
        }
        // A disabled list keeps the style's grey text, so the row shows what is locked.
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
            option.palette.setColor(QPalette::Active, role, Qt::black);
            option.palette.setColor(QPalette::Inactive, role, Qt::black);
        }
    }
    // The field is drawn as a flat field, as the row's edits are: a button face would lighten the
    // shade until light and dark rows look alike.
    QStyleOptionComboBox frame = option;
    frame.editable = RowComboShade(m_controlId).has_value();
    p.drawComplexControl(QStyle::CC_ComboBox, frame);
    p.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace ondara
