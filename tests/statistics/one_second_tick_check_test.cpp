// The check the export tests put periodic rows to: what a loaded machine does to a one-second
// tick passes, what a wrong writer or timer does fails.

#include "tests/support/export_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondara {
namespace {

// Words of the failure message: the fault found.
constexpr const char* kSound = "";
// More rows than the schedule has ticks for, such as 12.4 between 12.0 and 13.0.
constexpr const char* kExtraRow = "more than their ticks";
// A gap after which the rows keep their old place within the second: 12.0 to 15.001 is two lost
// rows, while 11.0 to 15.3, followed by 16.3 and 17.3, is a stall and passes.
constexpr const char* kMissingRow = "a row is missing";
// Rows evenly spaced at a wrong distance. The cases put the limit between 1.005 s, which passes,
// and 1.015 s, which fails.
constexpr const char* kOffPeriod = "apart each";

// The times are seconds in rising order, and fault is a part of the expected message, not the
// whole of it.
struct TickCase {
    const char* what;
    std::vector<double> times;
    const char* fault;
};

TEST(OneSecondTickCheck, LateTicksPassAndRowsOffTheTickMissingOrOffPeriodFail) {
    // A single gap can't decide a case: one held-back tick gives 11.0, 12.97, 13.0, gaps of 1.97
    // and 0.03 s, and must pass. The rows around a gap have to be judged with it.
    const TickCase cases[] = {
        // What a loaded machine does to a one-second tick.
        {"on time", {10.001, 11.002, 12.001, 13.003, 14.001, 15.002, 16.001}, kSound},
        {"the first tick held back most of a second", {10.95, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0}, kSound},
        {"one tick held back most of a second", {10.0, 11.0, 12.97, 13.0, 14.0, 15.0, 16.0}, kSound},
        {"the last tick held back", {10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.99}, kSound},
        {"a stall restarts the schedule", {10.0, 11.0, 12.0, 14.6, 15.6, 16.6, 17.6}, kSound},
        {"a stall of several seconds", {10.0, 11.0, 15.3, 16.3, 17.3, 18.3, 19.3}, kSound},
        {"ticks held back one after another", {10.0, 11.5, 12.3, 13.2, 14.0, 15.0, 16.0}, kSound},
        {"every tick held back by its own amount", {10.3, 11.1, 12.4, 13.0, 14.2, 15.5, 16.1}, kSound},
        {"every tick held back alike", {10.4, 11.4, 12.4, 13.4, 14.4, 15.4, 16.4}, kSound},
        {"a period 0.5 % long", {10.0, 11.005, 12.01, 13.015, 14.02, 15.025, 16.03}, kSound},
        // What a wrong writer or timer does.
        {"a row between two ticks", {10.0, 11.0, 12.0, 12.4, 13.0, 14.0, 15.0, 16.0}, kExtraRow},
        {"two rows for one tick", {10.0, 11.0, 12.0, 13.0, 13.001, 14.0, 15.0}, kExtraRow},
        {"a row every two seconds", {10.0, 12.0, 14.0, 16.0, 18.0, 20.0, 22.0}, kMissingRow},
        {"a row every half second", {10.0, 10.5, 11.0, 11.5, 12.0, 12.5, 13.0}, kExtraRow},
        {"every fifth row missing",
         {10.001, 11.002, 12.001, 13.003, 15.001, 16.002, 17.001, 18.002, 20.001},
         kMissingRow},
        {"one row missing", {10.001, 11.002, 12.001, 14.002, 15.001, 16.003, 17.001}, kMissingRow},
        {"the second row missing", {10.002, 12.001, 13.002, 14.001, 15.001, 16.002, 17.001}, kMissingRow},
        {"two rows missing together", {10.0, 11.0, 12.0, 15.001, 16.0, 17.0, 18.0}, kMissingRow},
        {"a row missing after a stall", {10.0, 11.0, 12.0, 14.6, 15.6, 17.601, 18.6, 19.6}, kMissingRow},
        {"a row missing beside a held-back tick", {10.0, 11.6, 12.0, 14.0, 15.0, 16.0, 17.0}, kMissingRow},
        {"a period 5 % long (re-armed after its work)",
         {10.0, 11.05, 12.1, 13.151, 14.2, 15.25, 16.301},
         kOffPeriod},
        {"a period 1.5 % long", {10.0, 11.015, 12.03, 13.045, 14.06, 15.075, 16.09}, kOffPeriod},
        {"a period 5 % short", {10.0, 10.95, 11.9, 12.85, 13.8, 14.75, 15.7}, kOffPeriod},
        {"a period 5 % long after a held-back first tick",
         {10.6, 11.05, 12.1, 13.15, 14.2, 15.25, 16.3, 17.35},
         kOffPeriod},
    };
    for (const TickCase& c : cases) {
        const std::string fault = test::OneSecondTickFault(c.times);
        // A fault must be reported exactly when the case names one, so a false alarm fails just as
        // a miss does.
        EXPECT_EQ(fault.empty(), *c.fault == '\0') << c.what << ": " << test::Listed(c.times);
        // The right fault must be found, not just some fault. std::string::find finds an empty
        // text at position 0, so this line passes for a case that names none.
        EXPECT_NE(fault.find(c.fault), std::string::npos) << c.what << ": " << fault;
    }
}

} // namespace
} // namespace ondara
