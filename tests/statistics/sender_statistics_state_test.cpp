/*
 * Drives the sender statistics page state without windows, sockets or send threads. A press goes
 * through the page to a fake launcher, which writes the row's status as a started thread would,
 * and the page's widget calls land in fake services, where the tests read captions, looks and
 * export status. The traffic status, the context image and the fakes are shared by reference, so a
 * test can alter a row behind the page's back and then ask for a refresh. Time is a number that
 * the tests move by hand. The export tests write to a temporary directory or a deliberately tiny
 * file system and check the status shown or the file's text.
 */
#include "main_program/statistics/sender_statistics_state.h"

#include "common/text_field.h"
#include "main_program/core/readiness.h"
#include "main_program/engine/traffic_state.h"
#include "tests/statistics/statistics_test_support.h"
#include "tests/support/fake_sender_statistics_services.h"
#include "tests/support/small_file_system.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace ondara {
namespace {

using test::DefaultContext;
using test::DefaultImage;
using test::IdleTraffic;
using test::RecordingPrompt;
using test::TempDir;

// Starts "threads" by acknowledging at once (or failing as told).
class FakeLauncher final : public SendThreadLauncher {
public:
    explicit FakeLauncher(TrafficState& traffic) : traffic(traffic) {}
    // Clears the row before looking at the result, so a refused start leaves running at 0. On
    // success the row is marked running and sending before the call returns, so the page sees an
    // acknowledged start without a thread.
    int Start(int n) override {
        ++starts;
        SenderCnxStatus& s = traffic.SenderStatus[static_cast<std::size_t>(n)];
        s.Clear();
        if (result == kToggleOk) {
            s.SetNotMeasured();
            s.running = 1;
            s.pendingStart = 1;
            s.state = kSenderSending;
            MarkRunStarted(traffic, RowPart::Sender, n, test::ExampleWallTime());
        }
        return result;
    }
    // Leaves the row's status alone. When a test reads running as 0 after a stop, that value came
    // from the page side, not from this fake.
    void Stop(int) override { ++stops; }
    TrafficState& traffic;
    // Atomic because the concurrent test presses the row from two threads, and either may reach
    // the launcher.
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    // The code the next starts return; with a value other than kToggleOk the row stays cleared.
    int result = kToggleOk;
};

class FakeServices final : public test::FakeSenderStatisticsServices {
public:
    void SetRowButtonCaption(int n, const std::string& caption) override { captions[n] = caption; }
    void SetRowButtonLook(int n, ButtonLook look) override { looks[n] = look; }
    void ShowExportStatus(const std::string& text, ColorRef colour, bool) override {
        statusText = text;
        statusColour = colour;
        ++statusShows;
    }
    void EnableExportParameters(bool enable) override { parametersEnabled = enable; }
    void StartAutomaticMode() override { ++automaticStarts; }
    // Notes whether the stop event was already set at the moment the run flag is cleared, then
    // lets the base do the clearing. The order of the two calls can't be seen from their end
    // state.
    void ClearAutomaticRunning(ContextImage& image) override {
        eventSetWhenCleared = eventSet;
        test::FakeSenderStatisticsServices::ClearAutomaticRunning(image);
    }
    void SetCnxThreadStopEvent() override { eventSet = true; }
    bool ScenarioRunning() override { return scenario; }

    // Holds the last caption by row. A row without an entry got no caption call, which is what the
    // out-of-range test checks with empty().
    std::map<int, std::string> captions;
    std::map<int, ButtonLook> looks;
    std::string statusText;
    ColorRef statusColour = 0;
    int statusShows = 0;
    bool parametersEnabled = true;
    int automaticStarts = 0;
    bool eventSet = false;
    // Starts at true, so a test that expects false also fails when ClearAutomaticRunning was not
    // called.
    bool eventSetWhenCleared = true;
    bool scenario = false;
};

class SenderStatisticsTest : public ::testing::Test {
protected:
    // Gives every row a usable address, protocol and port, so a press can start it. Tests then
    // spoil the one field they are about.
    SenderStatisticsTest() {
        for (int n = 0; n < kCnxCount; ++n) {
            CopyText(image->SenderCnx[n].address, "127.0.0.1");
            image->SenderCnx[n].protocol = kProtocolUdp;
            image->SenderCnx[n].port = 5001;
        }
    }

    // Declaration order matters from here to the end: the launcher and the page keep using members
    // declared above them, and reverse destruction takes the page down first.
    IdleTraffic reset;
    TrafficState& traffic = reset.traffic;
    RecordingPrompt prompt;
    std::unique_ptr<ContextState> context = DefaultContext();
    ContextImage* image = &context->LiveContextImage;
    CnxRows& rows = context->rows;
    FakeLauncher launcher{traffic};
    FakeServices services;
    // The page reads this through the lambda, so adding to it moves the page's clock at once.
    std::uint64_t nowMs = 1000000;
    SenderStatisticsState page{traffic,          launcher, services, *context, [this] { return nowMs; },
                               test::ExampleTime};
};

// Rows run from 0 to 15, so -1 and 16 are the nearest wrong indexes. The return value is 0, just
// as for a successful press, so the start count and the empty captions are what prove that nothing
// happened.
TEST_F(SenderStatisticsTest, IndexOutsideTheRowsChangesNothing) {
    EXPECT_EQ(page.ToggleCnx(-1), 0);
    EXPECT_EQ(page.ToggleCnx(16), 0);
    EXPECT_EQ(launcher.starts.load(), 0);
    EXPECT_TRUE(services.captions.empty());
}

TEST_F(SenderStatisticsTest, StartThenStop) {
    EXPECT_EQ(page.ToggleCnx(0), 0);
    EXPECT_EQ(launcher.starts.load(), 1);
    EXPECT_EQ(traffic.SenderStatus[0].running.Load(), 1);
    // Captions count from one with two digits: row 0 is #01.
    EXPECT_EQ(services.captions[0], "Stop #01");
    EXPECT_EQ(services.looks[0], ButtonLook::Active);
    EXPECT_TRUE(page.SenderStatisticsEnabled());
    EXPECT_EQ(page.ToggleCnx(0), 0);
    EXPECT_EQ(traffic.SenderStatus[0].running.Load(), 0);
    EXPECT_EQ(launcher.stops.load(), 1);
    // Still one start: the second press took the stop path and did not launch again.
    EXPECT_EQ(launcher.starts.load(), 1);
}

TEST_F(SenderStatisticsTest, FailedStartsReportAndRestoreTheRow) {
    for (const int code : {kToggleNotAcknowledged, kToggleNoThread}) {
        launcher.result = code;
        prompt.Clear();
        EXPECT_EQ(page.ToggleCnx(3), code);
        EXPECT_EQ(traffic.SenderStatus[3].running.Load(), 0);
        EXPECT_EQ(services.captions[3], "Start #04");
        EXPECT_EQ(services.looks[3], ButtonLook::Idle);
        // A missing thread is told to the user, while a start that was not acknowledged fails
        // without a prompt. Both return their code and put the Start caption back.
        EXPECT_EQ(prompt.Texts().size(), code == kToggleNoThread ? 1u : 0u);
    }
    // launcher.result still holds kToggleNoThread from the last pass of the loop. The same failure
    // is returned during a scenario, but without a prompt.
    services.scenario = true;
    prompt.Clear();
    EXPECT_EQ(page.ToggleCnx(3), kToggleNoThread);
    EXPECT_TRUE(prompt.Texts().empty());
}

// An SCTP row does not go through the launcher. Its activity lives in sctpStarted while running
// stays 0, so code that asks whether a sender is active can't rely on running alone.
TEST_F(SenderStatisticsTest, SctpRowStartsWithoutThreadAndCanBeStopped) {
    image->SenderCnx[2].protocol = kProtocolSctp;
    EXPECT_EQ(page.ToggleCnx(2), 0);
    EXPECT_EQ(launcher.starts.load(), 0);
    EXPECT_EQ(traffic.SenderStatus[2].sctpStarted.Load(), 1);
    EXPECT_EQ(traffic.SenderStatus[2].running.Load(), 0);
    EXPECT_TRUE(IsAnySenderCnxActive(page.Traffic().senderAccess));
    EXPECT_EQ(page.ToggleCnx(2), 0); // the second press stops it
    EXPECT_EQ(traffic.SenderStatus[2].sctpStarted.Load(), 0);
    EXPECT_FALSE(IsAnySenderCnxActive(page.Traffic().senderAccess));
    EXPECT_EQ(services.captions[2], "Start #03");
    page.ToggleCnx(2);
    page.OnStopAll(); // Stop All ends it too
    EXPECT_EQ(traffic.SenderStatus[2].sctpStarted.Load(), 0);
}

// With unitaryMode at 0, a press returns 0 but starts nothing until automaticRunning is set. The
// caption goes back to Start, so the row doesn't look active.
TEST_F(SenderStatisticsTest, AutomaticModeWithoutRunRefusesTheStart) {
    image->unitaryMode = 0;
    image->automaticRunning = 0;
    EXPECT_EQ(page.ToggleCnx(1), 0);
    EXPECT_EQ(launcher.starts.load(), 0);
    EXPECT_EQ(services.captions[1], "Start #02");
    image->automaticRunning = 1;
    EXPECT_EQ(page.ToggleCnx(1), 0);
    EXPECT_EQ(launcher.starts.load(), 1);
}

TEST_F(SenderStatisticsTest, StartAllSkipsBusyAndNotReadyRows) {
    // Busy by state although running is 0: a row still waiting for echoes must not be restarted.
    traffic.SenderStatus[1].state = kSenderWaitingEchoes;
    CopyText(image->SenderCnx[2].address, "NO_ADDRESS");
    page.OnStartAll();
    EXPECT_EQ(launcher.starts.load(), kCnxCount - 2);
    EXPECT_EQ(traffic.SenderStatus[1].running.Load(), 0);
    EXPECT_EQ(traffic.SenderStatus[2].running.Load(), 0);
    // Outside unitary mode, Start All hands over to StartAutomaticMode.
    image->unitaryMode = 0;
    page.OnStartAll();
    EXPECT_EQ(services.automaticStarts, 1);
}

TEST_F(SenderStatisticsTest, StopAllEndsTheAutomaticRunFirstAndWakesTheScheduler) {
    image->unitaryMode = 0;
    image->automaticRunning = 1;
    image->autoCompleteEnabled = 1;
    page.ToggleCnx(0);
    page.ToggleCnx(5);
    page.OnStopAll();
    EXPECT_EQ(image->automaticRunning, 0);
    // The flag has to be cleared before the event is set; a scheduler woken earlier could still
    // read the run as on.
    EXPECT_FALSE(services.eventSetWhenCleared);
    EXPECT_TRUE(services.eventSet);
    EXPECT_EQ(traffic.SenderStatus[0].running.Load(), 0);
    EXPECT_EQ(traffic.SenderStatus[5].running.Load(), 0);
    // With autoCompleteEnabled set, Stop All leaves AutoCompleteActive true.
    EXPECT_TRUE(context->AutoCompleteActive.load());
    EXPECT_FALSE(page.SenderStatisticsEnabled());
}

// The limit is in seconds and compared in whole seconds. The run starts at 1000000 ms with a limit
// of 10; at +10999 ms it is 10 seconds old and goes on, at +12000 ms it is 12 seconds old and is
// stopped.
TEST_F(SenderStatisticsTest, DurationLimitStopsOnceAndAppliesToOneRun) {
    page.SetDurationLimit(4, 10);
    page.ToggleCnx(4);
    nowMs += 10999;
    page.OnTimer();
    EXPECT_EQ(traffic.SenderStatus[4].running.Load(), 1); // 10 whole seconds are not past 10
    nowMs += 1001;
    page.OnTimer();
    EXPECT_EQ(traffic.SenderStatus[4].running.Load(), 0);
    // Firing puts the limit back to 0, which means no limit: the next run passes 100 seconds and
    // stays up.
    EXPECT_EQ(page.DurationLimit(4), 0);
    page.ToggleCnx(4);
    nowMs += 100000;
    page.OnTimer();
    EXPECT_EQ(traffic.SenderStatus[4].running.Load(), 1);
}

// Reset brings the counters to 0 and the measurements to their "not measured" mark of -1. After
// clear-on-stop has been switched on and off, the idle row holds plain zeros instead.
TEST_F(SenderStatisticsTest, ResetDisplayAndClearOnStop) {
    traffic.SenderStatus[7].bytesSent = 99;
    page.OnResetDisplay();
    EXPECT_EQ(traffic.SenderStatus[7].bytesSent.Load(), 0u);
    EXPECT_EQ(traffic.SenderStatus[7].txThroughput.Load(), -1.0);
    EXPECT_EQ(traffic.SenderStatus[7].rtt.Load(), -1);
    page.OnClearOnStop(true);
    EXPECT_EQ(image->clearOnStop, 1);
    page.OnClearOnStop(false);
    EXPECT_EQ(image->clearOnStop, 0);
    EXPECT_EQ(traffic.SenderStatus[7].txThroughput.Load(), 0.0);
    EXPECT_EQ(traffic.SenderStatus[7].jitter.Load(), 0);
}

TEST_F(SenderStatisticsTest, ExportOpensAtFirstStartAndReportsStartAndEndOnce) {
    TempDir dir;
    ExportParameters& p = image->SenderExportParameters;
    CopyText(p.fileName, dir.file("s.log"));
    p.maxSizeMB = 10;
    p.enabled = 1;
    p.defined = 1;
    // Exports row 0 and statistic 3, the packets sent, so the value column of the file is the
    // number the test sets below.
    p.connections[0] = 1;
    p.statistics[3] = 1;
    page.InitFromContext();
    EXPECT_EQ(services.statusText, "Export is enabled");
    page.ToggleCnx(0);
    EXPECT_TRUE(page.ExportRunning());
    EXPECT_EQ(services.statusText, "Export is running");
    EXPECT_EQ(services.statusColour, 0x009000u);
    // Comparing the count shows that repeating the current status makes no second widget call; the
    // text alone would look the same either way.
    const int shows = services.statusShows;
    page.RefreshRow(0);
    page.SetExportStatus(kExportRunning); // already shown: nothing
    EXPECT_EQ(services.statusShows, shows);
    traffic.SenderStatus[0].packetsSent = 42;
    page.RefreshRows(false); // periodic row
    page.ToggleCnx(0);
    // The thread ends the run.
    traffic.SenderStatus[0].state = kSenderIdle;
    MarkRunEnded(traffic, RowPart::Sender, 0, test::ExampleWallTime());
    page.RefreshRow(0);
    const std::string text = test::ReadFile(dir.file("s.log"));
    const std::string time = "\t12/10/2010\t14:05:09.250\t";
    // START carries the count 0, the periodic row and END carry 42, and the lines end in CR LF.
    // The clock is fixed, so the time can be compared literally. RefreshRow(0) above added no
    // periodic row of its own.
    EXPECT_NE(text.find("Connection #01 (UDP) START" + time + "0\r\nConnection #01 (UDP)" + time +
                        "42\r\nConnection #01 (UDP) END" + time + "42\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(page.StartExport(), kStartExportOk);
    page.StopExport();
    EXPECT_FALSE(page.ExportRunning());
    // The parent directory doesn't exist, so opening fails, and the status turns to stopped in red
    // (red is the low byte of the colour).
    CopyText(p.fileName, dir.file("no/such/dir.log"));
    EXPECT_EQ(page.StartExport(), kStartExportCannotOpen);
    EXPECT_EQ(services.statusText, "Export is stopped");
    EXPECT_EQ(services.statusColour, 0x0000FFu);
}

TEST_F(SenderStatisticsTest, ConfirmingParametersDuringAnExportStopsIt) {
    TempDir dir;
    ExportParameters& p = image->SenderExportParameters;
    CopyText(p.fileName, dir.file("s.log"));
    p.maxSizeMB = 10;
    p.enabled = 1;
    ASSERT_EQ(page.StartExport(), kStartExportOk);
    // Confirming closes the running session. With enabled still 1 the status falls back to
    // enabled; with 0 the export also counts as not defined.
    page.OnExportParametersConfirmed();
    EXPECT_FALSE(page.ExportRunning());
    EXPECT_EQ(services.statusText, "Export is enabled");
    p.enabled = 0;
    page.OnExportParametersConfirmed();
    EXPECT_EQ(p.defined, 0);
    EXPECT_EQ(services.statusText, "Export is disabled");
    EXPECT_EQ(services.statusColour, 0u);
}

TEST_F(SenderStatisticsTest, AFullDiskShowsTheExportFailingUntilAWriteWorksAgain) {
    TempDir dir;
    test::SmallFileSystem small(dir.file("small"), 16 * test::SmallFileSystem::PageSize());
    // A non-empty refusal says why the small file system can't be had here; the test is then
    // skipped, not failed.
    if (!small.Refusal().empty()) {
        GTEST_SKIP() << small.Refusal();
    }
    ExportParameters& p = image->SenderExportParameters;
    const std::string file = small.File("s.log");
    CopyText(p.fileName, file);
    p.maxSizeMB = 10;
    p.enabled = 1;
    p.defined = 1;
    p.connections[0] = 1;
    p.statistics[3] = 1;
    page.InitFromContext();
    page.ToggleCnx(0);
    ASSERT_EQ(services.statusText, "Export is running");
    ASSERT_TRUE(small.Fill());
    // The failure need not show at the first refresh, so rows are written until it does. The bound
    // of 400 turns a failure that never shows into a failed check instead of a hang.
    for (int refresh = 0; refresh < 400 && services.statusText != "Export is failing"; ++refresh) {
        page.RefreshRows(false);
    }
    EXPECT_EQ(services.statusText, "Export is failing");
    EXPECT_EQ(services.statusColour, 0x0000FFu);
    EXPECT_EQ(page.ExportStatus(), kExportFailing);
    // Failing is still running: the session stays open and tries again at later refreshes, which
    // is how it recovers below.
    EXPECT_TRUE(page.ExportRunning());
    EXPECT_EQ(prompt.Count(), 1u);
    // The row ends meanwhile: the enabled status waits behind the failing one.
    page.RefreshRows(false);
    page.SetExportStatus(kExportEnabled);
    EXPECT_EQ(services.statusText, "Export is failing");
    // The user may point the export at another disk while it fails.
    EXPECT_TRUE(services.parametersEnabled);
    EXPECT_EQ(prompt.Count(), 1u);
    small.Free();
    page.RefreshRows(false);
    // The write that works again brings out the status that was held back, enabled, not the
    // running one from before the failure.
    EXPECT_EQ(services.statusText, "Export is enabled");
    EXPECT_EQ(page.ExportStatus(), kExportEnabled);
    // A stop while writes fail shows the stop's status, and the next session starts clean.
    ASSERT_TRUE(small.Fill());
    for (int refresh = 0; refresh < 400 && page.ExportStatus() != kExportFailing; ++refresh) {
        page.RefreshRows(false);
    }
    ASSERT_EQ(page.ExportStatus(), kExportFailing);
    // The session said its failure once already.
    EXPECT_EQ(prompt.Count(), 1u);
    // Stopping ends the failing state, so the next status is shown at once instead of waiting for
    // a write to work.
    page.StopExport();
    page.SetExportStatus(kExportDisabled);
    EXPECT_EQ(services.statusText, "Export is disabled");
    small.Free();
    ASSERT_EQ(page.StartExport(), kStartExportOk);
    page.SetExportStatus(kExportEnabled);
    EXPECT_EQ(services.statusText, "Export is enabled");
    page.StopExport();
}

// Both presses of a round must be handled one after the other. If both saw the row idle, they
// would start it twice, and the totals would move away from one start and one stop a round.
TEST_F(SenderStatisticsTest, ConcurrentTogglesOfOneRowNeverStartTwice) {
    for (int round = 0; round < 50; ++round) {
        std::thread a([&] { page.ToggleCnx(9); });
        std::thread b([&] { page.ToggleCnx(9); });
        a.join();
        b.join();
        // Two toggles: a start and a stop, in either order of threads.
        EXPECT_EQ(traffic.SenderStatus[9].running.Load(), 0);
    }
    EXPECT_EQ(launcher.starts.load(), 50);
    EXPECT_EQ(launcher.stops.load(), 50);
}

} // namespace
} // namespace ondara
