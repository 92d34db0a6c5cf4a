#pragma once

// Shift Date and Time without its window: the first WAIT until a date and time of a part takes a
// new date and time, and every later one moves by the same amount, so the intervals between them
// stay. The arithmetic is on calendar values, with no time zone: a WAIT keeps its wall-clock
// distance from the first one across a daylight-saving change.

#include "automation/engine/command_record.h"
#include "automation/engine/date_time.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ondara {

// A WAIT line (type 14 or 30) of kind 28, until a date and time.
bool IsAbsoluteWait(const CommandRecord& record);
// Year 1900 to 30827, month 1-12, day 1-31, hour 0-23, minute and second 0-59.
bool AbsoluteWaitValuesValid(const WaitParams& wait);

struct FirstAbsoluteWait {
    int index = -1; // -1 when the part has none
    DateTime value;
    std::string text; // "%2.2d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d": month, day, year, hour, minute, second
};

// Lines without a record (nullptr) are skipped.
FirstAbsoluteWait FindFirstAbsoluteWait(const std::vector<const CommandRecord*>& lines);

// The first absolute WAIT from `first` on whose values cannot be shifted (a damaged line), or -1.
int FindDamagedAbsoluteWait(const std::vector<const CommandRecord*>& lines, int first);

// Seconds since 1 January 1970 of calendar values, and back; no time zone is involved.
std::int64_t CalendarSeconds(const DateTime& value);
DateTime CalendarOfSeconds(std::int64_t seconds);

// Sets the first absolute WAIT (line `first.index`) to `newValue` and moves every later one by
// newValue - first.value. `mark` is told each line it changes, in order.
void ShiftAbsoluteWaits(const std::vector<CommandRecord*>& lines, const FirstAbsoluteWait& first,
                        const DateTime& newValue, const std::function<void(int)>& mark = {});

} // namespace ondara
