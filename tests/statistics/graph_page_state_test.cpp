/*
 * Drives the state behind the graph page the way its controls would. A test changes the context
 * image, calls InitControls, then makes the calls for typed text and clicks, and reads the outcome
 * in View() and in the image. The image holds the stored settings and View() what the controls
 * show; typed text reaches the image only through an Apply call that accepts it. The redraw clock
 * at the end is tested on its own, with times passed in by hand.
 */
#include "main_program/statistics/graph_page_state.h"

#include "main_program/core/units.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/engine/traffic_state.h"
#include "tests/statistics/statistics_test_support.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

// The state works on the fixture's own traffic, image and usedUnit, so these are declared, and
// thus built, before it, and a test may change them afterwards.
class GraphPageStateTest : public ::testing::Test {
protected:
    test::IdleTraffic idle;
    TrafficState& traffic = idle.traffic;
    std::unique_ptr<ContextImage> image = test::DefaultImage();
    std::atomic<std::uint32_t> usedUnit{0};
    GraphPageState state{traffic, *image, usedUnit};
};

TEST_F(GraphPageStateTest, InitFromAContextWithScale100) {
    image->graphScale = 100;
    image->graphRefreshPeriod = 2;
    image->graphUserMinimum = -3;
    image->graphUserMaximum = 2;
    const auto texts = state.InitControls();
    const GraphControlsView& v = state.View();
    // Button 1 is scale 100, and the range fields are off while a fixed scale is chosen.
    EXPECT_EQ(v.scaleButton, 1);
    EXPECT_FALSE(v.rangeFieldsEnabled);
    EXPECT_EQ(image->graphScale, 100);
    // The stored range is brought to its floor first.
    EXPECT_EQ(texts.minimum, "0");
    EXPECT_EQ(texts.maximum, "5");
    EXPECT_EQ(texts.period, "2");
    EXPECT_EQ(v.scaleLabels[0], "100 Mb/s");
    EXPECT_EQ(v.scaleLabels[5], "0 Mb/s");
    EXPECT_EQ(v.fixedScaleCaptions[2], "1 Gb/s");
    // The minimum ends one below the highest maximum, 10,000,000.
    EXPECT_EQ(v.minimumCaption, "Minimum Value (from 0 to 9,999,999 kb/s):");
    EXPECT_EQ(v.timeUnitLine.substr(0, 12), "One unit is ");
}

TEST_F(GraphPageStateTest, BinaryUnitsChangeCaptionsLimitsAndLabels) {
    usedUnit = 1;
    image->graphScale = -1;
    image->graphUserMinimum = 0;
    image->graphUserMaximum = 1000;
    state.InitControls();
    const GraphControlsView& v = state.View();
    EXPECT_EQ(v.fixedScaleCaptions[0], "10 Mib/s");
    EXPECT_EQ(v.maximumCaption, "Maximum Value (from 1 to 10,485,760 Kib/s):");
    EXPECT_EQ(v.minimumLimit, 10485759);
    // 10485759 has eight digits, so the field must take one more than 9,999,999 needs.
    EXPECT_EQ(v.minimumLength, 8);
    EXPECT_EQ(v.scaleButton, 4);
    EXPECT_TRUE(v.rangeFieldsEnabled);
    EXPECT_EQ(v.scaleLabels[0], "0.98 Mib/s");
}

TEST_F(GraphPageStateTest, RangeFieldsMarkInvalidValuesAndCheckEachOtherAgain) {
    image->graphScale = -1;
    image->graphUserMinimum = 100;
    image->graphUserMaximum = 200;
    state.InitControls();
    state.SetMaximumText("0");
    state.ApplyUserMaximum();
    // An invalid text is only marked. The image keeps 200, and that stored value, not the typed 0,
    // is what the minimum is checked against next.
    EXPECT_TRUE(state.View().maximumInvalid);
    EXPECT_EQ(image->graphUserMaximum, 200);
    state.SetMinimumText("250");
    state.ApplyUserMinimum();
    EXPECT_TRUE(state.View().minimumInvalid); // not below the stored maximum
    EXPECT_EQ(image->graphUserMinimum, 100);
    // A valid maximum makes the pending minimum valid with it.
    state.SetMaximumText("300");
    state.ApplyUserMaximum();
    // 300 is above the stored minimum of 100, so it is stored. The waiting 250 is then checked
    // again, is below 300 and is stored too.
    EXPECT_FALSE(state.View().maximumInvalid);
    EXPECT_FALSE(state.View().minimumInvalid);
    EXPECT_EQ(image->graphUserMaximum, 300);
    EXPECT_EQ(image->graphUserMinimum, 250);
    EXPECT_EQ(state.View().scaleLabels[0], "300.00 kb/s");
    // An empty field changes nothing.
    state.SetMinimumText("");
    state.ApplyUserMinimum();
    EXPECT_EQ(image->graphUserMinimum, 250);
}

TEST_F(GraphPageStateTest, FixedAndUserScales) {
    state.InitControls();
    state.OnFixedScale(1000);
    EXPECT_EQ(image->graphScale, 1000);
    EXPECT_EQ(state.View().scaleButton, 2);
    EXPECT_EQ(state.View().scaleLabels[0], "1 Gb/s");
    EXPECT_EQ(state.View().scaleLabels[1], "800 Mb/s");
    state.OnUserScale();
    EXPECT_EQ(image->graphScale, -1);
    EXPECT_TRUE(state.View().rangeFieldsEnabled);
}

TEST_F(GraphPageStateTest, PeriodOutsideItsRangeIsIgnored) {
    state.InitControls();
    for (const char* text : {"0", "61", ""}) {
        state.SetPeriodText(text);
        state.ApplyGraphPeriod();
        // The default image starts with 2, which must survive values on both sides of 1 to 60 and
        // an empty field.
        EXPECT_EQ(image->graphRefreshPeriod, 2) << text;
    }
    state.SetPeriodText("60");
    state.ApplyGraphPeriod();
    EXPECT_EQ(image->graphRefreshPeriod, 60);
    EXPECT_NE(state.View().timeUnitLine.find("(Total time represented on the graphic: "), std::string::npos);
}

TEST_F(GraphPageStateTest, EachViewKeepsItsSelectionAndOpensOnTheSumOrTheConnections) {
    image->graphCnxReceiver[2] = 1;
    image->graphShowsSum = 0;
    state.InitControls();
    EXPECT_FALSE(state.View().connectionsEnabled); // Sender+Receiver
    EXPECT_FALSE(state.View().txRxEnabled);
    state.OnViewSender();
    EXPECT_EQ(image->graphShowsSum, 1); // no sender connection selected: the sum
    EXPECT_TRUE(state.View().sumChecked);
    EXPECT_FALSE(state.View().connectionsEnabled);
    EXPECT_TRUE(state.View().txRxEnabled);
    state.OnViewReceiver();
    EXPECT_EQ(image->graphShowsSum, 0); // #03 selected: its curve
    EXPECT_TRUE(state.View().connectionChecked[2]);
    EXPECT_TRUE(state.View().connectionsEnabled);
    // A check goes to the selection of the view on show, so the sender's list stays as it was.
    state.OnCnxCheck(4);
    EXPECT_EQ(image->graphCnxReceiver[4], 1);
    EXPECT_EQ(image->graphCnxSender[4], 0);
    state.OnShowRx();
    EXPECT_EQ(image->graphShowsTx, 0);
    EXPECT_FALSE(state.View().txChecked);
    state.OnViewBoth();
    EXPECT_EQ(image->graphView, 0);
    EXPECT_FALSE(state.View().connectionChecked[2]);
}

TEST_F(GraphPageStateTest, ResetDisplayClearsTheHistoriesNotTheIndex) {
    state.InitControls();
    traffic.HistoryIndex = 77;
    traffic.TotalTxHistory.Set(10, 5.0);
    traffic.SenderHistories[3].rxHistory.Set(20, 7.0);
    const int before = state.RedrawRequests();
    state.OnResetDisplay();
    EXPECT_EQ(traffic.TotalTxHistory[10], 0.0);
    EXPECT_EQ(traffic.SenderHistories[3].rxHistory[20], 0.0);
    // The index marks where the next sample goes, and curves end just before it, so clearing the
    // samples must not move it.
    EXPECT_EQ(traffic.HistoryIndex, 77);
    EXPECT_GT(state.RedrawRequests(), before);
}

TEST(GraphRedrawClock, OncePerGraphPeriod) {
    GraphRedrawClock clock;
    // Times are in milliseconds, the period in seconds. The next due time counts from the last
    // call that returned true: 3000 + 2 x 1000 = 5000, so 4999 is too early.
    EXPECT_FALSE(clock.Due(1000, 2)); // starts the clock
    EXPECT_FALSE(clock.Due(2000, 2));
    EXPECT_TRUE(clock.Due(3000, 2));
    EXPECT_FALSE(clock.Due(4999, 2));
    EXPECT_TRUE(clock.Due(5000, 2));
    EXPECT_TRUE(clock.Due(6000, 0)); // a stored 0 counts as 1 s
}

} // namespace
} // namespace ondara
