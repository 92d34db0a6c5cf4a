/*
 * A line edit that filters what is entered by the rules in NumericCharPasses and judges the
 * finished text by NumericTextValid. Typed keys, pasted text and the validator all consult the
 * same m_range, so the mode set last governs every one of them.
 */
#include "main_program/controls/numeric_input.h"

#include "common/widgets/typed_char.h"

#include <QKeyEvent>

namespace ondara {

CInput::CInput(QWidget* parent) : QLineEdit(parent) {
    // A Windows edit takes no dropped text.
    setAcceptDrops(false);
    // The filter captures this and reads m_range at each call, so a later change of mode needs no
    // new validator.
    setValidator(new InsertionFilter(
        *this,
        [this](std::string_view current, char32_t ch) { return NumericCharPasses(m_range, current, ch); },
        [] { return true; }));
}

// Leaves the real bounds as they were, so SetRealMode can switch back to them.
void CInput::SetIntegerRange(int min, int max, bool emptyAllowed) {
    m_range.inputMinInt = min;
    m_range.inputMaxInt = max;
    m_range.inputEmptyAllowed = emptyAllowed ? 1 : 0;
    m_range.inputRealMode = 0;
}

void CInput::SetRealRange(double min, double max, bool emptyAllowed) {
    m_range.inputMinReal = min;
    m_range.inputMaxReal = max;
    m_range.inputEmptyAllowed = emptyAllowed ? 1 : 0;
    m_range.inputRealMode = 1;
}

void CInput::SetRealMode(bool real) {
    m_range.inputRealMode = real ? 1 : 0;
}

bool CInput::IsValid() const {
    return NumericTextValid(m_range, text().toStdString());
}

void CInput::keyPressEvent(QKeyEvent* event) {
    switch (EditingKeyOf(event)) {
    case EditingKey::Plain:
        QLineEdit::keyPressEvent(event);
        return;
    case EditingKey::Paste:
        PasteThroughFilter(*this, [this](std::string_view current, char32_t ch) {
            return NumericCharPasses(m_range, current, ch);
        });
        event->accept();
        return;
    case EditingKey::None:
        break;
    }
    const char32_t ch = TypedChar(event);
    if (ch != 0) {
        // Alt+key goes through the same filter but, as a menu key, never types.
        if (AltTyped(event)) {
            // An ignored event travels on to the parent widget.
            event->ignore();
            return;
        }
        if (!NumericCharPasses(m_range, text().toStdString(), ch)) {
            // Accepting without calling the base class swallows the refused character, so it
            // neither types nor reaches the parent.
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace ondara
