#pragma once

// Colours are kept as Windows COLORREF values (0x00BBGGRR, red in the low byte) because the
// stored files and the rest of the code speak that form; this is the one place it meets QColor.

#include <QColor>
#include <cstdint>

namespace ondara {

using ColorRef = std::uint32_t;

inline constexpr ColorRef kLightRowColor = 0xF7F7F7;
inline constexpr ColorRef kDarkRowColor = 0xE4E4E4;
inline constexpr ColorRef kRedText = 0x0000FF;
inline constexpr ColorRef kGreenText = 0x009000;
inline constexpr ColorRef kNavyText = 0x800000;
inline constexpr ColorRef kBlackText = 0x000000;
inline constexpr ColorRef kWhite = 0xFFFFFF;

inline constexpr ColorRef MakeColorRef(int red, int green, int blue) {
    return static_cast<ColorRef>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

inline QColor ColorFromRef(ColorRef value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

inline ColorRef ColorRefOf(const QColor& color) {
    return MakeColorRef(color.red(), color.green(), color.blue());
}

} // namespace ondara
