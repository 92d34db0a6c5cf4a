/*
 * Checks the geometry that keeps windows, with their frames, inside the available screen area. A
 * frame is measured or assumed first, the client's room is the area less that frame, and placing,
 * centring and sizing for scroll bars all work within that room. Sizes here are client sizes,
 * while positions are judged with the frame added. The last tests pick spacing and a layout scale
 * small enough for the room.
 */
#include "common/widgets/window_fit_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <utility>

namespace ondara {
namespace {

// openbox's frame: a 20-pixel title bar and 1-pixel borders.
const QMargins kOpenbox(1, 20, 1, 1);
const QRect kLaptop(0, 0, 1366, 768);
const QRect kNetbook(0, 0, 1024, 600);
// A panel along the top takes 24 pixels.
const QRect kUnderPanel(0, 24, 1024, 576);

TEST(WindowFitRules, TheFrameIsWhatLiesAroundTheClientOnceThereIsOne) {
    // The frame is the difference on each side: left 101 - 100 = 1, top 70 - 50 = 20, right 902 -
    // 1 - 900 = 1, bottom 621 - 20 - 600 = 1.
    EXPECT_EQ(FrameAround(QRect(100, 50, 902, 621), QRect(101, 70, 900, 600)), kOpenbox);
    // Not framed (yet), or no window manager at all: nothing seen, the usual frame is planned.
    EXPECT_EQ(FrameAround(QRect(101, 70, 900, 600), QRect(101, 70, 900, 600)), QMargins());
    EXPECT_EQ(FrameAround(QRect(), QRect(0, 0, 10, 10)), QMargins());
    EXPECT_EQ(PlannedFrame(QMargins(), QMargins()), kAssumedFrame);
    EXPECT_EQ(PlannedFrame(kOpenbox, QMargins()), kOpenbox);
    // The assumed title bar must not be lower than openbox's, or a window planned before framing
    // would be too high once framed.
    EXPECT_GE(kAssumedFrame.top(), kOpenbox.top());
}

TEST(WindowFitRules, AWindowNotYetFramedIsPlannedWithAFrameAsLargeAsThoseItsProgramWasGiven) {
    // kwin's Breeze frame: a 37-pixel title bar, no borders.
    const QMargins breeze(0, 37, 0, 0);
    struct Case {
        const char* name;
        QMargins seen;  // the window's own, once framed
        QMargins known; // the larger side by side of those the program's windows were given
        QMargins planned;
        int roomHeight; // on the smallest screen
    };
    // A window's own frame wins as soon as there is one, even if smaller. Until then each side is
    // the larger of the assumed and the known one: borders of 6, 20, 6, 8 keep the assumed top of
    // 30, which leaves 600 - 30 - 8 = 562.
    const Case cases[] = {
        {"nothing framed yet", {}, {}, kAssumedFrame, 566},
        {"smaller frames keep the usual one", {}, kOpenbox, kAssumedFrame, 566},
        {"a taller title bar", {}, breeze, {4, 37, 4, 4}, 559},
        {"wider borders", {}, {6, 20, 6, 8}, {6, 30, 6, 8}, 562},
        {"its own frame once framed", kOpenbox, breeze, kOpenbox, 579},
        {"its own frame even where none was known", breeze, {}, breeze, 563},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlannedFrame(c.seen, c.known), c.planned) << c.name;
        EXPECT_EQ(ClientRoom(kNetbook, PlannedFrame(c.seen, c.known)).height(), c.roomHeight) << c.name;
    }
    // What the program has been given grows side by side with each frame seen, never shrinks.
    EXPECT_EQ(LargerFrame(LargerFrame(QMargins(), kOpenbox), breeze), QMargins(1, 37, 1, 1));
    EXPECT_EQ(LargerFrame(breeze, QMargins()), breeze);
}

TEST(WindowFitRules, TheRoomIsTheAvailableAreaLessTheFrame) {
    struct Case {
        QRect available;
        QMargins frame;
        QSize room;
    };
    // Under openbox the laptop leaves 1366 - 2 = 1364 by 768 - 21 = 747. In the 20 x 20 area the
    // assumed frame would leave a height of 20 - 34 = -14, which is raised to 1 so that the size
    // stays usable.
    const Case cases[] = {
        {kLaptop, kOpenbox, {1364, 747}},
        {kNetbook, kOpenbox, {1022, 579}},
        {kUnderPanel, kOpenbox, {1022, 555}},
        {kNetbook, kAssumedFrame, {1016, 566}},
        {QRect(0, 0, 20, 20), kAssumedFrame, {12, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClientRoom(c.available, c.frame), c.room) << c.available.height();
    }
}

TEST(WindowFitRules, AWindowIsMovedInAndMadeSmallerUntilItsFrameLiesInside) {
    struct Case {
        const char* name;
        QRect available;
        QRect client;
        QRect placed;
    };
    // The size is limited to the room first, then the position is moved. For 800 x 400 on the
    // netbook the last x is 1 + 1022 - 800 = 223 and the last y is 20 + 579 - 400 = 199. Under the
    // panel the top client row is 24 + 20 = 44.
    const Case cases[] = {
        {"fits where it is", kLaptop, {200, 100, 900, 600}, {200, 100, 900, 600}},
        {"the main window's first size", kLaptop, {1, 20, 1364, 768}, {1, 20, 1364, 747}},
        {"past the right and bottom", kNetbook, {500, 300, 800, 400}, {223, 199, 800, 400}},
        {"past the left and top", kNetbook, {-50, 5, 300, 200}, {1, 20, 300, 200}},
        {"larger than the screen", kNetbook, {300, 300, 1400, 900}, {1, 20, 1022, 579}},
        {"under a panel", kUnderPanel, {10, 0, 600, 500}, {10, 44, 600, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = PlacedInside(c.available, kOpenbox, c.client);
        EXPECT_EQ(placed, c.placed);
        // The frame is added back because a client inside the area can still have its title bar
        // outside.
        EXPECT_TRUE(c.available.contains(placed.marginsAdded(kOpenbox)));
    }
}

TEST(WindowFitRules, AWindowBesideItsOwnerTakesTheSideFartherFromIt) {
    // A dialog on the left: the guide goes to the right edge, and the other way round.
    EXPECT_EQ(BesideOwner(kLaptop, kOpenbox, QRect(100, 200, 500, 300), {720, 900}),
              QRect(645, 20, 720, 747));
    EXPECT_EQ(BesideOwner(kLaptop, kOpenbox, QRect(800, 200, 500, 300), {720, 600}), QRect(1, 20, 720, 600));
    // The owner fills the area and neither side is farther; the guide is cut to the whole room, so
    // both sides give the same place.
    EXPECT_EQ(BesideOwner(kUnderPanel, kOpenbox, QRect(0, 24, 1024, 576), {1400, 900}),
              QRect(1, 44, 1022, 555));
}

TEST(WindowFitRules, AWindowCentredOverAnotherHasItsFrameMiddleThereAndStaysInside) {
    struct Case {
        const char* name;
        QRect over; // the owner's frame, or the available area
        QSize client;
        QRect placed;
    };
    // The framed size, 502 x 107, is what gets centred. Over the screen that gives x = (1024 -
    // 502) / 2 + 1 = 262 and y = 246 + 20 = 266. Over the small window x comes out as 0, and
    // PlacedInside moves it to 1 to keep the left border visible.
    const Case cases[] = {
        {"over the screen", kNetbook, {500, 86}, {262, 266, 500, 86}},
        {"over a window in the corner", {0, 0, 802, 525}, {500, 86}, {151, 229, 500, 86}},
        {"over a window smaller than itself", {100, 100, 300, 200}, {500, 86}, {1, 166, 500, 86}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = PlacedInside(kNetbook, kOpenbox, CentredOver(c.over, kOpenbox, c.client));
        EXPECT_EQ(placed, c.placed);
        EXPECT_TRUE(kNetbook.contains(placed.marginsAdded(kOpenbox)));
    }
    // Where it fits, the middles meet (to the pixel an odd size leaves).
    const QRect over(0, 0, 802, 525);
    const QPoint off = CentredOver(over, kOpenbox, {500, 86}).marginsAdded(kOpenbox).center() - over.center();
    EXPECT_LE(std::abs(off.x()) + std::abs(off.y()), 1);
}

TEST(WindowFitRules, ContentTooLargeForTheRoomMakesRoomForTheScrollBarsItWillShow) {
    struct Case {
        const char* name;
        QSize content;
        QSize window;
    };
    // A bar takes 15 pixels from the other direction. Content 1007 wide still fits beside one
    // (1007 + 15 = 1022), but 1010 does not, so the window takes the full width and shows both
    // bars.
    const Case cases[] = {
        {"fits", {600, 500}, {600, 500}},
        {"fits to the pixel", {1022, 555}, {1022, 555}},
        {"too high: a bar down the side", {600, 700}, {615, 555}},
        {"too wide: a bar along the bottom", {1174, 500}, {1022, 515}},
        {"too large both ways", {1174, 749}, {1022, 555}},
        {"the bar down the side leaves too little width", {1010, 700}, {1022, 555}},
        {"the bar down the side still leaves the width", {1007, 700}, {1022, 555}},
        {"the bar along the bottom leaves too little height", {1100, 545}, {1022, 555}},
        {"the bar along the bottom still leaves the height", {1100, 540}, {1022, 555}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithScrollBars(c.content, {1022, 555}, 15), c.window);
    }
}

// The bars a scroll area of `window` shows over `content`: the fewest with which the view holds
// the content wherever no bar crosses it.
std::pair<bool, bool> ShownBars(QSize content, QSize window, int extent) {
    // Each bar shrinks the view in the other direction and may so cause the second bar. The
    // combinations are tried from none to both, and the first that agrees with the view it leaves
    // is taken.
    for (const auto& [vertical, horizontal] :
         {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        const QSize view(window.width() - (vertical ? extent : 0),
                         window.height() - (horizontal ? extent : 0));
        if (vertical == (content.height() > view.height()) &&
            horizontal == (content.width() > view.width())) {
            return {vertical, horizontal};
        }
    }
    return {true, true};
}

TEST(WindowFitRules, AScrollingWindowBelowTheRoomNeverHidesItsContentBehindABar) {
    const QSize room(1022, 555);
    const int extent = 15;
    // The ranges straddle the room's 1022 x 555 and the limits one bar lower, 1007 and 540, so no
    // bar, either bar alone and both bars all occur.
    for (int width = 980; width <= 1060; ++width) {
        for (int height = 520; height <= 590; ++height) {
            const QSize content(width, height);
            const QSize window = WithScrollBars(content, room, extent);
            const auto [vertical, horizontal] = ShownBars(content, window, extent);
            SCOPED_TRACE(testing::Message() << width << "x" << height);
            // ASSERT rather than EXPECT ends the test at the first bad size instead of reporting
            // thousands of them.
            ASSERT_EQ(window.boundedTo(room), window);
            // Smaller than the room in a direction, the window shows the content whole along it.
            if (window.width() < room.width()) {
                // A window narrower than the room could still have grown, so a bar along the
                // bottom would hide content without need. At the room's full width the bar is
                // allowed.
                ASSERT_FALSE(horizontal);
                ASSERT_EQ(window.width(), width + (vertical ? extent : 0));
            }
            if (window.height() < room.height()) {
                ASSERT_FALSE(vertical);
                ASSERT_EQ(window.height(), height + (horizontal ? extent : 0));
            }
        }
    }
}

TEST(WindowFitRules, AButtonRowBelowScrollingContentKeepsItsRoomAndTheContentScrollsAboveIt) {
    struct Case {
        const char* name;
        QSize content;
        QSize row;
        QSize room;
        QSize window;
    };
    const QSize room(1022, 555);
    // The row's height comes off the room before the content is fitted: 555 - 40 = 515. Content
    // 520 high therefore scrolls, giving 600 + 15 wide and 515 + 40 high. The width is the larger
    // of content and row, but neither direction goes beyond the room, even when the row alone is
    // higher.
    const Case cases[] = {
        {"no row: the scroll bars alone", {600, 700}, {0, 0}, room, {615, 555}},
        {"fits with its row", {600, 500}, {300, 40}, room, {600, 540}},
        {"fits to the pixel with its row", {1022, 515}, {300, 40}, room, {1022, 555}},
        {"too high: the bar down the side beside the content above the row",
         {600, 520},
         {300, 40},
         room,
         {615, 555}},
        {"too wide: the bar along the bottom above the row", {1174, 400}, {300, 40}, room, {1022, 455}},
        {"the bar along the bottom leaves too little height above the row",
         {1100, 510},
         {300, 40},
         room,
         {1022, 555}},
        {"a row wider than the content", {200, 100}, {300, 40}, room, {300, 140}},
        {"a row wider than the room", {200, 100}, {1100, 40}, room, {1022, 140}},
        {"a room lower than the row", {200, 100}, {300, 40}, {1022, 30}, {300, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithButtonRow(c.content, c.row, c.room, 15), c.window);
    }
}

TEST(WindowFitRules, AWindowWhoseRowsScrollKeepsWhatStaysInViewWholeWithinTheRoom) {
    EXPECT_EQ(ScrollingMinimum({400, 300}, {1364, 747}), QSize(400, 300));
    // The tabs, the page's buttons and the status band, higher than half the room, are kept.
    EXPECT_EQ(ScrollingMinimum({950, 420}, {1364, 747}), QSize(950, 420));
    // Width and height are limited separately; both fit here, so nothing is cut.
    EXPECT_EQ(ScrollingMinimum({950, 420}, {1022, 540}), QSize(950, 420));
    // More than the room: the room; the window's own scroll area takes the rest.
    EXPECT_EQ(ScrollingMinimum({1100, 700}, {1022, 540}), QSize(1022, 540));
    EXPECT_EQ(ScrollingMinimum({950, 700}, {1, 1}), QSize(1, 1));
}

TEST(WindowFitRules, SpacingScalesRoundedAndNeverToNothing) {
    struct Case {
        int value;
        int percent;
        int scaled;
    };
    // Halves round up: 9 at 50 % is 4.5 and gives 5, 6 at 25 % is 1.5 and gives 2. A positive
    // value stays at least 1, so 1 at 25 % is still 1, while 0 stays 0 and a negative value
    // becomes 0.
    const Case cases[] = {
        {6, 100, 6}, {9, 100, 9}, {6, 50, 3}, {9, 50, 5}, {9, 25, 2},
        {6, 25, 2},  {2, 50, 1},  {1, 25, 1}, {0, 50, 0}, {-1, 50, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaledSpacing(c.value, c.percent), c.scaled) << c.value << " at " << c.percent << " %";
    }
}

TEST(WindowFitRules, AWindowTakesTheLargestLayoutScaleWhoseNaturalSizeFitsItsRoom) {
    // The main window's natural size at each scale, as the default font gives it.
    const std::array<QSize, 3> natural{QSize(1393, 794), QSize(1352, 676), QSize(1330, 640)};
    // The returned scale is an index into both arrays, so they must have the same length and
    // order, largest layout first.
    ASSERT_EQ(natural.size(), kLayoutScales.size());
    struct Case {
        const char* room;
        QSize size;
        std::size_t scale;
    };
    // Width and height must both fit. 1364 x 747 is too narrow for 1393 but holds 1352 x 676, so
    // index 1; at 660 high only 1330 x 640 fits. When none fits, as at 1278 wide, the last and
    // smallest is taken.
    const Case cases[] = {
        {"1920x1080 under openbox", {1918, 1059}, 0},
        {"1440x900", {1438, 879}, 0},
        {"exactly the natural size", {1393, 794}, 0},
        {"1366x768 under openbox", {1364, 747}, 1},
        {"1366x768 under GNOME's top bar and title bar", {1366, 700}, 1},
        {"1366x768 under KDE's panel and title bar", {1366, 694}, 1},
        {"high enough, one pixel too narrow", {1392, 1000}, 1},
        {"1280x720", {1278, 690}, 2},
        {"1366x768 with a taller panel", {1364, 660}, 2},
        {"1024x600 under a top bar: none fits, the rows scroll", {1022, 540}, 2},
        {"nothing", {1, 1}, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LayoutScaleFor(c.size, natural), c.scale) << c.room;
    }
    // With no sizes the answer is 0, which is not a valid index into the empty list.
    EXPECT_EQ(LayoutScaleFor({800, 600}, {}), 0u);
}

} // namespace
} // namespace ondara
