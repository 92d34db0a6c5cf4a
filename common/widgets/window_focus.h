#pragma once

// Focus the program gives a control by itself (a mode chosen at start-up, a scenario's start, a
// row checked) stays within the control's window: it never makes the window manager activate the
// window. Qt asks for that activation when the window is the application's active one but has
// not got the keyboard; where the user has just gone to another window and the program has not
// heard of it yet, that request takes the keyboard back from the window the user went to.

#include <Qt>

class QWidget;

namespace ondara {

// Gives `control` the focus in its window now, else (the window manager has another window active)
// when the window is next activated; a newer call for the same window replaces it.
void FocusWithinWindow(QWidget& control, Qt::FocusReason reason = Qt::OtherFocusReason);

} // namespace ondara
