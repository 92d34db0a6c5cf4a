/*
 * Makes Qt's Fusion style and installs it application-wide; QApplication takes ownership, so
 * nothing is deleted here.
 */
#include "main_program/controls/visual_style.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace ondara {

bool UseProgramStyle() {
    QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"));
    if (style == nullptr) {
        return false;
    }
    QApplication::setStyle(style);
    return true;
}

} // namespace ondara
