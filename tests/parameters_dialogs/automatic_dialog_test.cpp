// The automatic-mode parameters dialog offscreen on the live context.

#include "common/text_field.h"
#include "common/widgets/my_edit.h"
#include "main_program/core/context_file.h"
#include "main_program/core/default_context.h"
#include "main_program/parameters/automatic_dialog.h"
#include "tests/parameters_dialogs/dialog_test_support.h"
#include "tests/support/fake_dialog_openers.h"
#include "tests/support/recording_help.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <memory>

namespace ondara {
namespace {

using test::Click;
using test::Type;

// The dialogs work on the fixture's own context, so a test reads the stored result straight from
// image. The openers and the help recorder are members so that they outlive the dialog a test
// holds in a local variable.
class AutomaticDialogTest : public ::testing::Test {
protected:
    AutomaticDialogTest() { FillDefaultContext(image, 0); }

    std::unique_ptr<AutomaticParametersDialog> Open() {
        auto dialog = std::make_unique<AutomaticParametersDialog>(image, 0, openers, m_help);
        test::ShowActive(*dialog);
        return dialog;
    }

    std::unique_ptr<ContextImage> m_image = std::make_unique<ContextImage>();
    // Refers to the object owned by the member above, which therefore has to be declared first.
    ContextImage& image = *m_image;
    test::RecordingHelp m_help;
    test::FakeDialogOpeners openers;
};

TEST_F(AutomaticDialogTest, NewContextShowsTheDefaultsAndASavedContextHoldsThem) {
    // Descriptions that an older program left in another form are rewritten on opening.
    CopyText(image.StartTimeLaws[0].description, "Uniform law");
    // Law 1 is not the selected one, so this also covers a law whose description the dialog does
    // not show.
    CopyText(image.VolumeLaws[1].description, "Uniform law\nRange: old");
    {
        auto d = Open();
        EXPECT_EQ(d->windowTitle(),
                  "Ondara V2 Vareveze - Traffic Generator Parameters for the Automatic Mode");
        EXPECT_EQ(d->StartCombo()->count(), 4);
        EXPECT_EQ(d->StartCombo()->currentText(), "Default");
        EXPECT_EQ(d->VolumeCombo()->currentText(), "Default");
        EXPECT_EQ(d->StartDescription()->text(), "Range: 20 ms to 50 ms");
        EXPECT_EQ(d->VolumeDescription()->text(), "Uniform Law\nRange: 10.0 kB to 2.50 MB");
        EXPECT_EQ(d->PacketSize()->text(), "1460");
        ASSERT_TRUE(d->OkButton()->isEnabled());
        Click(d->OkButton());
        EXPECT_EQ(d->result(), QDialog::Accepted);
    }
    test::TempDir dir;
    ASSERT_TRUE(SaveContextFile(dir.file("auto.ctx"), image));
    // A second image, so that the checks below read what the file holds and not what is still in
    // memory.
    auto saved = std::make_unique<ContextImage>();
    ASSERT_EQ(LoadContext(dir.file("auto.ctx"), *saved, 0).error, ContextLoadError::None);
    EXPECT_EQ(TextString(saved->StartTimeLaws[0].description), "Range: 20 ms to 50 ms");
    EXPECT_EQ(TextString(saved->StartTimeLaws[1].description), "Uniform Law\nRange: 100 ms to 200 ms");
    EXPECT_EQ(TextString(saved->StartTimeLaws[2].description), "Uniform Law\nRange: 10 s to 20 s");
    EXPECT_EQ(TextString(saved->VolumeLaws[1].description), "Uniform Law\nRange: 5.00 MB to 10.0 MB");
    EXPECT_EQ(saved->automaticStartLaw, 0);
    EXPECT_EQ(saved->automaticVolumeLaw, 0);
    EXPECT_EQ(saved->automaticPacketSize, 1460);
}

// The bounds are those of a nonzero 16-bit number: 65536 and 0 block OK, 65535 passes. OK reacts
// while the field still has the focus, whereas the red colour is checked after the focus has left
// it.
TEST_F(AutomaticDialogTest, PacketSizeRange) {
    auto d = Open();
    Type(d->PacketSize(), "65536");
    EXPECT_FALSE(d->OkButton()->isEnabled());
    Type(d->PacketSize(), "0");
    EXPECT_FALSE(d->OkButton()->isEnabled());
    d->StartCombo()->setFocus(); // leaving the field marks it
    QApplication::processEvents();
    EXPECT_EQ(d->PacketSize()->palette().color(QPalette::Active, QPalette::Text), ColorFromRef(kRedText));
    EXPECT_FALSE(d->OkButton()->isEnabled());
    Type(d->PacketSize(), "65535");
    EXPECT_TRUE(d->OkButton()->isEnabled());
    Click(d->OkButton());
    EXPECT_EQ(image.automaticPacketSize, 65535);
}

// A choice changes the description at once but the context not before OK. The first dialog ends
// with Cancel, so neither the law nor the typed 512 is stored and 1460 stays; the second dialog
// starts again from those values.
TEST_F(AutomaticDialogTest, ChoicesWaitForOkAndCancelKeepsTheStoredValues) {
    {
        auto d = Open();
        d->VolumeCombo()->setFocus();
        QTest::keyClick(d->VolumeCombo(), Qt::Key_Down);
        EXPECT_EQ(d->VolumeCombo()->currentText(), "Small volume");
        EXPECT_EQ(d->VolumeDescription()->text(), "Uniform Law\nRange: 5.00 MB to 10.0 MB");
        EXPECT_EQ(image.automaticVolumeLaw, 0);
        Type(d->PacketSize(), "512");
        Click(d->CancelButton());
        EXPECT_EQ(d->result(), QDialog::Rejected);
    }
    EXPECT_EQ(image.automaticVolumeLaw, 0);
    EXPECT_EQ(image.automaticPacketSize, 1460);
    {
        auto d = Open();
        d->StartCombo()->setFocus();
        // Two steps down from law 0 reach law 2, whose range is then shown and whose index is
        // stored at OK.
        QTest::keyClick(d->StartCombo(), Qt::Key_Down);
        QTest::keyClick(d->StartCombo(), Qt::Key_Down);
        EXPECT_EQ(d->StartDescription()->text(), "Uniform Law\nRange: 10 s to 20 s");
        Click(d->OkButton());
    }
    EXPECT_EQ(image.automaticStartLaw, 2);
}

TEST_F(AutomaticDialogTest, LawEditorButtonsAndHelp) {
    image.automaticVolumeLaw = 12; // names no law
    // Plays the law editor: table 0, the start laws, is answered as not accepted, and table 1, the
    // volume laws, as accepted with law 3 selected.
    openers.lawEditorAnswer = [](const test::LawEditorCall& call) -> test::LawEditorReply {
        if (call.table == 0) {
            return {false, -1}; // No to the save question
        }
        return {true, 3};
    };
    auto d = Open();
    // An index outside the list leaves the combo without a selection and the description empty,
    // and OK stays off until a law is chosen.
    EXPECT_EQ(d->VolumeCombo()->currentIndex(), -1);
    EXPECT_EQ(d->VolumeDescription()->text(), "");
    EXPECT_FALSE(d->OkButton()->isEnabled());

    Click(d->StartEdit());
    ASSERT_EQ(openers.lawEditorCalls.size(), 1u);
    EXPECT_EQ(openers.lawEditorCalls[0].table, 0);
    EXPECT_EQ(openers.lawEditorCalls[0].selection, 0);
    EXPECT_FALSE(openers.lawEditorCalls[0].fromUnitary);
    // A reply that was not accepted leaves the selection alone.
    EXPECT_EQ(d->StartCombo()->currentText(), "Default");

    Click(d->VolumeEdit());
    ASSERT_EQ(openers.lawEditorCalls.size(), 2u);
    EXPECT_EQ(openers.lawEditorCalls[1].table, 1);
    // The editor is given -1 for "no selection", not the stored 12.
    EXPECT_EQ(openers.lawEditorCalls[1].selection, -1);
    EXPECT_EQ(d->VolumeCombo()->currentText(), "Variable");
    EXPECT_TRUE(d->OkButton()->isEnabled());

    Click(d->HelpButton());
    EXPECT_EQ(m_help.keys, std::vector<std::string>{"HELP-AUTOMATICPARAM"});
    Click(d->OkButton());
    EXPECT_EQ(image.automaticVolumeLaw, 3);
}

TEST_F(AutomaticDialogTest, TheInstalledOpenerRunsModally) {
    // The action has to be armed before the dialog runs, since the call below returns only after
    // the dialog has closed. The action then works on the dialog from inside its modal loop.
    test::WhenModalOpens([](QWidget* modal) {
        auto* dialog = qobject_cast<AutomaticParametersDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->PacketSize()->setText(QStringLiteral("1000"));
        dialog->OkButton()->click();
    });
    EXPECT_TRUE(RunAutomaticParametersDialog(image, 0, openers, m_help, nullptr));
    EXPECT_EQ(image.automaticPacketSize, 1000);
}

} // namespace
} // namespace ondara
