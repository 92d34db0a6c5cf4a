// The receiver statistics refresh: rates of running rows from their rings (exact figures of a
// known traffic in the list's cells and in every kind of export row), START/END rows, the scenario
// page, the export status, and Reset Display.

#include "main_program/statistics/receiver_row_refresh.h"

#include "common/text_field.h"
#include "main_program/engine/cnx_counters.h"
#include "main_program/engine/second_ring.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/statistics/scenario_pages_services.h"
#include "main_program/statistics/sender_statistics_state.h"
#include "main_program/statistics/statistic_cells.h"
#include "tests/statistics/statistics_test_support.h"
#include "tests/support/small_file_system.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace ondara {
namespace {

using test::DefaultImage;
using test::ExampleTime;
using test::IdleTraffic;
using test::RecordingPrompt;
using test::TempDir;

// The clock is given the plain function TestSecond, which has no access to fixture members, so the
// time is global and the fixture sets it back to 5000 for each test.
std::atomic<std::uint64_t> g_second{5000};

std::uint64_t TestSecond() {
    return g_second.load();
}

// Stands in for the scenario pages and records just the single-row receiver refreshes. The
// scenario flag is read through lambdas when they are called, so a test can switch a scenario on
// after the refresher is built.
class ScenarioRecorder final : public ScenarioPagesServices {
public:
    void FillScenarioSenderPage() override {}
    void RefreshScenarioSenderRow(int) override {}
    void FillScenarioReceiverPage() override {}
    void RefreshScenarioReceiverRow(int n) override { rows.push_back(n); }
    void RefreshScenarioReceiverRows() override {}
    bool scenario = false;
    std::vector<int> rows;
};

// Keeps the whole list of status texts but only the newest colour and bar state, so a test can
// tell no call from a repeated one.
class StatusRecorder final : public ExportControls {
public:
    void ShowExportStatus(const std::string& text, ColorRef colour, bool activityBar) override {
        texts.push_back(text);
        lastColour = colour;
        lastBar = activityBar;
    }
    void EnableExportParameters(bool enable) override { parametersEnabled = enable; }
    std::vector<std::string> texts;
    bool parametersEnabled = true;
    ColorRef lastColour = 0;
    bool lastBar = false;
};

// Members are built in declaration order: exportState and refresh are given traffic, the image and
// the recorder's flag, so those come first. The constructor body runs last and fills the image
// that both already work on.
class ReceiverRowRefreshTest : public ::testing::Test {
protected:
    ReceiverRowRefreshTest() {
        g_second = 5000;
        traffic.clock.SetSecondClock(&TestSecond);
        // With a period of 1 a rate covers the single second before the current one.
        traffic.clock.SetSamplingPeriod(1);
        ClearTrafficHistories(traffic);
        exportState.SetControls(&statuses);
        ExportParameters& p = image->ReceiverExportParameters;
        CopyText(p.fileName, dir.file("receiver.log"));
        p.maxSizeMB = 10;
        p.defined = 1;
        p.enabled = 1;
        // Only row 0, shown as #01, is exported.
        p.connections[0] = 1;
        // Tx and Rx throughput and packet rates.
        p.statistics[0] = p.statistics[1] = p.statistics[4] = p.statistics[5] = 1;
        image->ReceiverCnx[0].protocol = kProtocolUdp;
        image->ReceiverCnx[0].receiverMode = kReceiverAbsorber;
    }
    // This body runs before any member is destroyed, so exportState lets go of statuses while both
    // still exist.
    ~ReceiverRowRefreshTest() override { exportState.SetControls(nullptr); }

    // One second of the known traffic: 100 datagrams of 1,000 bytes.
    void ReceiveOneSecond(int n) {
        // Each call counts one packet and its bytes in the current g_second, so 100 x 1000 x 8 =
        // 800,000 bits fall in that second.
        for (int i = 0; i < 100; ++i) {
            CountReceiverReceived(traffic, n, 1000);
        }
    }
    std::string Export() const { return test::ReadFile(dir.file("receiver.log")); }

    IdleTraffic idle;
    TrafficState& traffic = idle.traffic;
    TempDir dir;
    RecordingPrompt prompt;
    ScenarioRecorder scenario;
    StatusRecorder statuses;
    std::unique_ptr<ContextImage> image = DefaultImage();
    const std::atomic<std::uint32_t> usedUnit{0};
    ReceiverExportState exportState{traffic,     *image, usedUnit,
                                    ExampleTime, {},     [this] { return scenario.scenario; }};
    int redraws = 0;
    ReceiverRowRefresh refresh{
        traffic, exportState, scenario, [this] { return scenario.scenario; }, [this] { ++redraws; }, *image};
};

TEST_F(ReceiverRowRefreshTest, KnownTrafficGivesExactRatesInTheCellsAndEveryExportRow) {
    ASSERT_EQ(exportState.StartExport(), kStartReceiverExportOk);
    ReceiverCnxStatus& s = traffic.ReceiverStatus[0];
    s.started = 1;
    s.active = 1;
    MarkRunStarted(traffic, RowPart::Receiver, 0, test::ExampleWallTime());
    // There is no traffic yet, so the START row has N/A in its four rate columns.
    refresh.RefreshRow(0); // the thread's report of its start
    ReceiveOneSecond(0);
    // Only finished seconds are measured, so the clock must move on before second 5000 counts.
    g_second = 5001;
    refresh.RefreshStatistics(); // the tick of the next second
    EXPECT_DOUBLE_EQ(s.rxThroughput.Load(), 800000.0);
    EXPECT_DOUBLE_EQ(s.rxPacketRate.Load(), 100.0);
    // Nothing was sent; -1 stands for not measured and is shown as N/A.
    EXPECT_DOUBLE_EQ(s.txThroughput.Load(), -1.0);
    EXPECT_DOUBLE_EQ(s.txPacketRate.Load(), -1.0);
    EXPECT_DOUBLE_EQ(ReadReceiverSnapshot(traffic, 0).rxThroughput.Load(), 800000.0);

    // The page's default columns: Rx throughput, Rx volume, Tx throughput, Tx volume, jitter.
    const StatisticsRowView view = BuildReceiverRow(s, image->ReceiverCnx[0], *image, true, 0);
    ASSERT_TRUE(view.showsValues);
    EXPECT_EQ(view.cells[0], "800 kb/s");
    EXPECT_EQ(view.cells[1], "100 kB");
    EXPECT_EQ(view.cells[2], "N/A");

    // The thread ends: its END row keeps the last figures.
    MarkRunEnded(traffic, RowPart::Receiver, 0, test::ExampleWallTime());
    // Both flags are cleared before the refresh, so the row no longer counts as running: its rates
    // are left as they are and go into the END row.
    s.active = 0;
    s.started = 0;
    refresh.RefreshRow(0);
    const std::string text = Export();
    EXPECT_NE(text.find("Connection #01 (UDP) START\t12/10/2010\t14:05:09.250\tN/A\tN/A\tN/A\tN/A\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Connection #01 (UDP)\t12/10/2010\t14:05:09.250\tN/A\tN/A\t800.00\t100.00\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Connection #01 (UDP) END\t12/10/2010\t14:05:09.250\tN/A\tN/A\t800.00\t100.00\r\n"),
              std::string::npos)
        << text;
    EXPECT_GE(redraws, 3);
}

TEST_F(ReceiverRowRefreshTest, OnlyThePeriodsRefreshWritesPeriodicRows) {
    ASSERT_EQ(exportState.StartExport(), kStartReceiverExportOk);
    ReceiverCnxStatus& s = traffic.ReceiverStatus[0];
    s.started = 1;
    s.active = 1;
    MarkRunStarted(traffic, RowPart::Receiver, 0, test::ExampleWallTime());
    // Start Receiving's refresh: the rows and the START row, no periodic row.
    refresh.RefreshStatistics(false);
    const std::string started = Export();
    EXPECT_NE(started.find("Connection #01 (UDP) START\t"), std::string::npos) << started;
    // The tab right after the protocol tells a periodic row from a START row, where a space and
    // START follow.
    EXPECT_EQ(started.find("Connection #01 (UDP)\t"), std::string::npos) << started;
    refresh.RefreshStatistics(true);
    EXPECT_NE(Export().find("Connection #01 (UDP)\t"), std::string::npos) << Export();
}

TEST_F(ReceiverRowRefreshTest, RatesAverageOverThePeriodAndCountEchoesAsTx) {
    traffic.clock.SetSamplingPeriod(4);
    ReceiverCnxStatus& s = traffic.ReceiverStatus[0];
    s.started = 1;
    s.active = 1;
    // Two seconds of traffic, echoed back, within a 4 s window.
    for (std::uint64_t second : {5000u, 5001u}) {
        // The clock is set first because counts go to the second that is current when they arrive.
        g_second = second;
        ReceiveOneSecond(0);
        CountReceiverSentBatch(traffic, 0, 100000, 100);
    }
    // The window is now 5000 to 5003. It holds 2 x 100,000 bytes, or 1,600,000 bits, over 4 s:
    // 400,000 b/s. 200 packets over 4 s make 50. The two empty seconds count in the average.
    g_second = 5004;
    refresh.RefreshRow(0);
    EXPECT_DOUBLE_EQ(s.rxThroughput.Load(), 400000.0);
    EXPECT_DOUBLE_EQ(s.txThroughput.Load(), 400000.0);
    EXPECT_DOUBLE_EQ(s.rxPacketRate.Load(), 50.0);
    EXPECT_DOUBLE_EQ(s.txPacketRate.Load(), 50.0);
    // The traffic has left the window: nothing measured any more.
    g_second = 5010;
    refresh.RefreshRow(0);
    // At 5010 the window is 5006 to 5009. An empty window gives -1, not 0.
    EXPECT_DOUBLE_EQ(s.rxThroughput.Load(), -1.0);
    EXPECT_DOUBLE_EQ(s.txPacketRate.Load(), -1.0);
}

// In these cases UDP rows go by started alone and TCP rows by active alone, so the other flag must
// not start a measurement.
TEST_F(ReceiverRowRefreshTest, OnlyRunningRowsAreMeasured) {
    struct Case {
        std::int32_t protocol;
        std::uint8_t started;
        std::uint8_t active;
        bool measured;
    };
    // A TCP row's started byte only acknowledges its listener; its handler threads run the row.
    const Case cases[] = {
        {kProtocolUdp, 1, 1, true},   {kProtocolUdp, 1, 0, true},  {kProtocolUdp, 0, 1, false},
        {kProtocolTcp, 0, 1, true},   {kProtocolTcp, 1, 0, false}, {kProtocolSctp, 1, 0, true},
        {kProtocolSctp, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The cases share row 1, so status, rings and clock are put back first; leftovers would
        // change the rate of a later case.
        ClearReceiverStatus(traffic);
        ClearTrafficHistories(traffic);
        g_second = 5000;
        image->ReceiverCnx[1].protocol = c.protocol;
        ReceiverCnxStatus& s = traffic.ReceiverStatus[1];
        s.started = c.started;
        s.active = c.active;
        s.rxThroughput = 7.0; // a value of the row's last run
        ReceiveOneSecond(1);
        g_second = 5001;
        EXPECT_EQ(RefreshReceiverRates(traffic, 1, *image), c.measured)
            << c.protocol << " " << int(c.started);
        refresh.RefreshRow(1);
        EXPECT_DOUBLE_EQ(s.rxThroughput.Load(), c.measured ? 800000.0 : 7.0)
            << c.protocol << " " << int(c.started) << " " << int(c.active);
    }
    // Rows are 0 to 15, so these two lie just outside on either side.
    EXPECT_FALSE(RefreshReceiverRates(traffic, -1, *image));
    EXPECT_FALSE(RefreshReceiverRates(traffic, 16, *image));
    refresh.RefreshRow(16); // nothing, no crash
}

TEST_F(ReceiverRowRefreshTest, ScenarioPageFollowsEveryRefreshedRowWhileAScenarioRuns) {
    refresh.RefreshRow(3);
    EXPECT_TRUE(scenario.rows.empty());
    scenario.scenario = true;
    refresh.RefreshRow(3);
    EXPECT_EQ(scenario.rows, std::vector<int>{3});
    scenario.rows.clear();
    refresh.RefreshStatistics();
    // One call for each of the 16 receiver rows, though the test has started none.
    EXPECT_EQ(scenario.rows.size(), 16u);
}

TEST_F(ReceiverRowRefreshTest, RunningExportedRowShowsExportIsRunning) {
    ReceiverCnxStatus& s = traffic.ReceiverStatus[0];
    s.started = 1;
    s.active = 1;
    // Not while the export does not run.
    refresh.RefreshRow(0);
    EXPECT_TRUE(statuses.texts.empty());
    ASSERT_EQ(exportState.StartExport(), kStartReceiverExportOk);
    refresh.RefreshRow(0);
    ASSERT_FALSE(statuses.texts.empty());
    EXPECT_EQ(statuses.texts.back(), "Export is running");
    EXPECT_EQ(statuses.lastColour, 0x009000u);
    EXPECT_TRUE(statuses.lastBar);
    // A row not selected for the export leaves the status alone.
    statuses.texts.clear();
    // Row 2 runs but isn't among the export's connections.
    traffic.ReceiverStatus[2].started = 1;
    traffic.ReceiverStatus[2].active = 1;
    refresh.RefreshRow(2);
    EXPECT_TRUE(statuses.texts.empty());
    EXPECT_EQ(Export().find("Connection #03"), std::string::npos);
}

TEST_F(ReceiverRowRefreshTest, AFullDiskShowsTheExportFailingUntilAWriteWorksAgain) {
    // A file system of 16 pages can be filled for real, so the error comes from the system and not
    // from a mock. The test is skipped where it can't be set up.
    test::SmallFileSystem small(dir.file("small"), 16 * test::SmallFileSystem::PageSize());
    if (!small.Refusal().empty()) {
        GTEST_SKIP() << small.Refusal();
    }
    const std::string file = small.File("receiver.log");
    // The export takes its file name from the image, so the change has to come before StartExport.
    CopyText(image->ReceiverExportParameters.fileName, file);
    ReceiverCnxStatus& s = traffic.ReceiverStatus[0];
    s.started = 1;
    s.active = 1;
    MarkRunStarted(traffic, RowPart::Receiver, 0, test::ExampleWallTime());
    ASSERT_EQ(exportState.StartExport(), kStartReceiverExportOk);
    refresh.RefreshRow(0);
    ASSERT_EQ(statuses.texts.back(), "Export is running");
    ASSERT_TRUE(small.Fill());
    // The first ticks may still fit in the file's last page: a row with four N/A values is 62
    // bytes, so 4,096 bytes take 66 of them. The limit of 400 ends the loop if no failure shows,
    // and the next check then fails.
    for (int tick = 0; tick < 400 && statuses.texts.back() != "Export is failing"; ++tick) {
        refresh.RefreshStatistics();
    }
    EXPECT_EQ(statuses.texts.back(), "Export is failing");
    EXPECT_EQ(statuses.lastColour, 0x0000FFu);
    EXPECT_FALSE(statuses.lastBar);
    EXPECT_EQ(exportState.ExportStatus(), kExportFailing);
    // A failed write doesn't end the export; it goes on trying, which lets it recover below.
    EXPECT_TRUE(exportState.ExportRunning());
    // One message for the whole failure, however many ticks went by.
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "Ondara V2 can't write the export statistics file '" + file +
                                     "' (No space left on device). Statistics are lost until the file can be "
                                     "written again.");
    // While writes fail, a new status changes whether the parameters are enabled but not the text
    // shown.
    exportState.SetExportStatus(kExportRunning);
    EXPECT_EQ(statuses.texts.back(), "Export is failing");
    EXPECT_FALSE(statuses.parametersEnabled);
    // The last row ends: the user may point the export at another disk while it fails.
    exportState.SetExportStatus(kExportEnabled);
    EXPECT_EQ(statuses.texts.back(), "Export is failing");
    EXPECT_TRUE(statuses.parametersEnabled);
    exportState.SetExportStatus(kExportRunning);
    small.Free();
    // A refresh that can write again brings the running status back, with no second message.
    refresh.RefreshStatistics();
    EXPECT_EQ(statuses.texts.back(), "Export is running");
    EXPECT_TRUE(statuses.lastBar);
    EXPECT_EQ(prompt.Texts().size(), 1u);
    // small is local and goes before the fixture's exportState, so the export is stopped while its
    // disk is still there.
    exportState.StopExport();
}

TEST_F(ReceiverRowRefreshTest, ResetDisplayClearsCountersAndRingsButNotTheRun) {
    ReceiverCnxStatus& s = traffic.ReceiverStatus[4];
    s.started = 1;
    s.waiting = 1;
    s.problem = kProblemPortInUse;
    s.jitter = 3;
    s.notEchoed = 12;
    ReceiveOneSecond(4);
    CountReceiverSent(traffic, 4, 500);
    ResetReceiverDisplay(traffic);
    // Counters go to 0, while measured values such as jitter and the rates go to -1, not measured.
    EXPECT_EQ(s.bytesReceived.Load(), 0u);
    EXPECT_EQ(s.packetsReceived.Load(), 0u);
    EXPECT_EQ(s.bytesSent.Load(), 0u);
    EXPECT_EQ(s.packetsSent.Load(), 0u);
    EXPECT_EQ(s.notEchoed.Load(), 0);
    EXPECT_EQ(s.jitter.Load(), -1);
    EXPECT_EQ(s.sequenceErrors.Load(), -1);
    EXPECT_DOUBLE_EQ(s.rxThroughput.Load(), -1.0);
    // The state of the run must stay: clearing it would make a started row look stopped and hide
    // its problem.
    EXPECT_EQ(s.started.Load(), 1);
    EXPECT_EQ(s.waiting.Load(), 1);
    EXPECT_EQ(s.problem.Load(), kProblemPortInUse);
    // The rings are empty too: the next refresh measures nothing from before.
    g_second = 5001;
    refresh.RefreshRow(4);
    EXPECT_DOUBLE_EQ(s.rxThroughput.Load(), -1.0);
    // Counting starts again from zero.
    ReceiveOneSecond(4);
    EXPECT_EQ(s.bytesReceived.Load(), 100000u);
}

} // namespace
} // namespace ondara
