/*
 * Reads the system clock as broken-down UTC and converts such a time to the local zone, with
 * milliseconds carried beside the whole seconds that the C time functions handle.
 */
#include "automation/engine/date_time.h"

#include <chrono>
#include <ctime>

namespace ondara {

DateTime SystemUtcNow() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    // A tm counts years from 1900 and months from 0.
    return {tm.tm_year + 1900,          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
            static_cast<int>(ms % 1000)};
}

DateTime UtcToLocal(const DateTime& utc) {
    std::tm tm{};
    tm.tm_year = utc.year - 1900;
    tm.tm_mon = utc.month - 1;
    tm.tm_mday = utc.day;
    tm.tm_hour = utc.hour;
    tm.tm_min = utc.minute;
    tm.tm_sec = utc.second;
    const std::time_t seconds = timegm(&tm);
    tzset(); // the time reference follows TZ changes made while running
    std::tm local{};
    // timegm reports failure as -1; a time that can't be converted comes back unchanged, still in
    // UTC.
    if (seconds == static_cast<std::time_t>(-1) || localtime_r(&seconds, &local) == nullptr) {
        return utc;
    }
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,  local.tm_hour,
            local.tm_min,         local.tm_sec,     utc.millisecond};
}

} // namespace ondara
