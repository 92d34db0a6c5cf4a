#pragma once

// Colours written as text: a name of the program's own table (it differs from the CSS and Qt
// names), "#rrggbb" or "r,g,b". Anything else is black.

#include "common/widgets/color_ref.h"

#include <array>
#include <string_view>

namespace ondara {

struct NamedColor {
    ColorRef value;
    const char* name;
};

inline constexpr std::size_t kNamedColorCount = 141;
extern const std::array<NamedColor, kNamedColorCount> NamedColorTable;

class CXNamedColors final {
public:
    explicit CXNamedColors(std::string_view text);
    ColorRef GetRGB() const { return m_value; }

private:
    ColorRef m_value = 0;
};

} // namespace ondara
