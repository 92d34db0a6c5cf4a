#include "common/widgets/typed_char.h"

#include <QKeyEvent>

namespace ondara {

char32_t TypedChar(const QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return ||
        key == Qt::Key_Enter) {
        return 0;
    }
    if ((event->modifiers() & Qt::ControlModifier) != 0) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            return static_cast<char32_t>(key - Qt::Key_A + 1);
        }
        if (key == Qt::Key_Backspace) {
            return 127;
        }
    }
    if (key == Qt::Key_Backspace) {
        return 8;
    }
    const QString text = event->text();
    if (text.isEmpty()) {
        return 0;
    }
    return text.toUcs4().value(0);
}

bool AltTyped(const QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    return (mods & Qt::AltModifier) != 0 && (mods & Qt::ControlModifier) == 0 && TypedChar(event) != 0;
}

} // namespace ondara
