#pragma once

// The character a key press types, as a Windows edit would receive it: the text, or the control
// code of Ctrl+letter (Ctrl+V is 22), backspace 8. 0 for keys that type nothing (arrows, Tab,
// Enter, Esc). Alt+key is a menu key, never text; AltTyped tells such presses apart.

class QKeyEvent;

namespace ondara {

char32_t TypedChar(const QKeyEvent* event);
bool AltTyped(const QKeyEvent* event);

} // namespace ondara
