#pragma once

// The WAIT page without any window: until a date and time (or a time of day), for a period of
// days and a time, or for a duration. The pickers show what is stored; how the tool relates the
// values to local time or UTC is the run's business.

#include "automation/engine/command_page_rules.h"
#include "automation/engine/date_time.h"

#include <string>

namespace ondara {

inline constexpr NumericField kWaitDaysField{2, 1, 99};
inline constexpr int kSecondsPerDay = 86400;

enum class WaitChoice { kDateTime, kPeriod, kDuration };

// The date picker holds a day, the time pickers a time of day in seconds (0 to 86,399).
struct WaitDate {
    int year = 2000;
    int month = 1;
    int day = 1;

    bool operator==(const WaitDate&) const = default;
};

struct WaitPage {
    WaitChoice choice = WaitChoice::kDateTime;
    bool onlyTime = false;         // "Use only time information"
    bool datePickerEnabled = true; // follows the check box, but a radio click enables it again
    WaitDate date;                 // 1014
    int timeOfDay = 0;             // 1013
    std::string days = "1";        // 1021
    int periodTime = 0;            // 1011
    int durationTime = 0;          // 1012

    bool operator==(const WaitPage&) const = default;
};

// A new page: "Date and Time" with the current local date and time.
WaitPage InitialWaitPage(const DateTime& localNow);

struct WaitStates {
    bool dateGroup = true; // labels, time picker and the check box
    bool datePicker = true;
    bool periodGroup = false;
    bool durationPicker = false;

    bool operator==(const WaitStates&) const = default;
};

WaitStates StatesOf(const WaitPage& page);
// A radio click: its group enabled (the whole date group, the date picker included), the others
// disabled.
void ChooseWait(WaitPage& page, WaitChoice choice);
void ToggleOnlyTime(WaitPage& page);

// The pickers cannot show a damaged value: it is brought into their range.
WaitDate ClampWaitDate(int year, int month, int day);
int ClampTimeOfDay(int hour, int minute, int second);
inline constexpr int kFirstPickerYear = 1601;
inline constexpr int kLastPickerYear = 9999;
int DaysInMonth(int year, int month);

// `utcNow` gives the date a time-of-day line shows in its (disabled) date picker.
void LoadWait(const CommandRecord& record, WaitPage& page, const DateTime& utcNow);
void StoreWait(const WaitPage& page, CommandRecord& record);

} // namespace ondara
