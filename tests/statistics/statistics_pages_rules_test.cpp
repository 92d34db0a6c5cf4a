// The GUI-free rules behind the statistics pages: the destination column, address fitting, marker
// bars and row geometry, the scenario pages' row texts, the export dialog's texts and start, and
// the hub that hands the state's widget calls to every window.

#include "main_program/statistics/export_parameters_rules.h"
#include "main_program/statistics/scenario_rows.h"
#include "main_program/statistics/sender_statistics_hub.h"
#include "main_program/statistics/statistics_list_rows.h"

#include "common/text_field.h"
#include "tests/statistics/statistics_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ondara {
namespace {

// Keeps the two sources the pages read from: the image with the stored parameters, and the rows
// with what the parameters page shows. Tests make them differ to find out which one a text comes
// from.
class StatisticsPagesRules : public ::testing::Test {
protected:
    // The default port text, 2009, differs from the ports the tests put in the image, so a view
    // that read the wrong source would be noticed.
    void SetRow(int n, const std::string& address, bool invalid, bool unresolved,
                const std::string& port = "2009") {
        rows.UpdateSender(n, [&](SenderRow& r) {
            r.addressText = address;
            r.invalidMark = invalid;
            r.unresolvedFlag = unresolved;
            r.portText = port;
            r.tooltipText = "IP Address or Host Name: " + address + "\n";
        });
    }

    std::unique_ptr<ContextImage> image = test::DefaultImage();
    CnxRows rows;
};

TEST_F(StatisticsPagesRules, DestinationColumnColoursAndPort) {
    struct Case {
        bool invalid, unresolved;
        std::int32_t state;
        std::int32_t protocol;
        std::int32_t port;
        ListTextColour address;
        std::string portText;
        ListTextColour portColour;
    };
    // Grey is a flag beside an unchanged colour, not a colour value of its own.
    const ListTextColour navy{false, kCellValueColour};
    const ListTextColour grey{true, kCellValueColour};
    const ListTextColour red{false, 0x0000FF};
    // Address and port are judged apart. The address turns red when both marks are set, and red
    // wins over the grey of a busy row. The port turns red by its number: 0 and 70000 are outside
    // 1 to 65535. ICMP has no port, so the stored 5000 is replaced by N/A and not judged.
    const Case cases[] = {
        {false, false, kSenderIdle, kProtocolUdp, 5000, navy, "5000", navy},
        {false, false, kSenderSending, kProtocolUdp, 5000, grey, "5000", grey},
        {true, true, kSenderSending, kProtocolTcp, 0, red, "0", red}, // both marks: red even while busy
        {true, false, kSenderIdle, kProtocolTcp, 70000, navy, "70000", red}, // one mark is not enough
        {false, true, kSenderIdle, kProtocolIcmp, 5000, navy, "N/A", navy},
    };
    for (const Case& c : cases) {
        SetRow(3, "host.example", c.invalid, c.unresolved);
        image->SenderCnx[3].protocol = c.protocol;
        image->SenderCnx[3].port = c.port;
        const DestinationRowView v = BuildDestinationRow(3, *image, rows, c.state);
        EXPECT_EQ(v.address, "host.example");
        EXPECT_EQ(v.addressColour, c.address) << c.port;
        EXPECT_EQ(v.port, c.portText);
        EXPECT_EQ(v.portColour, c.portColour) << c.port;
    }
}

TEST_F(StatisticsPagesRules, LongAddressesAreCutUntilTheyFit) {
    // Ten pixels a character.
    auto width = [](const std::string& t) { return static_cast<int>(t.size()) * 10; };
    EXPECT_EQ(FitDestinationText("192.168.100.200", width), "192.168.100.200");
    const std::string longName(60, 'a');
    const std::string fitted = FitDestinationText(longName, width);
    // 60 characters measure 600 pixels. What is left, 15 characters and three dots, measures 180.
    EXPECT_EQ(fitted, std::string(15, 'a') + "...");
    EXPECT_LE(width(fitted), kDestinationTextLimit);
    // Wide glyphs: 35 characters and the dots already fit.
    auto narrow = [](const std::string& t) { return static_cast<int>(t.size()) * 4; };
    // At 4 pixels a character, 42 characters and the dots would measure 180 too, which the check
    // above showed to fit. The result is 35, so the first cut goes straight there and doesn't look
    // for the longest text that fits.
    EXPECT_EQ(FitDestinationText(longName, narrow), std::string(35, 'a') + "...");
    // Never in the middle of a character.
    std::string accents;
    for (int i = 0; i < 40; ++i) {
        accents += "\xC3\xA9";
    }
    auto bytes = [](const std::string& t) { return static_cast<int>(t.size()) * 3; };
    // Each accented letter takes two bytes. 57 bytes and the dots would measure 180 and fit, but
    // byte 57 is the first half of a letter, so the cut falls back to 56, which is 28 whole
    // letters.
    EXPECT_EQ(FitDestinationText(accents, bytes), accents.substr(0, 56) + "...");
}

TEST_F(StatisticsPagesRules, MarkerBarsAndRowGeometry) {
    EXPECT_EQ(MarkerBarPositions(false, false, true), (std::vector<int>{183, 233}));
    EXPECT_EQ(MarkerBarPositions(false, true, false), (std::vector<int>{49, 273}));
    EXPECT_EQ(MarkerBarPositions(true, false, false), (std::vector<int>{208}));
    EXPECT_EQ(MarkerBarPositions(false, false, false), (std::vector<int>{215}));
    // Sixteen rows of 22 pixels start at 2, so row 15 begins at 2 + 15 * 22 = 332 and ends before
    // 354. A point at 1 lies above the rows and one at 355 below them, and both give -1. 24 is the
    // first pixel of row 1.
    EXPECT_EQ(ListRowHeight(356), 22);
    EXPECT_EQ(ListRowTop(356, 0), 2);
    EXPECT_EQ(ListRowTop(356, 15), 332);
    EXPECT_EQ(ListRowAt(356, 1), -1);
    EXPECT_EQ(ListRowAt(356, 24), 1);
    EXPECT_EQ(ListRowAt(356, 355), -1);
    EXPECT_EQ(ListColumnWidth(560, 7), 80);
    // An SCTP row's button gets no tooltip; row 5 keeps its default protocol and has one.
    image->SenderCnx[4].protocol = kProtocolSctp;
    EXPECT_FALSE(RowButtonShowsTooltip(*image, 4));
    EXPECT_TRUE(RowButtonShowsTooltip(*image, 5));
}

TEST_F(StatisticsPagesRules, ScenarioSenderRows) {
    SetRow(0, "10.0.0.1", false, false, "6000");
    image->SenderCnx[0].protocol = kProtocolUdp;
    image->SenderCnx[0].port = 5001;
    image->SenderCnx[0].generator.generatorType = 1;
    // The first fill takes the port from the image, 5001, although the row already shows 6000.
    // Destination and tooltip come from the row.
    ScenarioSenderRow fill = FillScenarioSenderRow(0, *image, rows);
    EXPECT_EQ(fill.destination, "10.0.0.1");
    EXPECT_EQ(fill.port, "5001");
    EXPECT_EQ(fill.protocol, "UDP");
    EXPECT_EQ(fill.trafficSource, std::optional<std::string>("Generator"));
    EXPECT_EQ(fill.tooltip, "IP Address or Host Name: 10.0.0.1\n");
    EXPECT_EQ(fill.destinationColour, kCellValueColour);
    // A refresh reads the port the parameters page shows.
    EXPECT_EQ(RefreshScenarioSenderRow(0, *image, rows).port, "6000");

    image->SenderCnx[1].protocol = kProtocolIcmp;
    // An unknown generator type gives an empty optional instead of an empty text, so the caller
    // can tell "leave the field" from "clear it".
    image->SenderCnx[1].generator.generatorType = 7;
    SetRow(1, "nowhere.invalid", true, true);
    fill = FillScenarioSenderRow(1, *image, rows);
    EXPECT_EQ(fill.port, "N/A");
    // ICMP wins over the port text too: the row holds 2009, and a refresh still says N/A.
    EXPECT_EQ(RefreshScenarioSenderRow(1, *image, rows).port, "N/A");
    EXPECT_EQ(fill.protocol, "ICMP");
    EXPECT_FALSE(fill.trafficSource); // the field keeps what it showed
    EXPECT_EQ(fill.destinationColour, 0x0000FFu);

    // The placeholder stays navy; a real address that does not resolve is red.
    CopyText(image->SenderCnx[2].address, "NO_ADDRESS");
    // The unresolved flag alone is set here. Unlike the destination column, which needs both
    // marks, the scenario page turns red on this one.
    SetRow(2, "NO_ADDRESS", false, true);
    EXPECT_EQ(FillScenarioSenderRow(2, *image, rows).destinationColour, kCellValueColour);
    // Just the image changes and the row still says NO_ADDRESS, so the placeholder is recognised
    // by the stored address.
    CopyText(image->SenderCnx[2].address, "10.1.1.1");
    EXPECT_EQ(FillScenarioSenderRow(2, *image, rows).destinationColour, 0x0000FFu);
    image->SenderCnx[2].protocol = 9;
    EXPECT_EQ(FillScenarioSenderRow(2, *image, rows).protocol, "");
}

TEST_F(StatisticsPagesRules, ScenarioReceiverRows) {
    CopyText(image->ReceiverCnx[5].address, "192.0.2.7");
    image->ReceiverCnx[5].port = 7000;
    image->ReceiverCnx[5].protocol = kProtocolSctp;
    // Mode and tooltip are read from the row; address, port and protocol come from the image.
    rows.UpdateReceiver(5, [](ReceiverRow& r) {
        r.modeSelection = kReceiverEchoerFile;
        r.tooltipText = "Remote";
    });
    const ScenarioReceiverRow row = FillScenarioReceiverRow(5, *image, rows);
    EXPECT_EQ(row.remoteAddress, "192.0.2.7");
    EXPECT_EQ(row.port, "7000");
    EXPECT_EQ(row.protocol, "SCTP");
    EXPECT_EQ(row.mode, "Echoer File");
    EXPECT_EQ(row.tooltip, "Remote");
    // ICMP gives an empty protocol text on a receiver row, though a sender row names it.
    image->ReceiverCnx[5].protocol = kProtocolIcmp;
    EXPECT_EQ(FillScenarioReceiverRow(5, *image, rows).protocol, "");
    EXPECT_EQ(ReceiverModeText(6), "");
    EXPECT_TRUE(ScenarioReceiverFieldsEnabled(rows));
    // While the receiver runs, the scenario's receiver fields are locked.
    rows.receivingFlag = true;
    EXPECT_FALSE(ScenarioReceiverFieldsEnabled(rows));
}

TEST_F(StatisticsPagesRules, ExportDialogTextsAndStart) {
    const ExportDialogTexts sender = ExportDialogTextsFor(false, 0);
    EXPECT_EQ(sender.title, "Ondara V2 Vareveze - Export Sender Statistics (Application Level)");
    EXPECT_EQ(sender.enableText, "Enable the export of Sender statistics");
    EXPECT_EQ(sender.helpKey, "HELP-EXPORTSTATS-SENDER");
    EXPECT_EQ(sender.sizeLabel, "Max Size (1 to 999 MB):");
    EXPECT_EQ(sender.statisticTitles[8], "Remaining Volume");
    EXPECT_EQ(sender.statisticTitles[10], "RTT");
    const ExportDialogTexts receiver = ExportDialogTextsFor(true, 0);
    EXPECT_EQ(receiver.title, "Ondara V2 Vareveze - Export Receiver Statistics (Application Level)");
    EXPECT_EQ(receiver.helpKey, "HELP-EXPORTSTATS-RECEIVER");
    const std::array<std::string, 5> last = {"Data Not Echoed", "Remaining Volume", "Volume To Send",
                                             "Jitter", "Seq. Num. Errors"};
    // The receiver list differs from the sender's from number 8 on; 8 and these five titles make
    // up the 13 statistics.
    EXPECT_TRUE(std::equal(last.begin(), last.end(), receiver.statisticTitles.begin() + 8));
    EXPECT_NE(receiver.explanation.find("until the Receiver is stopped."), std::string::npos);
    EXPECT_EQ(ExportDialogTextsFor(false, 1).sizeLabel, "Max Size (1 to 999 MiB):");

    ExportParameters params{};
    params.connections[3] = 1;
    params.statistics[12] = 1;
    params.maxSizeMB = 42;
    params.enabled = 1;
    CopyText(params.fileName, "/tmp/x.log");
    // Takes the parameters by reference and changes them: besides filling the dialog's input it
    // sets anyConnection and anyStatistic, which were 0 before this call.
    const ExportDialogInput start = ExportDialogStart(params);
    EXPECT_TRUE(start.enableChecked);
    EXPECT_TRUE(start.connections[3]);
    EXPECT_FALSE(start.connections[2]);
    EXPECT_TRUE(start.statistics[12]);
    EXPECT_EQ(start.fileName, "/tmp/x.log");
    EXPECT_EQ(start.sizeText, "42");
    EXPECT_EQ(params.anyConnection, 1);
    EXPECT_EQ(params.anyStatistic, 1);
}

class RecordingWidgets final : public SenderStatisticsWidgets {
public:
    void SetRowButtonCaption(int n, const std::string& caption) override {
        // Row and caption are joined, so one comparison checks both: row 2 with "Stop #03" gives
        // "2Stop #03".
        last = std::to_string(n) + caption;
    }
    void RedrawLists() override { ++redraws; }
    void RefreshScenarioSenderRow(int n) override { scenarioRow = n; }
    std::string last;
    // Atomic because the redraws arrive from the caller thread of the hub test.
    std::atomic<int> redraws{0};
    // Starts at -1, so a call for row 0 could be told from no call.
    int scenarioRow = -1;
};

// What the program answers is the hub owner's; these tests look at the widget calls only.
class WidgetsOnlyHub final : public SenderStatisticsHub {
public:
    void StartAutomaticMode() override {}
    bool AutomaticRunning(const ContextImage&) override { return false; }
    void ClearAutomaticRunning(ContextImage&) override {}
    void SetCnxThreadStopEvent() override {}
    bool ScenarioRunning() override { return false; }
    bool ProgramEnding() override { return false; }
};

TEST(SenderStatisticsHubTest, EveryMemberGetsTheCallsUntilItLeaves) {
    WidgetsOnlyHub hub;
    auto page = std::make_shared<RecordingWidgets>();
    auto scenario = std::make_shared<RecordingWidgets>();
    // A call with no member must pass without effect, and it is not kept for those who join later:
    // page->last below holds the later caption.
    hub.SetRowButtonCaption(0, "ignored"); // nobody joined yet
    hub.Join(page);
    hub.Join(scenario);
    hub.SetRowButtonCaption(2, "Stop #03");
    hub.RefreshScenarioSenderRow(4);
    EXPECT_EQ(page->last, "2Stop #03");
    EXPECT_EQ(scenario->last, "2Stop #03");
    EXPECT_EQ(scenario->scenarioRow, 4);
    // Joining passes a shared pointer, leaving just the raw address. From here on the page keeps
    // its old caption while the scenario member gets the new one.
    hub.Leave(page.get());
    hub.SetRowButtonCaption(5, "Start #06");
    EXPECT_EQ(page->last, "2Stop #03");
    EXPECT_EQ(scenario->last, "5Start #06");

    // Calls from another thread while members join and leave: every call reaches the member that
    // stays, and the others are kept alive while a call to them is under way.
    std::thread caller([&] {
        for (int i = 0; i < 2000; ++i) {
            hub.RedrawLists();
        }
    });
    for (int i = 0; i < 200; ++i) {
        // The local pointer ends with each pass, possibly while the caller thread is still inside
        // a call to this member. The hub therefore has to hold its own reference for the length of
        // the call.
        auto member = std::make_shared<RecordingWidgets>();
        hub.Join(member);
        hub.Leave(member.get());
    }
    caller.join();
    // Read after the join, when the caller has finished. The count must be exactly 2000: a member
    // list disturbed by the 200 joins and leaves could skip the scenario member or call it twice.
    EXPECT_EQ(scenario->redraws.load(), 2000);
}

} // namespace
} // namespace ondara
