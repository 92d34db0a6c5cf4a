#include "main_program/engine/run_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ondara {
namespace {

using Log = RunLog<std::uint64_t>;
using namespace std::chrono_literals;

// Run n's start time.
WallTime At(std::uint64_t n) {
    return WallTime{} + std::chrono::seconds(n);
}

// Runs that start and end at once, each recorded with its number as it starts and ten times it
// as it ends.
void ShortRuns(Log& log, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t number = log.Counts().started + 1;
        log.MarkStarted(number, At(number));
        log.MarkEnded(number * 10, At(number) + 1ms);
    }
}

// What the log holds stays bounded whatever the reader does: without a reader only the newest
// run, with one that does not look the bound, after a look the newest run again.
TEST(RunLog, HoldsABoundedQueueOfRunsForItsReader) {
    Log log;
    ShortRuns(log, 10'000);
    EXPECT_EQ(log.Queued(), 1u) << "no session: only the newest run";
    log.MarkStarted(10'001, At(10'001));
    EXPECT_EQ(log.Queued(), 1u);

    // A session opens with a run going: its start stays readable.
    const RunCounts atStart = log.StartKeeping();
    EXPECT_EQ(atStart.started, 10'001u);
    EXPECT_EQ(atStart.ended, 10'000u);
    log.MarkEnded(100'010, At(10'001) + 1ms);
    ShortRuns(log, Log::kKeptRuns + 5);
    EXPECT_EQ(log.Queued(), Log::kKeptRuns + 1) << "the bound, and the run going as the session began";

    const Log::Look look = log.Take(atStart.ended, 0);
    EXPECT_EQ(look.counts.started, 10'001u + Log::kKeptRuns + 5);
    ASSERT_EQ(look.runs.size(), Log::kKeptRuns + 1);
    EXPECT_EQ(look.runs.front().number, 10'001u);
    // The oldest runs after it are the ones dropped; each run kept has its own records.
    EXPECT_EQ(look.runs[1].number, 10'001u + 6);
    for (const Log::Run& run : look.runs) {
        EXPECT_EQ(run.start, run.number);
        EXPECT_EQ(run.end, run.number * 10) << run.number;
        EXPECT_EQ(run.startedAt, At(run.number));
        EXPECT_EQ(run.endedAt, At(run.number) + 1ms);
    }
    EXPECT_EQ(log.Queued(), 1u) << "taken: only the newest stays";

    ShortRuns(log, 3 * Log::kKeptRuns);
    log.StopKeeping();
    EXPECT_EQ(log.Queued(), 1u) << "the session ended";
}

// A failure belongs to the run going as it is marked, whoever reads it later: the run's first one
// stays with that run; with no run going it stands alone after the run before it, when the caller
// allows it. Without a session only the newest of those stays.
TEST(RunLog, KeepsEachFailureWithTheRunItCameIn) {
    Log log;
    EXPECT_TRUE(log.MarkFailed("before any run", At(1), true));
    log.StartKeeping();
    EXPECT_FALSE(log.MarkFailed("not allowed", At(1), false));
    EXPECT_TRUE(log.MarkFailed("refused", At(1), true));
    log.MarkStarted(1, At(2));
    EXPECT_TRUE(log.MarkFailed("reset", At(3), false));
    EXPECT_FALSE(log.MarkFailed("second of the run", At(4), true));
    log.MarkEnded(10, At(5));
    log.MarkStarted(2, At(6));
    log.MarkEnded(20, At(7));
    EXPECT_TRUE(log.MarkFailed("after run 2", At(8), true));
    log.MarkStarted(3, At(9));
    EXPECT_TRUE(log.MarkFailed("in run 3", At(10), false));

    const Log::Look look = log.Take(0, 0);
    EXPECT_EQ(look.counts.failedOutside, 3u);
    ASSERT_EQ(look.runs.size(), 3u);
    ASSERT_TRUE(look.runs[0].failure);
    EXPECT_EQ(look.runs[0].failure->message, "reset");
    EXPECT_EQ(look.runs[0].failure->at, At(3));
    EXPECT_FALSE(look.runs[1].failure);
    ASSERT_TRUE(look.runs[2].failure);
    EXPECT_EQ(look.runs[2].failure->message, "in run 3");
    std::vector<std::string> outside;
    for (const Log::FailureOutside& f : look.failuresOutside) {
        outside.push_back(std::to_string(f.number) + " after " + std::to_string(f.afterRun) + ": " +
                          f.failure.message);
    }
    EXPECT_EQ(outside, (std::vector<std::string>{"1 after 0: before any run", "2 after 0: refused",
                                                 "3 after 2: after run 2"}));
    // The reader wrote them: they go at its next look.
    EXPECT_TRUE(log.Take(3, 3).failuresOutside.empty());
    EXPECT_EQ(log.QueuedOutside(), 0u);

    log.StopKeeping();
    log.MarkEnded(30, At(11));
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(log.MarkFailed("no session " + std::to_string(i), At(12), true));
    }
    EXPECT_EQ(log.QueuedOutside(), 1u) << "no session: only the newest";
}

} // namespace
} // namespace ondara
