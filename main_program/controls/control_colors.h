#pragma once

// Colour rules of the painted controls, on COLORREF values (0x00BBGGRR), each channel on its own.

#include "common/widgets/color_ref.h"

#include <optional>
#include <vector>

namespace ondara {

// Each channel times factor (limited to 0..1), truncated.
ColorRef Darker(ColorRef colour, double factor);
// Each channel times factor (at least 1), truncated and at most 255.
ColorRef Lighter(ColorRef colour, double factor);

// --- tabs ---
// A tab background of -1 stands for the system button face.
inline constexpr int kSystemTabBackground = -1;
inline constexpr ColorRef kDisabledTabFace = 0xE0E0E0;
inline constexpr ColorRef kFirstTabsFace = 0x00B0FF;

// Custom look bits of a tab bar.
inline constexpr int kTabBackShading = 0x10;
inline constexpr int kTabGradient = 0x08;
inline constexpr int kTabGradientToBackground = 0x02;
// The look of the program's tab bars.
inline constexpr int kProgramTabLook = 23;

ColorRef TabBaseColor(int background, bool selected, ColorRef systemFace);
ColorRef TabTextColorFor(bool selected);

struct TabFace {
    ColorRef face;
    ColorRef text;
};
TabFace TabFaceColors(int index, bool selected, bool enabled, int background, ColorRef systemFace);

struct TabEdges {
    ColorRef light;
    ColorRef dark;
};
TabEdges TabEdgeColors(int background, bool selected, ColorRef systemFace);

ColorRef TabGradientEnd(bool selected, int lookFlags, int background, ColorRef systemFace);

struct TabGradientBand {
    int y; // from the top of the face, 2 pixels high
    ColorRef colour;
};
std::vector<TabGradientBand> TabGradientBands(ColorRef face, ColorRef end, int height);

// --- coloured radio buttons and row combo boxes of the connection pages ---
inline constexpr int kUnitaryModeRadioId = 1700;
inline constexpr int kAutomaticModeRadioId = 1701;
inline constexpr ColorRef kSelectedModeText = 0x3F3FB6;
inline constexpr ColorRef kOtherModeText = 0x404080;

// Text and background of a mode radio; no value: its id is not a mode radio.
struct RadioColors {
    ColorRef text;
    bool whiteBackground; // else the button face
};
std::optional<RadioColors> ModeRadioColors(int controlId, bool unitaryMode);

// The background of a row combo box (light even rows, dark odd rows); no value: not a row combo.
std::optional<ColorRef> RowComboShade(int controlId);

} // namespace ondara
