/*
 * Drives a CACEdit field and its drop-down list with simulated keys and mouse events inside a real
 * dialog, and checks the entries shown, the text written and the moment the list goes away. The
 * fixture owns the history and the completion switch that the field works with, and reaches the
 * list through the field. Tests that type call ShowFocused first, so that the dialog is active and
 * the field has the focus. Where the list closes with a delay, the tests wait for it instead of
 * checking at once.
 */
#include "main_program/controls/ac_edit.h"
#include "main_program/controls/ac_list_wnd.h"
#include "tests/controls/dialog_fixture.h"

#include <QSignalSpy>

namespace ondara {
namespace {

class AcEditTest : public test::DialogFixture {
protected:
    AcEditTest() {
        m_field = Add(new CACEdit(&m_dialog));
        // The history goes in by address and the switch by reference, so a test can change either
        // one later without attaching the field again.
        m_field->AttachToControl(&m_history);
        m_field->Init(kAcShowAllOnNavigate, nullptr, m_active);
    }

    void ShowFocused() {
        Show();
        FocusOn(m_field);
    }

    CACListWnd* List() const { return m_field->List(); }
    std::vector<std::string> Shown() const { return List()->Model().Shown(); }
    QPoint EntryCenter(int entry) const { return List()->EntryRect(entry).center(); }

    AcHistory m_history{"Server1", "server2", "Host"};
    std::atomic<bool> m_active{true};
    CACEdit* m_field;
};

TEST_F(AcEditTest, TypingShowsMatchingEntriesSortedWithoutCase) {
    ShowFocused();
    // Init was given only kAcShowAllOnNavigate; the field brings in kAcListCompletion by itself.
    EXPECT_EQ(m_field->ModeFlags(), kAcShowAllOnNavigate | kAcListCompletion);
    QTest::keyClicks(m_field, "ser");
    ASSERT_TRUE(m_field->ListVisible());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Server1", "server2"}));
    // The list is a window of its own, placed in screen coordinates, hence the mapping of the
    // field's lower left corner.
    EXPECT_EQ(List()->geometry().topLeft(), m_field->mapToGlobal(QPoint(0, m_field->height())));
    EXPECT_EQ(QApplication::focusWidget(), m_field) << "the list never takes the focus";
    m_field->clear();
    QTest::keyClicks(m_field, "x");
    EXPECT_FALSE(m_field->ListVisible());
}

TEST_F(AcEditTest, NavigationKeysWalkTheWholeHistory) {
    ShowFocused();
    QSignalSpy notes(m_field, &CACEdit::acNotify);
    QTest::keyClick(m_field, Qt::Key_Down);
    ASSERT_TRUE(m_field->ListVisible()) << "Down in an empty field lists everything";
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Host", "Server1", "server2"}));
    EXPECT_EQ(m_field->text(), QString());

    // The keys walk a ring of Host, Server1, server2: the first Down takes Host, Up wraps round to
    // server2, Down wraps back to Host, End jumps to the last entry and Down wraps once more.
    const struct {
        Qt::Key key;
        const char* text;
    } steps[] = {{Qt::Key_Down, "Host"},
                 {Qt::Key_Up, "server2"},
                 {Qt::Key_Down, "Host"},
                 {Qt::Key_End, "server2"},
                 {Qt::Key_Down, "Host"}};
    for (const auto& step : steps) {
        QTest::keyClick(m_field, step.key);
        EXPECT_EQ(m_field->text().toStdString(), step.text);
        EXPECT_EQ(m_field->cursorPosition(), m_field->text().size());
        EXPECT_TRUE(m_field->ListVisible()) << "a written entry does not filter again";
    }
    EXPECT_TRUE(notes.contains(QVariantList{kAcNotifyPicked}));
}

TEST_F(AcEditTest, EnterAndEscapeCloseTheListBeforeTheDialogSeesThem) {
    ShowFocused();
    QSignalSpy accepted(&m_dialog, &QDialog::accepted);
    QSignalSpy rejected(&m_dialog, &QDialog::rejected);
    QTest::keyClicks(m_field, "h");
    ASSERT_TRUE(m_field->ListVisible());
    QTest::keyClick(m_field, Qt::Key_Escape);
    EXPECT_FALSE(m_field->ListVisible());
    // The text is now "ho", which still matches Host, so typing on reopens the list that Esc
    // closed.
    QTest::keyClicks(m_field, "o");
    ASSERT_TRUE(m_field->ListVisible());
    QTest::keyClick(m_field, Qt::Key_Return);
    EXPECT_FALSE(m_field->ListVisible());
    // Esc and Return were each used up by closing the list, so neither may have ended the dialog.
    EXPECT_EQ(accepted.count() + rejected.count(), 0);
    QTest::keyClick(m_field, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1) << "with the list closed Esc reaches the dialog";
}

TEST_F(AcEditTest, AClickPicksAnEntryAndTheListHidesLater) {
    ShowFocused();
    QTest::keyClicks(m_field, "s");
    ASSERT_TRUE(m_field->ListVisible());
    QSignalSpy notes(m_field, &CACEdit::acNotify);
    // Entry 1 is the second match for "s", after Server1.
    QTest::mouseClick(List(), Qt::LeftButton, {}, EntryCenter(1));
    EXPECT_EQ(m_field->text(), QStringLiteral("server2"));
    EXPECT_TRUE(notes.contains(QVariantList{kAcNotifyPicked}));
    EXPECT_TRUE(m_field->ListVisible()) << "the pick stays visible for a moment";
    // The list goes away by itself after a pick. The wait ends as soon as it does; 5000 ms is only
    // the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_field->ListVisible(); }, 5000));
}

TEST_F(AcEditTest, ListHeightFollowsMatchesUpToEightRows) {
    m_history.clear();
    for (int i = 0; i < 20; ++i) {
        m_history.push_back("10.0.0." + std::to_string(i));
    }
    m_history.push_back("192.168.0.1");
    m_history.push_back("192.168.0.2");
    m_history.push_back("192.168.0.3");
    ShowFocused();
    const int item = List()->ItemHeight();
    QTest::keyClicks(m_field, "10");
    ASSERT_TRUE(m_field->ListVisible());
    // Twenty entries match "10" but only eight rows are shown, so the rest need the scroll bar.
    // The 2 is the one-pixel border at top and bottom.
    EXPECT_EQ(List()->height(), 8 * item + 2);
    EXPECT_TRUE(List()->ScrollBarShown());
    m_field->clear();
    QTest::keyClicks(m_field, "192");
    // The three 192 entries fit without scrolling, so the list shrinks to them.
    EXPECT_EQ(List()->height(), 3 * item + 2);
    EXPECT_FALSE(List()->ScrollBarShown());
}

TEST_F(AcEditTest, AUserSizeLastsForTheLifeOfTheField) {
    ShowFocused();
    QTest::keyClicks(m_field, "s");
    ASSERT_TRUE(m_field->ListVisible());
    const QSize before = List()->size();
    const QPoint grip = List()->GripRect().center();
    // Drags the grip 60 pixels right and 70 down. The test asks only that the size changes, not by
    // how much.
    QTest::mousePress(List(), Qt::LeftButton, {}, grip);
    QTest::mouseMove(List(), grip + QPoint(60, 70));
    QTest::mouseRelease(List(), Qt::LeftButton, {}, grip + QPoint(60, 70));
    const QSize sized = List()->size();
    ASSERT_NE(sized, before);
    EXPECT_TRUE(List()->HasUserSize());
    m_field->clear();
    QTest::keyClicks(m_field, "h");
    ASSERT_TRUE(m_field->ListVisible());
    // Host is the only match for "h" and would by itself give a one-row list; the dragged size
    // takes precedence over the match count.
    EXPECT_EQ(List()->size(), sized) << "one match, same user size";
}

TEST_F(AcEditTest, MovingTheDialogClosesTheList) {
    ShowFocused();
    QTest::keyClicks(m_field, "s");
    ASSERT_TRUE(m_field->ListVisible());
    // The move reaches the field as an event, so the closing is awaited.
    m_dialog.move(m_dialog.pos() + QPoint(40, 30));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_field->ListVisible(); }, 5000));
}

TEST_F(AcEditTest, RightClickOrAClosedDialogHidesTheList) {
    ShowFocused();
    QTest::keyClicks(m_field, "s");
    ASSERT_TRUE(m_field->ListVisible());
    QTest::mouseClick(List(), Qt::LeftButton, {}, QPoint(0, 1)); // (0, 0) means the centre
    EXPECT_FALSE(m_field->ListVisible()) << "a click on the border, outside the entries";
    QTest::keyClicks(m_field, "e");
    ASSERT_TRUE(m_field->ListVisible());
    QTest::mouseClick(List(), Qt::RightButton, {}, EntryCenter(0));
    EXPECT_FALSE(m_field->ListVisible());
    // The right click landed on an entry, yet the typed text stays: it dismisses the list without
    // picking.
    EXPECT_EQ(m_field->text(), QStringLiteral("se"));

    QTest::keyClicks(m_field, "r");
    ASSERT_TRUE(m_field->ListVisible());
    m_dialog.hide();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_field->ListVisible(); }, 5000));
}

TEST_F(AcEditTest, HistoryEntriesAreAddedOnceByExactText) {
    m_field->AddHistoryEntry("Host");
    m_field->AddHistoryEntry("host");
    m_field->AddHistoryEntry("");
    m_field->AddHistoryEntry(" ");
    // Host was there already, host differs in case and counts as new, and the empty and blank
    // texts are refused. The fixture's own vector changes because the field works on it directly.
    EXPECT_EQ(m_history, (AcHistory{"Server1", "server2", "Host", "host"}));
    m_field->ClearHistory();
    EXPECT_TRUE(m_history.empty());

    // With no history attached, both calls must simply do nothing.
    CACEdit unattached;
    unattached.AddHistoryEntry("x");
    unattached.ClearHistory();
    EXPECT_FALSE(unattached.IsAttached());
}

TEST_F(AcEditTest, FieldTakesAtMostEightyCharacters) {
    ShowFocused();
    QTest::keyClicks(m_field, QString(100, QLatin1Char('z')));
    EXPECT_EQ(m_field->text().size(), 80);
}

TEST_F(AcEditTest, SwitchedOffCompletionLeavesAPlainEdit) {
    ShowFocused();
    // The switch is flipped after Init and still takes effect, so the field has to look at it
    // while in use. With completion off, Home goes back to being a caret key.
    m_active = false;
    QTest::keyClicks(m_field, "ser");
    EXPECT_FALSE(m_field->ListVisible());
    QTest::keyClick(m_field, Qt::Key_Home);
    EXPECT_EQ(m_field->cursorPosition(), 0) << "Home moves the caret";
}

TEST_F(AcEditTest, ProgramWritesAreNotUserEdits) {
    ShowFocused();
    QSignalSpy edited(m_field, &CACEdit::userEdited);
    QTest::keyClicks(m_field, "a");
    EXPECT_EQ(edited.count(), 1);
    FocusOn(m_other);
    // The flag lasts for one change: the first setText uses it up, so the second one opens the
    // list, even with the focus on another widget.
    m_field->SetSuppressCompletion(true);
    m_field->setText("ser");
    EXPECT_FALSE(m_field->ListVisible()) << "a suppressed change opens no list";
    EXPECT_FALSE(m_field->SuppressCompletion());
    EXPECT_EQ(edited.count(), 1);
    m_field->setText("se");
    ASSERT_TRUE(m_field->ListVisible());
    m_field->ShowDropDown(false);
    EXPECT_FALSE(m_field->ListVisible());
}

} // namespace
} // namespace ondara
