// The sender statistics page with the real engine on loopback, driven by mouse clicks.

#include "tests/statistics_widgets/widgets_test_support.h"
#include "tests/support/small_file_system.h"

#include "common/widgets/my_edit.h"
#include "main_program/controls/gradient_progress.h"
#include "main_program/controls/skin_button.h"
#include "main_program/statistics/sender_statistics_state.h"
#include "main_program/statistics/widgets/column_chooser_dialog.h"
#include "main_program/statistics/widgets/export_dialog.h"
#include "main_program/statistics/widgets/sender_statistics_page.h"
#include "main_program/statistics/widgets/statistics_lists.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolTip>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace ondara {
namespace {

using test::WaitUntil;

// Drives a sender statistics page by simulated clicks while a real job sends UDP to three loopback
// sinks, then compares the page with the job's state, the context image and the export files. The
// fixture loads three sender rows, shows the page and initialises the statistics state before a
// test body runs. Clicks go through the page to the job; results come back through the event loop,
// so the tests poll with a bound instead of reading once. The polls used while rows send also
// empty the sinks. Tests that need a setting the page does not offer write it straight into the
// live image.
class SenderPageTest : public ::testing::Test {
protected:
    // The rows are written into the image first, then loaded into the job, and the statistics
    // state is initialised once the page exists to show it. Rows 0 to 2 each get their own sink's
    // port, with 500-byte packets every 2 ms.
    void SetUp() override {
        for (int n = 0; n < 3; ++n) {
            live.SenderUdpRow(n, sinks[static_cast<std::size_t>(n)].Port(), 500, 2);
        }
        live.LoadSenderRows();
        page.show();
        live.job->SenderStatistics().InitFromContext();
        // Row 0's button becomes enabled through the event loop, and a click on a disabled button
        // would do nothing. A failure here is fatal, so the test body is skipped.
        ASSERT_TRUE(WaitUntil([&] { return page.RowButton(0)->isEnabled(); }));
    }
    // Runs even after a failed ASSERT, so rows a test left sending are asked to stop before the
    // page, the sinks and the job are destroyed.
    void TearDown() override { live.job->SenderStatistics().OnStopAll(); }

    void Drain() {
        for (auto& sink : sinks) {
            sink.Drain();
        }
    }
    // A stop that ends a send thread took over 15 s under ASan beside a loaded machine.
    bool WaitDraining(const std::function<bool()>& done, int timeoutMs = 60000) {
        return WaitUntil(
            [&] {
                // Draining comes before the condition, so the sinks are emptied on each turn of
                // the poll, including the last check that WaitUntil makes after its timeout.
                Drain();
                return done();
            },
            timeoutMs);
    }
    // Asks the list again on each call, so a polling lambda sees the row as it is at that moment.
    const StatisticsRowView& Row(int n) { return page.StatisticsList()->RowView(n); }
    // The default columns: Tx Throughput, Tx Volume, Tx Packets, Rx Throughput, Rx Volume, Rx Packets,
    // Jitter.
    static constexpr int kTxThroughput = 0;
    // A position among the shown columns, not a statistic's number: Tx Packets is cell 2 here but
    // statistic 3 in the export parameters. It holds while the default columns are in place, which
    // is why the column chooser test uses plain indexes.
    static constexpr int kTxPackets = 2;

    // Declared first because the page is built from references into it. Members are destroyed in
    // reverse order, so the page goes before the job it refers to.
    test::LiveJob live;
    test::TempDir dir;
    std::array<test::UdpSink, 3> sinks;
    CSenderStatistics page{live.job->SenderStatistics(), *live.job, nullptr,   live.image, live.rows,
                           live.context.guiReady,        live.help, live.lists};
};

// Names the Active group explicitly, so the answer does not depend on whether the test window has
// the focus.
QColor TextColour(CMyEdit* edit) {
    return edit->palette().color(QPalette::Active, QPalette::Text);
}

TEST_F(SenderPageTest, ARowStartedFromItsButtonFillsItsCellsAndStopAllEndsEveryRow) {
    QTest::mouseClick(page.RowButton(0), Qt::LeftButton);
    EXPECT_EQ(page.RowButton(0)->text(), "Stop #01");
    EXPECT_EQ(page.RowButton(0)->FaceColor(), kActiveButtonFace);
    EXPECT_EQ(page.RowButton(0)->TextColor(), kActiveButtonCaption);
    EXPECT_EQ(live.Sender(0).running.Load(), 1);
    // Taken right after the click, so the difference below counts the one-second ticks the row
    // needed to show its first values.
    const int ticksAtStart = live.ticks;
    // Both cells must be filled: a packet count can be there before a throughput has been
    // averaged.
    ASSERT_TRUE(WaitDraining([&] {
        return Row(0).showsValues && Row(0).cells[kTxThroughput] != "N/A" &&
               Row(0).cells[kTxPackets] != "0 p";
    }));
    // The throughput needs one complete second in the averaging window: at most two ticks.
    EXPECT_LE(live.ticks - ticksAtStart, 2);
    EXPECT_NE(Row(0).cells[kTxThroughput].find("b/s"), std::string::npos);
    EXPECT_EQ(Row(0).cells[kTxPackets].substr(Row(0).cells[kTxPackets].size() - 2), " p");
    EXPECT_TRUE(page.StopAllButton()->isEnabled());
    EXPECT_FALSE(page.ResetDisplayButton()->isEnabled());
    EXPECT_FALSE(page.ClearOnStopBox()->isEnabled());

    QTest::mouseClick(page.RowButton(1), Qt::LeftButton);
    // Waits until row 1 really sends, so that Stop All has two active rows to end and not one that
    // is still starting.
    ASSERT_TRUE(WaitDraining([&] { return live.Sender(1).state.Load() == kSenderSending; }));
    QTest::mouseClick(page.StopAllButton(), Qt::LeftButton);
    // The engine's state and the button captions are both awaited, as the page may follow the
    // engine a little later.
    ASSERT_TRUE(WaitDraining([&] {
        return live.Sender(0).state.Load() == kSenderIdle && live.Sender(1).state.Load() == kSenderIdle &&
               page.RowButton(0)->text() == "Start #01" && page.RowButton(1)->text() == "Start #02";
    }));
    EXPECT_EQ(live.Sender(0).running.Load(), 0);
    EXPECT_EQ(live.Sender(1).running.Load(), 0);
    EXPECT_FALSE(page.StopAllButton()->isEnabled());
    // The idle face is compared with a button that has not been active, so no colour value is
    // fixed here.
    EXPECT_EQ(page.RowButton(0)->FaceColor(), page.StartAllButton()->FaceColor());
    ASSERT_TRUE(WaitUntil([&] { return page.ResetDisplayButton()->isEnabled(); }));
    // A stopped row keeps its last values, in grey.
    EXPECT_TRUE(Row(0).showsValues);
    EXPECT_EQ(Row(0).valueColour, kCellIdleColour);
    EXPECT_NE(Row(0).cells[kTxPackets], "0 p");

    QTest::mouseClick(page.ResetDisplayButton(), Qt::LeftButton);
    // One click clears both stopped rows. The throughput goes back to "N/A", unlike the zeroed
    // records in the next test.
    ASSERT_TRUE(WaitUntil([&] { return Row(0).cells[kTxPackets] == "0 p"; }));
    EXPECT_EQ(Row(0).cells[kTxThroughput], "N/A");
    EXPECT_EQ(Row(1).cells[kTxPackets], "0 p");
}

TEST_F(SenderPageTest, ClearOnStopShowsStoppedRowsEmpty) {
    ASSERT_TRUE(page.ClearOnStopBox()->isEnabled());
    test::ClickMark(page.ClearOnStopBox());
    EXPECT_EQ(live.image.clearOnStop, 1);
    // No row runs here, so it is the ticked box alone that keeps Reset Display disabled.
    EXPECT_FALSE(page.ResetDisplayButton()->isEnabled());
    QTest::mouseClick(page.RowButton(2), Qt::LeftButton);
    ASSERT_TRUE(WaitDraining([&] { return Row(2).showsValues && Row(2).cells[kTxPackets] != "0 p"; }));
    // The same button now stops the row, because its action follows the row's state.
    QTest::mouseClick(page.RowButton(2), Qt::LeftButton);
    ASSERT_TRUE(WaitDraining([&] {
        return live.Sender(2).state.Load() == kSenderIdle && page.RowButton(2)->text() == "Start #03";
    }));
    // The row empties separately from the engine's stop, hence a second wait. It keeps its column
    // separators and holds a single space as text, not an empty string.
    ASSERT_TRUE(WaitUntil([&] { return !Row(2).showsValues; }));
    EXPECT_TRUE(Row(2).separators);
    EXPECT_EQ(Row(2).text, " ");

    // Unticked: the records are zeroed (no "not measured" marks) and Reset Display comes back.
    test::ClickMark(page.ClearOnStopBox());
    EXPECT_EQ(live.image.clearOnStop, 0);
    ASSERT_TRUE(WaitUntil([&] { return Row(2).showsValues; }));
    EXPECT_EQ(Row(2).cells[kTxPackets], "0 p");
    EXPECT_NE(Row(2).cells[kTxThroughput], "N/A");
    EXPECT_TRUE(page.ResetDisplayButton()->isEnabled());
}

TEST_F(SenderPageTest, TheExportGroupShowsItsFourStatesInTheirColours) {
    CMyEdit* status = page.ExportStatusText();
    EXPECT_EQ(status->text(), "Export is disabled");
    EXPECT_EQ(ColorRefOf(TextColour(status)), kBlackText);
    EXPECT_FALSE(page.ActivityBar()->isVisible());

    // Parameters: the dialog opened from the button, filled and confirmed.
    const std::string file = dir.file("sender export.log");
    bool dialogSeen = false;
    // Queued before the click because the dialog is modal: the click does not return until the
    // dialog closes, so the timer has to fire inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CExportSenderStats*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // An ASSERT inside the lambda leaves the lambda and not the test, so this flag lets the
        // test body check that the dialog was found.
        dialogSeen = true;
        EXPECT_EQ(dialog->windowTitle(), "Ondara V2 Vareveze - Export Sender Statistics (Application Level)");
        test::ClickMark(dialog->EnableBox());
        dialog->FileNameEdit()->setText(QString::fromStdString(file));
        dialog->SizeEdit()->setText(QStringLiteral("1"));
        QTest::mouseClick(dialog->AllButton(), Qt::LeftButton);
        test::ClickMark(dialog->StatisticBox(3));
        ASSERT_TRUE(dialog->OkButton()->isEnabled());
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(page.ExportParametersButton(), Qt::LeftButton);
    ASSERT_TRUE(dialogSeen);
    EXPECT_EQ(live.image.SenderExportParameters.enabled, 1);
    EXPECT_EQ(live.image.SenderExportParameters.defined, 1);
    EXPECT_EQ(status->text(), "Export is enabled");
    EXPECT_EQ(ColorRefOf(TextColour(status)), kNavyText);

    QTest::mouseClick(page.RowButton(0), Qt::LeftButton);
    ASSERT_TRUE(WaitDraining([&] { return status->text() == "Export is running"; }));
    EXPECT_EQ(ColorRefOf(TextColour(status)), kGreenText);
    EXPECT_TRUE(page.ActivityBar()->isVisible());
    EXPECT_FALSE(page.ExportParametersButton()->isEnabled());
    // The bar's position is compared with a later one to show that it moves; two seconds are
    // allowed for a change.
    const int position = page.ActivityBar()->GetPos();
    ASSERT_TRUE(WaitDraining([&] { return page.ActivityBar()->GetPos() != position; }, 2000));

    // The file grows past its limit of 1 MB behind the writer's back: the next periodic row
    // stops the export.
    {
        // 1,100,000 bytes exceed 1 MB whether it is counted as 1,000,000 or 1,048,576. The inner
        // block closes the stream, so the bytes are in the file before the wait begins.
        std::ofstream grow(file, std::ios::app | std::ios::binary);
        grow << std::string(1100000, 'x');
    }
    ASSERT_TRUE(WaitDraining([&] { return status->text() == "Export is stopped"; }));
    EXPECT_EQ(ColorRefOf(TextColour(status)), kRedText);
    EXPECT_FALSE(page.ActivityBar()->isVisible());
    // The export ends by itself here: row 0 was not asked to stop and is left to TearDown.
    EXPECT_FALSE(live.job->SenderStatistics().ExportRunning());
    ASSERT_FALSE(live.prompt.Texts().empty());
    EXPECT_EQ(live.prompt.Texts().back(),
              "The export stats file " + file + " has reached the maximum size defined.");
    const std::string text = test::ReadFile(file);
    EXPECT_NE(text.find("Connection #i (Protocol)\tDate\tTime\tTx Packets (Pkts)\r\n"), std::string::npos);
    EXPECT_NE(text.find("Connection #01 (UDP) START\t"), std::string::npos);
}

TEST_F(SenderPageTest, AFullDiskShowsTheExportFailingOnceUntilItsRowsAreWrittenAgain) {
    // The file system has room for just 16 pages, so it can be filled quickly without touching the
    // machine's real disk.
    test::SmallFileSystem small(dir.file("small"), 16 * test::SmallFileSystem::PageSize());
    // Where such a file system can't be set up, the test is skipped with the reason, not failed.
    if (!small.Refusal().empty()) {
        GTEST_SKIP() << small.Refusal();
    }
    const std::string file = small.File("sender.log");
    // The parameters are written into the image without the dialog, so InitFromContext has to run
    // again before the page shows the export as enabled. Connection 0 is row #01 and statistic 3
    // is Tx Packets.
    ExportParameters& e = live.image.SenderExportParameters;
    CopyText(e.fileName, file);
    e.maxSizeMB = 10;
    e.enabled = 1;
    e.defined = 1;
    e.connections[0] = 1;
    e.statistics[3] = 1;
    live.job->SenderStatistics().InitFromContext();
    CMyEdit* status = page.ExportStatusText();
    ASSERT_EQ(status->text(), "Export is enabled");

    // The disk is full as the row starts: neither the session's header nor a row fits.
    ASSERT_TRUE(small.Fill());
    QTest::mouseClick(page.RowButton(0), Qt::LeftButton);
    ASSERT_TRUE(WaitDraining([&] { return status->text() == "Export is failing"; }));
    EXPECT_EQ(ColorRefOf(TextColour(status)), kRedText);
    EXPECT_FALSE(page.ActivityBar()->isVisible());
    // Failing is not stopped: the export still counts as running, which is what lets it recover
    // once there is room.
    EXPECT_TRUE(live.job->SenderStatistics().ExportRunning());
    // Two more ticks pass with the disk still full, giving a repeated message the chance to
    // appear. Comparing the whole list of prompts then proves there was exactly one.
    const int ticks = live.ticks;
    ASSERT_TRUE(WaitDraining([&] { return live.ticks >= ticks + 2; }));
    EXPECT_EQ(status->text(), "Export is failing");
    EXPECT_EQ(
        live.prompt.Texts(),
        std::vector<std::string>{"Ondara V2 can't write the export statistics file '" + file +
                                 "' (No space left on device). Statistics are lost until the file can be "
                                 "written again."});
    EXPECT_EQ(test::ReadFile(file), "");

    // Room again: the header, the title and the refresh's row go out, and the export runs again.
    small.Free();
    ASSERT_TRUE(WaitDraining([&] { return status->text() == "Export is running"; }));
    EXPECT_EQ(ColorRefOf(TextColour(status)), kGreenText);
    EXPECT_TRUE(page.ActivityBar()->isVisible());
    // Recovery adds no message of its own.
    EXPECT_EQ(live.prompt.Texts().size(), 1u);
    const std::string text = test::ReadFile(file);
    // Position 0 means that nothing was left in front of the session header by the failed writes.
    // The row after the title has no START, as the starting row was lost while the disk was full.
    EXPECT_EQ(text.find("\r\nStarting session "), 0u) << text;
    EXPECT_NE(text.find("Connection #i (Protocol)\tDate\tTime\tTx Packets (Pkts)\r\nConnection #01 (UDP)\t"),
              std::string::npos)
        << text;
}

TEST_F(SenderPageTest, TheColumnChooserChangesTheColumnsOfTheLists) {
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<CChooseColumns*>(QApplication::activeModalWidget());
        ASSERT_NE(chooser, nullptr);
        // Jitter out, RTT in, RTT moved to the front.
        QListWidget* chosen = chooser->ChosenList();
        // The click goes to the viewport because visualItemRect gives viewport coordinates. Item 6
        // is the last of the seven default columns, Jitter.
        QTest::mouseClick(chosen->viewport(), Qt::LeftButton, Qt::NoModifier,
                          chosen->visualItemRect(chosen->item(6)).center());
        QTest::mouseClick(chooser->RemoveButton(), Qt::LeftButton);
        QListWidget* other = chooser->SourceList(2);
        const auto rtt = other->findItems(QStringLiteral("RTT"), Qt::MatchExactly);
        ASSERT_EQ(rtt.size(), 1);
        QTest::mouseClick(other->viewport(), Qt::LeftButton, Qt::NoModifier,
                          other->visualItemRect(rtt[0]).center());
        QTest::mouseClick(chooser->AddButton(), Qt::LeftButton);
        // The added column stands at the end, again at index 6, and is selected so that Move Up
        // acts on it.
        QTest::mouseClick(chosen->viewport(), Qt::LeftButton, Qt::NoModifier,
                          chosen->visualItemRect(chosen->item(6)).center());
        // Six moves take it from index 6 to index 0, where Move Up has nothing left to do and is
        // disabled.
        for (int i = 0; i < 6; ++i) {
            QTest::mouseClick(chooser->MoveUpButton(), Qt::LeftButton);
        }
        EXPECT_FALSE(chooser->MoveUpButton()->isEnabled());
        QTest::mouseClick(chooser->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(page.ChooseColumnsButton(), Qt::LeftButton);
    // RTT is 10 and now leads; the other six keep their order, and 11, Jitter, is gone. The
    // comparison covers these seven entries and nothing after them in the array.
    const std::int32_t expected[] = {10, 0, 2, 3, 4, 6, 7};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), live.image.SenderStatsColumns));
    EXPECT_EQ(page.ColumnTitle(0)->text(), "\nRTT");
    EXPECT_EQ(page.ColumnTitle(1)->text(), "Tx Throughput");
    EXPECT_EQ(page.ColumnTitle(6)->text(), "Rx\nPackets");

    // The next export file names the statistics chosen for the export, whatever the lists show.
    const std::string file = dir.file("columns.log");
    ExportParameters& e = live.image.SenderExportParameters;
    CopyText(e.fileName, file);
    e.maxSizeMB = 10;
    e.enabled = 1;
    e.defined = 1;
    e.connections[0] = 1;
    e.statistics[0] = 1;
    // Jitter is exported although it was just removed from the lists, and RTT is shown but not
    // exported, so a mix-up of the two selections would show in the title line.
    e.statistics[11] = 1;

    // The list follows: RTT (N/A without echoes) first, Tx Throughput second.
    QTest::mouseClick(page.RowButton(0), Qt::LeftButton);
    ASSERT_TRUE(WaitDraining([&] { return Row(0).showsValues && Row(0).cells[1] != "N/A"; }));
    EXPECT_EQ(Row(0).cells[0], "N/A");
    EXPECT_NE(Row(0).cells[1].find("b/s"), std::string::npos);
    EXPECT_NE(test::ReadFile(file).find(
                  "Connection #i (Protocol)\tDate\tTime\tTx Throughput (kb/s)\tJitter (ms)\r\n"),
              std::string::npos);

    // A remote SelectColumns writes the array and sets the columns up again: -1 leaves a column empty.
    live.image.SenderStatsColumns[3] = -1;
    // Writing the array alone does not change the list; SetupColumns makes it read the selection
    // again.
    page.StatisticsList()->SetupColumns();
    EXPECT_EQ(page.ColumnTitle(3)->text(), "");
    EXPECT_EQ(Row(0).cells[3], "");
}

TEST_F(SenderPageTest, RowButtonsFollowReadinessAndSctpRowsShowNoTooltip) {
    // Rows without an address are not ready: their buttons are greyed by the list's drawing.
    ASSERT_TRUE(WaitUntil([&] { return !page.RowButton(5)->isEnabled(); }));
    EXPECT_TRUE(page.RowButton(2)->isEnabled());
    EXPECT_TRUE(page.StartAllButton()->isEnabled());
    live.job->SenderStatistics().RefreshRow(2);
    ASSERT_TRUE(WaitUntil([&] { return !page.RowButton(2)->toolTip().isEmpty(); }));
    EXPECT_TRUE(page.RowButton(2)->toolTip().endsWith("\nProtocol: UDP"));
    // Sends the help event directly instead of hovering, so there is no wake-up delay. sendEvent
    // returns after the button has handled it, and the tooltip text can be read at once.
    auto askTooltip = [&] {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), page.RowButton(2)->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(page.RowButton(2), &help);
        return QToolTip::text();
    };
    // Changed in the image without refreshing the row, so the button still holds its UDP tooltip.
    // Nothing is shown because the protocol is looked at when the tooltip is asked for; setting
    // UDP back brings the same text up again.
    live.image.SenderCnx[2].protocol = kProtocolSctp;
    EXPECT_EQ(askTooltip(), QString());
    live.image.SenderCnx[2].protocol = kProtocolUdp;
    EXPECT_EQ(askTooltip(), page.RowButton(2)->toolTip());
    // The destination column shows what the parameters page holds, red when it does not resolve.
    EXPECT_EQ(page.DestinationList()->RowView(0).address, "127.0.0.1");
    EXPECT_EQ(page.DestinationList()->RowView(0).port, std::to_string(sinks[0].Port()));
}

TEST_F(SenderPageTest, StartAllStartsTheReadyRowsFromOtherThreadsToo) {
    QTest::mouseClick(page.StartAllButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitDraining([&] {
        return page.RowButton(0)->text() == "Stop #01" && page.RowButton(1)->text() == "Stop #02" &&
               page.RowButton(2)->text() == "Stop #03";
    }));
    // A stop asked on another thread (as the remote procedures do) reaches the page queued.
    std::thread remote([&] { live.job->SenderStatistics().ToggleCnx(1); });
    remote.join();
    ASSERT_TRUE(WaitDraining([&] { return page.RowButton(1)->text() == "Start #02"; }));
    // Row 0 must still be running: the toggle concerned row 1 alone.
    EXPECT_EQ(page.RowButton(0)->text(), "Stop #01");
}

} // namespace
} // namespace ondara
