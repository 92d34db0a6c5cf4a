#pragma once

// A widget's text in a COLORREF colour, for its active and inactive states; a disabled widget
// keeps the system's grey text.

#include "common/widgets/color_ref.h"

class QWidget;

namespace ondara {

void SetTextColour(QWidget* widget, ColorRef colour);

} // namespace ondara
