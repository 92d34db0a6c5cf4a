/*
 * Puts edit fields into a dialog with an OK button and checks what they let in, when they turn red
 * and how they hold OK back. Each field is set up through its option bits; text then arrives by
 * keys, paste, drop, input method or setText, and a range check follows from CheckRange, a loss of
 * focus, Enter or a change of the enabled state. Two results are kept apart: markedInvalid goes
 * with the red text, while countedInvalid is the field's share in the count of its parent. OK is
 * enabled again when that count is back at zero.
 */
#include "common/widgets/invalid_field_count.h"
#include "common/widgets/my_edit.h"
#include "tests/controls/dialog_fixture.h"
#include "tests/controls/insertion_ways.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>
#include <cstddef>
#include <memory>

namespace ondara {
namespace {

// Reads the Active colour group by name, so the answer does not depend on whether the test window
// is the active one.
QColor TextColor(const QWidget* w) {
    return w->palette().color(QPalette::Active, QPalette::Text);
}

// An integer field for 1 to 65535; a float holds both limits exactly. ApplyOptions comes last,
// once the option bits are set.
void MakePort(CMyEdit* edit) {
    EditOptions& o = edit->options();
    o.keyFilter = o.charFilter = o.integerMode = 1;
    o.minValue = 1.0f;
    o.maxValue = 65535.0f;
    o.signalErrors = 1;
    edit->ApplyOptions();
}

class MyEditTest : public test::DialogFixture {
protected:
    CMyEdit* AddPort() {
        auto* edit = Add(new CMyEdit(&m_dialog));
        MakePort(edit);
        // Beeps go to a counter instead of the speaker, so a test can tell how many a check gave.
        edit->SetBeep([this] { ++m_beeps; });
        return edit;
    }

    int m_beeps = 0;
};

TEST_F(MyEditTest, TypedCharactersAreFiltered) {
    struct Case {
        const char* name;
        void (*setup)(EditOptions&);
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"real keeps one point", [](EditOptions& o) { o.keyFilter = o.charFilter = o.realMode = 1; }, "1.2.3",
         "1.23"},
        {"integer drops minus", [](EditOptions& o) { o.keyFilter = o.charFilter = o.integerMode = 1; }, "-5",
         "5"},
        {"hex drops non-hex",
         [](EditOptions& o) {
             // Both "x" and "G" are refused while the rest goes in, so "0xfG9" leaves "0f9".
             o.keyFilter = o.charFilter = 1;
             o.hexMode = 1;
         },
         "0xfG9", "0f9"},
        {"unfiltered takes all", [](EditOptions&) {}, "a-1.", "a-1."},
    };
    Show();
    for (const Case& c : cases) {
        // A new field for each case, gone at the end of the round, so neither text nor options
        // carry over to the next one.
        CMyEdit edit(&m_dialog);
        c.setup(edit.options());
        edit.ApplyOptions();
        QTest::keyClicks(&edit, c.typed);
        EXPECT_EQ(edit.text().toStdString(), c.expected) << c.name;
    }
}

TEST_F(MyEditTest, EditingKeysWorkInAFilteredFieldAndAPasteGoesThroughTheFilter) {
    CMyEdit* port = AddPort();
    auto* plain = Add(new CMyEdit(&m_dialog));
    Show();
    // Ctrl+A selects, so what is typed next replaces the value.
    QTest::keyClicks(port, "666");
    QTest::keyClick(port, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(port, "7");
    EXPECT_EQ(port->text(), QStringLiteral("7"));
    QTest::keyClick(port, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(port, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("7"));
    QTest::keyClick(port, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(port->text(), QString());
    // Undo has to bring back what the cut removed. A cut carried out through setText would clear
    // the line edit's undo history and leave nothing to restore.
    QTest::keyClick(port, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(port->text(), QStringLiteral("7"));

    struct Case {
        const char* clipboard;
        const char* expected; // the port's text after a paste over "12" with "2" selected
    };
    const Case cases[] = {
        {"345", "1345"},  // digits go in
        {" 34\n", "134"}, // the blanks around a copied number do not count
        {"3a", "12"},     // one refused character refuses the whole paste
        {"-3", "12"},     {"3\t4", "12"},
    };
    for (const Case& c : cases) {
        port->setText(QStringLiteral("12"));
        // With "2" selected, an accepted paste replaces it: "1" and "345" give "1345". A refused
        // paste must leave the selected "2" in place as well, so the text stays "12".
        port->setSelection(1, 1);
        QApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
        QTest::keyClick(port, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(port->text().toStdString(), c.expected) << c.clipboard;
    }
    // Shift+Insert pastes through the same filter; Insert alone and Alt+letter still type nothing.
    port->clear();
    QApplication::clipboard()->setText(QStringLiteral("123"));
    for (CMyEdit* edit : {port, plain}) {
        QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
        // Had Insert alone pasted too, the text would read "123123".
        QTest::keyClick(edit, Qt::Key_Insert);
    }
    EXPECT_EQ(port->text(), QStringLiteral("123"));
    EXPECT_EQ(plain->text(), QStringLiteral("123"));
    QTest::keyClick(port, Qt::Key_A, Qt::AltModifier);
    // Shows two things at once: Backspace works in a filtered field, and Alt+A typed nothing. Had
    // it typed a letter, Backspace would have removed that one and left "123".
    QTest::keyClick(port, Qt::Key_Backspace);
    EXPECT_EQ(port->text(), QStringLiteral("12"));
}

// Text brought by the mouse, a menu, a drop or an input method meets the filter typed text does:
// one refused character refuses it whole. An unfiltered field takes it all.
TEST_F(MyEditTest, EveryWayTextComesInGoesThroughTheFilter) {
    CMyEdit* port = AddPort();
    port->options().allowContextMenu = 1;
    port->ApplyOptions();
    auto* plain = Add(new CMyEdit(&m_dialog));
    Show();
    // As a Windows edit, a field takes no drop at all.
    port->setText(QStringLiteral("2009"));
    test::Drop(*port, QStringLiteral("1"));
    EXPECT_EQ(port->text(), QStringLiteral("2009"));
    // Made to take drops, it filters them as the rest.
    port->setAcceptDrops(true);
    plain->setAcceptDrops(true);
    struct Case {
        const char* brought;
        const char* port; // the port's text after it came into "2009"
    };
    // "1a" tells a whole refusal from a filter that drops single characters, which would have left
    // "20091".
    const Case cases[] = {{"a", "2009"}, {"1a", "2009"}, {"-1", "2009"}, {"1", "20091"}};
    for (const test::InsertionWay& way : test::kInsertionWays) {
        for (const Case& c : cases) {
            port->setText(QStringLiteral("2009"));
            port->setFocus();
            // Drops any selection and puts the cursor last, so an accepted "1" is appended; over a
            // selection it would replace text instead.
            port->end(false);
            way.bring(*port, QString::fromUtf8(c.brought));
            EXPECT_EQ(port->text().toStdString(), c.port) << way.name << " " << c.brought;
        }
        plain->setText(QStringLiteral("x"));
        plain->setFocus();
        plain->end(false);
        way.bring(*plain, QStringLiteral("-a."));
        EXPECT_EQ(plain->text(), QStringLiteral("x-a.")) << way.name;
    }
    // The filter goes with the options: a field that stops filtering takes letters.
    port->options().keyFilter = 0;
    // No ApplyOptions follows the cleared bit, so the bit alone must be enough to let the letter
    // in.
    port->setText(QStringLiteral("2009"));
    port->end(false);
    test::InputMethodCommit(*port, QStringLiteral("a"));
    EXPECT_EQ(port->text(), QStringLiteral("2009a"));
}

TEST_F(MyEditTest, EmptyPortIsFilledMarkedAndReleased) {
    CMyEdit* port = AddPort();
    Show();
    // The empty field reads as 0, which is below the minimum 1. It is filled with "1" but still
    // marked and counted by this first check; the second check finds the 1 in range and takes back
    // both the mark and the count.
    port->CheckRange(false);
    EXPECT_EQ(port->text(), QStringLiteral("1"));
    EXPECT_EQ(m_beeps, 1);
    EXPECT_EQ(port->options().markedInvalid, 1);
    EXPECT_EQ(port->options().countedInvalid, 1);
    EXPECT_EQ(TextColor(port), QColor(255, 0, 0));
    EXPECT_FALSE(Ok()->isEnabled());
    EXPECT_EQ(InvalidFieldsOf(&m_dialog), 1);

    port->CheckRange(false);
    EXPECT_EQ(port->options().markedInvalid, 0);
    EXPECT_EQ(port->options().countedInvalid, 0);
    EXPECT_TRUE(Ok()->isEnabled());
    EXPECT_EQ(InvalidFieldsOf(&m_dialog), 0);
}

TEST_F(MyEditTest, LeavingAnEmptiedFieldShowsZeroInRed) {
    CMyEdit* port = AddPort();
    CMyEdit* navy = AddPort();
    // The navy bit exempts the field from being filled when the focus leaves it.
    navy->options().navyText = 1;
    navy->options().integerMode = 0; // a display field: no check of its own
    Show();
    FocusOn(port);
    FocusOn(navy);
    // Leaving the field fills in "0", not the minimum as a direct check does. As 0 lies below 1,
    // the field turns red and OK goes grey.
    EXPECT_EQ(port->text(), QStringLiteral("0"));
    EXPECT_EQ(port->options().markedInvalid, 1);
    EXPECT_FALSE(Ok()->isEnabled());
    FocusOn(m_other);
    EXPECT_EQ(navy->text(), QString()) << "a navy field stays empty";
    EXPECT_EQ(InvalidFieldsOf(&m_dialog), 1);
}

TEST_F(MyEditTest, OkComesBackOnlyWhenEveryFieldIsInRange) {
    CMyEdit* a = AddPort();
    CMyEdit* b = AddPort();
    Show();
    // One value above the maximum 65535 and one below the minimum 1, so each field adds its own
    // share to the count.
    a->setText("70000");
    b->setText("0");
    a->CheckRange(false);
    b->CheckRange(false);
    EXPECT_FALSE(Ok()->isEnabled());
    a->setText("80");
    EXPECT_EQ(a->options().markedInvalid, 0) << "an edit clears the red at once";
    EXPECT_EQ(a->options().countedInvalid, 1) << "the count waits for the next check";
    a->CheckRange(false);
    // The 80 has released the share of the first field, but the second still holds its own.
    EXPECT_FALSE(Ok()->isEnabled());
    b->setText("443");
    b->CheckRange(false);
    EXPECT_TRUE(Ok()->isEnabled());
}

TEST_F(MyEditTest, EnterChecksAndReachesTheDefaultButton) {
    CMyEdit* port = AddPort();
    Show();
    QSignalSpy accepted(&m_dialog, &QDialog::accepted);
    FocusOn(port);
    QTest::keyClicks(port, "70000");
    // The digits of 70000 pass the filter one by one; the limit is not applied until Enter checks
    // the whole value.
    QTest::keyClick(port, Qt::Key_Return);
    EXPECT_EQ(port->options().markedInvalid, 1);
    EXPECT_TRUE(port->hasFocus()) << "an invalid field keeps the focus";
    EXPECT_EQ(accepted.count(), 0) << "OK is disabled";
    port->setText("8080");
    // OK is still disabled when this key arrives, because setText does not give back the count.
    // Within the one key press the check must release the field and enable OK before the default
    // button is reached.
    QTest::keyClick(port, Qt::Key_Return);
    EXPECT_FALSE(port->hasFocus());
    EXPECT_EQ(accepted.count(), 1);
}

TEST_F(MyEditTest, EmptyHexFieldBecomesDoubleZero) {
    auto* hex = Add(new CMyEdit(&m_dialog));
    hex->options().keyFilter = hex->options().charFilter = 1;
    hex->options().hexMode = 1;
    Show();
    FocusOn(hex);
    FocusOn(m_other);
    EXPECT_EQ(hex->text(), QStringLiteral("00"));
    hex->clear();
    // Enter on the keypad is a different key code from the Key_Return used elsewhere and must pad
    // the field too.
    QTest::keyClick(hex, Qt::Key_Enter);
    EXPECT_EQ(hex->text(), QStringLiteral("00"));
}

TEST_F(MyEditTest, EnableWindowChecksFirst) {
    CMyEdit* port = AddPort();
    Show();
    port->setText("70000");
    // The check has to run while the field is still enabled. Once it is disabled, an out-of-range
    // value without an enable request is ignored, and 70000 would go uncounted.
    port->EnableWindow(false);
    EXPECT_FALSE(port->isEnabled());
    EXPECT_EQ(port->options().countedInvalid, 1) << "disabling marks an out-of-range value";
    EXPECT_FALSE(Ok()->isEnabled());
    port->setEnabled(true);
    // The text is still 70000. An enable request for a field that is already enabled and counted
    // releases it although the value is out of range.
    port->EnableWindow(true);
    EXPECT_EQ(port->options().countedInvalid, 0) << "enabling an enabled counted field releases it";
    EXPECT_TRUE(Ok()->isEnabled());
    // A disabled field checked without an enable request is left alone.
    port->setEnabled(false);
    port->CheckRange(false);
    EXPECT_EQ(port->options().countedInvalid, 0);
    // A style change checks as an enable request.
    port->setEnabled(true);
    // Nothing is counted at this point and the text is still 70000, so the check set off by the
    // style change counts the field anew.
    port->setReadOnly(true);
    EXPECT_EQ(port->options().countedInvalid, 1);
}

TEST_F(MyEditTest, ClosedDialogTakesItsCountAlong) {
    // The next dialog is built where the closed one was: it must not find the old count.
    alignas(QDialog) std::byte place[sizeof(QDialog)];
    const auto countOneField = [](QDialog* dialog) {
        // The dialog owns the field and deletes it in its destructor, so no field outlives the
        // storage.
        auto* edit = new CMyEdit(dialog);
        MakePort(edit);
        edit->SetBeep([] {});
        edit->setText("0");
        edit->CheckRange(false);
    };
    QDialog* closed = std::construct_at(reinterpret_cast<QDialog*>(place));
    countOneField(closed);
    EXPECT_EQ(InvalidFieldsOf(closed), 1);
    // The array does not destroy what was built in it, so the destructor is called by hand, and
    // before the storage is used again.
    std::destroy_at(closed);
    QDialog* next = std::construct_at(reinterpret_cast<QDialog*>(place));
    // A count looked up by the bare address of the dialog would still read 1 here.
    EXPECT_EQ(InvalidFieldsOf(next), 0);
    countOneField(next);
    EXPECT_EQ(InvalidFieldsOf(next), 1);
    std::destroy_at(next);
}

TEST_F(MyEditTest, RightClickOpensNoMenuWithoutPermission) {
    CMyEdit* port = AddPort();
    Show();
    bool menuOpened = false;
    // A menu would block in its own loop; close it and note it.
    QTimer::singleShot(500, [&menuOpened] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menuOpened = true;
            popup->close();
        }
    });
    // If no menu opens, sendEvent returns without waiting. An open menu would hold it in the
    // menu's own loop, where the timer can run and close it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), port->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(port, &event);
    // An ignored context menu event would travel on to the parent widget.
    EXPECT_TRUE(event.isAccepted());
    EXPECT_FALSE(menuOpened);
}

TEST_F(MyEditTest, CaptionsForwardTheirMouseToThePage) {
    auto* caption = Add(new CMyEdit(&m_dialog));
    caption->options().arrowCursor = caption->options().greyBackground = 1;
    caption->options().forwardToSender = 1;
    caption->ApplyOptions();
    Show();
    FocusOn(m_other);
    QSignalSpy presses(caption, &CMyEdit::mousePressForwarded);
    QTest::mouseClick(caption, Qt::LeftButton, {}, QPoint(4, 3));
    ASSERT_EQ(presses.count(), 1);
    // The position arrives in the coordinates of the parent: the point (4, 3) moved by the
    // caption's own place in it.
    EXPECT_EQ(presses.at(0).at(0).toPoint(), caption->mapToParent(QPoint(4, 3)));
    QSignalSpy moves(caption, &CMyEdit::mouseMoveForwarded);
    // A move with no button held must be forwarded as well. It is sent directly, so it does not
    // depend on where the real pointer is.
    QMouseEvent move(QEvent::MouseMove, QPointF(6, 2), caption->mapToGlobal(QPointF(6, 2)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(caption, &move);
    ASSERT_EQ(moves.count(), 1);
    EXPECT_EQ(moves.at(0).at(0).toPoint(), caption->mapToParent(QPoint(6, 2)));
    EXPECT_FALSE(caption->hasFocus());
    EXPECT_EQ(caption->cursor().shape(), Qt::ArrowCursor);
}

TEST(MyEditAutomation, PagesCountPerPageAndGreyTheDialogsOk) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* page = new QWidget(&dialog);
    auto* pageLayout = new QVBoxLayout(page);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    layout->addWidget(page);
    layout->addWidget(buttons);
    CMyEdit* fields[2];
    for (CMyEdit*& field : fields) {
        // The fields are children of the page, so the count belongs to the page, while the OK
        // button they disable belongs to the dialog around it.
        field = new CMyEdit(page, EditVariant::Automation);
        field->SetBeep([] {});
        EditOptions& o = field->options();
        o.keyFilter = o.charFilter = o.integerMode = 1;
        o.minValue = 1.0f;
        // The upper limit comes from the integer bound here; maxValue is left as it is.
        o.maxInteger = 99;
        o.signalErrors = 1;
        pageLayout->addWidget(field);
    }
    QAbstractButton* ok = buttons->button(QDialogButtonBox::Ok);

    fields[0]->setText("500");
    fields[1]->setText("0");
    fields[0]->CheckRange(true);
    fields[1]->CheckRange(true);
    EXPECT_EQ(InvalidFieldsOf(page), 2);
    EXPECT_FALSE(ok->isEnabled());
    fields[0]->setText("5");
    fields[0]->CheckRange(false);
    EXPECT_FALSE(ok->isEnabled()) << "the other field is still out of range";
    fields[1]->clear();
    // A port in the tests above was filled with "1" and marked in this state. This variant leaves
    // the text empty and releases the field, which brings the count to zero.
    fields[1]->CheckRange(false);
    EXPECT_EQ(fields[1]->text(), QString()) << "an empty field stays empty and counts as valid";
    EXPECT_EQ(fields[1]->options().countedInvalid, 0);
    EXPECT_TRUE(ok->isEnabled());
}

} // namespace
} // namespace ondara
