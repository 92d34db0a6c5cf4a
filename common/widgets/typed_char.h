#pragma once

// The character a key press types, as a Windows edit would receive it: the text, or the control
// code of Ctrl+letter (Ctrl+V is 22), backspace 8. 0 for keys that type nothing (arrows, Tab,
// Enter, Esc). Alt+key is a menu key, never text; AltTyped tells such presses apart.

#include <QString>
#include <QValidator>

#include <functional>
#include <string_view>

class QKeyEvent;
class QLineEdit;

namespace ondara {

char32_t TypedChar(const QKeyEvent* event);
bool AltTyped(const QKeyEvent* event);

// The editing keys every text field takes, whatever characters its filter lets be typed: select
// all, copy, cut, undo and redo (Plain), and paste, which goes through the filter.
enum class EditingKey { None, Plain, Paste };
EditingKey EditingKeyOf(const QKeyEvent* event);

// The clipboard's text, without the blanks around it, replaces the selection only when each of its
// characters would pass typed in turn (`InsertionPasses`); otherwise the field stays as it is.
void PasteThroughFilter(QLineEdit& edit,
                        const std::function<bool(std::string_view text, char32_t ch)>& passes);

// The one check of every text that comes into a filtered field, whichever way it comes: typed,
// pasted by key, by the middle button or a menu, dropped, or committed by an input method. The
// edit checks each change before it shows it and undoes one whose new characters do not all pass
// (`ChangePasses`). Text the program sets is its own and is not checked; `filtering` tells whether
// the field filters at all now.
class InsertionFilter final : public QValidator {
public:
    using Passes = std::function<bool(std::string_view text, char32_t ch)>;
    InsertionFilter(QLineEdit& edit, Passes passes, std::function<bool()> filtering);

    State validate(QString& input, int& position) const override;

private:
    QLineEdit& m_edit;
    Passes m_passes;
    std::function<bool()> m_filtering;
    QString m_shown; // the text before the change being checked
};

} // namespace ondara
