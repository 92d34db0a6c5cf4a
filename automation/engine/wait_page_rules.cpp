/*
 * Moves a WAIT command between its record and the page, and decides which controls are enabled.
 * The page holds each time as seconds, the record as hour, minute and second: LoadWait clamps and
 * combines them, StoreWait splits them again. ChooseWait, ToggleOnlyTime and LoadWait all set
 * datePickerEnabled, which StatesOf combines with the current choice.
 */
#include "automation/engine/wait_page_rules.h"

#include "automation/engine/local_commands.h"

#include <algorithm>

namespace ondara {

namespace {

// Example: 3725 seconds give 1 hour, 3725 / 60 % 60 = 2 minutes and 5 seconds.
void SplitTime(int seconds, std::int32_t& hour, std::int32_t& minute, std::int32_t& second) {
    hour = seconds / 3600;
    minute = seconds / 60 % 60;
    second = seconds % 60;
}

} // namespace

WaitPage InitialWaitPage(const DateTime& localNow) {
    WaitPage page;
    page.date = ClampWaitDate(localNow.year, localNow.month, localNow.day);
    page.timeOfDay = ClampTimeOfDay(localNow.hour, localNow.minute, localNow.second);
    return page;
}

WaitStates StatesOf(const WaitPage& page) {
    WaitStates states;
    states.dateGroup = page.choice == WaitChoice::kDateTime;
    // The picker needs both conditions: its own flag can stay true while another choice has the
    // date group disabled.
    states.datePicker = states.dateGroup && page.datePickerEnabled;
    states.periodGroup = page.choice == WaitChoice::kPeriod;
    states.durationPicker = page.choice == WaitChoice::kDuration;
    return states;
}

void ChooseWait(WaitPage& page, WaitChoice choice) {
    page.choice = choice;
    if (choice == WaitChoice::kDateTime) {
        // Only the picker's flag changes here; onlyTime keeps its value, and StoreWait goes by
        // onlyTime.
        page.datePickerEnabled = true;
    }
}

void ToggleOnlyTime(WaitPage& page) {
    page.onlyTime = !page.onlyTime;
    page.datePickerEnabled = !page.onlyTime;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) {
        // Century years are leap years only when divisible by 400: 2000 has 29 days in February,
        // 1900 has 28.
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    // The clamp keeps the table index within 0 to 11 for a month out of range.
    return kDays[std::clamp(month, 1, 12) - 1];
}

// Year and month are clamped before the day because the day's limit depends on them: 2023, 2, 31
// becomes 28 February 2023.
WaitDate ClampWaitDate(int year, int month, int day) {
    WaitDate date;
    date.year = std::clamp(year, kFirstPickerYear, kLastPickerYear);
    date.month = std::clamp(month, 1, 12);
    date.day = std::clamp(day, 1, DaysInMonth(date.year, date.month));
    return date;
}

// Each part is clamped by itself, with no carry: 25:70:10 becomes 23:59:10, which is 86350
// seconds. The result stays within 0 to 86399.
int ClampTimeOfDay(int hour, int minute, int second) {
    return std::clamp(hour, 0, 23) * 3600 + std::clamp(minute, 0, 59) * 60 + std::clamp(second, 0, 59);
}

void LoadWait(const CommandRecord& record, WaitPage& page, const DateTime& utcNow) {
    const WaitParams& wait = record.message.params.wait;
    switch (wait.kind) {
    case kWaitDateTime:
        ChooseWait(page, WaitChoice::kDateTime);
        page.date = ClampWaitDate(wait.year, wait.month, wait.day);
        page.timeOfDay = ClampTimeOfDay(wait.hour, wait.minute, wait.second);
        break;
    case kWaitTimeOfDay:
        ChooseWait(page, WaitChoice::kDateTime);
        page.onlyTime = true;
        // Must follow ChooseWait, which has just enabled the picker.
        page.datePickerEnabled = false;
        page.timeOfDay = ClampTimeOfDay(wait.hour, wait.minute, wait.second);
        page.date = ClampWaitDate(utcNow.year, utcNow.month, utcNow.day);
        break;
    case kWaitPeriod:
        page.days = std::to_string(wait.day);
        ChooseWait(page, WaitChoice::kPeriod);
        page.periodTime = ClampTimeOfDay(wait.hour, wait.minute, wait.second);
        break;
    case kWaitDuration:
        ChooseWait(page, WaitChoice::kDuration);
        page.durationTime = ClampTimeOfDay(wait.hour, wait.minute, wait.second);
        break;
    // An unknown kind leaves the page as the caller passed it.
    default:
        break;
    }
}

void StoreWait(const WaitPage& page, CommandRecord& record) {
    WaitParams& wait = record.message.params.wait;
    // Cleared first because each case fills only its own fields; otherwise a duration could keep
    // the date of an earlier kind.
    wait = {};
    switch (page.choice) {
    case WaitChoice::kDateTime:
        // Both kinds store the date too, but LoadWait ignores it for a time of day and shows the
        // UTC date instead.
        wait.kind = page.onlyTime ? kWaitTimeOfDay : kWaitDateTime;
        wait.month = page.date.month;
        wait.year = page.date.year;
        wait.day = page.date.day;
        SplitTime(page.timeOfDay, wait.hour, wait.minute, wait.second);
        break;
    case WaitChoice::kPeriod:
        wait.kind = kWaitPeriod;
        wait.day = ControlValue(page.days);
        SplitTime(page.periodTime, wait.hour, wait.minute, wait.second);
        break;
    case WaitChoice::kDuration:
        wait.kind = kWaitDuration;
        SplitTime(page.durationTime, wait.hour, wait.minute, wait.second);
        break;
    }
}

} // namespace ondara
