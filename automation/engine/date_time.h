#pragma once

// Calendar times of result lines: stored in UTC, shown and saved in UTC or local time.

#include <cstdint>
#include <functional>

namespace ondara {

// The fields of a SYSTEMTIME, as the result lines keep them.
struct DateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    bool operator==(const DateTime&) const = default;
};

// The current UTC time; tests install a fixed clock.
using UtcClock = std::function<DateTime()>;
DateTime SystemUtcNow();

// The local time (TZ of the process) of a UTC time; milliseconds are kept.
DateTime UtcToLocal(const DateTime& utc);

} // namespace ondara
