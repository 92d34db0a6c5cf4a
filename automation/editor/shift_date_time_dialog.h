#pragma once

// Shift Date and Time: a new date and time for the first WAIT until a date and time of a part;
// every later one moves by the same amount.

#include "automation/engine/command_record.h"
#include "automation/engine/date_time.h"
#include "automation/engine/shift_date_time_rules.h"

#include <QDialog>
#include <functional>
#include <vector>

class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;

namespace ondara {

class CaptionGroupBox;

struct ShiftDateTimeEnvironment {
    // The list's failed-line mark, used here to highlight the lines the dialog works on.
    std::function<void(int line)> markLine;
    UtcClock utcNow;
    std::function<bool()> silent; // no message box while set
};

class ShiftDateTimeDialog final : public QDialog {
    Q_OBJECT

public:
    // `first` is the part's first absolute WAIT (FindFirstAbsoluteWait of the same lines).
    ShiftDateTimeDialog(const std::vector<CommandRecord*>& lines, const FirstAbsoluteWait& first,
                        const ShiftDateTimeEnvironment& environment, QWidget* parent = nullptr);

    QDateEdit* DatePicker() const { return m_date; }
    QTimeEdit* TimePicker() const { return m_time; }
    QLabel* FirstValueLabel() const { return m_firstValue; }
    QPushButton* ShiftButton() const { return m_shift; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    void OnShift();

    const std::vector<CommandRecord*>& m_lines;
    const FirstAbsoluteWait m_first;
    const ShiftDateTimeEnvironment& m_environment;
    QDateEdit* m_date;
    QTimeEdit* m_time;
    QLabel* m_firstValue;
    QPushButton* m_shift;
    QPushButton* m_cancel;
};

// Runs the dialog on the lines of the active part (the placeholder line left out). True when the
// WAIT lines were shifted: the caller marks the part modified, clears the mark and repaints.
// Nothing is shown when the part has no absolute WAIT; a damaged one is reported and nothing changes.
bool RunShiftDateTimeDialog(QWidget* parent, std::vector<CommandRecord*>& partLines,
                            const ShiftDateTimeEnvironment& environment = {});

} // namespace ondara
