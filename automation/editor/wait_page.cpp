/*
 * Builds the editor page of the WAIT command and moves its values between the widgets, a WaitPage
 * and a command record. The WaitPage in m_page holds the state, and Show writes it to the widgets
 * and sets which ones are enabled. Values goes the other way and lays the pickers' contents over
 * m_page. A click on a radio button or the check box runs Change, which reads the widgets, applies
 * one rule and shows the result. LoadCommand and StoreCommand use the same two methods around
 * LoadWait and StoreWait.
 */
#include "automation/editor/wait_page.h"

#include "common/widgets/dialog_units.h"
#include "common/widgets/my_edit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace ondara {

namespace {

QTimeEdit* NewTimePicker(QWidget* parent, const char* name) {
    auto* picker = new QTimeEdit(parent);
    picker->setObjectName(QLatin1String(name));
    picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return picker;
}

QTime TimeOfSeconds(int seconds) {
    // Counts from midnight, so 3661 gives 01:01:01. QTime wraps after a day: 86400 gives 00:00:00
    // again.
    return QTime(0, 0).addSecs(seconds);
}

int SecondsOf(const QTime& time) {
    // The inverse of TimeOfSeconds for times of one day: 01:01:01 gives 3661, and the result for a
    // valid time lies between 0 and 86399.
    return QTime(0, 0).secsTo(time);
}

// As wide as the longest date its format writes (every month and weekday of a year), rather
// than the whole page.
void FitToLongestDate(QDateEdit* picker) {
    const QFontMetrics metrics(picker->font());
    const auto width = [&](const QDate& date) {
        return metrics.horizontalAdvance(picker->locale().toString(date, picker->displayFormat()) +
                                         QLatin1Char(' '));
    };
    // The hint is taken as the wider text of the first and last date, plus frame and buttons.
    // Subtracting that text leaves the fixed part, so the display format and the date range must
    // be set before this function is called.
    const int chrome =
        picker->sizeHint().width() - std::max(width(picker->minimumDate()), width(picker->maximumDate()));
    int widest = 0;
    // 2024 is a leap year, so days 0 to 365 run from 1 January to 31 December with 29 February
    // included.
    const QDate first(2024, 1, 1);
    for (int day = 0; day < 366; ++day) {
        widest = std::max(widest, width(first.addDays(day)));
    }
    picker->setMinimumWidth(widest + chrome);
}

} // namespace

WaitCommandPage::WaitCommandPage(const CommandPageEnvironment& environment, QWidget* parent)
    : CommandPage(environment, parent), m_page(InitialWaitPage(UtcToLocal(environment.UtcNow()))) {
    const DialogUnits units(this);
    auto* grid = new QGridLayout(this);
    // Column 0 serves as the indent: the radio buttons span it from the left edge, while the
    // labels and fields below them start in column 1 or 2.
    const int indent = units.X(12);
    grid->setColumnMinimumWidth(0, indent);

    m_dateTimeRadio = new QRadioButton(QStringLiteral("Date and Time"), this);
    m_dateTimeRadio->setObjectName(QStringLiteral("dateTimeRadio"));
    m_dateLabel = new QLabel(QStringLiteral("Date:"), this);
    m_timeLabel = new QLabel(QStringLiteral("Time: "), this);
    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("date"));
    m_date->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    m_date->setDateRange(QDate(kFirstPickerYear, 1, 1), QDate(kLastPickerYear, 12, 31));
    FitToLongestDate(m_date);
    m_time = NewTimePicker(this, "time");
    m_onlyTime = new QCheckBox(QStringLiteral("Use only time information"), this);
    m_onlyTime->setObjectName(QStringLiteral("onlyTime"));
    grid->addWidget(m_dateTimeRadio, 0, 0, 1, 4);
    grid->addWidget(m_dateLabel, 1, 1);
    // The left alignment keeps the picker at its own width instead of stretching it over both
    // columns.
    grid->addWidget(m_date, 1, 2, 1, 2, Qt::AlignLeft);
    grid->addWidget(m_timeLabel, 2, 1);
    grid->addWidget(m_time, 2, 2);
    grid->addWidget(m_onlyTime, 3, 1, 1, 3);

    m_periodRadio = new QRadioButton(QStringLiteral("Period"), this);
    m_periodRadio->setObjectName(QStringLiteral("periodRadio"));
    m_daysLabel = new QLabel(QStringLiteral("Day(s):"), this);
    m_periodLabel = new QLabel(QStringLiteral("Duration: "), this);
    m_days = NumericEdit(this, kWaitDaysField);
    m_days->setObjectName(QStringLiteral("days"));
    m_days->setFixedWidth(units.X(24));
    m_periodTime = NewTimePicker(this, "periodTime");
    grid->addWidget(m_periodRadio, 4, 0, 1, 4);
    grid->addWidget(m_daysLabel, 5, 1);
    grid->addWidget(m_days, 5, 2, Qt::AlignLeft);
    grid->addWidget(m_periodLabel, 6, 1);
    grid->addWidget(m_periodTime, 6, 2);

    m_durationRadio = new QRadioButton(QStringLiteral("Duration"), this);
    m_durationRadio->setObjectName(QStringLiteral("durationRadio"));
    m_durationTime = NewTimePicker(this, "durationTime");
    grid->addWidget(m_durationRadio, 7, 0, 1, 4);
    grid->addWidget(m_durationTime, 8, 2);
    // The empty row 9 and column 3 take the spare space, so the fields stay together at the top
    // left.
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(9, 1);

    // The signal is clicked, not toggled, because setChecked in Show emits toggled but not
    // clicked. Listening to toggled would call Change again from inside Show.
    connect(m_dateTimeRadio, &QRadioButton::clicked, this,
            [this] { Change([](WaitPage& page) { ChooseWait(page, WaitChoice::kDateTime); }); });
    connect(m_periodRadio, &QRadioButton::clicked, this,
            [this] { Change([](WaitPage& page) { ChooseWait(page, WaitChoice::kPeriod); }); });
    connect(m_durationRadio, &QRadioButton::clicked, this,
            [this] { Change([](WaitPage& page) { ChooseWait(page, WaitChoice::kDuration); }); });
    connect(m_onlyTime, &QCheckBox::clicked, this, [this] { Change(ToggleOnlyTime); });
    // Comes last because Show writes to nearly every widget created above.
    Show(m_page);
}

WaitPage WaitCommandPage::Values() const {
    // Starts from m_page because the choice and the only-time flag are not read from the widgets;
    // they change only through the click handlers and Show. A new field with a widget of its own
    // must be read here, or the next Change loses what the user entered.
    WaitPage page = m_page;
    const QDate date = m_date->date();
    page.date = {date.year(), date.month(), date.day()};
    page.timeOfDay = SecondsOf(m_time->time());
    page.days = EditText(m_days);
    page.periodTime = SecondsOf(m_periodTime->time());
    page.durationTime = SecondsOf(m_durationTime->time());
    return page;
}

void WaitCommandPage::Change(const std::function<void(WaitPage&)>& change) {
    // The widgets are read first, since Show rewrites all of them and would otherwise discard
    // dates, times and days entered since the last call.
    m_page = Values();
    change(m_page);
    Show(m_page);
}

void WaitCommandPage::Show(const WaitPage& page) {
    // Change passes m_page itself, so the parameter may be the same object as the member.
    m_page = page;
    m_dateTimeRadio->setChecked(page.choice == WaitChoice::kDateTime);
    m_periodRadio->setChecked(page.choice == WaitChoice::kPeriod);
    m_durationRadio->setChecked(page.choice == WaitChoice::kDuration);
    m_date->setDate(QDate(page.date.year, page.date.month, page.date.day));
    m_time->setTime(TimeOfSeconds(page.timeOfDay));
    m_onlyTime->setChecked(page.onlyTime);
    SetEditText(m_days, page.days, kWaitDaysField.maxLength);
    m_periodTime->setTime(TimeOfSeconds(page.periodTime));
    m_durationTime->setTime(TimeOfSeconds(page.durationTime));

    const WaitStates states = StatesOf(page);
    m_dateLabel->setEnabled(states.dateGroup);
    m_timeLabel->setEnabled(states.dateGroup);
    m_time->setEnabled(states.dateGroup);
    m_onlyTime->setEnabled(states.dateGroup);
    // The date picker follows its own flag, apart from the rest of the date group.
    m_date->setEnabled(states.datePicker);
    m_daysLabel->setEnabled(states.periodGroup);
    m_periodLabel->setEnabled(states.periodGroup);
    EnableEdit(m_days, states.periodGroup);
    m_periodTime->setEnabled(states.periodGroup);
    m_durationTime->setEnabled(states.durationPicker);
}

void WaitCommandPage::LoadCommand(const CommandRecord& record) {
    // LoadWait starts from the current values, so a field it leaves alone keeps what the page
    // shows.
    WaitPage page = Values();
    LoadWait(record, page, Environment().UtcNow());
    Show(page);
}

bool WaitCommandPage::StoreCommand(CommandRecord& record) {
    // Stores what the widgets hold now, not m_page, which may lag behind typed input. The result
    // is true in every case.
    StoreWait(Values(), record);
    return true;
}

} // namespace ondara
