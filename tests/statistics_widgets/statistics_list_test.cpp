// What a statistics list row shows of a text longer than the list is wide.

#include "tests/statistics_widgets/widgets_test_support.h"

#include "main_program/resources/strings.h"
#include "main_program/statistics/widgets/statistics_lists.h"

#include <QHelpEvent>
#include <QToolTip>
#include <gtest/gtest.h>

namespace ondara {
namespace {

// A row text longer than its room is drawn cut with a "…" and shown whole in the row's tooltip; a
// text that fits is drawn whole, with no tooltip.
TEST(StatisticsList, ATextLongerThanTheRowIsCutAndWholeInItsTooltip) {
    test::IdleTraffic idle;
    auto context = test::DefaultContext();
    StatisticsListsRegistry lists;
    CMyListCtrl list(idle.traffic, nullptr, context->LiveContextImage, context->rows, context->usedUnit,
                     lists);
    list.SetupColumns();
    const std::string longText = LoadString(113) + std::string(" ") + LoadString(113);
    const std::string shortText = LoadString(114);
    idle.traffic.SenderStatus[0].SetFailure(longText);
    idle.traffic.SenderStatus[1].SetFailure(shortText);
    list.resize(list.fontMetrics().horizontalAdvance(QString::fromStdString(longText)) / 2, 16 * 14);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.Refresh();
    ASSERT_EQ(list.RowView(0).text, longText);

    const QString shown = list.ShownText(0);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
    EXPECT_TRUE(QString::fromStdString(longText).startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_EQ(list.ShownText(1).toStdString(), shortText);

    const auto tooltipAt = [&](int n) {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        const QPoint at = list.RowRect(n).center();
        QHelpEvent help(QEvent::ToolTip, at, list.mapToGlobal(at));
        QApplication::sendEvent(&list, &help);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    EXPECT_EQ(tooltipAt(0), longText);
    EXPECT_EQ(tooltipAt(1), "");
    EXPECT_EQ(tooltipAt(2), "");
}

} // namespace
} // namespace ondara
