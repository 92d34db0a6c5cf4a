/*
 * Declares the page that edits a WAIT command. The public part loads and stores a record and gives
 * access to the current values and the input widgets, while the private Show and Change keep the
 * widgets and m_page in step.
 */
#pragma once

// WAIT: until a date and time (or only a time of day), for a period of days and a time, or for
// a duration.

#include "automation/editor/command_page.h"
#include "automation/engine/wait_page_rules.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QTimeEdit;

namespace ondara {

class WaitCommandPage final : public CommandPage {
    Q_OBJECT

public:
    WaitCommandPage(const CommandPageEnvironment& environment, QWidget* parent);

    void LoadCommand(const CommandRecord& record) override;
    bool StoreCommand(CommandRecord& record) override;

    WaitPage Values() const;
    QRadioButton* DateTimeRadio() const { return m_dateTimeRadio; }
    QDateEdit* DatePicker() const { return m_date; }
    QTimeEdit* TimePicker() const { return m_time; }
    QCheckBox* OnlyTimeBox() const { return m_onlyTime; }
    QRadioButton* PeriodRadio() const { return m_periodRadio; }
    CMyEdit* DaysEdit() const { return m_days; }
    QTimeEdit* PeriodPicker() const { return m_periodTime; }
    QRadioButton* DurationRadio() const { return m_durationRadio; }
    QTimeEdit* DurationPicker() const { return m_durationTime; }

private:
    // Replaces m_page as well as the widgets' contents, so unsaved input must be collected with
    // Values beforehand.
    void Show(const WaitPage& page);
    void Change(const std::function<void(WaitPage&)>& change);

    // The state as of the last Show. Edits in the pickers reach it only at the next Change or
    // Show.
    WaitPage m_page;
    // The widgets are created in the constructor with the page as parent.
    QRadioButton* m_dateTimeRadio;
    QLabel* m_dateLabel;
    QLabel* m_timeLabel;
    QDateEdit* m_date;
    QTimeEdit* m_time;
    QCheckBox* m_onlyTime;
    QRadioButton* m_periodRadio;
    QLabel* m_daysLabel;
    QLabel* m_periodLabel;
    CMyEdit* m_days;
    QTimeEdit* m_periodTime;
    QRadioButton* m_durationRadio;
    QTimeEdit* m_durationTime;
};

} // namespace ondara
