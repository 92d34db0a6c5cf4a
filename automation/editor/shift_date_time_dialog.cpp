/*
 * Lets the user pick a new date and time for a part's first absolute WAIT and shifts the part's
 * waits to match. RunShiftDateTimeDialog finds that line, turns back if there is none or a damaged
 * one follows, marks it and opens the dialog. OnShift then changes the caller's records directly.
 * The dialog only refers to the lines and the environment, so both must live as long as it does.
 */
#include "automation/editor/shift_date_time_dialog.h"

#include "automation/editor/command_page_widgets.h"
#include "automation/engine/automation_strings.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/text_colour.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace ondara {

namespace {

constexpr ColorRef kGroupColour = 0x800000;
constexpr ColorRef kFirstValueColour = 0x404080;

} // namespace

ShiftDateTimeDialog::ShiftDateTimeDialog(const std::vector<CommandRecord*>& lines,
                                         const FirstAbsoluteWait& first,
                                         const ShiftDateTimeEnvironment& environment, QWidget* parent)
    : QDialog(parent), m_lines(lines), m_first(first), m_environment(environment) {
    setWindowTitle(QStringLiteral("Automation Tool for Ondara V2 Vareveze - Shift Date and Time"));
    const DialogUnits units(this);
    auto* layout = new QVBoxLayout(this);

    auto* explanation = new QLabel(
        QStringLiteral(
            "This function modifies the first Date/Time of the current part of the scenario. When a "
            "new Date/Time is specified, the other values are modified automatically and the period "
            "between two values is respected."),
        this);
    explanation->setWordWrap(true);
    explanation->setMinimumWidth(units.X(200));
    layout->addWidget(explanation);

    auto* firstRow = new QHBoxLayout;
    auto* firstCaption = new QLabel(QStringLiteral("First Date/Time find in this scenario:"), this);
    m_firstValue = new QLabel(QString::fromStdString(first.text), this);
    m_firstValue->setObjectName(QStringLiteral("firstValue"));
    SetTextColour(firstCaption, kFirstValueColour);
    SetTextColour(m_firstValue, kFirstValueColour);
    firstRow->addWidget(firstCaption);
    firstRow->addWidget(m_firstValue, 1);
    layout->addLayout(firstRow);

    auto* group = new CaptionGroupBox(QStringLiteral("Change this Date/Time value"), this);
    group->SetCaptionColour(kGroupColour);
    auto* grid = new QGridLayout(group);
    m_date = new QDateEdit(group);
    m_date->setObjectName(QStringLiteral("date"));
    // The picker keeps its date within these bounds, so OnShift never sees one outside them.
    m_date->setDateRange(QDate(1601, 1, 1), QDate(9999, 12, 31));
    m_time = new QTimeEdit(group);
    m_time->setObjectName(QStringLiteral("time"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    grid->addWidget(new QLabel(QStringLiteral("Date:"), group), 0, 0);
    grid->addWidget(m_date, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Time: "), group), 0, 2);
    grid->addWidget(m_time, 0, 3);
    grid->setColumnStretch(4, 1);
    layout->addWidget(group);

    auto* buttons = new QDialogButtonBox(this);
    buttons->setCenterButtons(true);
    m_shift = buttons->addButton(QStringLiteral("Shift"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_shift->setObjectName(QStringLiteral("shift"));
    m_shift->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ShiftDateTimeDialog::OnShift);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    resize(sizeHint().expandedTo(units.Size(230, 0)));

    // Both pickers open at the current local time, whatever the time reference.
    const DateTime now = UtcToLocal(environment.utcNow ? environment.utcNow() : SystemUtcNow());
    m_date->setDate(QDate(now.year, now.month, now.day));
    m_time->setTime(QTime(now.hour, now.minute, now.second));
}

// The records are shifted before accept, so an Accepted result means the change is already made.
// If the first wait is at 10:00:00 and 12:30:00 is picked, a later wait at 10:05:00 moves to
// 12:35:00. The target's milliseconds are zero, as the picker shows whole seconds.
void ShiftDateTimeDialog::OnShift() {
    const QDate date = m_date->date();
    const QTime time = m_time->time();
    const DateTime target{date.year(),   date.month(),  date.day(), time.hour(),
                          time.minute(), time.second(), 0};
    ShiftAbsoluteWaits(m_lines, m_first, target, m_environment.markLine);
    accept();
}

bool RunShiftDateTimeDialog(QWidget* parent, std::vector<CommandRecord*>& partLines,
                            const ShiftDateTimeEnvironment& environment) {
    // A vector of pointers does not convert to one of const pointers, so the pointers are copied;
    // they still lead to the same records.
    const std::vector<const CommandRecord*> lines(partLines.begin(), partLines.end());
    const FirstAbsoluteWait first = FindFirstAbsoluteWait(lines);
    if (first.index < 0) {
        return false;
    }
    // The search runs before the dialog opens, so a damaged wait stops the command while the
    // records are still untouched.
    if (const int damaged = FindDamagedAbsoluteWait(lines, first.index); damaged >= 0) {
        if (environment.markLine) {
            environment.markLine(damaged);
        }
        // The callback may be empty, and calling an empty std::function throws; without one, the
        // message is shown.
        if (!(environment.silent && environment.silent())) {
            ShowAutomationMessage(FormatAutomationText(AutomationString(kStrShiftDamagedWait), damaged + 1));
        }
        return false;
    }
    if (environment.markLine) {
        // The mark is not removed here after the dialog closes; that is left to the caller.
        environment.markLine(first.index);
    }
    ShiftDateTimeDialog dialog(partLines, first, environment, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace ondara
