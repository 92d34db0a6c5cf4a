#include "main_program/engine/send_loops.h"

#include <gtest/gtest.h>

#include <climits>

namespace ondara {
namespace {

TEST(FilePassPause, SecondsBecomeMillisecondsWithinTheRangeOfAWait) {
    struct Case {
        std::int32_t seconds;
        std::int32_t ms;
    };
    // 2,147,484 s and more overflowed a 32-bit product; a negative pause is no pause.
    for (const Case& c : {Case{0, 0}, Case{3, 3000}, Case{2'147'483, 2'147'483'000}, Case{2'147'484, INT_MAX},
                          Case{4'294'968, INT_MAX}, Case{INT_MAX, INT_MAX}, Case{-1, 0}, Case{INT_MIN, 0}})
        EXPECT_EQ(FilePassPauseMs(c.seconds), c.ms) << c.seconds;
}

} // namespace
} // namespace ondara
