#pragma once

// A connection-parameter page's header menus and row lists, driven with the mouse and keyboard.

#include "main_program/pages/row_edit_commands.h"
#include "tests/support/gui_test.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

namespace ondara::test {

// Opens a header's menu with a click near its left edge.
inline void OpenHeaderMenuOf(QLineEdit* header) {
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, QPoint(8, header->height() / 2));
}

// Clicks a menu item of the page's header menu that is open.
template <typename Page> void ChooseFromOpenMenuOf(Page* page, EditCommand command) {
    ASSERT_TRUE(WaitUntil([&] { return page->OpenMenu() != nullptr; }));
    QMenu* menu = page->OpenMenu();
    for (QAction* action : menu->actions()) {
        if (action->text() == QLatin1String(EditCommandText(command))) {
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
            ASSERT_TRUE(WaitUntil([menu] { return !menu->isVisible(); }));
            // The closed menu leaves the activation behind on the offscreen platform.
            page->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(page));
            return;
        }
    }
    FAIL() << "no menu item " << EditCommandText(command);
}

// Picks an item of a row's list with the keyboard, as a change the user makes.
inline void ChooseItem(QComboBox* box, int index) {
    box->setFocus(Qt::TabFocusReason);
    while (box->currentIndex() < index) {
        QTest::keyClick(box, Qt::Key_Down);
    }
    while (box->currentIndex() > index) {
        QTest::keyClick(box, Qt::Key_Up);
    }
    QApplication::processEvents();
}

} // namespace ondara::test
