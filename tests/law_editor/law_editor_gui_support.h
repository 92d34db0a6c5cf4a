/*
 * Gives the law editor tests a shown dialog on its own data and the user actions to drive it.
 * EditorFixture builds the image and the dialog, and the helpers then send clicks and keys to its
 * widgets. The input helpers end by processing events, so a test can check the result on the next
 * line.
 */
#pragma once

// Driving the law editor offscreen: clicks, typing, and the gallery's pictures.

#include "main_program/controls/en_tab_widget.h"
#include "main_program/controls/law_name_list.h"
#include "main_program/controls/numeric_input.h"
#include "main_program/controls/skin_button.h"
#include "main_program/controls/start_stop_captions.h"
#include "main_program/parameters/law_editor_dialog.h"
#include "main_program/parameters/law_parameters_page.h"
#include "main_program/parameters/law_table.h"
#include "tests/law_editor_rules/law_test_support.h"
#include "tests/support/recording_help.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace ondara::test {

// The gallery keeps one picture per state for review.
inline void Keep(QWidget& w, const char* name) {
    // The macro must be a string literal set by the build, because QStringLiteral takes nothing
    // else.
    const QString dir = QStringLiteral(ONDARA_LAW_GALLERY_DIR);
    QDir().mkpath(dir);
    w.grab().toImage().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

inline void KeepImage(const QImage& image, const char* name) {
    const QString dir = QStringLiteral(ONDARA_LAW_GALLERY_DIR);
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

inline void Click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
    QApplication::processEvents();
}

// Replaces a field's text by typing, as a user does.
inline void TypeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    // An empty text would send no key at all and leave the old text in place, so Delete removes
    // the selection instead.
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Delete);
    } else {
        QTest::keyClicks(field, text);
    }
    QApplication::processEvents();
}

// Chooses a law type in the type list with the keyboard.
inline void ChooseType(QComboBox* combo, int item) {
    // Moves one entry at a time, so the types in between are chosen on the way. The list must be
    // enabled and hold the item, or the index never reaches it and the loop does not end.
    while (combo->currentIndex() < item) {
        QTest::keyClick(combo, Qt::Key_Down);
    }
    while (combo->currentIndex() > item) {
        QTest::keyClick(combo, Qt::Key_Up);
    }
    QApplication::processEvents();
}

inline void ClickTab(LawEditorDialog& dialog, int tab) {
    QTabBar* bar = dialog.Tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    QApplication::processEvents();
}

inline void ClickRow(LawEditorDialog& dialog, int row) {
    gxListCtrl* list = dialog.List();
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    // visualItemRect gives viewport coordinates, so the click goes to the viewport.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QApplication::processEvents();
}

// A shown editor on one table of its own image.
struct EditorFixture {
    // The dialog is built in the body, when the image and help it uses exist. It is declared last
    // and so destroyed first, before them.
    explicit EditorFixture(int mode, int selection = 0, bool fromUnitary = true) {
        dialog = std::make_unique<LawEditorDialog>(mode, LawTableOf(*image, mode), selection, fromUnitary, 0,
                                                   guiReady, help);
        dialog->show();
        QApplication::processEvents();
    }
    std::atomic<bool> guiReady{true};
    std::unique_ptr<ContextImage> image = DefaultImage();
    RecordingHelp help;
    std::unique_ptr<LawEditorDialog> dialog;
};

} // namespace ondara::test
