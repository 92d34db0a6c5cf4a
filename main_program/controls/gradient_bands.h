#pragma once

// What a gradient progress bar paints: the whole gradient spans the bar's width and is cut after the
// band in which the filled width ends, so a half-full bar shows the left half of the gradient.

#include "common/widgets/color_ref.h"

#include <vector>

namespace ondara {

struct GradientBand {
    int left;
    int right;
    ColorRef colour;
};

struct GradientPaint {
    std::vector<GradientBand> bands;
    // Background from here to the right edge; the whole bar when there are no bands.
    int backgroundLeft = 0;
    bool background = true;
};

// One band per step of the largest channel difference.
int GradientBandCount(ColorRef start, ColorRef end);

GradientPaint ComputeGradientPaint(ColorRef start, ColorRef end, int width, int lower, int upper,
                                   int position);

} // namespace ondara
