// The throughput graph page: known histories painted where they belong (pixels of the rendered
// graph), the scale labels beside the grid, and the page's controls driven by mouse and keys.

#include "tests/statistics_widgets/widgets_test_support.h"

#include "common/widgets/my_edit.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/statistics/widgets/throughput_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace ondara {
namespace {

using test::PixelAt;
using test::Render;

constexpr ColorRef kWhiteCurve = 0xFFFFFF;
constexpr ColorRef kGrid = 0x646464;
constexpr ColorRef kClip = 0x0000FF;
constexpr ColorRef kTxGreen = 0x00C000;
constexpr ColorRef kRxYellow = 0x00FFFF;

class ThroughputPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearTrafficHistories(traffic);
        image->graphRefreshPeriod = 1;
        page.resize(page.sizeHint());
        page.show();
        page.InitControls();
        // 330 pixels for 330 periods, 200 pixels of height: one pixel per point and per 50 kb/s.
        page.GraphArea()->setFixedSize(330, 202);
        QCoreApplication::processEvents();
    }
    // Near the expected pixel: a pen of width 2 may fall on either side of its line.
    static bool Near(const QImage& image, int x, int y, ColorRef colour) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (PixelAt(image, x, y + dy) == colour) {
                return true;
            }
        }
        return false;
    }

    test::IdleTraffic idle;
    TrafficState& traffic = idle.traffic;
    std::unique_ptr<ContextImage> image = test::DefaultImage();
    std::atomic<std::uint32_t> usedUnit{0};
    test::RecordingHelp help;
    CThroughput page{traffic, nullptr, *image, usedUnit, test::NoScenario, help};
};

TEST_F(ThroughputPageTest, AConnectionCurveIsPaintedAtItsValueAndClippedAboveTheScale) {
    // With index 400 and period 1 the points are the slots 71..399.
    traffic.HistoryIndex = 400;
    for (int slot = 71; slot < 400; ++slot) {
        traffic.SenderHistories[0].txHistory.Set(slot, slot < 235 ? 5.0e6 : 2.0e7);
    }
    image->graphCnxSender[0] = 1;
    test::ClickMark(page.ViewButton(1));
    ASSERT_EQ(image->graphShowsSum, 0);
    const QImage graph = Render(*page.GraphArea());
    // 5 Mb/s on the 10 Mb/s scale: half of 200 pixels above the baseline at 200.
    EXPECT_TRUE(Near(graph, 50, 100, kWhiteCurve));
    EXPECT_TRUE(Near(graph, 150, 100, kWhiteCurve));
    EXPECT_EQ(PixelAt(graph, 65, 70), 0x000000u);
    // Above the scale: along the top in the clip colour.
    EXPECT_EQ(PixelAt(graph, 250, 2), kClip);
    EXPECT_EQ(PixelAt(graph, 300, 2), kClip);
    // The grid: horizontal every 20 pixels, vertical 30 points apart starting at (19800 - 400) % 30.
    EXPECT_EQ(PixelAt(graph, 110, 140), kGrid);
    EXPECT_EQ(PixelAt(graph, 20, 130), kGrid);
    EXPECT_EQ(PixelAt(graph, 50, 130), kGrid);
    EXPECT_EQ(PixelAt(graph, 35, 130), 0x000000u);

    // The current, incomplete period is not drawn: a new sample changes nothing until it completes.
    traffic.SenderHistories[0].txHistory.Set(400, 0.0);
    traffic.HistoryIndex = 401;
    EXPECT_EQ(PixelAt(Render(*page.GraphArea()), 300, 2), kClip);
}

TEST_F(ThroughputPageTest, TotalsAndTheUserScaleWithLowClipping) {
    traffic.HistoryIndex = 1000;
    for (int slot = 0; slot < kHistorySize; ++slot) {
        traffic.TotalTxHistory.Set(slot, 2.0e6);
        traffic.TotalRxHistory.Set(slot, 8.0e6);
    }
    QImage graph = Render(*page.GraphArea());
    EXPECT_TRUE(Near(graph, 100, 160, kTxGreen)); // 2 Mb/s: 40 pixels up
    EXPECT_TRUE(Near(graph, 100, 40, kRxYellow)); // 8 Mb/s: 160 pixels up
    EXPECT_EQ(page.ScaleLabel(0)->text(), "10 Mb/s");
    EXPECT_EQ(page.ScaleLabel(5)->text(), "0 Mb/s");

    // A user range of 3,000..9,000 kb/s: the Tx total (2 Mb/s) runs along the bottom in the clip
    // colour, the Rx total at (8 - 3) / 6 of the height.
    test::ClickMark(page.ScaleButton(4));
    page.MinimumEdit()->setFocus();
    page.MinimumEdit()->selectAll();
    QTest::keyClicks(page.MinimumEdit(), QStringLiteral("3000"));
    QTest::keyClick(page.MinimumEdit(), Qt::Key_Return);
    page.MaximumEdit()->setFocus();
    page.MaximumEdit()->selectAll();
    QTest::keyClicks(page.MaximumEdit(), QStringLiteral("9000"));
    QTest::keyClick(page.MaximumEdit(), Qt::Key_Return);
    ASSERT_EQ(image->graphScale, -1);
    ASSERT_EQ(image->graphUserMinimum, 3000);
    ASSERT_EQ(image->graphUserMaximum, 9000);
    graph = Render(*page.GraphArea());
    EXPECT_EQ(PixelAt(graph, 100, 200), kClip);
    EXPECT_TRUE(Near(graph, 100, 200 - 166, kRxYellow));
    EXPECT_EQ(page.ScaleLabel(0)->text(), "9.00 Mb/s");
    EXPECT_EQ(page.ScaleLabel(5)->text(), "3.00 Mb/s");

    // The labels stand beside the lines they name: the top one at the graph's top, the last at its
    // bottom.
    auto centreY = [&](QLabel* label) { return label->mapTo(&page, label->rect().center()).y(); };
    const int top = page.GraphArea()->mapTo(&page, QPoint(0, 0)).y();
    EXPECT_NEAR(centreY(page.ScaleLabel(5)) - top, 200, page.ScaleLabel(5)->height());
    EXPECT_LT(centreY(page.ScaleLabel(0)), centreY(page.ScaleLabel(1)));
    EXPECT_NEAR(centreY(page.ScaleLabel(2)) - top, 80, 2);
}

TEST_F(ThroughputPageTest, FieldsMarkBadValuesAndControlsFollowTheView) {
    test::ClickMark(page.ScaleButton(4));
    EXPECT_TRUE(page.MinimumEdit()->isEnabled());
    EXPECT_TRUE(page.ScaleButton(4)->isChecked());
    EXPECT_FALSE(page.ScaleButton(0)->isChecked());
    page.MaximumEdit()->setFocus();
    page.MaximumEdit()->selectAll();
    QTest::keyClicks(page.MaximumEdit(), QStringLiteral("0"));
    QTest::keyClick(page.MaximumEdit(), Qt::Key_Return);
    EXPECT_EQ(image->graphUserMaximum, 5); // unchanged
    EXPECT_EQ(ColorRefOf(page.MaximumEdit()->palette().color(QPalette::Active, QPalette::Text)), kRedText);
    page.MaximumEdit()->selectAll();
    QTest::keyClicks(page.MaximumEdit(), QStringLiteral("50"));
    page.MinimumEdit()->setFocus(); // leaving the field applies it
    EXPECT_EQ(image->graphUserMaximum, 50);
    EXPECT_NE(ColorRefOf(page.MaximumEdit()->palette().color(QPalette::Active, QPalette::Text)), kRedText);

    // The period field: Enter applies it and rewrites the time-unit line.
    page.PeriodEdit()->setFocus();
    page.PeriodEdit()->selectAll();
    QTest::keyClicks(page.PeriodEdit(), QStringLiteral("60"));
    QTest::keyClick(page.PeriodEdit(), Qt::Key_Return);
    EXPECT_EQ(image->graphRefreshPeriod, 60);
    EXPECT_TRUE(page.TimeUnitLine()->text().startsWith(QStringLiteral("One unit is 30 mn")));

    // Views: the connection boxes and Tx/Rx only in the single-part views.
    EXPECT_FALSE(page.ConnectionBox(0)->isEnabled());
    EXPECT_FALSE(page.TxButton()->isEnabled());
    test::ClickMark(page.ViewButton(2));
    EXPECT_TRUE(page.SumBox()->isChecked());
    EXPECT_FALSE(page.ConnectionBox(0)->isEnabled());
    test::ClickMark(page.SumBox());
    EXPECT_TRUE(page.ConnectionBox(0)->isEnabled());
    test::ClickMark(page.ConnectionBox(2));
    EXPECT_EQ(image->graphCnxReceiver[2], 1);
    EXPECT_TRUE(page.ConnectionBox(2)->isChecked());
    test::ClickMark(page.RxButton());
    EXPECT_EQ(image->graphShowsTx, 0);
    EXPECT_TRUE(page.RxButton()->isChecked());
    EXPECT_FALSE(page.TxButton()->isChecked());
    test::ClickMark(page.ViewButton(0));
    EXPECT_FALSE(page.ConnectionBox(2)->isChecked()); // the view's own selection
    EXPECT_FALSE(page.ViewButton(2)->isChecked());
}

TEST_F(ThroughputPageTest, ResetDisplayAndHelp) {
    traffic.HistoryIndex = 400;
    for (int slot = 0; slot < kHistorySize; ++slot) {
        traffic.TotalTxHistory.Set(slot, 5.0e6);
    }
    EXPECT_TRUE(Near(Render(*page.GraphArea()), 100, 100, kTxGreen));
    QTest::mouseClick(page.ResetDisplayButton(), Qt::LeftButton);
    EXPECT_EQ(traffic.TotalTxHistory[10], 0.0);
    EXPECT_EQ(traffic.HistoryIndex, 400);
    const QImage graph = Render(*page.GraphArea());
    EXPECT_TRUE(Near(graph, 100, 200, kTxGreen));
    EXPECT_EQ(PixelAt(graph, 100, 100), kGrid);

    QTest::mouseClick(page.HelpButton(), Qt::LeftButton);
    EXPECT_EQ(help.keys, std::vector<std::string>{"HELP-THROUGHPUT"});
}

} // namespace
} // namespace ondara
