#pragma once

// The character a key press types, as a Windows edit would receive it: the text, or the control
// code of Ctrl+letter (Ctrl+V is 22), backspace 8. 0 for keys that type nothing (arrows, Tab,
// Enter, Esc). Alt+key is a menu key, never text; AltTyped tells such presses apart.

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

} // namespace ondara
