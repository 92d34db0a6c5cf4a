#include "main_program/engine/run_log.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ondara {
namespace {

using Log = RunLog<std::uint64_t>;

// Runs that start and end at once, each recorded with its number as it starts and ten times it
// as it ends.
void ShortRuns(Log& log, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t number = log.Counts().started + 1;
        log.MarkStarted(number);
        log.MarkEnded(number * 10);
    }
}

// What the log holds stays bounded whatever the reader does: without a reader only the newest
// run, with one that does not look the bound, after a look the newest run again.
TEST(RunLog, HoldsABoundedQueueOfRunsForItsReader) {
    Log log;
    ShortRuns(log, 10'000);
    EXPECT_EQ(log.Queued(), 1u) << "no session: only the newest run";
    log.MarkStarted(10'001);
    EXPECT_EQ(log.Queued(), 1u);

    // A session opens with a run going: its start stays readable.
    const RunCounts atStart = log.StartKeeping();
    EXPECT_EQ(atStart.started, 10'001u);
    EXPECT_EQ(atStart.ended, 10'000u);
    log.MarkEnded(100'010);
    ShortRuns(log, Log::kKeptRuns + 5);
    EXPECT_EQ(log.Queued(), Log::kKeptRuns + 1) << "the bound, and the run going as the session began";

    const Log::Look look = log.Take(atStart.ended);
    EXPECT_EQ(look.counts.started, 10'001u + Log::kKeptRuns + 5);
    ASSERT_EQ(look.runs.size(), Log::kKeptRuns + 1);
    EXPECT_EQ(look.runs.front().number, 10'001u);
    // The oldest runs after it are the ones dropped; each run kept has its own records.
    EXPECT_EQ(look.runs[1].number, 10'001u + 6);
    for (const Log::Run& run : look.runs) {
        EXPECT_EQ(run.start, run.number);
        EXPECT_EQ(run.end, run.number * 10) << run.number;
    }
    EXPECT_EQ(log.Queued(), 1u) << "taken: only the newest stays";

    ShortRuns(log, 3 * Log::kKeptRuns);
    log.StopKeeping();
    EXPECT_EQ(log.Queued(), 1u) << "the session ended";
}

} // namespace
} // namespace ondara
