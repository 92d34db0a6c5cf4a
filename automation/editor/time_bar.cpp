/*
 * Builds a strip with two mode buttons and two clocks, and refreshes the clocks on request. The
 * bar has no timer and connects no button itself, so its owner must do both; the clocks stay blank
 * until the first UpdateClock.
 */
#include "automation/editor/time_bar.h"

#include "automation/editor/frame_rules.h"
#include "common/widgets/color_ref.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/text_colour.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ondara {

namespace {

// ColorRef keeps blue in its high byte: 0x800000 is blue 128 without red or green, hence navy.
constexpr ColorRef kChosenClock = 0x800000;
constexpr ColorRef kOtherClock = 0x646464;

// Copies the fields as they stand without converting the time zone, so the caller passes a time
// already in UTC or local time.
DateTime FromQt(const QDateTime& time) {
    const QDate d = time.date();
    const QTime t = time.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
}

} // namespace

TimeBar::TimeBar(QWidget* parent) : QWidget(parent) {
    setObjectName("timeBar");
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    setFont(font);
    const DialogUnits du(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(du.X(2), 0, du.X(2), 0);
    layout->setSpacing(du.X(2));
    m_edit = new QPushButton(QStringLiteral("Edit Mode"), this);
    m_edit->setObjectName("editModeButton");
    m_exec = new QPushButton(QStringLiteral("Exec Mode"), this);
    m_exec->setObjectName("execModeButton");
    for (QPushButton* button : {m_edit, m_exec}) {
        // A click on a button leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumHeight(du.Y(11));
    }
    m_edit->setMinimumWidth(std::max(du.X(35), m_edit->sizeHint().width()));
    m_exec->setMinimumWidth(std::max(du.X(38), m_exec->sizeHint().width()));
    m_local = new QLabel(this);
    m_local->setObjectName("localClock");
    m_utc = new QLabel(this);
    m_utc->setObjectName("utcClock");
    for (QLabel* clock : {m_local, m_utc}) {
        clock->setAlignment(Qt::AlignCenter);
        clock->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        clock->setMinimumHeight(du.Y(12));
        // A widget on a toolbar draws in the button-text colour unless told otherwise, which
        // would hide the time reference's colours.
        clock->setForegroundRole(QPalette::WindowText);
        // Some room between the text and the sunken edge.
        clock->setMargin(du.X(2));
    }
    m_local->setMinimumWidth(du.X(110));
    m_utc->setMinimumWidth(du.X(105));
    layout->addWidget(m_edit);
    layout->addWidget(m_exec);
    layout->addWidget(m_local);
    layout->addWidget(m_utc);
}

void TimeBar::UpdateClock(bool useLocalTime) {
    // Both clocks come from this single reading, so they cannot show different seconds.
    const QDateTime now = QDateTime::currentDateTime();
    m_utc->setText(QString::fromStdString(ClockText(true, FromQt(now.toUTC()))));
    m_local->setText(QString::fromStdString(ClockText(false, FromQt(now.toLocalTime()))));
    SetTextColour(m_local, useLocalTime ? kChosenClock : kOtherClock);
    SetTextColour(m_utc, useLocalTime ? kOtherClock : kChosenClock);
    // Room for the longest clock text, whatever font the system gives.
    for (QLabel* clock : {m_local, m_utc}) {
        // The minimum only grows: if a text needs 130 pixels and the next one 125, it stays at 130
        // and the bar does not jitter.
        clock->setMinimumWidth(std::max(clock->minimumWidth(), clock->sizeHint().width()));
    }
}

} // namespace ondara
