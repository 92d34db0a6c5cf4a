/*
 * Checks that an export file never keeps part of a block of rows when the disk runs out of room.
 * Four running UDP senders are set up, their rows are written once to get a baseline, and a file
 * size limit then makes the next block fail. The same writer, still open, must write the block
 * whole once the limit is gone, and the event counters show one failure, one resumption and no
 * stop.
 */
#include "common/text_field.h"
#include "main_program/core/default_context.h"
#include "main_program/core/units.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/statistics/export_writer.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace ondara {
namespace {

using test::FileSizeLimit;

class StopCounter final : public ExportWriterEvents {
public:
    void ExportStopped() override { ++stopped; }
    void ExportWriteFailed() override { ++failed; }
    void ExportWritesResumed() override { ++resumed; }
    bool BoxesToTrace() override { return false; }
    int stopped = 0;
    int failed = 0;
    int resumed = 0;
};

UtcTime FixedTime() {
    return UtcTime{2010, 12, 10, 14, 5, 9, 250};
}

TEST(ExportDiskFull, PeriodicRowsAreWrittenWholeOrNotAtAllAndTheExportGoesOn) {
    const auto owned = TrafficState::Make();
    TrafficState& traffic = *owned;
    ClearSenderStatus(traffic);
    test::TempDir dir;
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image, 0);
    // A reference into the image, so Open and the later writes work from the same settings.
    ExportParameters& p = image->SenderExportParameters;
    CopyText(p.fileName, dir.file("sender.log"));
    p.maxSizeMB = 10;
    p.defined = 1;
    p.statistics[0] = p.statistics[2] = 1;
    for (int n = 0; n < 4; ++n) {
        p.connections[n] = 1;
        image->SenderCnx[n].protocol = kProtocolUdp;
        traffic.SenderStatus[n].running = 1;
        traffic.SenderStatus[n].state = kSenderSending;
        traffic.SenderStatus[n].bytesSent = 1000 * (n + 1);
        MarkRunStarted(traffic, RowPart::Sender, n, WallTime{});
    }
    TakeSenderSnapshots(traffic);
    StopCounter events;
    const std::atomic<std::uint32_t> usedUnit{0};
    ExportWriter writer(traffic, usedUnit, false, events, FixedTime);
    ASSERT_EQ(writer.Open(p), kExportOpened);
    // The runs' START rows first: then the refresh is a block of four periodic rows.
    writer.WritePeriodicRows(*image);
    const std::string before = test::ReadFile(dir.file("sender.log"));
    {
        // Room for one and a half rows of the four.
        FileSizeLimit limit(before.size() + 60);
        ASSERT_TRUE(limit.Set());
        writer.WritePeriodicRows(*image);
    }
    // One whole row would have fitted, yet even that one must not stay.
    EXPECT_EQ(test::ReadFile(dir.file("sender.log")), before);
    EXPECT_TRUE(writer.IsOpen());
    EXPECT_EQ(events.stopped, 0);
    EXPECT_EQ(events.failed, 1);

    writer.WritePeriodicRows(*image);
    EXPECT_EQ(events.resumed, 1);
    const std::string after = test::ReadFile(dir.file("sender.log"));
    // Fatal because the substr below needs a file at least as long as the baseline.
    ASSERT_EQ(after.compare(0, before.size(), before), 0);
    const std::string rows = after.substr(before.size());
    // Labels count from one, so indexes 0 and 3 appear as #01 and #04, the first and last rows of
    // the block.
    EXPECT_NE(rows.find("Connection #01 (UDP)\t"), std::string::npos);
    EXPECT_NE(rows.find("Connection #04 (UDP)\t"), std::string::npos);
    EXPECT_EQ(rows.substr(rows.size() - 2), "\r\n");
    EXPECT_TRUE(writer.Close());
}

} // namespace
} // namespace ondara
