/*
 * Checks the rules of the results pane as plain functions of their inputs, without a window:
 * progress steps, menu enabling and automatic save ticks. The last two run through tables and
 * print the entry when a check fails.
 */
#include "automation/engine/results_pane_rules.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

TEST(ResultsPane, ProgressWrapsAfterHundred) {
    int position = 0;
    for (int tick = 0; tick < 100; ++tick) {
        position = NextProgressPosition(position);
    }
    // A hundred steps from 0 end on 100, so 100 is itself a position and the return to 0 comes one
    // step later.
    EXPECT_EQ(position, 100);
    EXPECT_EQ(NextProgressPosition(position), 0);
}

TEST(ResultsPane, MenuEnabling) {
    const struct {
        const char* name;
        ResultsPaneState state;
        bool shown;
        ResultsMenuItems items;
    } cases[] = {
        {"empty list", {false, 0, false, true}, false, {false, false, true, false, false, false, false}},
        {"idle sender pane", {true, 0, false, true}, true, {true, true, true, true, false, false, true}},
        {"idle receiver pane", {true, 0, false, false}, true, {true, true, true, false, true, true, false}},
        {"running", {true, 2, false, true}, false, {false, false, false, false, false, false, false}},
        {"part ended while the other runs",
         {true, 2, true, false},
         true,
         {true, true, false, false, true, true, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResultsMenuShown(c.state), c.shown) << c.name;
        EXPECT_EQ(ResultsMenuEnabling(c.state), c.items) << c.name;
    }
}

TEST(ResultsPane, AutoSaveTicks) {
    const struct {
        std::int32_t runState;
        bool on;
        bool saves;
    } cases[] = {{0, true, false}, {1, true, false}, {2, true, true},  {3, true, false},
                 {4, true, true},  {5, true, false}, {2, false, false}};
    // A tick saves only in run states 2 and 4, and the last entry shows that state 2 is not enough
    // when automatic save is off.
    for (const auto& c : cases) {
        EXPECT_EQ(AutoSaveTickSaves(c.runState, c.on), c.saves) << c.runState;
    }
}

} // namespace
} // namespace ondara
