/*
 * Checks that color texts (names, #RRGGBB, decimal triples) turn into the expected ColorRef, and
 * that the name table has no duplicates. Both tests go through CXNamedColors, so the table is
 * checked by the same lookup that callers use.
 */
#include "main_program/controls/named_colors.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace ondara {
namespace {

TEST(NamedColors, TextsGiveTheirColorRef) {
    struct Case {
        const char* text;
        ColorRef value;
    };
    // ColorRef keeps red in the low byte, so 0,0,128 becomes 0x800000. Decimal parts wrap to a
    // byte (300 - 256 = 44, -1 gives 0xFF) and a missing part is 0. Hex needs exactly six digits.
    const Case cases[] = {
        {"Navy", 0x800000},
        {"navy", 0x800000},
        {"NAVY", 0x800000},
        {"#000080", 0x800000},
        {"0, 0, 128", 0x800000},
        {"0,0,128", 0x800000},
        {"255,255", 0x00FFFF},
        {"300,0,0", 44},
        {"-1,0,0", 0xFF},
        {"#00008", 0},
        {"#0000800", 0},
        {"#0G0080", 0x800000},
        {"Grey", 0},
        {"LightGrey", 0xD3D3D3},
        {"DarkGray", 0xA9A9A9},
        {"CorvaneBlue", 0x8C5429},
        {" Navy", 0},
        {"", 0},
        {"Gray", 0x7F7F7F},
        {"YellowGreen", 0x32CD8B},
        {"BlanchedAlmond", 0xCDFFFF},
        {"Aqua", 0xFFFF00},
        {"Cyan", 0xFFFF00},
        {"Fuchsia", 0xFF00FF},
        {"Magenta", 0xFF00FF},
        {"Lawngreen", 0x00FC7C},
        {"Red", 0x0000FF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CXNamedColors(c.text).GetRGB(), c.value) << '"' << c.text << '"';
    }
}

TEST(NamedColors, TableHasUniqueNamesInItsOrder) {
    std::set<std::string> names;
    for (const NamedColor& color : NamedColorTable) {
        std::string lower = color.name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        // Lookup ignores case, so names differing only in case would clash; the set merges them
        // and the count below falls short.
        names.insert(lower);
        EXPECT_EQ(CXNamedColors(color.name).GetRGB(), color.value) << color.name;
    }
    EXPECT_EQ(names.size(), kNamedColorCount);
    EXPECT_STREQ(NamedColorTable.front().name, "CorvaneBlue");
    EXPECT_STREQ(NamedColorTable.back().name, "YellowGreen");
}

} // namespace
} // namespace ondara
