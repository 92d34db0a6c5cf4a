#pragma once

// Focus the program gives a control by itself (a mode chosen at start-up, a scenario's start, a
// row checked) stays within the control's window: it never makes the window system activate the
// window. Qt asks for that activation when the window is the application's active one but has
// not got the keyboard (a popup of it has, or the user has just gone to another window and the
// program has not heard of it yet); granted late, it takes the keyboard back from the window the
// user went to.

#include <Qt>

class QWidget;

namespace ondara {

// Gives `control` the focus in its window now where that activates nothing, else when the window
// is next activated (a newer call for the same window replaces it).
void FocusWithinWindow(QWidget& control, Qt::FocusReason reason = Qt::OtherFocusReason);

} // namespace ondara
