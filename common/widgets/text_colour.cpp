/*
 * Recolours a widget's text through a changed copy of its palette, leaving the other roles alone.
 */
#include "common/widgets/text_colour.h"

#include <QPalette>
#include <QWidget>

namespace ondara {

void SetTextColour(QWidget* widget, ColorRef colour) {
    QPalette pal = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // Labels draw with WindowText, line edits with Text and buttons with ButtonText.
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            pal.setColor(group, role, ColorFromRef(colour));
        }
    }
    widget->setPalette(pal);
}

} // namespace ondara
