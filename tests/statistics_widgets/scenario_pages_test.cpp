// The scenario statistics pages with the real engine: filled and refreshed from other threads, as
// the automation procedures do, with the statistics of running connections.

#include "tests/statistics_widgets/widgets_test_support.h"
#include "tests/support/test_net.h"

#include "common/widgets/my_edit.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/remote/automation_state.h"
#include "main_program/statistics/sender_statistics_state.h"
#include "main_program/statistics/widgets/scenario_pages.h"
#include "main_program/statistics/widgets/sender_statistics_page.h"
#include "main_program/statistics/widgets/statistics_lists.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <thread>

namespace ondara {
namespace {

using test::WaitUntil;

// Asks for the active colour group by name, so the answer does not depend on whether the window
// has the focus.
QColor Text(CMyEdit* edit) {
    return edit->palette().color(QPalette::Active, QPalette::Text);
}

// Each test runs inside a scenario with a real job. The pages and links are locals of the tests,
// so they are gone by the time TearDown stops the connections.
class ScenarioPagesTest : public ::testing::Test {
protected:
    void SetUp() override { live.automation.EnterScenario(platform::UniqueFd(), 0); }
    void TearDown() override {
        // Runs after a failed assertion too, so no connection is left sending when the scenario is
        // left.
        live.job->SenderStatistics().OnStopAll();
        live.automation.LeaveScenario();
    }
    // As the automation procedures call: from a thread of their own.
    template <typename F> void FromCallThread(F f) {
        std::thread call(f);
        // The main thread is blocked here and handles no events, so a call that waited for the
        // page to be updated would hang. Its effect on the page can be seen only afterwards, when
        // WaitUntil lets events through.
        call.join();
    }

    test::LiveJob live;
    test::UdpSink sink;
};

TEST_F(ScenarioPagesTest, SenderPageRowsAndStatisticsFollowTheRemoteCommands) {
    live.SenderUdpRow(0, sink.Port(), 600, 2);
    CnxParameters& icmp = live.image.SenderCnx[1];
    CopyText(icmp.address, "127.0.0.1");
    icmp.protocol = kProtocolIcmp;
    CnxParameters& bad = live.image.SenderCnx[2];
    CopyText(bad.address, "nowhere.invalid");
    bad.protocol = kProtocolTcp;
    // This value makes the row show "File" as its traffic source, where row 0 shows "Generator".
    bad.generator.generatorType = 2;
    live.LoadSenderRows();
    CAutoSenderStats page(live.job->Traffic(), *live.job, nullptr, live.image, live.rows,
                          live.context.usedUnit, live.lists);
    // A link may serve a single part; the page that does not exist is passed as null.
    ScenarioPagesLink link(&page, nullptr);
    page.show();

    FromCallThread([&] { link.FillScenarioSenderPage(); });
    // Only the first field is waited for and the others are then read once, so the fill has to
    // write the whole page in one go.
    ASSERT_TRUE(WaitUntil([&] { return page.DestinationField(0)->text() == "127.0.0.1"; }));
    EXPECT_EQ(page.PortField(0)->text().toInt(), sink.Port());
    EXPECT_EQ(page.ProtocolField(0)->text(), "UDP");
    EXPECT_EQ(page.TrafficSourceField(0)->text(), "Generator");
    // ICMP has no ports, so the field shows N/A and not a number.
    EXPECT_EQ(page.PortField(1)->text(), "N/A");
    EXPECT_EQ(page.ProtocolField(1)->text(), "ICMP");
    EXPECT_EQ(page.TrafficSourceField(2)->text(), "File");
    // Red marks the destination that cannot be resolved; the literal address in row 0 stays navy.
    EXPECT_EQ(ColorRefOf(Text(page.DestinationField(2))), kRedText);
    EXPECT_EQ(ColorRefOf(Text(page.DestinationField(0))), kNavyText);
    EXPECT_EQ(ColorRefOf(Text(page.DestinationField(5))), kNavyText); // "NO_ADDRESS" stays navy
    EXPECT_TRUE(page.RowLabel(0)->toolTip().contains("IP Address or Host Name: 127.0.0.1"));
    EXPECT_TRUE(page.DestinationField(0)->isReadOnly());

    // A remote start: the state's row refresh reaches the scenario page, whose list fills.
    FromCallThread([&] { EXPECT_EQ(live.job->SenderStatistics().ToggleCnx(0), kToggleOk); });
    // Waits for a measured throughput and for a packet count other than zero, which shows that
    // data was really sent and not just that the row was started.
    ASSERT_TRUE(WaitUntil([&] {
        sink.Drain();
        const StatisticsRowView& row = page.StatisticsList()->RowView(0);
        return row.showsValues && row.cells[0] != "N/A" && row.cells[2] != "0 p";
    }));
    // The port as the parameters page shows it after a row refresh.
    live.rows.UpdateSender(0, [](SenderRow& r) { r.portText = "7777"; });
    FromCallThread([&] { link.RefreshScenarioSenderRow(0); });
    // The row sends to the port of the sink, so 7777 can only have come from the text put into the
    // shared rows.
    ASSERT_TRUE(WaitUntil([&] { return page.PortField(0)->text() == "7777"; }));
    EXPECT_EQ(page.ColumnTitle(0)->text(), "Tx Throughput");
}

TEST_F(ScenarioPagesTest, ReceiverPageGreysItsRowsWhileReceivingAndShowsTheCounters) {
    // The receiver row listens on this port and the sender row below sends to it, so the test
    // makes its own traffic over loopback.
    const int port = test::FreePort();
    CnxParameters& r = live.image.ReceiverCnx[0];
    r.protocol = kProtocolUdp;
    r.port = port;
    r.receiverMode = kReceiverAbsorber;
    CopyText(r.address, "ANY_ADDRESS");
    live.job->LoadRows(false);
    live.SenderUdpRow(0, port, 800, 2);
    live.LoadSenderRows();
    CAutoReceiverStats page(live.job->Traffic(), nullptr, live.image, live.rows, live.context.usedUnit,
                            live.lists);
    ScenarioPagesLink link(nullptr, &page);
    page.show();

    FromCallThread([&] { link.FillScenarioReceiverPage(); });
    ASSERT_TRUE(WaitUntil([&] { return page.PortField(0)->text() == QString::number(port); }));
    EXPECT_EQ(page.ProtocolField(0)->text(), "UDP");
    EXPECT_EQ(page.ModeField(0)->text(), "Absorber");
    EXPECT_EQ(page.ModeField(1)->text(), "Disable");
    EXPECT_EQ(page.AddressField(0)->text(), "ANY_ADDRESS");
    EXPECT_EQ(page.ColumnTitle(0)->text(), "Rx Throughput");
    // Before Start Receiving every receiver row is blank.
    EXPECT_FALSE(page.StatisticsList()->RowView(0).showsValues);

    // The receiver is started first, so that it is there to count the first packets.
    ASSERT_TRUE(live.job->StartReceiver());
    ASSERT_EQ(live.job->SenderStatistics().ToggleCnx(0), kToggleOk);
    FromCallThread([&] { link.RefreshScenarioReceiverRow(7); });
    // The call named row 7, yet rows 0 and 15 are looked at.
    ASSERT_TRUE(WaitUntil([&] { return !page.PortField(0)->isEnabled(); }));
    EXPECT_FALSE(page.ModeField(15)->isEnabled()); // every row, whichever was named
    // The throughput is measured at the refreshes, once a whole second of traffic is counted.
    ASSERT_TRUE(WaitUntil([&] {
        // Two steps on each pass: the job brings its counters up to date, then the page reads
        // them. The page can be called directly because the test runs on the thread that owns it.
        live.job->RefreshReceiverStatistics();
        page.RefreshRow(0);
        const StatisticsRowView& row = page.StatisticsList()->RowView(0);
        // Looks for "b/s" anywhere in the text, so that any prefix of the unit will do.
        return row.showsValues && row.cells[1] != "0 B" && row.cells[0].find("b/s") != std::string::npos;
    }));
    EXPECT_NE(page.StatisticsList()->RowView(0).cells[1].find('B'), std::string::npos);

    // The same call that started the row now stops it.
    live.job->SenderStatistics().ToggleCnx(0);
    live.job->StopReceiver();
    FromCallThread([&] { link.RefreshScenarioReceiverRows(); });
    // Checks the first and the last row, as one refresh has to unlock them all.
    ASSERT_TRUE(WaitUntil([&] { return page.PortField(0)->isEnabled() && page.ModeField(15)->isEnabled(); }));
    // The counters disappear along with the receiving, although this row had values a moment ago.
    EXPECT_FALSE(page.StatisticsList()->RowView(0).showsValues);
}

TEST_F(ScenarioPagesTest, SelectedColumnsReachBothPagesOfThePart) {
    {
        // A page gone before the change is left out.
        CAutoSenderStats gone(live.job->Traffic(), *live.job, nullptr, live.image, live.rows,
                              live.context.usedUnit, live.lists);
    }
    CSenderStatistics normal(live.job->SenderStatistics(), *live.job, nullptr, live.image, live.rows,
                             live.context.guiReady, live.help, live.lists);
    CAutoSenderStats scenario(live.job->Traffic(), *live.job, nullptr, live.image, live.rows,
                              live.context.usedUnit, live.lists);
    CAutoReceiverStats receiver(live.job->Traffic(), nullptr, live.image, live.rows, live.context.usedUnit,
                                live.lists);
    // Changed after the pages were built, so they need the SetupColumns calls to learn of it.
    // Sender column 12 is titled "Seq. Num. Errors", -1 leaves the place empty, and Receiver
    // column 8 is "Data Not Echoed".
    live.image.SenderStatsColumns[0] = 12;
    live.image.SenderStatsColumns[1] = -1;
    live.image.ReceiverStatsColumns[0] = 8;
    // As the remote SELECT COLUMNS does, from its call thread.
    StatisticsColumnsServices& columns = live.lists;
    FromCallThread([&] {
        columns.SetupColumns(false);
        columns.SetupColumns(true);
    });
    // The three pages are updated on the main thread, so the wait goes on until the last of them
    // has its new title.
    ASSERT_TRUE(WaitUntil([&] {
        return normal.ColumnTitle(0)->text() == "Seq. Num. Errors" &&
               scenario.ColumnTitle(0)->text() == "Seq. Num. Errors" &&
               receiver.ColumnTitle(0)->text() == "Data Not Echoed";
    }));
    EXPECT_EQ(normal.ColumnTitle(1)->text(), "");
    EXPECT_EQ(scenario.ColumnTitle(1)->text(), "");
}

TEST_F(ScenarioPagesTest, CallsAfterThePageIsGoneDoNothing) {
    // On the heap, so that the page can be destroyed while the link to it lives on.
    auto page = std::make_unique<CAutoReceiverStats>(live.job->Traffic(), nullptr, live.image, live.rows,
                                                     live.context.usedUnit, live.lists);
    // The link gets a plain pointer and is not told of the reset below; it has to notice by itself
    // that the page is gone.
    ScenarioPagesLink link(nullptr, page.get());
    page.reset();
    // The last call covers the other case, a page that was never given to the link.
    FromCallThread([&] {
        link.FillScenarioReceiverPage();
        link.RefreshScenarioReceiverRow(0);
        link.FillScenarioSenderPage();
    });
    // Delivers whatever the calls may have left for the main thread. Without it, an update aimed
    // at the destroyed page could go unnoticed.
    QCoreApplication::processEvents();
    // There is no result to compare: getting here without a crash is the test.
    SUCCEED();
}

} // namespace
} // namespace ondara
