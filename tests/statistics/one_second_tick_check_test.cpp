// The check the export tests put periodic rows to: what a loaded machine does to a one-second
// tick passes, what a wrong writer does fails.

#include "tests/support/export_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondara {
namespace {

struct TickCase {
    const char* what;
    std::vector<double> times;
    bool sound;
};

TEST(OneSecondTickCheck, LateTicksPassAndRowsOffTheTickFail) {
    const TickCase cases[] = {
        {"on time", {10.001, 11.002, 12.001, 13.003, 14.001, 15.002, 16.001}, true},
        {"the first tick held back most of a second", {10.95, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0}, true},
        {"one tick held back most of a second", {10.0, 11.0, 12.97, 13.0, 14.0, 15.0, 16.0}, true},
        {"the last tick held back", {10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.99}, true},
        {"a stall restarts the schedule", {10.0, 11.0, 12.0, 14.6, 15.6, 16.6, 17.6}, true},
        {"ticks held back one after another", {10.0, 11.5, 12.3, 13.2, 14.0, 15.0, 16.0}, true},
        {"a row between two ticks", {10.0, 11.0, 12.0, 12.4, 13.0, 14.0, 15.0, 16.0}, false},
        {"two rows for one tick", {10.0, 11.0, 12.0, 13.0, 13.001, 14.0, 15.0}, false},
        {"a row every two seconds", {10.0, 12.0, 14.0, 16.0, 18.0, 20.0, 22.0}, false},
        {"a row every half second", {10.0, 10.5, 11.0, 11.5, 12.0, 12.5, 13.0}, false},
    };
    for (const TickCase& c : cases) {
        EXPECT_EQ(test::OneSecondTickFault(c.times).empty(), c.sound) << c.what << ": " << test::Listed(c.times);
    }
}

} // namespace
} // namespace ondara
