/*
 * Turns key presses into the characters a filter judges, and holds incoming text to that filter.
 * AltTyped builds on TypedChar, while EditingKeyOf picks out the shortcuts that are no typing.
 * PasteThroughFilter tests the whole clipboard text before inserting it; InsertionFilter, as a
 * validator, compares each change with the text last shown.
 */
#include "common/widgets/typed_char.h"

#include "common/widgets/edit_rules.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <utility>

namespace ondara {

char32_t TypedChar(const QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return ||
        key == Qt::Key_Enter) {
        return 0;
    }
    if ((event->modifiers() & Qt::ControlModifier) != 0) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            // Ctrl+A gives 1, Ctrl+C 3 and Ctrl+Z 26, whatever text the event carries.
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
    // Decoded to UTF-32 first, so a surrogate pair counts as one character; of a longer text only
    // the first is taken.
    return text.toUcs4().value(0);
}

bool AltTyped(const QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Alt with Ctrl is left out: AltGr arrives that way on Windows and types text.
    return (mods & Qt::AltModifier) != 0 && (mods & Qt::ControlModifier) == 0 && TypedChar(event) != 0;
}

EditingKey EditingKeyOf(const QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        return EditingKey::Paste;
    }
    for (const QKeySequence::StandardKey key : {QKeySequence::SelectAll, QKeySequence::Copy,
                                                QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo}) {
        if (event->matches(key)) {
            return EditingKey::Plain;
        }
    }
    return EditingKey::None;
}

void PasteThroughFilter(QLineEdit& edit,
                        const std::function<bool(std::string_view text, char32_t ch)>& passes) {
    if (edit.isReadOnly()) {
        return;
    }
    const QString pasted = QGuiApplication::clipboard()->text().trimmed();
    if (pasted.isEmpty()) {
        return;
    }
    QString remaining = edit.text();
    // The filter must judge the text that insert will leave around the paste: with 123 shown and
    // 23 selected, that is 1.
    if (edit.hasSelectedText()) {
        remaining.remove(edit.selectionStart(), edit.selectedText().size());
    }
    if (InsertionPasses(remaining.toStdString(), pasted.toStdU32String(), passes)) {
        edit.insert(pasted);
    }
}

InsertionFilter::InsertionFilter(QLineEdit& edit, Passes passes, std::function<bool()> filtering)
    : QValidator(&edit), m_edit(edit), m_passes(std::move(passes)), m_filtering(std::move(filtering)),
      m_shown(edit.text()) {
    // The edit emits textChanged after validating, so validate still finds the earlier text in
    // m_shown; setText keeps it current too.
    connect(&edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_shown = text; });
}

QValidator::State InsertionFilter::validate(QString& input, int& /*position*/) const {
    // Only the user's changes mark the field modified, and they do so before their check; the
    // program's setText clears the mark.
    if (!m_edit.isModified() || !m_filtering()) {
        return Acceptable;
    }
    return ChangePasses(m_shown.toStdU32String(), input.toStdU32String(), m_passes) ? Acceptable : Invalid;
}

} // namespace ondara
