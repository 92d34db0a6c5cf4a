#pragma once

// Focus the program gives a control by itself (a mode chosen at start-up, a scenario's start, a
// row checked) stays within the control's window: it never makes the window manager activate the
// window. Qt asks for that activation when the window is the application's active one but has
// not got the keyboard (a popup of it has); granted after the user has gone to another window
// meanwhile, that request takes the keyboard back from the window the user went to.

#include <Qt>

class QWidget;

namespace ondara {

// Gives `control` the focus in its window now, else (Qt would ask the window manager for the
// window) when the window next has the keyboard; a newer call for the same window replaces it.
void FocusWithinWindow(QWidget& control, Qt::FocusReason reason = Qt::OtherFocusReason);

} // namespace ondara
