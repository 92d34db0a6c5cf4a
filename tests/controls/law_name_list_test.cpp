/*
 * Renames laws through real key and mouse events and checks that the outcome shows in the label,
 * in the owner's table and in its count of button updates. The fake owner holds the table from
 * which the list loads its labels and in which the checks then look for the new names. The rename
 * helper opens the editor in the row, types, ends with a key and then drains the queued commit and
 * the deferred delete, so the next step meets no leftover editor.
 */
#include "common/text_field.h"
#include "main_program/controls/law_name_list.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace ondara {
namespace {

class FakeLawEditor final : public LawNameListOwner {
public:
    FakeLawEditor() {
        const char* names[] = {"Default", "Small volume", "Big", "Other"};
        for (int i = 0; i < 4; ++i) {
            CopyText(laws[i].name, names[i]);
        }
    }
    LawDefinition* PrivateLawTable() override { return laws; }
    void UpdateButtons() override { ++updates; }

    LawDefinition laws[kLawCount] = {};
    int updates = 0;
};

class LawNameListTest : public ::testing::Test {
protected:
    LawNameListTest() {
        m_list.SetOwner(&m_editor);
        m_list.LoadLaws(m_editor.laws, 4);
        m_list.resize(300, 300);
        m_list.show();
        m_list.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_list));
    }

    // Null when the current row has no editor open, which is how the tests see that an edit was
    // refused.
    QLineEdit* Editor() { return qobject_cast<QLineEdit*>(m_list.indexWidget(m_list.currentIndex())); }

    // Renames a row the way the editor's Rename command does and ends with the given key.
    void Rename(int row, const QString& text, Qt::Key endKey = Qt::Key_Return) {
        m_list.EditLabel(row);
        QLineEdit* editor = Editor();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QTest::keyClick(editor, endKey);
        // The delegate commits through a queued call, then deletes its editor later.
        QApplication::processEvents();
        // processEvents leaves deferred deletes alone, so they are sent by hand here; otherwise
        // the closed editor would live on into the next rename.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::string Label(int row) { return m_list.topLevelItem(row)->text(0).toStdString(); }

    FakeLawEditor m_editor;
    gxListCtrl m_list;
};

TEST_F(LawNameListTest, RenamesStayUniqueAndReachTheLawTable) {
    struct Case {
        int row;
        const char* typed;
        const char* label;
    };
    // The cases build on each other. "Big" clashes with row 2, so row 3 becomes "Big (1)"; "BIG
    // (1)" then clashes with that without regard to case and gets a second suffix. Row 1 may
    // change the case of its own name, as a row does not clash with itself.
    const Case cases[] = {
        {3, "Big", "Big (1)"},
        {2, "BIG (1)", "BIG (1) (1)"},
        {1, "SMALL VOLUME", "SMALL VOLUME"},
    };
    int updates = 0;
    for (const Case& c : cases) {
        Rename(c.row, c.typed);
        EXPECT_EQ(Label(c.row), c.label) << c.typed;
        EXPECT_EQ(TextString(m_editor.laws[c.row].name), c.label);
        EXPECT_EQ(m_editor.updates, ++updates);
    }
}

TEST_F(LawNameListTest, CancelledEmptiedOrUnchangedEditsStoreNothing) {
    Rename(2, "Changed", Qt::Key_Escape);
    Rename(2, "");
    Rename(2, "Big");
    EXPECT_EQ(Label(2), "Big");
    EXPECT_EQ(TextString(m_editor.laws[2].name), "Big");
    EXPECT_EQ(m_editor.updates, 0);
}

TEST_F(LawNameListTest, AClickOnTheSelectedLabelStartsTheEdit) {
    for (int row : {2, 0}) {
        QTreeWidgetItem* item = m_list.topLevelItem(row);
        m_list.setCurrentItem(item);
        const QPoint label = m_list.visualItemRect(item).center();
        QTest::mouseClick(m_list.viewport(), Qt::LeftButton, {}, label);
        // The editor may open some time after the click, hence the wait. For row 0 it runs its
        // full 3000 ms, since no editor may appear there.
        const bool opened = QTest::qWaitFor([this] { return Editor() != nullptr; }, 3000);
        EXPECT_EQ(opened, row != 0) << "row " << row;
        if (QLineEdit* editor = Editor()) {
            editor->setText(QStringLiteral("Default"));
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents();
        }
    }
    EXPECT_EQ(Label(2), "Default (1)");
    EXPECT_EQ(Label(0), "Default");
}

TEST_F(LawNameListTest, ClickingTheFirstRowEndsAnEditOfItsOwnRow) {
    m_list.EditLabel(2);
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Renamed"));
    // The click makes another row the target while row 2 is still being edited; the pending text
    // must go to row 2.
    QTest::mouseClick(m_list.viewport(), Qt::LeftButton, {},
                      m_list.visualItemRect(m_list.topLevelItem(0)).center());
    QApplication::processEvents();
    EXPECT_EQ(Label(2), "Renamed");
    EXPECT_EQ(Label(0), "Default");
    EXPECT_EQ(TextString(m_editor.laws[0].name), "Default");
}

TEST_F(LawNameListTest, FirstRowKeepsItsName) {
    m_list.EditLabel(0);
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_TRUE(m_list.OnBeginLabelEdit(0));
}

TEST_F(LawNameListTest, LongNamesFitTheNameField) {
    m_list.EditLabel(3);
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), 39);
    QTest::keyClick(editor, Qt::Key_Escape);
    // Calling the handler directly bypasses the editor's length limit, so the cut from 60 to 39
    // characters has to happen in the handler too.
    m_list.OnEndLabelEdit(3, QString(60, QLatin1Char('n')));
    EXPECT_EQ(TextString(m_editor.laws[3].name), std::string(39, 'n'));
    // Row 3 now holds 39 times "n", so this name clashes. The suffix takes 4 of the 39 places,
    // which leaves 35 for the name.
    m_list.OnEndLabelEdit(2, QString(60, QLatin1Char('n')));
    EXPECT_EQ(TextString(m_editor.laws[2].name), std::string(35, 'n') + " (1)");
}

TEST_F(LawNameListTest, ClicksBesideTheRowsKeepTheSelection) {
    m_list.setCurrentItem(m_list.topLevelItem(2));
    const QPoint below(20, m_list.viewport()->height() - 5);
    // Makes sure the point really misses the four rows, or the clicks would prove nothing.
    ASSERT_EQ(m_list.itemAt(below), nullptr);
    QTest::mouseClick(m_list.viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(m_list.viewport(), Qt::LeftButton, {}, below);
    ASSERT_EQ(m_list.selectedItems().size(), 1);
    EXPECT_EQ(m_list.selectedItems().first(), m_list.topLevelItem(2));
}

} // namespace
} // namespace ondara
