/*
 * Checks the arithmetic behind a throughput graph: which slots of a ring of per-second samples
 * make a curve, how a sample becomes a pixel, which texts stand beside the scale and where grid
 * lines fall. Samples are in bits per second but scale ranges are in kb/s or Kib/s, so the
 * expected pixels also fix the conversion. The functions get what they need as arguments; only the
 * last test writes into traffic histories, to see which curves a set of choices gives.
 */
#include "main_program/statistics/graph_model.h"

#include "main_program/core/formatting.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/engine/traffic_state.h"
#include "tests/statistics/statistics_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace ondara {
namespace {

// A history whose every slot holds its own index.
std::vector<double> IndexHistory() {
    // With each value equal to its index, an average tells exactly which slots went into a point.
    std::vector<double> h(kHistorySize);
    for (int i = 0; i < kHistorySize; ++i) {
        h[static_cast<std::size_t>(i)] = i;
    }
    return h;
}

TEST(GraphModel, PointsAreTheCompletePeriodsBeforeTheCurrentOne) {
    const auto h = IndexHistory();
    // Period 1: the 329 seconds before the slot written next.
    auto v = GraphPointValues(h.data(), 1000, 1);
    EXPECT_EQ(v.front(), 671.0);
    EXPECT_EQ(v.back(), 999.0);
    // Period 60, index inside a period: the incomplete current period (slots 1020..1022) is left out.
    v = GraphPointValues(h.data(), 1023, 60);
    // Index 1023 lies in the period that starts at 17 x 60 = 1020, so the newest point is the mean
    // of slots 960 to 1019, which is 989.5.
    EXPECT_EQ(v.back(), (960.0 + 1019.0) / 2);
    EXPECT_EQ(GraphPointValues(h.data(), 1020, 60).back(), v.back()); // moves only when a period completes
    EXPECT_NE(GraphPointValues(h.data(), 1080, 60).back(), v.back());
    // Wrapping: index 0 reads the last slots of the ring.
    EXPECT_EQ(GraphPointValues(h.data(), 0, 1).back(), kHistorySize - 1.0);
    // 329 periods of 60 slots are 19,740 slots; counted back from the end of a ring of 19,800 they
    // start at slot 60.
    EXPECT_EQ(GraphFirstSlot(0, 60), 60);
    // A damaged period counts as the nearest allowed one.
    EXPECT_EQ(GraphFirstSlot(1000, 0), GraphFirstSlot(1000, 1));
    EXPECT_EQ(GraphFirstSlot(1000, 600), GraphFirstSlot(1000, 60));
}

TEST(GraphModel, ClippingOfAUserRange) {
    const GraphArea area{0, 0, 330, 102};
    const GraphRange range = GraphScaleRange(-1, 100, 200, 0);
    std::array<double, kGraphPoints> values{};
    values.fill(50000.0); // 50 kb/s, below the range
    values[1] = 300000.0; // above it
    values[2] = 150000.0; // in the middle
    const auto points = GraphCurvePoints(values, area, range, 0);
    // The range is 100 to 200 kb/s. 50 is clipped to the baseline, bottom - 2 = 100; 300 is
    // clipped to y 2, just below the top; 150 is halfway, at y 50.
    EXPECT_EQ(points[0].clip, GraphClip::Low);
    EXPECT_EQ(points[0].y, 100);
    EXPECT_EQ(points[1].clip, GraphClip::High);
    EXPECT_EQ(points[1].y, 2);
    EXPECT_EQ(points[2].clip, GraphClip::None);
    EXPECT_EQ(points[2].y, 50);
    EXPECT_EQ(points[2].x, 2);
    // A fixed scale has bottom 0: idle samples (-2.0 b/s) sit on the baseline, not clipped.
    values.fill(-2.0);
    const auto idle = GraphCurvePoints(values, area, GraphScaleRange(10, 0, 0, 0), 0);
    EXPECT_EQ(idle[5].clip, GraphClip::None);
    EXPECT_EQ(idle[5].y, 100);
}

TEST(GraphModel, EmptyUserRangeIsDrawable) {
    auto image = test::DefaultImage();
    image->graphUserMaximum = 4;
    image->graphUserMinimum = -3;
    NormaliseGraphUserRange(*image);
    EXPECT_EQ(image->graphUserMaximum, 5);
    EXPECT_EQ(image->graphUserMinimum, 0);
    // An unknown scale falls back to 10, while -1 is kept because it selects the user range.
    EXPECT_EQ(SafeGraphScale(55), 10);
    EXPECT_EQ(SafeGraphScale(-1), -1);
    const GraphRange range = GraphScaleRange(-1, 500, 500, 0);
    // Equal bounds must still give a range with some height, since a sample is placed by its share
    // of top minus bottom.
    EXPECT_GT(range.top, range.bottom);
    std::array<double, kGraphPoints> values{};
    const auto points = GraphCurvePoints(values, GraphArea{0, 0, 330, 102}, range, 0);
    EXPECT_EQ(points.size(), static_cast<std::size_t>(kGraphPoints));
}

TEST(GraphModel, ScaleLabels) {
    using L = std::array<std::string, kGraphLabels>;
    EXPECT_EQ(GraphScaleLabels(10, 0, 0, 0),
              (L{"10 Mb/s", "8 Mb/s", "6 Mb/s", "4 Mb/s", "2 Mb/s", "0 Mb/s"}));
    EXPECT_EQ(GraphScaleLabels(1000, 0, 0, 0),
              (L{"1 Gb/s", "800 Mb/s", "600 Mb/s", "400 Mb/s", "200 Mb/s", "0 Mb/s"}));
    EXPECT_EQ(GraphScaleLabels(10000, 0, 0, 0),
              (L{"10 Gb/s", "8 Gb/s", "6 Gb/s", "4 Gb/s", "2 Gb/s", "0 Gb/s"}));
    EXPECT_EQ(GraphScaleLabels(77, 0, 0, 0), GraphScaleLabels(10, 0, 0, 0));
    // For a user range the unit is chosen label by label: in steps of 400,000 kb/s the texts
    // change from Gb/s to Mb/s below 1,000,000, and zero ends in kb/s.
    EXPECT_EQ(GraphScaleLabels(-1, 0, 2000000, 0),
              (L{"2.00 Gb/s", "1.60 Gb/s", "1.20 Gb/s", "800.00 Mb/s", "400.00 Mb/s", "0.00 kb/s"}));
    EXPECT_EQ(GraphScaleLabels(100, 0, 0, 1),
              (L{"100 Mib/s", "80 Mib/s", "60 Mib/s", "40 Mib/s", "20 Mib/s", "0 Mib/s"}));
    // 1000 Kib/s is already written in the next unit: 1000 / 1024 = 0.98.
    EXPECT_EQ(GraphScaleLabels(-1, 0, 1000, 1)[0], "0.98 Mib/s");
    // Scale 1000 means 1 Gib/s here, 1024 x 1024 Kib/s, not 1000 x 1024.
    EXPECT_EQ(GraphScaleRange(1000, 0, 0, 1).top, 1048576.0);
}

TEST(GraphModel, UserRangeChecks) {
    EXPECT_FALSE(GraphUserMaximumValid(0, 0, 0));
    // The two bounds may not be equal. The highest maximum is itself allowed: 10,000,000 kb/s, or
    // 10,240 x 1024 = 10,485,760 Kib/s.
    EXPECT_FALSE(GraphUserMaximumValid(100, 100, 0));
    EXPECT_TRUE(GraphUserMaximumValid(10000000, 0, 0));
    EXPECT_FALSE(GraphUserMaximumValid(10000001, 0, 0));
    EXPECT_FALSE(GraphUserMinimumValid(200, 200, 0));
    EXPECT_TRUE(GraphUserMinimumValid(0, 1, 0));
    EXPECT_TRUE(GraphUserMaximumValid(10485760, 0, 1));
    EXPECT_TRUE(GraphUserMinimumValid(10485759, 10485760, 1));
}

TEST(GraphModel, TimeUnitLineAndGrid) {
    // 30 points of 60 s make a unit of 1,800,000 ms, and 11 units make the total of 19,800,000 ms.
    EXPECT_EQ(GraphTimeUnitLine(60),
              "One unit is " + FormatDuration(1800000) +
                  " (Total time represented on the graphic: " + FormatDuration(19800000) + ")");
    const GraphArea area{10, 20, 340, 122};
    const auto ys = GraphHorizontalGrid(area);
    ASSERT_EQ(ys.size(), 11u);
    EXPECT_EQ(ys.front(), 20);
    EXPECT_EQ(ys.back(), 120);
    // The vertical lines move left by one point when the curve moves by one point.
    const auto a = GraphVerticalGrid(area, 0, 1);
    const auto b = GraphVerticalGrid(area, 1, 1);
    EXPECT_EQ(a.front(), 10);
    // Lines are 30 points apart. The one at x 10 has left the area, and the next has moved from 40
    // to 39.
    EXPECT_EQ(b.front(), 10 + 29);
    for (int x : a) {
        EXPECT_LE(x, 340);
    }
}

TEST(GraphModel, EachScaleLabelIsCentredOnItsLineAtAnyHeight) {
    // The normal height, and those of a window maximized on 1366x768 and 1920x1080 screens.
    for (const int height : {312, 390, 662}) {
        const GraphArea area{100, 37, 760, 37 + height};
        // Six labels go with every second one of the 11 lines. At height 390 the lines are 388 /
        // 10 = 38.8 apart, so the labels must follow the rounded lines or they could sit a pixel
        // off.
        const std::vector<int> lines = GraphHorizontalGrid(area);
        const auto tops = GraphLabelTops(area, 16);
        for (std::size_t i = 0; i < tops.size(); ++i) {
            EXPECT_EQ(tops[i] + 8, lines[2 * i]) << "label " << i << " at height " << height;
        }
        EXPECT_EQ(tops.front() + 8, area.top);
        EXPECT_EQ(tops.back() + 8, area.bottom - 2);
    }
}

TEST(GraphModel, ViewsAndCurves) {
    test::IdleTraffic idle;
    TrafficState& traffic = idle.traffic;
    auto image = test::DefaultImage();
    ClearTrafficHistories(traffic);
    image->graphView = 1;
    image->graphShowsSum = 0;
    EXPECT_TRUE(GraphViewTogglesSum(*image, 1)); // nothing selected: the sum comes on
    image->graphCnxReceiver[2] = 1;
    image->graphShowsSum = 1;
    EXPECT_TRUE(GraphViewTogglesSum(*image, 2)); // #03 selected: the sum goes off
    image->graphView = 2;
    image->graphShowsSum = 0;
    image->graphShowsTx = 0;
    // With HistoryIndex 0 the newest sample is in the last slot of the ring, so it must come out
    // as the last point of the curve.
    traffic.ReceiverHistories[2].rxHistory.Set(kHistorySize - 1, 5000.0);
    traffic.HistoryIndex = 0;
    image->graphRefreshPeriod = 1;
    auto curves = GraphCurves(traffic, *image);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].colour, 0x00FFFFu);
    EXPECT_EQ(curves[0].values.back(), 5000.0);
    image->graphView = 0;
    curves = GraphCurves(traffic, *image);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0].colour, kGraphRxColour);
    EXPECT_EQ(GraphConnectionColour(9), 0x0000FFu);
    EXPECT_TRUE(GraphConnectionDotted(9));
}

} // namespace
} // namespace ondara
