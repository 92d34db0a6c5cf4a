// Shift Date and Time as a user runs it: the dialog opens at the local time with the part's first
// absolute WAIT, a new date and time typed in, Shift moves every later absolute WAIT.

#include "automation/editor/shift_date_time_dialog.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/command_dialog/dialog_driver.h"
#include "tests/support/test_env.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

namespace ondara {
namespace {

using test::WaitLine;

// Lists the fields in the argument order of WaitLine, month and year before day. So {28, 6, 2024,
// 14, 10, 5, 0} is a WAIT of kind 28 for 14 June 2024, 10:05:00.
std::vector<std::int32_t> ArmOf(const CommandRecord& record) {
    const WaitParams& w = record.message.params.wait;
    return {w.kind, w.month, w.year, w.day, w.hour, w.minute, w.second};
}

class ShiftDialogTest : public ::testing::Test {
protected:
    ShiftDialogTest() {
        m_records = {test::Record(kSenderPart, 4), WaitLine(kSenderPart, 28, 6, 2024, 14, 10, 0, 0),
                     WaitLine(kSenderPart, 16, 0, 0, 0, 0, 5, 0),
                     WaitLine(kSenderPart, 28, 6, 2024, 14, 10, 5, 0),
                     WaitLine(kSenderPart, 28, 6, 2024, 14, 11, 0, 0)};
        for (CommandRecord& record : m_records) {
            // Points into m_records, so the vector must keep its size from here on; the tests
            // change records only in place.
            m_lines.push_back(&record);
        }
        m_environment.utcNow = [] { return DateTime{2024, 10, 27, 0, 30, 0, 0}; };
        m_environment.markLine = [this](int line) { m_marked.push_back(line); };
    }

    // Runs the dialog; `act` works on it while it is shown.
    bool Run(const std::function<void(ShiftDateTimeDialog*)>& act) {
        bool shown = false;
        // The run blocks until the dialog closes, so the work is queued beforehand and the
        // dialog's own event loop picks it up. `act` has to close the dialog with one of its
        // buttons, or the call below does not return. Capturing locals by reference works because
        // Run is still waiting at that point.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ShiftDateTimeDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shown = true;
            act(dialog);
        });
        const bool shifted = RunShiftDateTimeDialog(nullptr, m_lines, m_environment);
        // Catches a run that returned without the queued work having found a dialog; otherwise the
        // checks inside `act` would be skipped unnoticed.
        EXPECT_TRUE(shown);
        return shifted;
    }

    test::ScopedEnv m_zone{"TZ", std::string("Europe/Paris")};
    test::RecordingPrompt m_prompt;
    std::vector<CommandRecord> m_records;
    std::vector<CommandRecord*> m_lines;
    std::vector<int> m_marked;
    ShiftDateTimeEnvironment m_environment;
};

TEST_F(ShiftDialogTest, OpensAtTheLocalTimeWithTheFirstWait) {
    const bool shifted = Run([](ShiftDateTimeDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(),
                  QStringLiteral("Automation Tool for Ondara V2 Vareveze - Shift Date and Time"));
        // 00:30 UTC on the last Sunday of October is 02:30 summer time in Paris.
        EXPECT_EQ(dialog->DatePicker()->date(), QDate(2024, 10, 27));
        // Clocks in Paris go back at 01:00 UTC that night, so 02:30 comes twice; 00:30 UTC is the
        // first of the two, at UTC+2.
        EXPECT_EQ(dialog->TimePicker()->time(), QTime(2, 30, 0));
        EXPECT_EQ(dialog->TimePicker()->displayFormat(), QStringLiteral("HH:mm:ss"));
        // The wait is shown with the hour it holds, 10:00, with no zone offset added.
        EXPECT_EQ(dialog->FirstValueLabel()->text(), QStringLiteral("06/14/2024 10:00:00"));
        test::Click(dialog->CancelButton());
    });
    EXPECT_FALSE(shifted);
    EXPECT_EQ(m_marked, std::vector<int>{1}) << "the first absolute WAIT is highlighted";
    EXPECT_EQ(ArmOf(m_records[3]), (std::vector<std::int32_t>{28, 6, 2024, 14, 10, 5, 0}))
        << "Cancel changes nothing";
}

TEST_F(ShiftDialogTest, ShiftMovesEveryLaterAbsoluteWait) {
    const bool shifted = Run([](ShiftDateTimeDialog* dialog) {
        test::StepDateTo(dialog->DatePicker(), QDate(2024, 6, 15));
        test::TypeTime(dialog->TimePicker(), QStringLiteral("14:00:00"));
        test::Click(dialog->ShiftButton());
    });
    EXPECT_TRUE(shifted);
    // Moving 10:00 on the 14th to 14:00 on the 15th is a shift of 28 hours. The later waits get
    // the same shift, so 10:05 becomes 14:05 and 11:00 becomes 15:00, and the gaps between them
    // stay.
    EXPECT_EQ(ArmOf(m_records[1]), (std::vector<std::int32_t>{28, 6, 2024, 15, 14, 0, 0}));
    EXPECT_EQ(ArmOf(m_records[3]), (std::vector<std::int32_t>{28, 6, 2024, 15, 14, 5, 0}));
    EXPECT_EQ(ArmOf(m_records[4]), (std::vector<std::int32_t>{28, 6, 2024, 15, 15, 0, 0}));
    EXPECT_EQ(ArmOf(m_records[2]), (std::vector<std::int32_t>{16, 0, 0, 0, 0, 5, 0}));
    // The first 1 comes from opening the dialog, as in the test above; 1, 3 and 4 follow as the
    // waits are shifted.
    EXPECT_EQ(m_marked, (std::vector<int>{1, 1, 3, 4}));
    EXPECT_TRUE(m_prompt.Requests().empty());
}

TEST_F(ShiftDialogTest, NothingToShift) {
    m_records[1].message.params.wait.kind = 29;
    m_records[3].message.params.wait.kind = 16;
    m_records[4].message.params.wait.kind = 30;
    // Called directly and not through Run, since no dialog may open once no wait of kind 28 is
    // left. If one did open, nothing would close it and the test would hang.
    EXPECT_FALSE(RunShiftDateTimeDialog(nullptr, m_lines, m_environment));
    EXPECT_TRUE(m_marked.empty());
    EXPECT_TRUE(m_prompt.Requests().empty());
}

TEST_F(ShiftDialogTest, ADamagedWaitIsReportedAndNothingChanges) {
    // An hour of 31 can't exist. The damage sits in the last wait, so the test also shows that the
    // earlier, valid ones are not shifted before it is found.
    m_records[4].message.params.wait.hour = 31;
    const std::vector<CommandRecord> before = m_records;
    EXPECT_FALSE(RunShiftDateTimeDialog(nullptr, m_lines, m_environment));
    ASSERT_EQ(m_prompt.Requests().size(), 1u);
    EXPECT_EQ(m_prompt.Requests()[0].text,
              "The Date/Time of the WAIT command at line 5 is not valid: the scenario file "
              "may be damaged. No Date/Time has been changed.");
    EXPECT_EQ(m_marked, std::vector<int>{4});
    EXPECT_EQ(std::memcmp(m_records.data(), before.data(), sizeof(CommandRecord) * before.size()), 0);

    m_prompt.Clear();
    // With `silent` returning true the same damage still makes the run fail, but without a
    // message. The earlier request is cleared first so that it is not counted here.
    m_environment.silent = [] { return true; };
    EXPECT_FALSE(RunShiftDateTimeDialog(nullptr, m_lines, m_environment));
    EXPECT_TRUE(m_prompt.Requests().empty());
}

} // namespace
} // namespace ondara
