/*
 * Wait times are moved by turning calendar fields into seconds since 1970, adding a difference and
 * turning the sum back into fields. FindFirstAbsoluteWait supplies the line and value that
 * ShiftAbsoluteWaits measures the difference from, so that line must still hold the value when the
 * shift runs. The shift does no range check of its own; FindDamagedAbsoluteWait is there to be
 * asked beforehand. Dates are normalised on the way, so a day past the month's end becomes one in
 * the next month.
 */
#include "automation/engine/shift_date_time_rules.h"

#include "automation/engine/automation_strings.h"
#include "automation/engine/local_commands.h"

namespace ondara {

namespace {

// Days from 1 January 1970 of a proleptic Gregorian date (H. Hinnant's algorithm). A day past
// the month's end carries into the next month.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // January and February count as months of the year before, which puts the leap day at the end
    // of the counted year.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1 January 1970 the era is 4, the year of the era 369 and the day of the year 306, so 4 *
    // 146097 + 135080 - 719468 gives 0.
    return era * 146097 + dayOfEra - 719468;
}

DateTime CivilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    DateTime value;
    value.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    // mp counts months from March: 0 is March, 9 December and 10 January, whose year is one higher
    // than the counted one.
    value.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    value.year = static_cast<int>(yearOfEra + era * 400 + (value.month <= 2 ? 1 : 0));
    return value;
}

DateTime ValueOf(const WaitParams& wait) {
    return {wait.year, wait.month, wait.day, wait.hour, wait.minute, wait.second, 0};
}

void SetWaitValue(WaitParams& wait, const DateTime& value) {
    wait.kind = kWaitDateTime;
    wait.month = value.month;
    wait.year = value.year;
    wait.day = value.day;
    wait.hour = value.hour;
    wait.minute = value.minute;
    wait.second = value.second;
}

} // namespace

bool IsAbsoluteWait(const CommandRecord& record) {
    const std::int32_t type = TypeOf(record);
    return (type == kSenderWait || type == kReceiverWait) && record.message.params.wait.kind == kWaitDateTime;
}

bool AbsoluteWaitValuesValid(const WaitParams& wait) {
    return wait.year >= 1900 && wait.year <= 30827 && wait.month >= 1 && wait.month <= 12 && wait.day >= 1 &&
           wait.day <= 31 && wait.hour >= 0 && wait.hour <= 23 && wait.minute >= 0 && wait.minute <= 59 &&
           wait.second >= 0 && wait.second <= 59;
}

FirstAbsoluteWait FindFirstAbsoluteWait(const std::vector<const CommandRecord*>& lines) {
    FirstAbsoluteWait first;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == nullptr || !IsAbsoluteWait(*lines[i])) {
            continue;
        }
        // The index is set for a damaged wait too, but its text then stays empty, and the search
        // still ends at this line.
        first.index = static_cast<int>(i);
        const WaitParams& wait = lines[i]->message.params.wait;
        if (AbsoluteWaitValuesValid(wait)) {
            // A day past the month's end reads as the days after it, as the shift counts it.
            first.value = CalendarOfSeconds(CalendarSeconds(ValueOf(wait)));
            first.text = FormatAutomationText("%2.2d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d", first.value.month,
                                              first.value.day, first.value.year, first.value.hour,
                                              first.value.minute, first.value.second);
        }
        break;
    }
    return first;
}

int FindDamagedAbsoluteWait(const std::vector<const CommandRecord*>& lines, int first) {
    // A negative start, such as the -1 of a list with no absolute wait, means the whole list.
    for (std::size_t i = first < 0 ? 0 : static_cast<std::size_t>(first); i < lines.size(); ++i) {
        if (lines[i] != nullptr && IsAbsoluteWait(*lines[i]) &&
            !AbsoluteWaitValuesValid(lines[i]->message.params.wait)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::int64_t CalendarSeconds(const DateTime& value) {
    return DaysFromCivil(value.year, value.month, value.day) * 86400 + std::int64_t{value.hour} * 3600 +
           std::int64_t{value.minute} * 60 + value.second;
}

DateTime CalendarOfSeconds(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division rounds toward zero, so a time before 1970 needs a day borrowed: -1 becomes day -1
    // with 86399 left, 31 December 1969 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    DateTime value = CivilFromDays(days);
    value.hour = static_cast<int>(rest / 3600);
    value.minute = static_cast<int>(rest / 60 % 60);
    value.second = static_cast<int>(rest % 60);
    return value;
}

void ShiftAbsoluteWaits(const std::vector<CommandRecord*>& lines, const FirstAbsoluteWait& first,
                        const DateTime& newValue, const std::function<void(int)>& mark) {
    if (first.index < 0 || static_cast<std::size_t>(first.index) >= lines.size() ||
        lines[first.index] == nullptr) {
        return;
    }
    const std::int64_t target = CalendarSeconds(newValue);
    // Moving the first wait from 10 January 08:00 to 12 January 09:00 gives 176,400 seconds, so a
    // later wait at 10 January 20:00 goes to 12 January 21:00.
    const std::int64_t shift = target - CalendarSeconds(first.value);
    SetWaitValue(lines[first.index]->message.params.wait, CalendarOfSeconds(target));
    if (mark) {
        mark(first.index);
    }
    for (std::size_t i = static_cast<std::size_t>(first.index) + 1; i < lines.size(); ++i) {
        CommandRecord* line = lines[i];
        if (line == nullptr || !IsAbsoluteWait(*line)) {
            continue;
        }
        // Later lines are reported before they change, while the first was reported after, so mark
        // must not depend on the values it finds.
        if (mark) {
            mark(static_cast<int>(i));
        }
        WaitParams& wait = line->message.params.wait;
        SetWaitValue(wait, CalendarOfSeconds(CalendarSeconds(ValueOf(wait)) + shift));
    }
}

} // namespace ondara
