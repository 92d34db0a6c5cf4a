#pragma once

// The spacing and margins of a window's layouts at a scale (window_fit_rules.h: kLayoutScales,
// LayoutScaleFor): what gives where a small screen leaves less room than the layouts were built
// for, so that a window's controls keep their sizes, order and places.

class QWidget;

namespace ondara {

// Every layout below `root` (its own included) takes `percent` of the spacing and margins it had
// the first time it was scaled (ScaledSpacing); then each widget holding one tells its parent, so
// that the sizes asked for next are those of the new scale. Spacer items keep their size: they
// line parts up.
void ScaleLayouts(QWidget& root, int percent);

} // namespace ondara
