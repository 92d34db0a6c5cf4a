/*
 * Checks the WAIT page and the shifting of absolute WAITs to a new start. Page tests set a choice,
 * days and times, then compare the seven integers of the stored arm: kind, month, year, day, hour,
 * minute and second. Kind 28 is a date and time, 30 a time of day, 29 a period and 16 a duration.
 * Shift tests find the first WAIT of kind 28, give it a new date and time, and expect later ones
 * of that kind to keep their distance from it. The current time is passed in, so results do not
 * depend on the clock.
 */
#include "automation/engine/local_commands.h"
#include "automation/engine/shift_date_time_rules.h"
#include "automation/engine/wait_page_rules.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/command_pages_rules/record_bytes.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

using test::Int32At;
using test::WaitLine;

// DateTime takes year, month, day, while the arm and WaitLine take month, year, day. The date and
// time values here all differ, so a swap would show.
constexpr DateTime kNow{2024, 3, 9, 17, 45, 30, 0};

// Because the arm starts out full of 99s, an expected 0 in the tests proves that StoreWait wrote
// the field and did not just leave it alone.
CommandRecord Stored(const WaitPage& page) {
    CommandRecord record = test::Record(kSenderPart, kSenderWait);
    // Bytes past the arm and stale values inside it must not survive.
    record.message.params.wait = {99, 99, 99, 99, 99, 99, 99};
    StoreWait(page, record);
    return record;
}

std::vector<std::int32_t> ArmOf(const CommandRecord& record) {
    std::vector<std::int32_t> values;
    // Seven four-byte values start at 4, right after the type, and the last begins at 28.
    for (std::size_t offset = 4; offset <= 28; offset += 4) {
        values.push_back(Int32At(record, offset));
    }
    return values;
}

TEST(WaitPage, ANewLineWaitsUntilNow) {
    const WaitPage page = InitialWaitPage(kNow);
    EXPECT_EQ(page.choice, WaitChoice::kDateTime);
    EXPECT_EQ(page.days, "1");
    EXPECT_EQ(page.periodTime, 0);
    EXPECT_EQ(page.durationTime, 0);
    // The second state is the date picker; the third and fourth go with the period and the
    // duration.
    EXPECT_EQ(StatesOf(page), (WaitStates{true, true, false, false}));
    EXPECT_EQ(ArmOf(Stored(page)), (std::vector<std::int32_t>{28, 3, 2024, 9, 17, 45, 30}));
}

TEST(WaitPage, OnlyTheTimeOfDay) {
    WaitPage page = InitialWaitPage(kNow);
    ToggleOnlyTime(page);
    EXPECT_EQ(StatesOf(page), (WaitStates{true, false, false, false}));
    // Times are kept as seconds since midnight: 30600 here, which the store splits into 8, 30 and
    // 0.
    page.timeOfDay = 8 * 3600 + 30 * 60;
    const CommandRecord record = Stored(page);
    EXPECT_EQ(ArmOf(record), (std::vector<std::int32_t>{30, 3, 2024, 9, 8, 30, 0}))
        << "the date is stored too";

    // Modifying it shows the current UTC date in the disabled date picker, and stores that.
    WaitPage loaded = InitialWaitPage(kNow);
    // This date differs from both kNow and the record, so the checks below can tell that the
    // loaded date comes from this argument. The time comes from the record instead: 8:30 and not
    // 23:59.
    const DateTime utc{2030, 12, 31, 23, 59, 0, 0};
    LoadWait(record, loaded, utc);
    EXPECT_TRUE(loaded.onlyTime);
    EXPECT_FALSE(StatesOf(loaded).datePicker);
    EXPECT_EQ(loaded.date, (WaitDate{2030, 12, 31}));
    EXPECT_EQ(loaded.timeOfDay, 8 * 3600 + 30 * 60);
    // Merely loading and storing such a line thus changes the date in the arm, from 9 March 2024
    // to 31 December 2030, while the time of day stays.
    EXPECT_EQ(ArmOf(Stored(loaded)), (std::vector<std::int32_t>{30, 12, 2030, 31, 8, 30, 0}));
}

TEST(WaitPage, PeriodAndDurationStoredAsTheyAre) {
    WaitPage page = InitialWaitPage(kNow);
    ChooseWait(page, WaitChoice::kPeriod);
    EXPECT_EQ(StatesOf(page), (WaitStates{false, false, true, false}));
    page.days = "0";
    // A period uses the day field for its number of days and leaves month and year at 0. Zero days
    // with no time is stored as it stands, and the empty text below counts as 0 days.
    EXPECT_EQ(ArmOf(Stored(page)), (std::vector<std::int32_t>{29, 0, 0, 0, 0, 0, 0}));
    page.days = "";
    // 86399 seconds is the last second of a day and splits into 23, 59 and 59.
    page.periodTime = 23 * 3600 + 59 * 60 + 59;
    EXPECT_EQ(ArmOf(Stored(page)), (std::vector<std::int32_t>{29, 0, 0, 0, 23, 59, 59}));
    page.days = "99";
    const CommandRecord period = Stored(page);
    EXPECT_EQ(ArmOf(period), (std::vector<std::int32_t>{29, 0, 0, 99, 23, 59, 59}));

    ChooseWait(page, WaitChoice::kDuration);
    EXPECT_EQ(StatesOf(page), (WaitStates{false, false, false, true}));
    // The page was just holding 99 days and 23:59:59 for the period, but the arm takes its values
    // from the chosen kind alone.
    EXPECT_EQ(ArmOf(Stored(page)), (std::vector<std::int32_t>{16, 0, 0, 0, 0, 0, 0}));
    page.durationTime = 3;
    const CommandRecord duration = Stored(page);
    EXPECT_EQ(ArmOf(duration), (std::vector<std::int32_t>{16, 0, 0, 0, 0, 0, 3}));

    WaitPage loaded = InitialWaitPage(kNow);
    LoadWait(period, loaded, kNow);
    EXPECT_EQ(loaded.choice, WaitChoice::kPeriod);
    EXPECT_EQ(loaded.days, "99");
    EXPECT_EQ(loaded.periodTime, 23 * 3600 + 59 * 60 + 59);
    // A fresh page before the next load keeps values of the previous record from hiding a field
    // that LoadWait did not set.
    loaded = InitialWaitPage(kNow);
    LoadWait(duration, loaded, kNow);
    EXPECT_EQ(loaded.choice, WaitChoice::kDuration);
    EXPECT_EQ(loaded.durationTime, 3);
    // A past date is kept as it is.
    loaded = InitialWaitPage(kNow);
    LoadWait(WaitLine(kSenderPart, 28, 1, 2001, 2, 3, 4, 5), loaded, kNow);
    // The date lies long before kNow, yet it is not moved forward: 2 January 2001, 03:04:05 comes
    // back unchanged.
    EXPECT_EQ(ArmOf(Stored(loaded)), (std::vector<std::int32_t>{28, 1, 2001, 2, 3, 4, 5}));
    // Any other kind changes nothing.
    WaitPage untouched = InitialWaitPage(kNow);
    LoadWait(WaitLine(kSenderPart, 5, 1, 2001, 2, 3, 4, 5), untouched, kNow);
    EXPECT_EQ(untouched, InitialWaitPage(kNow));
}

// The picker's state cannot be worked out from the choice and the box alone. Right after ticking
// the box the picker is off, but coming back from the period turns it on with the box still
// ticked, and clearing the box then leaves it on.
TEST(WaitPage, BackToDateAndTimeEnablesTheDatePicker) {
    WaitPage page = InitialWaitPage(kNow);
    ToggleOnlyTime(page);
    ChooseWait(page, WaitChoice::kPeriod);
    ChooseWait(page, WaitChoice::kDateTime);
    EXPECT_TRUE(page.onlyTime) << "the box stays checked";
    EXPECT_TRUE(StatesOf(page).datePicker);
    ToggleOnlyTime(page);
    EXPECT_FALSE(page.onlyTime);
    EXPECT_TRUE(StatesOf(page).datePicker);
}

TEST(WaitPage, DamagedValuesAreBroughtIntoThePickersRange) {
    WaitPage page = InitialWaitPage(kNow);
    LoadWait(WaitLine(kReceiverPart, 28, 13, 12000, 31, 25, 61, -3), page, kNow);
    // Each value is held within its own range: month 13 becomes 12 and year 12000 becomes 9999.
    // The time 25:61:-3 becomes 23:59:00, which is 86340 seconds.
    EXPECT_EQ(page.date, (WaitDate{9999, 12, 31}));
    EXPECT_EQ(page.timeOfDay, 23 * 3600 + 59 * 60);
    LoadWait(WaitLine(kReceiverPart, 28, 2, 2023, 30, 0, 0, 0), page, kNow);
    // The day is limited by its month and year: 30 February 2023 becomes the 28th, where a fixed
    // limit of 31 would let through a date that does not exist.
    EXPECT_EQ(page.date, (WaitDate{2023, 2, 28}));
    LoadWait(WaitLine(kReceiverPart, 28, 0, 100, 0, 0, 0, 0), page, kNow);
    EXPECT_EQ(page.date, (WaitDate{kFirstPickerYear, 1, 1}));
}

// A part's lines: a comment, then WAITs of several kinds.
struct Part {
    // The part owns its records, and Lines and ConstLines hand out pointers into this vector.
    // Adding a record can move the elements and leave earlier results dangling, so the lists are
    // fetched after the records are set.
    std::vector<CommandRecord> records;
    std::vector<CommandRecord*> Lines() {
        std::vector<CommandRecord*> lines;
        for (CommandRecord& record : records) {
            lines.push_back(&record);
        }
        return lines;
    }
    // A vector of plain pointers does not convert to a vector of pointers to const, so the list
    // for the search functions is built separately.
    std::vector<const CommandRecord*> ConstLines() {
        std::vector<const CommandRecord*> lines;
        for (CommandRecord& record : records) {
            lines.push_back(&record);
        }
        return lines;
    }
    std::vector<std::int32_t> Arm(std::size_t line) const { return ArmOf(records[line]); }
};

TEST(ShiftDateTime, LaterWaitsKeepTheirDistance) {
    Part part;
    part.records = {test::Record(kSenderPart, 0, "start"),
                    WaitLine(kSenderPart, 16, 0, 0, 0, 0, 10, 0),
                    WaitLine(kSenderPart, 28, 6, 2024, 14, 10, 0, 0),
                    test::Record(kSenderPart, 8),
                    WaitLine(kSenderPart, 28, 6, 2024, 14, 10, 5, 0),
                    WaitLine(kSenderPart, 29, 0, 0, 2, 1, 0, 0),
                    WaitLine(kSenderPart, 28, 6, 2024, 14, 11, 0, 0),
                    WaitLine(kSenderPart, 30, 6, 2024, 14, 9, 0, 0)};
    const FirstAbsoluteWait first = FindFirstAbsoluteWait(part.ConstLines());
    ASSERT_EQ(first.index, 2);
    EXPECT_EQ(first.text, "06/14/2024 10:00:00");
    std::vector<int> marked;
    ShiftAbsoluteWaits(part.Lines(), first, DateTime{2024, 6, 15, 14, 0, 0, 0},
                       [&](int line) { marked.push_back(line); });
    EXPECT_EQ(marked, (std::vector<int>{2, 4, 6}));
    EXPECT_EQ(part.Arm(2), (std::vector<std::int32_t>{28, 6, 2024, 15, 14, 0, 0}));
    EXPECT_EQ(part.Arm(4), (std::vector<std::int32_t>{28, 6, 2024, 15, 14, 5, 0}));
    EXPECT_EQ(part.Arm(6), (std::vector<std::int32_t>{28, 6, 2024, 15, 15, 0, 0}));
    // Relative WAITs, a time of day and the lines before are untouched.
    EXPECT_EQ(part.Arm(1), (std::vector<std::int32_t>{16, 0, 0, 0, 0, 10, 0}));
    EXPECT_EQ(part.Arm(5), (std::vector<std::int32_t>{29, 0, 0, 2, 1, 0, 0}));
    EXPECT_EQ(part.Arm(7), (std::vector<std::int32_t>{30, 6, 2024, 14, 9, 0, 0}));
    EXPECT_EQ(CommentOf(part.records[0]), "start");
}

TEST(ShiftDateTime, CarriesAcrossMonthsYearsAndLeapDays) {
    Part part;
    part.records = {WaitLine(kReceiverPart, 28, 12, 2023, 31, 23, 0, 0),
                    WaitLine(kReceiverPart, 28, 1, 2024, 1, 0, 30, 0),
                    WaitLine(kReceiverPart, 28, 3, 2024, 1, 12, 0, 0)};
    const FirstAbsoluteWait first = FindFirstAbsoluteWait(part.ConstLines());
    ShiftAbsoluteWaits(part.Lines(), first, DateTime{2024, 2, 28, 23, 0, 0, 0});
    // From 31 December to 28 February is 31 + 28 = 59 days. 1 January plus 59 days is 29 February
    // in a leap year, and 1 March plus 59 days is 29 April.
    EXPECT_EQ(part.Arm(0), (std::vector<std::int32_t>{28, 2, 2024, 28, 23, 0, 0}));
    EXPECT_EQ(part.Arm(1), (std::vector<std::int32_t>{28, 2, 2024, 29, 0, 30, 0})) << "2024 is a leap year";
    EXPECT_EQ(part.Arm(2), (std::vector<std::int32_t>{28, 4, 2024, 29, 12, 0, 0}));

    // Backwards across a year end.
    ShiftAbsoluteWaits(part.Lines(), FindFirstAbsoluteWait(part.ConstLines()),
                       DateTime{2023, 12, 31, 23, 0, 0, 0});
    // Going back takes the same 59 days off, so the lines return to their first dates. The first
    // WAIT is looked up again for this, since the result found earlier describes the date before
    // the shift.
    EXPECT_EQ(part.Arm(1), (std::vector<std::int32_t>{28, 1, 2024, 1, 0, 30, 0}));
    EXPECT_EQ(part.Arm(2), (std::vector<std::int32_t>{28, 3, 2024, 1, 12, 0, 0}));
}

TEST(ShiftDateTime, WallClockDistancesAcrossADaylightSavingChange) {
    // The night of 31 March 2024 has no 02:00-03:00 in Paris; the shift keeps wall-clock
    // distances whatever the zone, so a WAIT in that hour moves with the others.
    Part part;
    part.records = {WaitLine(kSenderPart, 28, 3, 2024, 31, 2, 30, 0),
                    WaitLine(kSenderPart, 28, 3, 2024, 31, 4, 0, 0)};
    const FirstAbsoluteWait first = FindFirstAbsoluteWait(part.ConstLines());
    EXPECT_EQ(first.text, "03/31/2024 02:30:00");
    // The move is exactly seven days, so 02:30 stays 02:30 and the second WAIT stays an hour and a
    // half behind it. Converting through local time could put either of them off by an hour.
    ShiftAbsoluteWaits(part.Lines(), first, DateTime{2024, 4, 7, 2, 30, 0, 0});
    EXPECT_EQ(part.Arm(0), (std::vector<std::int32_t>{28, 4, 2024, 7, 2, 30, 0}));
    EXPECT_EQ(part.Arm(1), (std::vector<std::int32_t>{28, 4, 2024, 7, 4, 0, 0}));
}

TEST(ShiftDateTime, NoneOrDamaged) {
    Part none;
    none.records = {WaitLine(kSenderPart, 16, 0, 0, 0, 0, 1, 0), test::Record(kSenderPart, 0)};
    // With a duration and a comment there is nothing to shift. A caller must test for -1 before
    // using the index as a line number.
    EXPECT_EQ(FindFirstAbsoluteWait(none.ConstLines()).index, -1);
    EXPECT_EQ(FindFirstAbsoluteWait(none.ConstLines()).text, "");

    Part damaged;
    damaged.records = {WaitLine(kSenderPart, 28, 1, 2024, 1, 0, 0, 0),
                       WaitLine(kSenderPart, 28, 13, 2024, 1, 0, 0, 0)};
    EXPECT_EQ(FindDamagedAbsoluteWait(damaged.ConstLines(), 0), 1);
    damaged.records[1].message.params.wait.month = 12;
    EXPECT_EQ(FindDamagedAbsoluteWait(damaged.ConstLines(), 0), -1);
    // Each entry breaks a single value, in turn the year, the day (0 and 32), the hour, the minute
    // and the second, so a dropped check shows up by itself.
    for (WaitParams bad : {WaitParams{28, 1, 1899, 1, 0, 0, 0}, WaitParams{28, 1, 2000, 0, 0, 0, 0},
                           WaitParams{28, 1, 2000, 32, 0, 0, 0}, WaitParams{28, 1, 2000, 1, 24, 0, 0},
                           WaitParams{28, 1, 2000, 1, 0, 60, 0}, WaitParams{28, 1, 2000, 1, 0, 0, -1}}) {
        EXPECT_FALSE(AbsoluteWaitValuesValid(bad));
    }
    // Lines without a record are skipped; a WAIT of another part's numbering is no WAIT.
    std::vector<const CommandRecord*> lines = {nullptr};
    CommandRecord notWait = WaitLine(kSenderPart, 28, 1, 2024, 1, 0, 0, 0);
    // The sender's Wait is type 14, and 15 is its Launch External Application. The arm still says
    // 28, so the command type has to be checked before the kind is believed.
    notWait.message.code = 15;
    lines.push_back(&notWait);
    EXPECT_EQ(FindFirstAbsoluteWait(lines).index, -1);
}

TEST(ShiftDateTime, CalendarSecondsRoundTrip) {
    for (const DateTime& value :
         {DateTime{1970, 1, 1, 0, 0, 0, 0}, DateTime{1900, 3, 1, 12, 0, 0, 0},
          DateTime{2000, 2, 29, 23, 59, 59, 0}, DateTime{9999, 12, 31, 23, 59, 59, 0}}) {
        // The values cover the zero point, an earlier date that gives negative seconds, a leap
        // day, and a year whose count does not fit in 32 bits. 1900 was not a leap year, so 1
        // March also tests the century rule.
        EXPECT_EQ(CalendarOfSeconds(CalendarSeconds(value)), value);
    }
    // One day of 86400 seconds plus one second, counted from the start of 1970.
    EXPECT_EQ(CalendarSeconds(DateTime{1970, 1, 2, 0, 0, 1, 0}), 86401);
}

} // namespace
} // namespace ondara
