#pragma once

// Drives the Insert/Modify Command dialog and its pages offscreen with real key and mouse
// events, and reads back what a page shows.

#include "automation/editor/command_page.h"
#include "automation/editor/edit_command_dialog.h"
#include "common/prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/recording_prompt.h"

namespace ondara::test {

// The fixed clock of the tests: 9 March 2024, 17:45:30 UTC.
inline DateTime TestUtcNow() {
    return {2024, 3, 9, 17, 45, 30, 0};
}

inline CommandPageEnvironment TestEnvironment() {
    CommandPageEnvironment environment;
    environment.utcNow = TestUtcNow;
    environment.chooseFile = [](QWidget*, const PageFileRequest&) { return std::optional<std::string>(); };
    return environment;
}

inline void Type(QWidget* widget, const QString& text) {
    widget->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(widget, text);
}

// Leaves a field the way a user does, so its range check runs.
inline void Leave(QWidget* widget) {
    widget->clearFocus();
    QApplication::processEvents();
}

inline void TypeAndLeave(QWidget* widget, const QString& text) {
    Type(widget, text);
    Leave(widget);
}

// Replaces a field's text as a user does: the old text erased with Backspace, the new one typed.
inline void Retype(QLineEdit* edit, const QString& text) {
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(edit, Qt::Key_End);
    for (qsizetype i = edit->text().size(); i > 0; --i) {
        QTest::keyClick(edit, Qt::Key_Backspace);
    }
    QTest::keyClicks(edit, text);
}

// Clicks a list item by its text.
inline void ClickItem(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text.toStdString();
    list->scrollToItem(items.front());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(items.front()).center());
    // The page fills its lists again on every selection.
    ASSERT_NE(list->currentItem(), nullptr) << text.toStdString();
    ASSERT_EQ(list->currentItem()->text(), text);
}

inline void Click(QAbstractButton* button) {
    ASSERT_TRUE(button->isVisible()) << button->text().toStdString();
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    // A check box or radio reacts to its indicator and caption only, not to the whole widget.
    QPoint point = button->rect().center();
    if (qobject_cast<QCheckBox*>(button) != nullptr || qobject_cast<QRadioButton*>(button) != nullptr) {
        point.setX(std::min(8, button->width() / 2));
    }
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, point);
}

// Chooses a list entry with the keyboard, as CBN_SELCHANGE comes from a user.
inline void Choose(QComboBox* list, int index) {
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i) {
        QTest::keyClick(list, Qt::Key_Down);
    }
    ASSERT_EQ(list->currentIndex(), index);
}

inline void ChooseText(QComboBox* list, const QString& text) {
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    Choose(list, index);
}

// Types "HH:mm:ss" into a time picker, one section at a time.
inline void TypeTime(QDateTimeEdit* picker, const QString& hhmmss) {
    picker->setFocus(Qt::TabFocusReason);
    const QStringList parts = hhmmss.split(QLatin1Char(':'));
    const QDateTimeEdit::Section sections[] = {QDateTimeEdit::HourSection, QDateTimeEdit::MinuteSection,
                                               QDateTimeEdit::SecondSection};
    for (int i = 0; i < 3; ++i) {
        picker->setSelectedSection(sections[i]);
        QTest::keyClicks(picker, parts[i]);
    }
    ASSERT_EQ(picker->time().toString(QStringLiteral("HH:mm:ss")), hhmmss);
}

// Steps a date picker's section with the arrow keys (the weekday of a long date follows).
inline void StepDate(QDateTimeEdit* picker, QDateTimeEdit::Section section, int steps) {
    picker->setFocus(Qt::TabFocusReason);
    // The last section of the kind: the day of the month comes after the weekday.
    for (int i = picker->sectionCount() - 1; i >= 0; --i) {
        if (picker->sectionAt(i) == section) {
            picker->setCurrentSectionIndex(i);
            break;
        }
    }
    for (int i = 0; i < std::abs(steps); ++i) {
        QTest::keyClick(picker, steps > 0 ? Qt::Key_Up : Qt::Key_Down);
    }
}

inline void StepDateTo(QDateTimeEdit* picker, const QDate& target) {
    StepDate(picker, QDateTimeEdit::YearSection, target.year() - picker->date().year());
    StepDate(picker, QDateTimeEdit::MonthSection, target.month() - picker->date().month());
    StepDate(picker, QDateTimeEdit::DaySection, target.day() - picker->date().day());
    ASSERT_EQ(picker->date(), target);
}

// What a page shows, control by control: texts, check states, choices, list items, and whether
// each control is enabled and visible. The lines are sorted: showing a stacked page raises it,
// which changes the order of the children.
inline std::string Snapshot(const QWidget* page) {
    std::vector<std::string> lines;
    for (const QWidget* widget : page->findChildren<QWidget*>()) {
        std::string line;
        if (const auto* edit = qobject_cast<const QLineEdit*>(widget);
            edit != nullptr && qobject_cast<const QDateTimeEdit*>(widget->parentWidget()) == nullptr &&
            qobject_cast<const QComboBox*>(widget->parentWidget()) == nullptr) {
            line = "edit '" + edit->text().toStdString() + "'";
        } else if (const auto* picker = qobject_cast<const QDateTimeEdit*>(widget)) {
            line = "picker " + picker->text().toStdString();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
                   button != nullptr && (qobject_cast<const QCheckBox*>(widget) != nullptr ||
                                         qobject_cast<const QRadioButton*>(widget) != nullptr)) {
            line = "check '" + button->text().toStdString() + "' " + (button->isChecked() ? "on" : "off");
        } else if (const auto* list = qobject_cast<const QComboBox*>(widget)) {
            line = "list '" + list->currentText().toStdString() + "' of " + std::to_string(list->count());
        } else if (const auto* items = qobject_cast<const QListWidget*>(widget)) {
            line = "items";
            for (int i = 0; i < items->count(); ++i) {
                line += " '" + items->item(i)->text().toStdString() + "'";
            }
        } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
            line = "group '" + group->title().toStdString() + "'";
        } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            line = "label '" + label->text().toStdString() + "'";
        } else {
            continue;
        }
        lines.push_back(line + (widget->isEnabled() ? "" : " disabled") +
                        (widget->isVisibleTo(page) ? "" : " hidden"));
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// Finds a named control of the page.
template <typename W> W* Find(const QWidget* page, const char* name) {
    W* widget = page->findChild<W*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// A shown, active dialog.
inline std::unique_ptr<EditCommandDialog> OpenDialog(const CommandEditRequest& request,
                                                     const CommandPageEnvironment& environment) {
    auto dialog = std::make_unique<EditCommandDialog>(request, environment);
    dialog->show();
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    return dialog;
}

} // namespace ondara::test
