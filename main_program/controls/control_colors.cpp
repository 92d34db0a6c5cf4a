/*
 * Computes the colours of tabs, mode radio buttons and row drop-down lists as plain values,
 * without painting or keeping state. Tab faces and edges start from a base colour that is either
 * the system face or the given background, then scale each channel to lighten or darken it. The
 * lookups by control id return nothing for ids they do not cover, which lets the caller keep its
 * usual colours.
 */
#include "main_program/controls/control_colors.h"

#include <algorithm>

namespace ondara {

namespace {

int Channel(ColorRef c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

template <typename F> ColorRef PerChannel(ColorRef c, F f) {
    return MakeColorRef(f(Channel(c, 0)), f(Channel(c, 8)), f(Channel(c, 16)));
}

} // namespace

ColorRef Darker(ColorRef colour, double factor) {
    // The clamp means this can never brighten a colour; fractions are cut off, so 75 * 0.7 becomes
    // 52.
    factor = std::clamp(factor, 0.0, 1.0);
    return PerChannel(colour, [factor](int ch) { return static_cast<int>(ch * factor); });
}

ColorRef Lighter(ColorRef colour, double factor) {
    factor = std::max(factor, 1.0);
    // Capped so that a channel cannot spill out of its byte: 200 * 1.5 is 300 and becomes 255.
    return PerChannel(colour, [factor](int ch) { return std::min(static_cast<int>(ch * factor), 255); });
}

ColorRef TabBaseColor(int background, bool selected, ColorRef systemFace) {
    // This value is a marker and not a colour, so it must be caught before the cast.
    if (background == kSystemTabBackground) {
        return systemFace;
    }
    const auto bk = static_cast<ColorRef>(background);
    return selected ? Lighter(bk, 1.5) : bk;
}

ColorRef TabTextColorFor(bool selected) {
    return selected ? 0x000000 : 0xFFFFFF;
}

TabFace TabFaceColors(int index, bool selected, bool enabled, int background, ColorRef systemFace) {
    if (!enabled) {
        return {kDisabledTabFace, 0x000000};
    }
    // The first tabs have a face of their own and ignore the background setting.
    if (index <= 3) {
        return {selected ? Lighter(kFirstTabsFace, 1.3) : kFirstTabsFace, TabTextColorFor(selected)};
    }
    return {TabBaseColor(background, selected, systemFace), 0xFFFFFF};
}

TabEdges TabEdgeColors(int background, bool selected, ColorRef systemFace) {
    const ColorRef base = TabBaseColor(background, selected, systemFace);
    return {Lighter(base, 1.5), Darker(base, 0.75)};
}

ColorRef TabGradientEnd(bool selected, int lookFlags, int background, ColorRef systemFace) {
    if (selected) {
        return systemFace;
    }
    const bool toBackground =
        (lookFlags & kTabGradientToBackground) != 0 && background != kSystemTabBackground;
    return Darker(toBackground ? static_cast<ColorRef>(background) : systemFace, 0.7);
}

std::vector<TabGradientBand> TabGradientBands(ColorRef face, ColorRef end, int height) {
    std::vector<TabGradientBand> bands;
    // One band covers two pixel rows. A height of 0 or less skips the loop, so the division below
    // never meets a zero.
    for (int y = 0; y < height; y += 2) {
        auto step = [&](int shift) {
            const int f = Channel(face, shift);
            // From 200 to 100 over height 20, y 10 gives 200 + 10 * -100 / 20 = 150. The last
            // band, at y 18, gives 110, just short of the end colour.
            return f + y * (Channel(end, shift) - f) / height; // C++ division truncates towards zero
        };
        bands.push_back({y, MakeColorRef(step(0), step(8), step(16))});
    }
    return bands;
}

std::optional<RadioColors> ModeRadioColors(int controlId, bool unitaryMode) {
    if (controlId != kUnitaryModeRadioId && controlId != kAutomaticModeRadioId) {
        return std::nullopt;
    }
    // True for the unitary radio in unitary mode and for the automatic radio outside it, so
    // exactly one of the two is marked.
    const bool selected = (controlId == kUnitaryModeRadioId) == unitaryMode;
    if (selected) {
        return RadioColors{kSelectedModeText, true};
    }
    return RadioColors{kOtherModeText, false};
}

std::optional<ColorRef> RowComboShade(int id) {
    int row = -1;
    // Row 0 does not fit the step of 13 used below, which would give 1006 and 1007.
    if (id == 1005 || id == 1006) {
        row = 0;
    } else if (id >= 1019 && id <= 1202 && ((id - 1006) % 13 == 0 || (id - 1007) % 13 == 0)) {
        // Each row has two ids, 13 apart from those of the next row: 1019 and 1020 give row 1,
        // 1201 and 1202 give row 15.
        row = (id - 1006) % 13 == 0 ? (id - 1006) / 13 : (id - 1007) / 13;
    } else if (id >= 1269 && id <= 1284) {
        row = id - 1269;
    } else if (id >= 1372 && id <= 1387) {
        row = id - 1372;
    }
    if (row < 0) {
        return std::nullopt;
    }
    return row % 2 == 0 ? kLightRowColor : kDarkRowColor;
}

} // namespace ondara
