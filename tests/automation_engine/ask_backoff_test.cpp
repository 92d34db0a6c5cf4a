#include "automation/engine/ask_backoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace ondara {
namespace {

struct Ask {
    std::uint64_t atMs;   // the question's end on the caller's clock
    bool notMainProgram;  // its answer
    std::uint32_t waitMs; // the wait before the next one
    std::uint64_t refusedForMs;
};

// The wait doubles with each answer of a program that is not the main program, up to the longest,
// and comes back to the period with any other outcome; the time of refusal counts from the first
// such answer in a row.
TEST(AskBackoff, DoublesTheWaitWhileTheProgramIsNotTheMainProgram) {
    AskBackoff backoff(200, 3200);
    EXPECT_EQ(backoff.WaitMs(), 200u);
    const std::vector<Ask> asks = {
        {1000, false, 200, 0},     {1200, true, 400, 0},     {1600, true, 800, 400},
        {2400, true, 1600, 1200},  {4000, true, 3200, 2800}, {7200, true, 3200, 6000},
        {10400, true, 3200, 9200}, {13600, false, 200, 0},   {13800, true, 400, 0},
        {14200, true, 800, 400},
    };
    for (const Ask& ask : asks) {
        SCOPED_TRACE(ask.atMs);
        backoff.Note(ask.notMainProgram, ask.atMs);
        EXPECT_EQ(backoff.WaitMs(), ask.waitMs);
        EXPECT_EQ(backoff.RefusedForMs(ask.atMs), ask.refusedForMs);
    }
    EXPECT_EQ(backoff.Refusals(), 2u);
}

TEST(AskBackoff, ALongestWaitBelowThePeriodKeepsThePeriod) {
    AskBackoff backoff(500, 100);
    backoff.Note(true, 0);
    EXPECT_EQ(backoff.WaitMs(), 500u);
}

} // namespace
} // namespace ondara
