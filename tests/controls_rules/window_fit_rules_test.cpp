#include "common/widgets/window_fit_rules.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

// openbox's frame: a 20-pixel title bar and 1-pixel borders.
const QMargins kOpenbox(1, 20, 1, 1);
const QRect kLaptop(0, 0, 1366, 768);
const QRect kNetbook(0, 0, 1024, 600);
// A panel along the top takes 24 pixels.
const QRect kUnderPanel(0, 24, 1024, 576);

TEST(WindowFitRules, TheFrameIsWhatLiesAroundTheClientOnceThereIsOne) {
    EXPECT_EQ(FrameAround(QRect(100, 50, 902, 621), QRect(101, 70, 900, 600)), kOpenbox);
    // Not framed (yet), or no window manager at all: nothing seen, the usual frame is planned.
    EXPECT_EQ(FrameAround(QRect(101, 70, 900, 600), QRect(101, 70, 900, 600)), QMargins());
    EXPECT_EQ(FrameAround(QRect(), QRect(0, 0, 10, 10)), QMargins());
    EXPECT_EQ(PlannedFrame(QMargins()), kAssumedFrame);
    EXPECT_EQ(PlannedFrame(kOpenbox), kOpenbox);
    EXPECT_GE(kAssumedFrame.top(), kOpenbox.top());
}

TEST(WindowFitRules, TheRoomIsTheAvailableAreaLessTheFrame) {
    struct Case {
        QRect available;
        QMargins frame;
        QSize room;
    };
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
        EXPECT_TRUE(c.available.contains(placed.marginsAdded(kOpenbox)));
    }
}

TEST(WindowFitRules, AWindowBesideItsOwnerTakesTheSideFartherFromIt) {
    // A dialog on the left: the guide goes to the right edge, and the other way round.
    EXPECT_EQ(BesideOwner(kLaptop, kOpenbox, QRect(100, 200, 500, 300), {720, 900}),
              QRect(645, 20, 720, 747));
    EXPECT_EQ(BesideOwner(kLaptop, kOpenbox, QRect(800, 200, 500, 300), {720, 600}), QRect(1, 20, 720, 600));
    EXPECT_EQ(BesideOwner(kUnderPanel, kOpenbox, QRect(0, 24, 1024, 576), {1400, 900}),
              QRect(1, 44, 1022, 555));
}

TEST(WindowFitRules, ContentTooLargeForTheRoomMakesRoomForTheScrollBarAcross) {
    EXPECT_EQ(WithScrollBars({600, 500}, {1022, 555}, 15), QSize(600, 500));
    EXPECT_EQ(WithScrollBars({600, 700}, {1022, 555}, 15), QSize(615, 555));
    EXPECT_EQ(WithScrollBars({1174, 500}, {1022, 555}, 15), QSize(1022, 515));
    EXPECT_EQ(WithScrollBars({1174, 749}, {1022, 555}, 15), QSize(1022, 555));
}

TEST(WindowFitRules, AScrollingWindowKeepsItsContentsSmallestSizeUpToHalfTheRoom) {
    EXPECT_EQ(ScrollingMinimum({400, 300}, {1364, 747}), QSize(400, 300));
    EXPECT_EQ(ScrollingMinimum({950, 700}, {1364, 747}), QSize(682, 373));
    EXPECT_EQ(ScrollingMinimum({950, 700}, {1022, 579}), QSize(511, 289));
    EXPECT_EQ(ScrollingMinimum({950, 700}, {1, 1}), QSize(1, 1));
}

} // namespace
} // namespace ondara
