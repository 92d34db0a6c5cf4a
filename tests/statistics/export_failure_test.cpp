// How an export's failed writes are said: once per session however writes alternate between working
// and failing, in the order of the writes whatever thread wrote, and never while the work that met
// the failure waits for a click.

#include "common/gui_thread_call.h"
#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/statistics/export_writer.h"
#include "main_program/statistics/receiver_export_state.h"
#include "tests/statistics/statistics_test_support.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/small_file_system.h"
#include "tests/support/test_env.h"
#include "tests/support/trace_to_file.h"

#include <QCoreApplication>

#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace ondara {
namespace {

using test::CountingEvents;
using test::DefaultImage;
using test::ExampleTime;
using test::FileSizeLimit;
using test::IdleTraffic;
using test::RecordingPrompt;
using test::TempDir;

std::string WriteFailedBox(const std::string& path) {
    return "Ondara V2 can't write the export statistics file '" + path +
           "' (No space left on device). Statistics are lost until the file can be written again.";
}

std::size_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The receiver page's export status as the state shows it.
class ShownStatus final : public ExportControls {
public:
    void ShowExportStatus(const std::string& text, ColorRef, bool) override {
        std::lock_guard lock(m_lock);
        m_texts.push_back(text);
    }
    std::string Last() const {
        std::lock_guard lock(m_lock);
        return m_texts.empty() ? std::string() : m_texts.back();
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_texts;
};

// A filler row leaves `left` bytes free in the file's last page (whole pages for the file system).
void LeaveInLastPage(ExportWriter& writer, const std::string& path, std::size_t left) {
    const std::size_t page = test::SmallFileSystem::PageSize();
    std::size_t filler = (2 * page - FileSize(path) % page - left) % page;
    filler += filler < 2 ? page : 0;
    ASSERT_TRUE(writer.Write(std::string(filler - 2, 'x') + "\r\n"));
    ASSERT_EQ((FileSize(path) + left) % page, 0u);
}

// Rows 1-4 of the part, UDP, running, with every statistic: a periodic block of four long rows.
ExportParameters& ExportFourRunningRows(ContextImage& image, TrafficState& traffic, const std::string& path) {
    ExportParameters& p = image.ReceiverExportParameters;
    CopyText(p.fileName, path);
    p.maxSizeMB = 10;
    p.defined = 1;
    p.enabled = 1;
    for (std::uint8_t& s : p.statistics) {
        s = 1;
    }
    for (int n = 0; n < 4; ++n) {
        const auto index = static_cast<std::size_t>(n);
        p.connections[n] = 1;
        image.ReceiverCnx[n].protocol = kProtocolUdp;
        traffic.ReceiverStatus[index].active = 1;
        traffic.ReceiverStatus[index].bytesReceived = 123456789;
        MarkRunStarted(traffic, RowPart::Receiver, n, test::ExampleWallTime());
    }
    TakeReceiverSnapshots(traffic);
    return p;
}

// The receiver export of four running rows into a file on a small file system of its own, with
// the trace on.
class SmallDiskExport : public ::testing::Test {
protected:
    void SetUp() override {
        if (!small.Refusal().empty()) {
            GTEST_SKIP() << small.Refusal();
        }
        ASSERT_TRUE(tracing.Opened());
        ExportFourRunningRows(*image, idle.traffic, path);
    }
    std::string Traced() const { return test::ReadFile(dir.file("trace.log")); }

    TempDir dir;
    test::SmallFileSystem small{dir.file("small"), 16 * test::SmallFileSystem::PageSize()};
    IdleTraffic idle;
    RecordingPrompt prompt;
    std::unique_ptr<ContextImage> image = DefaultImage();
    std::atomic<std::uint32_t> usedUnit{0};
    const std::string path = small.File("receiver.log");
    const test::TraceToFile tracing{dir.file("trace.log"), kTraceGeneral};
};

// A file system that is full but for the last few hundred bytes of the export file's last page:
// a single row still fits, a refresh's block of rows does not. Each refresh then fails and each
// single row works: the failure is said once in the session, the page follows the writes, and the
// trace counts every row lost.
using ExportOnANearlyFullDisk = SmallDiskExport;

TEST_F(ExportOnANearlyFullDisk, AlternatingWritesSayTheFailureOnceAndThePageFollowsTheWrites) {
    ShownStatus shown;
    ReceiverExportState exportState(idle.traffic, *image, usedUnit, ExampleTime, {}, [] { return false; });
    exportState.SetControls(&shown);
    ExportWriter& writer = exportState.Writer();
    ASSERT_EQ(exportState.StartExport(), kStartReceiverExportOk);
    exportState.SetExportStatus(kExportRunning);
    // The runs' START rows first: then each refresh is a block of four periodic rows.
    writer.WritePeriodicRows(*image);
    const std::size_t header = FileSize(path);
    writer.WritePeriodicRows(*image);
    const std::size_t block = FileSize(path) - header;
    constexpr std::size_t kLeft = 300;
    ASSERT_GT(block, kLeft);
    LeaveInLastPage(writer, path, kLeft);
    ASSERT_TRUE(small.Fill());

    const std::string row = "Connection #01 (UDP) START\t12/10/2010\t14:05:09.250\r\n";
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        writer.WritePeriodicRows(*image);
        EXPECT_EQ(exportState.ExportStatus(), kExportFailing);
        EXPECT_EQ(shown.Last(), "Export is failing");
        EXPECT_TRUE(writer.Write(row));
        EXPECT_EQ(exportState.ExportStatus(), kExportRunning);
        EXPECT_EQ(shown.Last(), "Export is running");
    }
    EXPECT_TRUE(writer.IsOpen());
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{WriteFailedBox(path)});
    const std::string traced = Traced();
    EXPECT_EQ(
        Occurrences(traced, "Ondr:The export stats file " + path + " is written again, 4 rows were lost"),
        static_cast<std::size_t>(kRounds))
        << traced;

    // A remote caller learns it once, also after the export has closed and opened again.
    exportState.StopExport();
    ASSERT_EQ(exportState.StartExport(), kStartReceiverExportOk);
    exportState.StopExport();
    const std::optional<ExportWriteFailure> told = writer.TakeWriteFailure();
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->path, path);
    EXPECT_EQ(told->error, ENOSPC);
    EXPECT_FALSE(writer.TakeWriteFailure().has_value());
}

// The failed and resumed writes in the order the events were told.
class OrderedEvents final : public ExportWriterEvents {
public:
    void ExportStopped() override {}
    void ExportWriteFailed() override { Record(true); }
    void ExportWritesResumed() override { Record(false); }
    bool BoxesToTrace() override { return true; }
    std::vector<bool> Told() const {
        std::lock_guard lock(m_lock);
        return m_told;
    }

private:
    void Record(bool failed) {
        std::lock_guard lock(m_lock);
        m_told.push_back(failed);
    }
    mutable std::mutex m_lock;
    std::vector<bool> m_told;
};

// Two threads write (the GUI thread and the automatic scheduler's): one block too large for the
// disk, one small row, over and over. The failures and resumptions are told in the order of the
// writes, so they alternate, and the status the page shows at the end is the last write's.
TEST(ExportWritesOfTwoThreads, AreToldInTheOrderOfTheWrites) {
    TempDir dir;
    IdleTraffic idle;
    RecordingPrompt prompt;
    std::unique_ptr<ContextImage> image = DefaultImage();
    std::atomic<std::uint32_t> usedUnit{0};
    ExportFourRunningRows(*image, idle.traffic, dir.file("receiver.log"));
    OrderedEvents events;
    ExportWriter writer(idle.traffic, usedUnit, true, events, ExampleTime);
    ShownStatus shown;
    ReceiverExportState exportState(idle.traffic, *image, usedUnit, ExampleTime, {}, [] { return true; });
    exportState.SetControls(&shown);
    CopyText(image->SenderExportParameters.fileName, dir.file("sender.log"));
    image->SenderExportParameters.maxSizeMB = 10;
    ASSERT_EQ(writer.Open(image->SenderExportParameters), kExportOpened);
    ASSERT_EQ(exportState.StartExport(), kStartReceiverExportOk);
    exportState.SetExportStatus(kExportRunning);

    constexpr std::size_t kRoom = 64 * 1024;
    const std::string large(2 * kRoom, 'x');
    const std::string small = "row\r\n";
    const FileSizeLimit limit(FileSize(dir.file("receiver.log")) + kRoom);
    ASSERT_TRUE(limit.Set());
    constexpr int kWrites = 600;
    auto writes = [&](const std::string& block) {
        for (int i = 0; i < kWrites; ++i) {
            writer.Write(block);
            exportState.Writer().Write(block);
        }
    };
    std::thread failing(writes, large);
    std::thread working(writes, small);
    failing.join();
    working.join();

    const std::vector<bool> told = events.Told();
    ASSERT_FALSE(told.empty());
    for (std::size_t i = 0; i < told.size(); ++i) {
        ASSERT_EQ(told[i], i % 2 == 0) << "event " << i << " of " << told.size();
    }
    // The last write decides: a small row now resumes writes only if they were failing.
    const bool failingAtTheEnd = exportState.ExportStatus() == kExportFailing;
    EXPECT_EQ(shown.Last(), failingAtTheEnd ? "Export is failing" : "Export is running");
    ASSERT_TRUE(exportState.Writer().Write(small));
    EXPECT_EQ(exportState.ExportStatus(), kExportRunning);
    EXPECT_EQ(shown.Last(), "Export is running");
    ASSERT_TRUE(writer.Write(small));
    EXPECT_EQ(events.Told().size(), told.size() + (told.back() ? 1u : 0u));
    exportState.StopExport();
}

// With a GUI thread, the box waits for that thread's turn: the refreshes that met the failure and
// those after it go on meanwhile, and every row they could not write is counted. A box whose turn
// comes once the program is ending (or a scenario runs) goes to the trace; one whose writer has
// gone is dropped.
using ExportWriteFailureBox = SmallDiskExport;

TEST_F(ExportWriteFailureBox, WaitsForTheGuiThreadWhileTheRefreshesGoOn) {
    int argc = 1;
    char name[] = "tests_statistics";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ExportParameters& p = image->ReceiverExportParameters;
    CountingEvents events;
    ExportWriter writer(idle.traffic, usedUnit, true, events, ExampleTime);
    ASSERT_EQ(writer.Open(p), kExportOpened);
    // The runs' START rows first: then each refresh is a block of four periodic rows.
    writer.WritePeriodicRows(*image);
    LeaveInLastPage(writer, path, 0);
    ASSERT_TRUE(small.Fill());
    constexpr int kRefreshes = 5;
    for (int refresh = 0; refresh < kRefreshes; ++refresh) {
        writer.WritePeriodicRows(*image);
    }
    EXPECT_EQ(events.failed, 1);
    EXPECT_EQ(prompt.Count(), 0u);
    small.Free();
    writer.WritePeriodicRows(*image);
    EXPECT_EQ(events.resumed, 1);
    EXPECT_NE(Traced().find("Ondr:The export stats file " + path + " is written again, " +
                            std::to_string(4 * kRefreshes) + " rows were lost"),
              std::string::npos)
        << Traced();
    DeliverPosted(&app);
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{WriteFailedBox(path)});

    // The next session fails at its header, and the program ends before the box's turn.
    LeaveInLastPage(writer, path, 0);
    ASSERT_TRUE(small.Fill());
    ASSERT_EQ(writer.Open(p), kExportOpened);
    EXPECT_EQ(events.failed, 2);
    events.scenario = true;
    DeliverPosted(&app);
    EXPECT_EQ(prompt.Count(), 1u);
    EXPECT_NE(Traced().find("Ondr:" + WriteFailedBox(path)), std::string::npos) << Traced();

    {
        CountingEvents gone;
        ExportWriter other(idle.traffic, usedUnit, true, gone, ExampleTime);
        // The file is the first writer's: refused, with a box that never comes.
        EXPECT_EQ(other.Open(p), kExportCannotOpen);
    }
    DeliverPosted(&app);
    EXPECT_EQ(prompt.Count(), 1u);
    writer.Close();
    small.Free();
}

} // namespace
} // namespace ondara
