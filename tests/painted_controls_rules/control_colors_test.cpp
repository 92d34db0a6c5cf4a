/*
 * Pins down the colour arithmetic behind tabs, mode radios, row combo boxes and gradient bars. The
 * functions take plain values and return plain values, with red in the lowest byte of a ColorRef,
 * so no widget is needed. The system face is passed in as kFace, which keeps the expected numbers
 * independent of the desktop palette. The tab colours build on one another: a base colour is
 * chosen first, then lightened and darkened into edges or run out into bands.
 */
#include "main_program/controls/control_colors.h"
#include "main_program/controls/gradient_bands.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

constexpr ColorRef kFace = 0xF0F0F0; // a system button face for the tests

// Each channel is scaled separately, cut to a whole number and capped at 255: 0xB0 is 176, times
// 1.3 is 228.8, giving 0xE4, while 0xFF stays 0xFF. Lighter leaves the colour alone for a factor
// of 0.5, as Darker does for 2.0, and a negative factor gives black.
TEST(ControlColors, LighterAndDarkerWorkPerChannel) {
    struct Case {
        ColorRef in;
        double factor;
        bool lighter;
        ColorRef out;
    };
    const Case cases[] = {
        {0x00B0FF, 1.3, true, 0x00E4FF},   {0xA08000, 1.5, true, 0xF0C000},   {0xF0C000, 1.5, true, 0xFFFF00},
        {0xF0C000, 0.75, false, 0xB49000}, {0xA08000, 0.75, false, 0x786000}, {0x808080, 0.5, true, 0x808080},
        {0x808080, 2.0, false, 0x808080},  {0x808080, -1.0, false, 0x000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.lighter ? Lighter(c.in, c.factor) : Darker(c.in, c.factor), c.out)
            << std::hex << c.in << " x " << c.factor;
    }
}

TEST(ControlColors, TabColoursOfTheMainWindowBackground) {
    constexpr int bk = 0xA08000;
    EXPECT_EQ(TabBaseColor(bk, false, kFace), 0xA08000u);
    EXPECT_EQ(TabBaseColor(bk, true, kFace), 0xF0C000u);
    EXPECT_EQ(TabEdgeColors(bk, true, kFace).light, 0xFFFF00u);
    EXPECT_EQ(TabEdgeColors(bk, true, kFace).dark, 0xB49000u);
    EXPECT_EQ(TabEdgeColors(bk, false, kFace).light, 0xF0C000u);
    EXPECT_EQ(TabEdgeColors(bk, false, kFace).dark, 0x786000u);
    // System background: both states take their edges from the face.
    EXPECT_EQ(TabEdgeColors(kSystemTabBackground, true, kFace).dark,
              TabEdgeColors(kSystemTabBackground, false, kFace).dark);
}

// Tabs 0 and 3 use a fixed colour, lightened by 1.3 when selected, whereas tabs 4 and 5 follow the
// background passed in. A cleared enable flag overrides both index and selection with a grey face
// and black text.
TEST(ControlColors, TabFacesByIndexSelectionAndEnableFlag) {
    struct Case {
        int index;
        bool selected;
        bool enabled;
        ColorRef face;
        ColorRef text;
    };
    const Case cases[] = {
        {0, false, true, 0x00B0FF, 0xFFFFFF}, {3, true, true, 0x00E4FF, 0x000000},
        {4, false, true, 0xA08000, 0xFFFFFF}, {5, true, true, 0xF0C000, 0xFFFFFF},
        {1, true, false, 0xE0E0E0, 0x000000}, {6, false, false, 0xE0E0E0, 0x000000},
    };
    for (const Case& c : cases) {
        const TabFace face = TabFaceColors(c.index, c.selected, c.enabled, 0xA08000, kFace);
        EXPECT_EQ(face.face, c.face) << c.index;
        EXPECT_EQ(face.text, c.text) << c.index;
    }
}

TEST(ControlColors, TabGradientRunsInTwoPixelBands) {
    // A selected tab fades to the face. An unselected one fades to its background darkened by 0.7,
    // or to the darkened face when the second argument is 0x08 or the background is the system
    // one.
    EXPECT_EQ(TabGradientEnd(true, 0x0A, 0xA08000, kFace), kFace);
    EXPECT_EQ(TabGradientEnd(false, 0x0A, 0xA08000, kFace), Darker(0xA08000, 0.7));
    EXPECT_EQ(TabGradientEnd(false, 0x08, 0xA08000, kFace), Darker(kFace, 0.7));
    EXPECT_EQ(TabGradientEnd(false, 0x0A, kSystemTabBackground, kFace), Darker(kFace, 0.7));

    // Five rows make bands at y = 0, 2 and 4, the last with a single row left. The colour is taken
    // at the band's top row: 255 - 2 * 255 / 5 = 153, then 51, so the end colour itself is not
    // reached.
    const auto bands = TabGradientBands(0x0000FF, 0x000000, 5);
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_EQ(bands[0].colour, 0x0000FFu);
    EXPECT_EQ(bands[1].y, 2);
    EXPECT_EQ(bands[1].colour, static_cast<ColorRef>(255 - 2 * 255 / 5));
    EXPECT_EQ(bands[2].colour, static_cast<ColorRef>(255 - 4 * 255 / 5));
}

// The flag decides which of ids 1700 and 1701 gets the selected look. Other ids, such as 1702,
// give no value, so a caller has to test the result before using it.
TEST(ControlColors, ModeRadiosSwapWithTheMode) {
    EXPECT_EQ(ModeRadioColors(1700, true)->text, kSelectedModeText);
    EXPECT_TRUE(ModeRadioColors(1700, true)->whiteBackground);
    EXPECT_EQ(ModeRadioColors(1701, true)->text, kOtherModeText);
    EXPECT_FALSE(ModeRadioColors(1701, true)->whiteBackground);
    EXPECT_EQ(ModeRadioColors(1701, false)->text, kSelectedModeText);
    EXPECT_EQ(ModeRadioColors(1700, false)->text, kOtherModeText);
    EXPECT_FALSE(ModeRadioColors(1702, true).has_value());
}

// Parity alone can't pick the shade: from 1269 to 1284 the odd ids are light, but from 1372 to
// 1387 the even ones are. The lower ids come in pairs, and the first light pair is 27 below the
// next while the later light pairs are 26 apart.
TEST(ControlColors, RowCombosAlternateByRow) {
    const int light[] = {1005, 1006, 1032, 1033, 1058, 1059, 1084, 1085, 1110, 1111, 1136,
                         1137, 1162, 1163, 1188, 1189, 1269, 1271, 1273, 1275, 1277, 1279,
                         1281, 1283, 1372, 1374, 1376, 1378, 1380, 1382, 1384, 1386};
    const int dark[] = {1019, 1020, 1045, 1046, 1071, 1072, 1097, 1098, 1123, 1124, 1149,
                        1150, 1175, 1176, 1201, 1202, 1270, 1272, 1274, 1276, 1278, 1280,
                        1282, 1284, 1373, 1375, 1377, 1379, 1381, 1383, 1385, 1387};
    for (int id : light) {
        EXPECT_EQ(RowComboShade(id), std::optional<ColorRef>(0xF7F7F7)) << id;
    }
    for (int id : dark) {
        EXPECT_EQ(RowComboShade(id), std::optional<ColorRef>(0xE4E4E4)) << id;
    }
    // Neighbours of the listed ids, such as 1004, 1268 and 1388, must get no shade, which catches
    // a range that is one too wide.
    for (int id : {1004, 1007, 1018, 1021, 1203, 1215, 1268, 1285, 1371, 1388}) {
        EXPECT_FALSE(RowComboShade(id).has_value()) << id;
    }
}

// The count is the largest difference in any one channel: 0xE4 - 0x64 = 128. In the second pair
// red differs by 15 and green by 16, so 16 wins.
TEST(GradientBands, DefaultColoursMake128Bands) {
    EXPECT_EQ(GradientBandCount(0xE4E4E4, 0x646464), 128);
    EXPECT_EQ(GradientBandCount(0x0000FF, 0x0010F0), 16);
}

// A position equal to the minimum counts as empty, and one above the maximum is not clamped to a
// full bar: 101 also shows just background, starting at 0.
TEST(GradientBands, PositionsOutsideTheRangeShowOnlyBackground) {
    for (int position : {0, -5, 101}) {
        const GradientPaint paint = ComputeGradientPaint(0xE4E4E4, 0x646464, 300, 0, 100, position);
        EXPECT_TRUE(paint.bands.empty()) << position;
        EXPECT_TRUE(paint.background);
        EXPECT_EQ(paint.backgroundLeft, 0);
    }
}

// Each of the 128 bands is one step darker, so the last is 0xE4 - 127 = 0x65, one short of the end
// colour. The last band must end exactly at 300, since no background is painted to cover a gap.
TEST(GradientBands, FullBarShowsTheWholeGradient) {
    const GradientPaint paint = ComputeGradientPaint(0xE4E4E4, 0x646464, 300, 0, 100, 100);
    ASSERT_EQ(paint.bands.size(), 128u);
    EXPECT_FALSE(paint.background);
    EXPECT_EQ(paint.bands.front().left, 0);
    EXPECT_EQ(paint.bands.front().colour, 0xE4E4E4u);
    EXPECT_EQ(paint.bands.back().right, 300);
    EXPECT_EQ(paint.bands.back().colour, 0x656565u);
}

TEST(GradientBands, HalfBarIsCutAfterTheBandPastTheMiddle) {
    // Bands are 2.34375 pixels: the one ending at 152 is the first past pixel 150.
    const GradientPaint paint = ComputeGradientPaint(0xE4E4E4, 0x646464, 300, 0, 100, 50);
    // Band 63 ends exactly at 150, which is not yet past the middle, so band 64 is drawn too,
    // making 65. The background starts at 152, where that band ends, so the two neither overlap
    // nor leave a gap.
    ASSERT_EQ(paint.bands.size(), 65u);
    EXPECT_EQ(paint.bands.back().left, 150);
    EXPECT_EQ(paint.bands.back().right, 152);
    EXPECT_EQ(paint.bands.back().colour, MakeColorRef(0xE4 - 64, 0xE4 - 64, 0xE4 - 64));
    EXPECT_TRUE(paint.background);
    EXPECT_EQ(paint.backgroundLeft, 152);
}

// Equal colours have no channel difference to divide into bands. The fill is one band cut at the
// exact position, 200 * 25 / 100 = 50.
TEST(GradientBands, EqualColoursFillTheFilledPartPlainly) {
    const GradientPaint paint = ComputeGradientPaint(0x808080, 0x808080, 200, 0, 100, 25);
    ASSERT_EQ(paint.bands.size(), 1u);
    EXPECT_EQ(paint.bands[0].right, 50);
    EXPECT_EQ(paint.backgroundLeft, 50);
}

} // namespace
} // namespace ondara
