/*
 * Drives a shown LawEditorDialog with synthetic mouse and key events, then checks what its list,
 * pages, buttons and state hold and what reaches the law table behind it. Each test sets up a
 * RecordingPrompt before it builds an EditorFixture for a mode and a starting row. The prompt
 * answers the dialog's questions, with the queued answers where a test gives some and with the
 * first choice otherwise. Many expected texts and numbers come from the default laws, so a change
 * to those defaults also changes what these tests must expect.
 */
#include "main_program/controls/en_tab_widget.h"
#include "main_program/controls/html_static.h"
#include "main_program/controls/law_name_list.h"
#include "main_program/controls/skin_button.h"
#include "main_program/parameters/law_theory_page.h"
#include "tests/law_editor/law_editor_gui_support.h"
#include "tests/support/recording_prompt.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace ondara::test {
namespace {

// Column 0 holds the law's name, 1 its type and 2 its range. The row must exist, because
// topLevelItem returns null past the end.
std::string RowText(LawEditorDialog& dialog, int row, int column) {
    return dialog.List()->topLevelItem(row)->text(column).toStdString();
}

// The argument buttons is the state after the event: the left button is held for a press or a
// move, and none is held for its release.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Presses on one row, moves over the list and releases on another row.
void Drag(LawEditorDialog& dialog, int from, int to) {
    gxListCtrl* list = dialog.List();
    QWidget* viewport = list->viewport();
    // Both points are in viewport coordinates, so the events must go to the viewport and not to
    // the list itself.
    const QPoint start = list->visualItemRect(list->topLevelItem(from)).center();
    const QPoint end = list->visualItemRect(list->topLevelItem(to)).center();
    SendMouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // The pointer moves 3 pixels down and then 25 sideways before it goes to the target, so the
    // list sees a gradual drag and not one jump.
    SendMouse(viewport, QEvent::MouseMove, start + QPoint(0, 3), Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseMove, start + QPoint(25, 4), Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseMove, end, Qt::LeftButton);
    // The first law is not dragged, and nothing is dropped above it.
    const bool dropping = from > 0 && to > 0;
    // Checked while the button is still down, before the release ends the drag. For example, 4 to
    // 1 gives drop row 1, while 2 to 0 and 0 to 3 both give -1 and show no drag image.
    EXPECT_EQ(dialog.DropRow(), dropping ? to : -1);
    EXPECT_EQ(dialog.DragImage()->isVisible(), dropping);
    SendMouse(viewport, QEvent::MouseButtonRelease, end, Qt::NoButton);
    QApplication::processEvents();
}

// Mode 1 is the volume table and its row 2 is High volume. The list scales the values while the
// fields show them in full: 110000000 reads 110 MB and 1050000000 reads 1.05 GB, so the units are
// decimal. Opening must not count as a change: Save stays disabled and nothing is asked.
TEST(LawEditorDialog, OpensOnTheCallersLawWithItsType) {
    RecordingPrompt prompt{RecordingPrompt::Otherwise::First};
    EditorFixture f(1, 2);
    LawEditorDialog& d = *f.dialog;
    EXPECT_EQ(d.windowTitle(), "Ondara V2 Vareveze - Data Volume to send");
    EXPECT_EQ(d.List()->topLevelItemCount(), 4);
    EXPECT_EQ(d.List()->currentItem(), d.List()->topLevelItem(2));
    EXPECT_EQ(RowText(d, 2, 0), "High volume");
    EXPECT_EQ(RowText(d, 2, 1), "Uniform Law");
    EXPECT_EQ(RowText(d, 2, 2), "110 MB to 1.05 GB");
    EXPECT_EQ(d.TypeList()->count(), 4);
    EXPECT_EQ(d.TypeList()->currentText(), "Uniform Law");
    EXPECT_EQ(d.ParametersPage()->ParameterField(0)->text(), "110000000");
    EXPECT_EQ(d.ParametersPage()->ParameterField(1)->text(), "1050000000");
    EXPECT_EQ(d.Tabs()->currentIndex(), 0);
    EXPECT_FALSE(d.SaveButton()->isEnabled());
    EXPECT_TRUE(d.HelpButton()->isVisible());
    EXPECT_TRUE(prompt.Requests().empty());
}

// Follows one new law from the list into the image: it is added after the four default delay laws,
// turned into a Gauss law and saved in slot 4 of the table.
TEST(LawEditorDialog, NewLawTypedValuesAndSave) {
    RecordingPrompt prompt{RecordingPrompt::Otherwise::First};
    EditorFixture f(2, 1);
    LawEditorDialog& d = *f.dialog;
    Click(d.NewButton());
    ASSERT_EQ(d.List()->topLevelItemCount(), 5);
    EXPECT_EQ(RowText(d, 4, 0), "New Law");
    EXPECT_EQ(RowText(d, 4, 1), "Uniform Law");
    EXPECT_EQ(RowText(d, 4, 2), "1 ms to 10 ms");
    EXPECT_EQ(d.List()->currentItem(), d.List()->topLevelItem(4));
    EXPECT_TRUE(d.SaveButton()->isEnabled());

    ChooseType(d.TypeList(), kLawGauss);
    EXPECT_EQ(d.ParametersPage()->ParameterField(0)->text(), "10");
    EXPECT_EQ(d.ParametersPage()->ParameterField(1)->text(), "1");
    // The row and the range text must follow the typing at once, before anything is saved.
    TypeInto(d.ParametersPage()->ParameterField(0), "30");
    TypeInto(d.ParametersPage()->ParameterField(1), "5");
    EXPECT_EQ(RowText(d, 4, 1), "Gauss Law");
    EXPECT_EQ(RowText(d, 4, 2), "0 ms to 65 ms");
    EXPECT_EQ(d.ParametersPage()->RangeStatic()->text(),
              "<FONT COLOR=\"Navy\"><b>From 0 ms to 65 ms</b></FONT>");

    Click(d.SaveButton());
    EXPECT_FALSE(d.SaveButton()->isEnabled());
    // This refers to the fixture's image and not to the dialog's own state, so the checks below
    // show what Save really wrote to the table.
    const LawDefinition& saved = f.image->InterPacketDelayLaws[4];
    EXPECT_EQ(TextString(saved.name), "New Law");
    EXPECT_EQ(saved.parameters.type, kLawGauss);
    EXPECT_EQ(saved.parameters.p1, 30.0);
    EXPECT_EQ(saved.parameters.p2, 5.0);
    EXPECT_EQ(TextString(saved.description), "Gauss Law\nRange: 0 ms to 65 ms");

    // Nothing changed since the save: OK asks nothing and hands back the opening law.
    Click(d.OkButton());
    EXPECT_TRUE(prompt.Requests().empty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.State().ResultSelection(), 1);
}

// Alpha 50 is accepted because Beta is still 10000000. Beta is then typed as 2 and 20, both below
// 50, so no valid value replaces the stored one. That is why the way back shows 50 and 10000000.
TEST(LawEditorDialog, ACheckMessageLocksTheEditorAndTheTheoryTabBringsBackTheStoredValues) {
    RecordingPrompt prompt{RecordingPrompt::Otherwise::First};
    EditorFixture f(1, 1);
    LawEditorDialog& d = *f.dialog;
    LawParametersPage* page = d.ParametersPage();
    TypeInto(page->ParameterField(0), "50");
    TypeInto(page->ParameterField(1), "20");
    EXPECT_TRUE(page->MessageStatic()->isVisible());
    EXPECT_EQ(page->MessageStatic()->text(),
              "<FONT COLOR=\"OrangeRed\">Beta should be greater than Alpha</b></FONT>");
    EXPECT_FALSE(page->RangeStatic()->isVisible());
    // The lock closes the ways on to other work, which are the list, OK, New, Copy and the theory
    // tab. The type list and Cancel stay usable.
    EXPECT_FALSE(d.List()->isEnabled());
    EXPECT_FALSE(d.OkButton()->isEnabled());
    EXPECT_FALSE(d.NewButton()->isEnabled());
    EXPECT_FALSE(d.CopyButton()->isEnabled());
    EXPECT_FALSE(d.Tabs()->TabCtrl()->TabEnableFlag(1));
    EXPECT_TRUE(d.TypeList()->isEnabled());
    EXPECT_TRUE(d.CancelButton()->isEnabled());
    EXPECT_FALSE(page->SummaryStatic()->isVisible());

    // The first click on the theory tab is spent on restoring the stored values and lifting the
    // lock, so the parameters tab stays in front. Only the second click switches.
    ClickTab(d, 1);
    EXPECT_EQ(d.Tabs()->currentIndex(), 0);
    EXPECT_EQ(page->ParameterField(0)->text(), "50");
    EXPECT_EQ(page->ParameterField(1)->text(), "10000000");
    EXPECT_FALSE(page->MessageStatic()->isVisible());
    EXPECT_TRUE(d.List()->isEnabled());
    EXPECT_TRUE(d.OkButton()->isEnabled());

    ClickTab(d, 1);
    EXPECT_EQ(d.Tabs()->currentIndex(), 1);
    EXPECT_EQ(d.TheoryPage()->ShownType(), kLawUniform);
}

// The pictures differ in width but share about the same centre: 85 + 299 / 2 is about 234 and 18 +
// 430 / 2 is 233. The type changes while the theory tab is open, so the same label must move and
// resize at once.
TEST(LawEditorDialog, TheTheoryPictureMovesWithTheType) {
    RecordingPrompt prompt{RecordingPrompt::Otherwise::First};
    EditorFixture f(1, 1);
    LawEditorDialog& d = *f.dialog;
    ClickTab(d, 1);
    QLabel* picture = d.TheoryPage()->PictureControl();
    EXPECT_EQ(picture->pos(), QPoint(85, 4));
    EXPECT_EQ(picture->size(), QSize(299, 363));
    ChooseType(d.TypeList(), kLawPareto);
    EXPECT_EQ(picture->pos(), QPoint(18, 4));
    EXPECT_EQ(picture->size(), QSize(430, 362));
    // The whole picture fits on the page.
    EXPECT_TRUE(d.TheoryPage()->rect().contains(picture->geometry()));
    ChooseType(d.TypeList(), kLawUniform);
    EXPECT_EQ(picture->pos(), QPoint(85, 4));
}

// Row 0 already has the name Default, so giving it to row 2 must add a number and end as "Default
// (1)", both in the list and in the state.
TEST(LawEditorDialog, RenameInPlaceKeepsNamesUnique) {
    RecordingPrompt prompt{RecordingPrompt::Otherwise::First};
    EditorFixture f(0, 2, false);
    LawEditorDialog& d = *f.dialog;
    Click(d.RenameButton());
    // The rename box is the index widget of the current item. It is null when no rename has
    // started, so the test must stop there before it uses the pointer.
    auto* editor = qobject_cast<QLineEdit*>(d.List()->indexWidget(d.List()->currentIndex()));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Default"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    // processEvents may leave deferred deletes waiting, so they are sent by hand. The closed
    // rename box is then gone before the list is clicked again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(RowText(d, 2, 0), "Default (1)");
    EXPECT_EQ(TextString(d.State().Laws()[2].name), "Default (1)");
    EXPECT_TRUE(d.SaveButton()->isEnabled());
    // The first law keeps its name.
    ClickRow(d, 0);
    EXPECT_EQ(d.State().CurrentLaw(), 0);
    EXPECT_FALSE(d.RenameButton()->isEnabled());
    EXPECT_FALSE(d.DeleteButton()->isEnabled());
    EXPECT_FALSE(d.TypeList()->isEnabled());
}

// A dropped law goes in front of the target row. Moving up from 4 to 1 lands on row 1. Moving down
// from 1 to 4 lands on row 3, because taking the law out shifts the later rows up by one.
TEST(LawEditorDialog, DraggingReordersTheLaws) {
    RecordingPrompt prompt{RecordingPrompt::Otherwise::First};
    EditorFixture f(1, 0);
    LawEditorDialog& d = *f.dialog;
    Click(d.NewButton()); // five laws: Default, Small volume, High volume, Variable, New Law
    ClickRow(d, 4);
    Drag(d, 4, 1);
    EXPECT_EQ(RowText(d, 1, 0), "New Law");
    EXPECT_EQ(RowText(d, 2, 0), "Small volume");
    EXPECT_EQ(TextString(d.State().Laws()[1].name), "New Law");
    EXPECT_EQ(d.State().CurrentLaw(), 1);
    EXPECT_EQ(d.List()->currentItem(), d.List()->topLevelItem(1));
    // An override cursor holds for the whole application, so a finished drag must leave none
    // behind.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    ClickRow(d, 1);
    Drag(d, 1, 4);
    EXPECT_EQ(RowText(d, 3, 0), "New Law");
    EXPECT_EQ(d.State().CurrentLaw(), 3);
    // Nothing lands above the first law, and the first law does not move.
    ClickRow(d, 2);
    Drag(d, 2, 0);
    ClickRow(d, 0);
    Drag(d, 0, 3);
    // Nor does the drag select the row it ends on, or start a rename.
    EXPECT_EQ(d.State().CurrentLaw(), 0);
    ClickRow(d, 2);
    // A drop on the law's own row still counts as a drop in Drag, since both rows are above 0, but
    // it must leave the order as it is.
    Drag(d, 2, 2);
    EXPECT_EQ(d.State().CurrentLaw(), 2);
    EXPECT_EQ(d.List()->indexWidget(d.List()->currentIndex()), nullptr);
    EXPECT_EQ(RowText(d, 0, 0), "Default");
    EXPECT_EQ(RowText(d, 3, 0), "New Law");
}

// The answers are used in order: No keeps all four laws, and Yes removes Variable from row 3. The
// selection then moves to row 2, and the value 110000000 of High volume shows that the fields
// follow it.
TEST(LawEditorDialog, DeleteAsksAndSelectsTheLawAbove) {
    RecordingPrompt prompt{RecordingPrompt::Otherwise::First};
    EditorFixture f(1, 3);
    LawEditorDialog& d = *f.dialog;
    prompt.Answer({PromptAnswer::No, PromptAnswer::Yes});
    Click(d.DeleteButton());
    EXPECT_EQ(d.List()->topLevelItemCount(), 4);
    Click(d.DeleteButton());
    ASSERT_EQ(prompt.Requests().size(), 2u);
    EXPECT_EQ(prompt.Requests()[1].text, "Do you confirm that you want to delete the law \"Variable\"? ");
    EXPECT_EQ(d.List()->topLevelItemCount(), 3);
    EXPECT_EQ(d.List()->currentItem(), d.List()->topLevelItem(2));
    EXPECT_EQ(d.ParametersPage()->ParameterField(0)->text(), "110000000");
}

// Each block has its own prompt and editor, so answers and requests do not carry over. The prompt
// is declared before the fixture and therefore outlives the dialog.
TEST(LawEditorDialog, ClosingWithChangesAsksFirst) {
    {
        // OK with Yes writes the table and hands back the selected law.
        RecordingPrompt prompt{RecordingPrompt::Otherwise::First};
        EditorFixture f(1, 0);
        ClickRow(*f.dialog, 3);
        TypeInto(f.dialog->ParametersPage()->ParameterField(0), "12000000");
        Click(f.dialog->OkButton());
        ASSERT_EQ(prompt.Requests().size(), 1u);
        EXPECT_EQ(prompt.Requests()[0].text, "Would you like to save the changes? ");
        EXPECT_EQ(f.dialog->result(), QDialog::Accepted);
        // Row 3 is handed back and not the opening row 0, because there were changes and they were
        // saved.
        EXPECT_EQ(f.dialog->State().ResultSelection(), 3);
        EXPECT_EQ(f.image->VolumeLaws[3].parameters.p1, 12000000.0);
    }
    {
        // The window's close command is OK; No leaves the table as it was.
        RecordingPrompt prompt{RecordingPrompt::Otherwise::First};
        prompt.Answer({PromptAnswer::No});
        EditorFixture f(1, 2);
        // A second default image is the reference. Comparing the whole table also catches a change
        // in a row or field that no check names.
        const auto before = DefaultImage();
        Click(f.dialog->NewButton());
        f.dialog->close();
        QApplication::processEvents();
        EXPECT_EQ(prompt.Requests().size(), 1u);
        EXPECT_FALSE(f.dialog->isVisible());
        EXPECT_EQ(f.dialog->result(), QDialog::Accepted);
        // No row is handed back here although the dialog was accepted, so a caller cannot take
        // accepted alone to mean that there is a law to use.
        EXPECT_EQ(f.dialog->State().ResultSelection(), -1);
        EXPECT_EQ(std::memcmp(f.image->VolumeLaws, before->VolumeLaws, sizeof(LawTable)), 0);
    }
    {
        // Esc asks; No keeps the editor open.
        RecordingPrompt prompt{RecordingPrompt::Otherwise::First};
        prompt.Answer({PromptAnswer::No, PromptAnswer::Yes});
        EditorFixture f(1, 2);
        Click(f.dialog->NewButton());
        QTest::keyClick(f.dialog.get(), Qt::Key_Escape);
        EXPECT_TRUE(f.dialog->isVisible());
        // The changes are still there, so Cancel asks again. The second queued answer, Yes, closes
        // the editor as rejected.
        Click(f.dialog->CancelButton());
        EXPECT_FALSE(f.dialog->isVisible());
        EXPECT_EQ(f.dialog->result(), QDialog::Rejected);
        ASSERT_EQ(prompt.Requests().size(), 2u);
        EXPECT_EQ(prompt.Requests()[0].text,
                  "Are you sure to want to close this window without saving all your changes?");
    }
}

// Three editors are open at once, one for each mode: 1 for volumes, 0 for starting times and 2 for
// delays. Starting times offer only two law types.
TEST(LawEditorDialog, ModesSetTitleTypesAndHelp) {
    RecordingPrompt prompt{RecordingPrompt::Otherwise::First};
    EditorFixture volumes(1, 0);
    EditorFixture starts(0, 0, false);
    EditorFixture delays(2, 0);
    EXPECT_EQ(starts.dialog->windowTitle(), "Ondara V2 Vareveze - Starting Time of the Connections");
    EXPECT_EQ(starts.dialog->TypeList()->count(), 2);
    EXPECT_EQ(delays.dialog->windowTitle(), "Ondara V2 Vareveze - Inter Packet Delay");
    // Delays have no Help button; OK and Cancel sit further right.
    EXPECT_FALSE(delays.dialog->HelpButton()->isVisible());
    // Button positions depend on the dialog's size, so the editors must be equally large before
    // their x positions are compared.
    delays.dialog->resize(volumes.dialog->size());
    volumes.dialog->resize(volumes.dialog->size());
    QApplication::processEvents();
    EXPECT_GT(delays.dialog->OkButton()->x(), volumes.dialog->OkButton()->x());
    EXPECT_GT(delays.dialog->CancelButton()->x(), volumes.dialog->CancelButton()->x());
    Click(starts.dialog->HelpButton());
    EXPECT_EQ(starts.help.keys, std::vector<std::string>{"HELP-EDIT-LAWS-AUTOMATIC-STARTING"});
}

// The answer must be in the state right after the typing, with no button pressed. The probability
// input shows for Pareto, while Uniform hides it and shows the summary text.
TEST(LawEditorDialog, CalculatorsAnswerWhileTyping) {
    RecordingPrompt prompt{RecordingPrompt::Otherwise::First};
    EditorFixture f(1, 1);
    LawEditorDialog& d = *f.dialog;
    ChooseType(d.TypeList(), kLawPareto);
    LawParametersPage* page = d.ParametersPage();
    TypeInto(page->InformationInput(InformationField::ProbabilityValue), "10");
    EXPECT_TRUE(page->InformationInput(InformationField::ProbabilityValue)->isVisible());
    EXPECT_EQ(d.State().Information().answerA,
              "(integer >= <b>a</b>) is around: <FONT COLOR=\"Navy\"><b>13.6162%</b></FONT>");
    ChooseType(d.TypeList(), kLawUniform);
    EXPECT_FALSE(page->InformationInput(InformationField::ProbabilityValue)->isVisible());
    EXPECT_TRUE(page->SummaryStatic()->isVisible());
}

} // namespace
} // namespace ondara::test
