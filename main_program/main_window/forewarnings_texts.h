#pragma once

// The remarks of the Forewarnings dialog: three groups of static texts with their colours.

#include "common/widgets/color_ref.h"

#include <vector>

namespace ondara {

inline constexpr char kForewarningsTitle[] = "Ondara V2 Vareveze - Forewarnings";

struct ForewarningText {
    int id; // 1716 to 1737
    const char* text;
};

struct ForewarningGroup {
    int id; // 1714, 1715, 1736
    const char* caption;
    std::vector<ForewarningText> texts;
};

const std::vector<ForewarningGroup>& ForewarningGroups();

// Colours by static id: the group captions red, a few texts 0x404080, the rest navy; ids outside
// 1714 to 1737 keep the default colour (nullopt-like 0xFFFFFFFF).
inline constexpr ColorRef kDefaultColour = 0xFFFFFFFF;
ColorRef ForewarningColour(int id);

} // namespace ondara
