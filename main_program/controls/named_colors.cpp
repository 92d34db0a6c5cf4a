/*
 * Turns a colour written as text into a ColorRef held in m_value. The constructor does all the
 * work: the first comma decides for the decimal form, else a '#' decides for the hexadecimal form,
 * else the text is looked up as a name in the table. Each form is final once chosen, so a
 * malformed one does not fall through to the next. There is no error result: what cannot be read
 * leaves m_value at the zero of its member initialiser, which a caller cannot tell from a real
 * black.
 */
#include "main_program/controls/named_colors.h"

#include "common/widgets/edit_rules.h"

#include <cctype>

namespace ondara {

// The lookup walks this table from the top and takes the first name that matches. Keep
// kNamedColorCount equal to the number of rows: extra rows do not compile, while missing ones
// leave trailing entries with a null name, which must not reach the string_view made in the
// lookup. The spellings and values are the program's own, for example Gray is 7F7F7F where CSS has
// 808080, and only "LightGrey" is written with an e, so a general colour library cannot replace
// the table without changing results.
const std::array<NamedColor, kNamedColorCount> NamedColorTable = {{
    {MakeColorRef(0x29, 0x54, 0x8C), "CorvaneBlue"},
    {MakeColorRef(0xF0, 0xF8, 0xFF), "AliceBlue"},
    {MakeColorRef(0xFA, 0xEB, 0xD7), "AntiqueWhite"},
    {MakeColorRef(0x00, 0xFF, 0xFF), "Aqua"},
    {MakeColorRef(0x7F, 0xFF, 0xD4), "Aquamarine"},
    {MakeColorRef(0xF0, 0xFF, 0xFF), "Azure"},
    {MakeColorRef(0xF5, 0xF5, 0xDC), "Beige"},
    {MakeColorRef(0xFF, 0xE4, 0xC4), "Bisque"},
    {MakeColorRef(0x00, 0x00, 0x00), "Black"},
    {MakeColorRef(0xFF, 0xFF, 0xCD), "BlanchedAlmond"},
    {MakeColorRef(0x00, 0x00, 0xFF), "Blue"},
    {MakeColorRef(0x8A, 0x2B, 0xE2), "BlueViolet"},
    {MakeColorRef(0xA5, 0x2A, 0x2A), "Brown"},
    {MakeColorRef(0xDE, 0xB8, 0x87), "Burlywood"},
    {MakeColorRef(0x5F, 0x9E, 0xA0), "CadetBlue"},
    {MakeColorRef(0x7F, 0xFF, 0x00), "Chartreuse"},
    {MakeColorRef(0xD2, 0x69, 0x1E), "Chocolate"},
    {MakeColorRef(0xFF, 0x7F, 0x50), "Coral"},
    {MakeColorRef(0x64, 0x95, 0xED), "CornflowerBlue"},
    {MakeColorRef(0xFF, 0xF8, 0xDC), "Cornsilk"},
    {MakeColorRef(0xDC, 0x14, 0x3C), "Crimson"},
    {MakeColorRef(0x00, 0xFF, 0xFF), "Cyan"},
    {MakeColorRef(0x00, 0x00, 0x8B), "DarkBlue"},
    {MakeColorRef(0x00, 0x8B, 0x8B), "DarkCyan"},
    {MakeColorRef(0xB8, 0x86, 0x0B), "DarkGoldenRod"},
    {MakeColorRef(0xA9, 0xA9, 0xA9), "DarkGray"},
    {MakeColorRef(0x00, 0x64, 0x00), "DarkGreen"},
    {MakeColorRef(0xBD, 0xB7, 0x6B), "DarkKhaki"},
    {MakeColorRef(0x8B, 0x00, 0x8B), "DarkMagenta"},
    {MakeColorRef(0x55, 0x6B, 0x2F), "DarkOliveGreen"},
    {MakeColorRef(0xFF, 0x8C, 0x00), "DarkOrange"},
    {MakeColorRef(0x99, 0x32, 0xCC), "DarkOrchid"},
    {MakeColorRef(0x8B, 0x00, 0x00), "DarkRed"},
    {MakeColorRef(0xE9, 0x96, 0x7A), "DarkSalmon"},
    {MakeColorRef(0x8F, 0xBC, 0x8F), "DarkSeaGreen"},
    {MakeColorRef(0x48, 0x3D, 0x8B), "DarkSlateBlue"},
    {MakeColorRef(0x2F, 0x4F, 0x4F), "DarkSlateGray"},
    {MakeColorRef(0x00, 0xCE, 0xD1), "DarkTurquoise"},
    {MakeColorRef(0x94, 0x00, 0xD3), "DarkViolet"},
    {MakeColorRef(0xFF, 0x14, 0x93), "DeepPink"},
    {MakeColorRef(0x00, 0xBF, 0xFF), "DeepSkyBlue"},
    {MakeColorRef(0x69, 0x69, 0x69), "DimGray"},
    {MakeColorRef(0x1E, 0x90, 0xFF), "DodgerBlue"},
    {MakeColorRef(0xB2, 0x22, 0x22), "FireBrick"},
    {MakeColorRef(0xFF, 0xFA, 0xF0), "FloralWhite"},
    {MakeColorRef(0x22, 0x8B, 0x22), "ForestGreen"},
    {MakeColorRef(0xFF, 0x00, 0xFF), "Fuchsia"},
    {MakeColorRef(0xDC, 0xDC, 0xDC), "Gainsboro"},
    {MakeColorRef(0xF8, 0xF8, 0xFF), "GhostWhite"},
    {MakeColorRef(0xFF, 0xD7, 0x00), "Gold"},
    {MakeColorRef(0xDA, 0xA5, 0x20), "GoldenRod"},
    {MakeColorRef(0x7F, 0x7F, 0x7F), "Gray"},
    {MakeColorRef(0x00, 0x80, 0x00), "Green"},
    {MakeColorRef(0xAD, 0xFF, 0x2F), "GreenYellow"},
    {MakeColorRef(0xF0, 0xFF, 0xF0), "HoneyDew"},
    {MakeColorRef(0xFF, 0x69, 0xB4), "HotPink"},
    {MakeColorRef(0xCD, 0x5C, 0x5C), "IndianRed"},
    {MakeColorRef(0x4B, 0x00, 0x82), "Indigo"},
    {MakeColorRef(0xFF, 0xFF, 0xF0), "Ivory"},
    {MakeColorRef(0xF0, 0xE6, 0x8C), "Khaki"},
    {MakeColorRef(0xE6, 0xE6, 0xFA), "Lavender"},
    {MakeColorRef(0xFF, 0xF0, 0xF5), "LavenderBlush"},
    {MakeColorRef(0x7C, 0xFC, 0x00), "Lawngreen"},
    {MakeColorRef(0xFF, 0xFA, 0xCD), "LemonChiffon"},
    {MakeColorRef(0xAD, 0xD8, 0xE6), "LightBlue"},
    {MakeColorRef(0xF0, 0x80, 0x80), "LightCoral"},
    {MakeColorRef(0xE0, 0xFF, 0xFF), "LightCyan"},
    {MakeColorRef(0xFA, 0xFA, 0xD2), "LightGoldenRodYellow"},
    {MakeColorRef(0x90, 0xEE, 0x90), "LightGreen"},
    {MakeColorRef(0xD3, 0xD3, 0xD3), "LightGrey"},
    {MakeColorRef(0xFF, 0xB6, 0xC1), "LightPink"},
    {MakeColorRef(0xFF, 0xA0, 0x7A), "LightSalmon"},
    {MakeColorRef(0x20, 0xB2, 0xAA), "LightSeaGreen"},
    {MakeColorRef(0x87, 0xCE, 0xFA), "LightSkyBlue"},
    {MakeColorRef(0x77, 0x88, 0x99), "LightSlateGray"},
    {MakeColorRef(0xB0, 0xC4, 0xDE), "LightSteelBlue"},
    {MakeColorRef(0xFF, 0xFF, 0xE0), "LightYellow"},
    {MakeColorRef(0x00, 0xFF, 0x00), "Lime"},
    {MakeColorRef(0x32, 0xCD, 0x32), "LimeGreen"},
    {MakeColorRef(0xFA, 0xF0, 0xE6), "Linen"},
    {MakeColorRef(0xFF, 0x00, 0xFF), "Magenta"},
    {MakeColorRef(0x80, 0x00, 0x00), "Maroon"},
    {MakeColorRef(0x66, 0xCD, 0xAA), "MediumAquamarine"},
    {MakeColorRef(0x00, 0x00, 0xCD), "MediumBlue"},
    {MakeColorRef(0xBA, 0x55, 0xD3), "MediumOrchid"},
    {MakeColorRef(0x93, 0x70, 0xDB), "MediumPurple"},
    {MakeColorRef(0x3C, 0xB3, 0x71), "MediumSeaGreen"},
    {MakeColorRef(0x7B, 0x68, 0xEE), "MediumSlateBlue"},
    {MakeColorRef(0x00, 0xFA, 0x9A), "MediumSpringGreen"},
    {MakeColorRef(0x48, 0xD1, 0xCC), "MediumTurquoise"},
    {MakeColorRef(0xC7, 0x15, 0x85), "MediumVioletRed"},
    {MakeColorRef(0x19, 0x19, 0x70), "MidnightBlue"},
    {MakeColorRef(0xF5, 0xFF, 0xFA), "MintCream"},
    {MakeColorRef(0xFF, 0xE4, 0xE1), "MistyRose"},
    {MakeColorRef(0xFF, 0xE4, 0xB5), "Moccasin"},
    {MakeColorRef(0xFF, 0xDE, 0xAD), "NavajoWhite"},
    {MakeColorRef(0x00, 0x00, 0x80), "Navy"},
    {MakeColorRef(0xFD, 0xF5, 0xE6), "OldLace"},
    {MakeColorRef(0x80, 0x80, 0x00), "Olive"},
    {MakeColorRef(0x6B, 0x8E, 0x23), "OliveDrab"},
    {MakeColorRef(0xFF, 0xA5, 0x00), "Orange"},
    {MakeColorRef(0xFF, 0x45, 0x00), "OrangeRed"},
    {MakeColorRef(0xDA, 0x70, 0xD6), "Orchid"},
    {MakeColorRef(0xEE, 0xE8, 0xAA), "PaleGoldenRod"},
    {MakeColorRef(0x98, 0xFB, 0x98), "PaleGreen"},
    {MakeColorRef(0xAF, 0xEE, 0xEE), "PaleTurquoise"},
    {MakeColorRef(0xDB, 0x70, 0x93), "PaleVioletRed"},
    {MakeColorRef(0xFF, 0xEF, 0xD5), "PapayaWhip"},
    {MakeColorRef(0xFF, 0xDA, 0xB9), "PeachPuff"},
    {MakeColorRef(0xCD, 0x85, 0x3F), "Peru"},
    {MakeColorRef(0xFF, 0xC0, 0xCB), "Pink"},
    {MakeColorRef(0xDD, 0xA0, 0xDD), "Plum"},
    {MakeColorRef(0xB0, 0xE0, 0xE6), "PowderBlue"},
    {MakeColorRef(0x80, 0x00, 0x80), "Purple"},
    {MakeColorRef(0xFF, 0x00, 0x00), "Red"},
    {MakeColorRef(0xBC, 0x8F, 0x8F), "RosyBrown"},
    {MakeColorRef(0x41, 0x69, 0xE1), "RoyalBlue"},
    {MakeColorRef(0x8B, 0x45, 0x13), "SaddleBrown"},
    {MakeColorRef(0xFA, 0x80, 0x72), "Salmon"},
    {MakeColorRef(0xF4, 0xA4, 0x60), "SandyBrown"},
    {MakeColorRef(0x2E, 0x8B, 0x57), "SeaGreen"},
    {MakeColorRef(0xFF, 0xF5, 0xEE), "SeaShell"},
    {MakeColorRef(0xA0, 0x52, 0x2D), "Sienna"},
    {MakeColorRef(0xC0, 0xC0, 0xC0), "Silver"},
    {MakeColorRef(0x87, 0xCE, 0xEB), "SkyBlue"},
    {MakeColorRef(0x6A, 0x5A, 0xCD), "SlateBlue"},
    {MakeColorRef(0x70, 0x80, 0x90), "SlateGray"},
    {MakeColorRef(0xFF, 0xFA, 0xFA), "Snow"},
    {MakeColorRef(0x00, 0xFF, 0x7F), "SpringGreen"},
    {MakeColorRef(0x46, 0x82, 0xB4), "SteelBlue"},
    {MakeColorRef(0xD2, 0xB4, 0x8C), "Tan"},
    {MakeColorRef(0x00, 0x80, 0x80), "Teal"},
    {MakeColorRef(0xD8, 0xBF, 0xD8), "Thistle"},
    {MakeColorRef(0xFF, 0x63, 0x47), "Tomato"},
    {MakeColorRef(0x40, 0xE0, 0xD0), "Turquoise"},
    {MakeColorRef(0xEE, 0x82, 0xEE), "Violet"},
    {MakeColorRef(0xF5, 0xDE, 0xB3), "Wheat"},
    {MakeColorRef(0xFF, 0xFF, 0xFF), "White"},
    {MakeColorRef(0xF5, 0xF5, 0xF5), "WhiteSmoke"},
    {MakeColorRef(0xFF, 0xFF, 0x00), "Yellow"},
    {MakeColorRef(0x8B, 0xCD, 0x32), "YellowGreen"},
}};

namespace {

// Gives 0 to 15 for a hexadecimal digit of either case and -1 for any other character, so that
// HexPair can tell a bad character from the digit 0.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // holds for non-ASCII bytes where char is signed.
    const int lower = std::tolower(static_cast<unsigned char>(c));
    // For example 'C' becomes 'c', and 'c' - 'a' + 10 gives 12.
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// A two-character pair read as hexadecimal up to its first non-digit.
int HexPair(std::string_view text, std::size_t at) {
    // Stays 0 when the first character is no digit or when the pair starts beyond the end of the
    // text.
    int value = 0;
    // The size test is needed because the constructor finds '#' anywhere in the text, so the later
    // pairs can start at or past its end.
    for (std::size_t i = at; i < at + 2 && i < text.size(); ++i) {
        const int digit = HexValue(text[i]);
        // Stopping keeps what was read so far: "1G" gives 1, not 16, and "G1" gives 0.
        if (digit < 0) {
            break;
        }
        // The first digit moves up one hexadecimal place when a second follows: "8C" gives 8 * 16
        // + 12 = 140.
        value = value * 16 + digit;
    }
    return value;
}

// Folds case byte by byte, so only single-byte characters are matched without regard to case,
// which is enough for the plain ASCII names of the table.
bool EqualNoCase(std::string_view a, std::string_view b) {
    // Equal lengths are required before the loop, since it indexes both texts with the same i. It
    // also means that a name with a space before or after it matches nothing.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

// The order of the tests is part of the format: a text with both a comma and a '#' is read as
// decimal parts. The view is only used during the call and is not kept.
CXNamedColors::CXNamedColors(std::string_view text) {
    if (const std::size_t comma = text.find(','); comma != std::string_view::npos) {
        // The whole text is passed here, not just the part before the comma, so this relies on
        // LeadingInteger ending at the first character that does not belong to the number. The
        // same holds for green below.
        const int red = LeadingInteger(text);
        const std::string_view afterFirst = text.substr(comma + 1);
        const int green = LeadingInteger(afterFirst);
        const std::size_t second = afterFirst.find(',');
        // A missing third part counts as 0, so "10,20" gives red 10, green 20 and blue 0. The
        // parts are not range-checked here before they go to MakeColorRef.
        const int blue = second == std::string_view::npos ? 0 : LeadingInteger(afterFirst.substr(second + 1));
        m_value = MakeColorRef(red, green, blue);
        return;
    }
    if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
        // Only a text of seven characters in total is read, so a short form such as "#fff" stays
        // 0. "#29548C" gives 41, 84 and 140, the same colour as the table's first row.
        if (text.size() == 7) {
            m_value = MakeColorRef(HexPair(text, hash + 1), HexPair(text, hash + 3), HexPair(text, hash + 5));
        }
        // Returns even when the length was wrong, so that a text with '#' is never compared with
        // the names.
        return;
    }
    // Reached only without a comma or '#'. When the loop ends without a match, m_value keeps its
    // initial 0.
    for (const NamedColor& color : NamedColorTable) {
        if (EqualNoCase(text, color.name)) {
            m_value = color.value;
            return;
        }
    }
}

} // namespace ondara
