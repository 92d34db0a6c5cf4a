// The gallery: every statistics window in a realistic state, rendered into <build>/gallery.

#include "tests/statistics_widgets/widgets_test_support.h"
#include "tests/support/gallery_states.h"
#include "tests/support/show_alone.h"
#include "tests/support/small_file_system.h"
#include "tests/support/test_net.h"

#include "common/widgets/my_edit.h"
#include "main_program/controls/skin_button.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/remote/automation_state.h"
#include "main_program/statistics/sender_statistics_state.h"
#include "main_program/statistics/widgets/column_chooser_dialog.h"
#include "main_program/statistics/widgets/export_dialog.h"
#include "main_program/statistics/widgets/scenario_pages.h"
#include "main_program/statistics/widgets/sender_statistics_page.h"
#include "main_program/statistics/widgets/statistics_lists.h"
#include "main_program/statistics/widgets/throughput_page.h"

#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <cmath>

namespace ondara {
namespace {

using test::Keep;
using test::WaitUntil;

// Rows with running UDP traffic on loopback, a stopped row, an unreachable destination, a row whose
// source port below 1024 the program has no right to, and an unused row, as a user sees them after
// a few seconds.
class GalleryTraffic {
public:
    // Writes the rows into the image first and loads them all at the end. Nothing is started here:
    // each test picks the rows it wants to run. Row 4 is left out on purpose and serves as the
    // unused one. The job is kept by reference and has to outlive this object.
    explicit GalleryTraffic(test::LiveJob& live) : m_live(live) {
        for (int n = 0; n < 4; ++n) {
            // Each row sends to a sink of its own with different values, 400 and 2 for row 0 up to
            // 1300 and 5 for row 3, so that the rows do not all show the same figures.
            live.SenderUdpRow(n, m_sinks[static_cast<std::size_t>(n)].Port(), 400 + 300 * n, 2 + n);
        }
        CnxParameters& tcp = live.image.SenderCnx[5];
        CopyText(tcp.address, "localhost");
        // The sink holds this port for UDP only, which does not open it for TCP, so the row
        // normally finds nobody to connect to.
        tcp.port = m_sinks[0].Port();
        tcp.protocol = kProtocolTcp;
        CnxParameters& far = live.image.SenderCnx[6];
        // Names under .invalid are reserved and never resolve, so the row fails in the same way on
        // each machine. The tests here load it but do not start it.
        CopyText(far.address, "an-address-that-does-not-resolve.invalid");
        far.port = 5001;
        far.protocol = kProtocolUdp;
        live.SenderUdpRow(kLowSourcePortRow, m_sinks[1].Port());
        live.image.SenderCnx[kLowSourcePortRow].useSourcePort = 1;
        live.image.SenderCnx[kLowSourcePortRow].sourcePort = kLowSourcePort;
        // Has to follow the last change to the image, since changes made there later need another
        // load.
        live.LoadSenderRows();
    }
    // Takes what has arrived at the sinks. The tests call it inside their waits, because nothing
    // else reads these sockets while the rows are sending.
    void Drain() {
        for (auto& sink : m_sinks) {
            sink.Drain();
        }
    }

    // Rows count from 0 in the code and from 1 on the page, so this one is shown as #08.
    static constexpr int kLowSourcePortRow = 7;
    // Below 1024, where Linux by default asks for a special right to bind.
    static constexpr int kLowSourcePort = 1001;

private:
    test::LiveJob& m_live;
    std::array<test::UdpSink, 4> m_sinks;
};

// A day of traffic in the histories: slow waves on each connection, idle parts at -1.
void FillHistories(TrafficState& traffic) {
    for (int i = 0; i < kHistorySize; ++i) {
        double tx = 0;
        double rx = 0;
        for (int n = 0; n < kCnxCount; ++n) {
            // A value between 0 and 1. Both the start and the length of the wave depend on n, so
            // the curves do not lie on top of each other. For i = 0 and n = 0 the sine is 0 and
            // the wave 0.5.
            const double wave = 0.5 + 0.5 * std::sin((i + 97 * n) / (40.0 + 7 * n));
            const double sender = n < 4 ? (1.0 + n) * 1.2e6 * wave : -1.0;
            // Uses 1 - wave, so a connection receives most when it sends least. With a wave of
            // 0.5, connection 0 sends 0.6e6 and receives 1.35e6. Senders from 4 on and receivers
            // from 3 on are idle.
            const double receiver = n < 3 ? (3.0 - n) * 0.9e6 * (1.0 - wave) : -1.0;
            traffic.SenderHistories[static_cast<std::size_t>(n)].txHistory.Set(i, sender);
            traffic.SenderHistories[static_cast<std::size_t>(n)].rxHistory.Set(i, sender > 0 ? sender * 0.8
                                                                                             : -1.0);
            traffic.ReceiverHistories[static_cast<std::size_t>(n)].rxHistory.Set(i, receiver);
            traffic.ReceiverHistories[static_cast<std::size_t>(n)].txHistory.Set(
                i, receiver > 0 ? receiver * 0.3 : -1.0);
            // The idle mark -1 must not enter the sums, or each unused connection would lower the
            // total. For i = 0 and n = 0 this adds 0.6e6 + 0.405e6.
            tx += std::max(sender, 0.0) + std::max(receiver * 0.3, 0.0);
            rx += std::max(sender * 0.8, 0.0) + std::max(receiver, 0.0);
        }
        traffic.TotalTxHistory.Set(i, tx);
        traffic.TotalRxHistory.Set(i, rx);
    }
    traffic.HistoryIndex = 1234;
}

TEST(StatisticsGallery, SenderStatisticsPageWithTraffic) {
    test::LiveJob live(test::NeverGivenRights());
    test::TempDir dir;
    GalleryTraffic traffic(live);
    // The export has to be set up before InitFromContext below reads the context.
    ExportParameters& e = live.image.SenderExportParameters;
    CopyText(e.fileName, dir.file("sender.log"));
    e.maxSizeMB = 10;
    e.enabled = 1;
    e.defined = 1;
    e.connections[0] = e.connections[1] = 1;
    e.statistics[0] = e.statistics[2] = 1;
    // Declared after the job and the traffic it shows, so it is destroyed before them.
    CSenderStatistics page(live.job->SenderStatistics(), *live.job, nullptr, live.image, live.rows,
                           live.context.guiReady, live.help, live.lists);
    test::ShowAtSizeHint(page);
    live.job->SenderStatistics().InitFromContext();
    // Row 4 is unused, row 6 stays stopped with its unresolvable name, and row 7 gets its start
    // further down.
    for (int n : {0, 1, 2, 3, 5}) {
        QTest::mouseClick(page.RowButton(n), Qt::LeftButton);
    }
    // Waits until the statistics have ticked a few times and the last UDP row has a measured
    // value; otherwise the picture could show a page full of N/A.
    ASSERT_TRUE(WaitUntil([&] {
        traffic.Drain();
        return live.ticks >= 4 && page.StatisticsList()->RowView(3).cells[0] != "N/A";
    }));
    // Row #03 stopped: its last values stay, in grey.
    QTest::mouseClick(page.RowButton(2), Qt::LeftButton);
    // Both conditions are needed: the engine may be idle a moment before the page has changed the
    // text of its button.
    ASSERT_TRUE(WaitUntil([&] {
        traffic.Drain();
        return live.Sender(2).state.Load() == kSenderIdle && page.RowButton(2)->text() == "Start #03";
    }));
    // The condition never holds, so this runs for the full 300 and its result is ignored. It lets
    // the other rows go on for a while, with the sinks still being emptied, so that the stopped
    // row stands out.
    WaitUntil(
        [&] {
            traffic.Drain();
            return false;
        },
        300);
    // Row #08 is started without the right to its source port: a failed start that names what
    // gives the right (where the machine refuses such a port at all).
    bool refused = false;
    {
        // The rights are gone only until the end of this block. The probe and the click share it,
        // so both meet the same rights.
        const test::NetworkRightsDropped dropped;
        refused = test::LowPortRefused(GalleryTraffic::kLowSourcePort);
        // Where the system lets any program use the port, the start would succeed and there would
        // be no failure to show, so the row is left alone.
        if (refused) {
            QTest::mouseClick(page.RowButton(GalleryTraffic::kLowSourcePortRow), Qt::LeftButton);
        }
    }
    if (refused) {
        // Held by reference, so each pass of the wait sees the current colour of the row and not a
        // copy from before the failure.
        const StatisticsRowView& row = page.StatisticsList()->RowView(GalleryTraffic::kLowSourcePortRow);
        ASSERT_TRUE(WaitUntil([&] {
            traffic.Drain();
            return row.textColour == kCellFailureColour;
        }));
        EXPECT_EQ(row.text,
                  "Connection failed: a source port below 1024 needs ElevateOndaraV2 or file capabilities.");
    }
    // The picture is taken while the rows run; stopping them first would turn their figures grey.
    Keep(page, "sender_statistics_page");
    live.job->SenderStatistics().OnStopAll();
}

// The export of a running row on a full disk: the page says the export is failing.
TEST(StatisticsGallery, SenderStatisticsPageExportFailing) {
    test::TempDir dir;
    // Created inside the directory and destroyed before it. With pages of 4096 bytes it holds
    // 65536 bytes.
    test::SmallFileSystem small(dir.file("small"), 16 * test::SmallFileSystem::PageSize());
    // Not every machine allows such a file system; the reason is then reported as a skip, not as a
    // failure.
    if (!small.Refusal().empty()) {
        GTEST_SKIP() << small.Refusal();
    }
    test::LiveJob live(test::NeverGivenRights());
    test::UdpSink sink;
    live.SenderUdpRow(0, sink.Port(), 400, 2);
    live.LoadSenderRows();
    ExportParameters& e = live.image.SenderExportParameters;
    CopyText(e.fileName, small.File("sender.log"));
    // Far above what the small file system can hold, so the disk is full long before the size
    // limit could stop the export.
    e.maxSizeMB = 10;
    e.enabled = 1;
    e.defined = 1;
    e.connections[0] = 1;
    e.statistics[0] = e.statistics[2] = 1;
    CSenderStatistics page(live.job->SenderStatistics(), *live.job, nullptr, live.image, live.rows,
                           live.context.guiReady, live.help, live.lists);
    test::ShowAtSizeHint(page);
    live.job->SenderStatistics().InitFromContext();
    // Filled before the row starts, so that the export finds no room for its lines.
    ASSERT_TRUE(small.Fill());
    QTest::mouseClick(page.RowButton(0), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] {
        sink.Drain();
        // The text is part of the wait because a failed write reaches the page only with a later
        // refresh.
        return live.ticks >= 3 && page.ExportStatusText()->text() == "Export is failing";
    }));
    Keep(page, "sender_statistics_page_export_failing");
    live.job->SenderStatistics().OnStopAll();
}

TEST(StatisticsGallery, ThroughputPageInEveryView) {
    test::IdleTraffic idle;
    auto image = test::DefaultImage();
    // The histories are complete before the page is built, so the first picture already has its
    // curves.
    FillHistories(idle.traffic);
    image->graphRefreshPeriod = 1;
    // Connection 9 is marked although its history holds only -1, so the legend also shows a chosen
    // connection without traffic.
    image->graphCnxSender[0] = image->graphCnxSender[1] = image->graphCnxSender[2] =
        image->graphCnxSender[9] = 1;
    const std::atomic<std::uint32_t> usedUnit{0};
    test::RecordingHelp help;
    CThroughput page(idle.traffic, nullptr, *image, usedUnit, test::NoScenario, help);
    test::ShowAtSizeHint(page);
    page.InitControls();
    Keep(page, "throughput_both");
    // The pictures build on each other: what is clicked here stays set for those that follow, so
    // the order of these steps matters.
    test::ClickMark(page.ViewButton(1));
    Keep(page, "throughput_sender_connections");
    // The box sits two levels below the widget that is to be shown, hence the parent of the
    // parent.
    Keep(*page.ConnectionBox(0)->parentWidget()->parentWidget(), "throughput_legend");
    test::ClickMark(page.ViewButton(2));
    test::ClickMark(page.RxButton());
    Keep(page, "throughput_receiver_sum_rx");
    test::ClickMark(page.ScaleButton(4));
    page.MaximumEdit()->setText(QStringLiteral("2000"));
    page.MaximumEdit()->setFocus();
    // setText alone only changes what the field displays; the Return key is what enters the value.
    QTest::keyClick(page.MaximumEdit(), Qt::Key_Return);
    // The maximum of 2000 has to be entered first, since 5000 is invalid only in comparison with
    // it.
    page.MinimumEdit()->setText(QStringLiteral("5000"));
    QTest::keyClick(page.MinimumEdit(), Qt::Key_Return);
    Keep(page, "throughput_user_scale_invalid_minimum");
}

TEST(StatisticsGallery, ColumnChooserAndExportDialogs) {
    auto image = test::DefaultImage();
    CChooseColumns chooser(true, nullptr, *image);
    // Selected directly, without a click, because the window is not shown yet.
    chooser.SourceList(2)->setCurrentRow(1);
    chooser.show();
    Keep(chooser, "column_chooser_sender");
    CChooseColumns receiverChooser(false, nullptr, *image);
    receiverChooser.show();
    receiverChooser.ChosenList()->setCurrentRow(1);
    Keep(receiverChooser, "column_chooser_receiver");

    ExportParameters& e = image->ReceiverExportParameters;
    test::ReceiverExportToFile(e);
    test::RecordingHelp help;
    CExportSenderStats dialog(e, nullptr, *image, 0, test::NoScenario, help, test::NoFileChosen);
    // show() returns at once, unlike exec(), so the test can go on and take its picture while the
    // dialog is open.
    dialog.show();
    Keep(dialog, "export_dialog_receiver");
    // The part decides which texts the dialog uses and must be set before the dialog is built.
    image->SenderExportParameters.part = 0;
    CExportSenderStats senderDialog(image->SenderExportParameters, nullptr, *image, 0, test::NoScenario, help,
                                    test::NoFileChosen);
    senderDialog.show();
    Keep(senderDialog, "export_dialog_sender_disabled");
}

TEST(StatisticsGallery, ScenarioPagesWithTraffic) {
    test::LiveJob live;
    GalleryTraffic traffic(live);
    // Receiver rows #01..#03 take what sender rows #01, #02 and #04 send; #05 is an Echoer that
    // gets nothing; the rest stay disabled.
    const int modes[] = {kReceiverAbsorber, kReceiverAbsorberFile, kReceiverAbsorber, kReceiverEchoer};
    // Receiver row n is fed by sender row senders[n], so receiver row 2 gets its data from sender
    // row 3.
    const int senders[] = {0, 1, 3};
    for (int n = 0; n < 4; ++n) {
        CnxParameters& r = live.image.ReceiverCnx[n];
        r.protocol = n == 2 ? kProtocolTcp : kProtocolUdp;
        r.port = test::FreePort();
        r.receiverMode = modes[n];
        CopyText(r.generator.fileName, "");
        if (n < 3) {
            // Turns the sender row away from its sink to the port of the receiver. For n = 2 that
            // is sender row 3 with 1000 and 4.
            live.SenderUdpRow(senders[n], r.port, 400 + 300 * n, 2 + n);
            // Set after SenderUdpRow, which prepares a UDP row; the third pair needs TCP on both
            // ends.
            live.image.SenderCnx[senders[n]].protocol = r.protocol;
        }
    }
    live.image.ReceiverCnx[1].receiverMode = kReceiverAbsorber;
    live.job->LoadRows(false);
    // GalleryTraffic has loaded the sender rows once already, but with the sinks as destinations,
    // so they are loaded again.
    live.LoadSenderRows();
    live.automation.EnterScenario(platform::UniqueFd(), 0);
    CAutoSenderStats sender(live.job->Traffic(), *live.job, nullptr, live.image, live.rows,
                            live.context.usedUnit, live.lists);
    CAutoReceiverStats receiver(live.job->Traffic(), nullptr, live.image, live.rows, live.context.usedUnit,
                                live.lists);
    test::ShowAtSizeHint(sender);
    test::ShowAtSizeHint(receiver);
    sender.FillDialog();
    // The receivers have to listen before the first sender starts, or the TCP connection would be
    // refused.
    ASSERT_TRUE(live.job->StartReceiver());
    receiver.FillDialog();
    for (int n : senders) {
        live.job->SenderStatistics().ToggleCnx(n);
    }
    ASSERT_TRUE(WaitUntil([&] {
        traffic.Drain();
        // The receiver page is refreshed by hand on each pass, while the sender page is only
        // watched.
        receiver.RefreshRows();
        return live.ticks >= 3 && sender.StatisticsList()->RowView(1).cells[0] != "N/A" &&
               receiver.StatisticsList()->RowView(0).showsValues &&
               receiver.StatisticsList()->RowView(1).showsValues;
    }));
    Keep(sender, "scenario_sender_page");
    Keep(receiver, "scenario_receiver_page");
    // Senders stop before the receivers they talk to, and the scenario is left last, once nothing
    // runs any more.
    live.job->SenderStatistics().OnStopAll();
    live.job->StopReceiver();
    live.automation.LeaveScenario();
}

} // namespace
} // namespace ondara
