/*
 * Checks the coordinates computed for a brace, a button caption and a group box frame. The
 * functions return points and offsets without painting, so the expected values are exact pixels.
 * For the group box, the alignment fixes the caption gap x1 to x2, and the frame chains start and
 * end at that gap.
 */
#include "main_program/controls/control_geometry.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

// The points run from top to bottom, with the tip at half the height, and the lower half mirrors
// the upper around y = 50.
TEST(ControlGeometry, BraceOfTwentyByHundred) {
    const auto p = BracePoints(20, 100);
    const QPoint expected[] = {{0, 0}, {10, 10}, {10, 40}, {20, 50}, {10, 60}, {10, 90}, {0, 100}};
    for (std::size_t i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p[i], expected[i]) << i;
    }
}

// A main caption of width 60, against the 100 passed in, drops by 10; at 120 it drops by 3, as
// other buttons do at any listed width. Highlighting adds 1.
TEST(ControlGeometry, SkinCaptionDrops) {
    struct Case {
        bool main;
        int textWidth;
        bool highlight;
        int drop;
    };
    const Case cases[] = {
        {true, 60, false, 10}, {true, 60, true, 11},  {true, 120, false, 3},
        {true, 120, true, 4},  {false, 60, false, 3}, {false, 60, true, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SkinCaptionDrop(c.main, c.textWidth, 100, c.highlight), c.drop);
    }
}

TEST(ControlGeometry, GroupBoxAlignments) {
    EXPECT_EQ(GroupBoxAlignmentOf(100), GroupBoxAlignment::Left);
    // 768 is 512 + 256, so the right-aligned bit alone does not decide; 100 contains neither and
    // falls to Left.
    EXPECT_EQ(GroupBoxAlignmentOf(512), GroupBoxAlignment::Right);
    EXPECT_EQ(GroupBoxAlignmentOf(768), GroupBoxAlignment::Centre);

    const QRect frame(0, 0, 200, 100);
    struct Case {
        GroupBoxAlignment alignment;
        int x1;
        int x2;
    };
    // The gap keeps 8 pixels from its side: 200 - 8 - 60 = 132 on the right, and (200 - 60) / 2 =
    // 70 when centred.
    const Case cases[] = {{GroupBoxAlignment::Left, 8, 68},
                          {GroupBoxAlignment::Right, 132, 192},
                          {GroupBoxAlignment::Centre, 70, 130}};
    for (const Case& c : cases) {
        const GroupBoxSegments s = ComputeGroupBox(frame, 16, 60, c.alignment, false);
        EXPECT_EQ(s.lineY, 7);
        EXPECT_EQ(s.x1, c.x1);
        EXPECT_EQ(s.x2, c.x2);
    }
}

TEST(ControlGeometry, GroupBoxFramesLeaveTheCaptionGap) {
    const QRect frame(0, 0, 200, 100);
    const GroupBoxSegments flat = ComputeGroupBox(frame, 16, 60, GroupBoxAlignment::Left, true);
    ASSERT_EQ(flat.chains.size(), 1u);
    // One open path runs from the left end of the gap round the frame to its right end, so nothing
    // is drawn through the caption.
    const std::vector<QPoint> flatPath = {{8, 7}, {0, 7}, {0, 100}, {200, 100}, {200, 7}, {68, 7}};
    EXPECT_EQ(flat.chains[0].second, flatPath);

    const GroupBoxSegments etched = ComputeGroupBox(frame, 16, 60, GroupBoxAlignment::Left, false);
    ASSERT_EQ(etched.chains.size(), 4u);
    // The outer etched line ends at 199 and 99, one pixel short of the flat frame, which leaves
    // room for the highlight beside it.
    const std::vector<QPoint> outer = {{8, 7}, {0, 7}, {0, 99}, {199, 99}, {199, 7}, {68, 7}};
    EXPECT_EQ(etched.chains[0].first, 0);
    EXPECT_EQ(etched.chains[0].second, outer);
    // The bottom and right highlight lines lie just outside a frame that is the whole client area.
    const std::vector<QPoint> lowerInner = {{1, 100}, {200, 100}, {200, 8}};
    EXPECT_EQ(etched.chains[2].second, lowerInner);

    // No caption: the top line closes.
    const GroupBoxSegments closed = ComputeGroupBox(frame, 16, 0, GroupBoxAlignment::Left, true);
    EXPECT_EQ(closed.x1, closed.x2);
}

} // namespace
} // namespace ondara
