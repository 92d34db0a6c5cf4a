/*
 * Splits a horizontal colour gradient into plain vertical bands and finds where the background
 * begins. The band count follows the largest channel difference, so that channel moves by one step
 * per band. Bands are laid over the full width and stop after the one that passes the filled
 * width.
 */
#include "main_program/controls/gradient_bands.h"

#include <algorithm>
#include <cstdlib>

namespace ondara {

namespace {

int Channel(ColorRef c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

} // namespace

int GradientBandCount(ColorRef start, ColorRef end) {
    int n = 0;
    for (int shift : {0, 8, 16}) {
        n = std::max(n, std::abs(Channel(end, shift) - Channel(start, shift)));
    }
    return n;
}

GradientPaint ComputeGradientPaint(ColorRef start, ColorRef end, int width, int lower, int upper,
                                   int position) {
    GradientPaint paint;
    // An empty or reversed range always ends here, as no position can be above lower and at most
    // upper; the result is background only.
    if (position <= lower || position > upper || width <= 0) {
        return paint;
    }
    // upper > lower here; a non-positive upper would divide by zero or mirror the fill.
    const double ratio = upper > 0 ? static_cast<double>(position) / upper : 1.0;
    const int filled = static_cast<int>(std::clamp(ratio, 0.0, 1.0) * width);
    const int n = GradientBandCount(start, end);
    if (n == 0) {
        // Equal colours: one plain band over the filled part.
        paint.bands.push_back({0, filled, start});
        paint.backgroundLeft = filled;
        paint.background = filled < width;
        return paint;
    }
    // From 0xE4E4E4 to 0x646464 there are 128 bands, each 2 pixels wide in a bar of 256.
    const double bandWidth = static_cast<double>(width) / n;
    double step[3];
    int first[3];
    for (int c = 0; c < 3; ++c) {
        first[c] = Channel(start, c * 8);
        step[c] = static_cast<double>(Channel(end, c * 8) - first[c]) / n;
    }
    paint.background = false;
    for (int i = 0; i < n; ++i) {
        const int left = static_cast<int>(i * bandWidth);
        const int right = static_cast<int>((i + 1) * bandWidth);
        auto channel = [&](int c) { return static_cast<int>(first[c] + step[c] * i); };
        paint.bands.push_back({left, right, MakeColorRef(channel(0), channel(1), channel(2))});
        // In that bar, position 50 of 0..100 fills 128 pixels. The band from 128 to 130 is the
        // first to end beyond it, so the background starts at 130. At position 100 no band passes
        // 256 and all are kept.
        if (right > filled) {
            paint.backgroundLeft = right;
            paint.background = right < width;
            break;
        }
    }
    return paint;
}

} // namespace ondara
