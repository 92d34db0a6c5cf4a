/*
 * Drives the settings dialogs with mouse and key events and checks what they show, when OK becomes
 * available and what they leave behind. One fixture gives each test a fresh context image filled
 * with defaults, a profile kept in a temporary directory and a prompt that records messages. The
 * tests show a dialog, edit its fields, close it and then look at the image, the profile or the
 * written file. Edits are expected to stay in the dialog until OK accepts them.
 */
#include "common/widgets/my_edit.h"
#include "main_program/controls/visual_style.h"
#include "main_program/core/default_context.h"
#include "main_program/core/settings.h"
#include "main_program/core/units.h"
#include "main_program/main_window/about_dialog.h"
#include "main_program/main_window/auto_complete_dialog.h"
#include "main_program/main_window/forewarnings_dialog.h"
#include "main_program/main_window/general_parameters_dialog.h"
#include "main_program/main_window/tcpip_stack_dialog.h"
#include "main_program/resources/strings.h"
#include "tests/settings_dialogs/dialogs_test_support.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <cstring>
#include <map>

namespace ondara {
namespace {

class Dialogs : public ::testing::Test {
protected:
    // The body runs once the members below are built, so image already points into an allocated
    // context when the defaults are filled in.
    Dialogs() : profile(dir.file("user.ini"), dir.file("machine.ini")) {
        UseProgramStyle();
        FillDefaultContext(*image, 0);
    }

    // Has to stay above profile: members are initialised in the order they are declared, and the
    // profile's two file names come from this directory.
    test::TempDir dir;
    std::unique_ptr<ContextState> context = std::make_unique<ContextState>();
    ContextImage* image = &context->LiveContextImage;
    platform::SettingsStore profile;
    // No dialog is handed this object, yet the tests read the dialogs' messages from it, so it has
    // to exist before a dialog speaks.
    test::RecordingPrompt prompt{test::RecordingPrompt::Otherwise::First};
};

TEST_F(Dialogs, GeneralParametersOpenOnCancelWithTheContextValues) {
    GeneralParametersDialog dialog(*context, profile);
    test::ShowActive(dialog);
    QApplication::processEvents();
    EXPECT_TRUE(dialog.CancelButton()->hasFocus());
    EXPECT_EQ(dialog.Field(GeneralField::RefreshPeriod)->text(), "2");
    EXPECT_EQ(dialog.Field(GeneralField::SendBuffer)->text(), "65535");
    EXPECT_EQ(dialog.Field(GeneralField::TcpEchoWait)->maxLength(), 4);
    EXPECT_TRUE(dialog.DecimalRadio()->isChecked());
    EXPECT_FALSE(dialog.BinaryRadio()->isChecked());
}

TEST_F(Dialogs, GeneralParametersOutOfRangeDisablesOkAndOkReportsTheField) {
    GeneralParametersDialog dialog(*context, profile);
    test::ShowActive(dialog);
    CMyEdit* refresh = dialog.Field(GeneralField::RefreshPeriod);
    // Tab takes the focus out of the field before OK is looked at. 61 turns the button off and 6
    // turns it on again, so one bad entry does not lock the dialog.
    test::Type(refresh, "61");
    QTest::keyClick(refresh, Qt::Key_Tab);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    test::Type(refresh, "6");
    QTest::keyClick(refresh, Qt::Key_Tab);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());

    // OK itself checks again, in order, and keeps the dialog open on the first bad field.
    dialog.Field(GeneralField::UdpEchoWait)->setText("0");
    // Called directly instead of through the button, so the check inside accept() is reached
    // whatever state the button is in.
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(118)});
    EXPECT_TRUE(dialog.Field(GeneralField::UdpEchoWait)->hasFocus());
    // The whole bad value is selected, so the next key typed replaces it.
    EXPECT_EQ(dialog.Field(GeneralField::UdpEchoWait)->selectedText(), "0");
    // The refresh field holds a valid 6 by now, but the image keeps 2: one bad field keeps the
    // good ones from being stored too.
    EXPECT_EQ(image->refreshPeriod, 2);
}

TEST_F(Dialogs, GeneralParametersOkStoresValuesAndUnits) {
    GeneralParametersDialog dialog(*context, profile);
    test::ShowActive(dialog);
    test::Type(dialog.Field(GeneralField::SamplingPeriod), "10");
    test::Click(dialog.BinaryRadio());
    test::Click(dialog.OkButton());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(image->samplingPeriod, 10);
    // The unit lives in the context, not in the image, and is also written to the profile, where 1
    // means binary units.
    EXPECT_EQ(UnitText(UnitWord::MegaBitRate, context->usedUnit), "Mib/s");
    EXPECT_EQ(profile.ReadDword(kSettingsSection, "UsedUnit"), 1u);
}

TEST_F(Dialogs, GeneralParametersCancelChangesNothing) {
    // A copy of the whole image lets the comparison below notice a change in any field, not just
    // in the one edited here.
    const auto before = std::make_unique<ContextImage>(*image);
    GeneralParametersDialog dialog(*context, profile);
    test::ShowActive(dialog);
    test::Type(dialog.Field(GeneralField::RefreshPeriod), "30");
    test::Click(dialog.BinaryRadio());
    test::Click(dialog.CancelButton());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(std::memcmp(before.get(), image, sizeof(ContextImage)), 0);
    // Checked on its own because usedUnit lies outside the image that memcmp covers.
    EXPECT_EQ(context->usedUnit.load(), 0u);
}

class StackDialog : public Dialogs {
protected:
    // Uses dir from the base class, which is complete before store is initialised, so the member
    // below can call this.
    std::string File() const { return dir.file("60-ondara-v2-tcpip.conf"); }
    SysctlDropInStore store{File(), [] { return true; }};
};

TEST_F(StackDialog, CheckingTheWindowSizeWantsAValidSizeBeforeOk) {
    TcpipStackDialog dialog(store, 7);
    test::ShowActive(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Ondara V2 Vareveze - System Stack Parameters");
    EXPECT_EQ(dialog.WindowSizeCheck()->text(), "TCP Receive Window Size (1,024 to 1,073,741,823 bytes)");
    // No file has been written yet, so these are the states for an absent file: no window size,
    // but selective acknowledgement on.
    EXPECT_FALSE(dialog.WindowSizeCheck()->isChecked());
    EXPECT_FALSE(dialog.WindowSizeField()->isEnabled());
    EXPECT_TRUE(dialog.SackCheck()->isChecked());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());

    test::Click(dialog.WindowSizeCheck());
    EXPECT_TRUE(dialog.WindowSizeField()->isEnabled());
    EXPECT_TRUE(dialog.WindowSizeField()->hasFocus());
    EXPECT_EQ(dialog.WindowSizeField()->text(), "");
    // A checked box with an empty field is not an acceptable state, so OK goes off until a size is
    // entered.
    EXPECT_FALSE(dialog.OkButton()->isEnabled());

    // The field already has the focus and is empty, so the keys go straight in. 500 lies below the
    // minimum of 1,024 and OK stays off.
    QTest::keyClicks(dialog.WindowSizeField(), QStringLiteral("500"));
    QTest::keyClick(dialog.WindowSizeField(), Qt::Key_Tab);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    test::Type(dialog.WindowSizeField(), "131072");
    QTest::keyClick(dialog.WindowSizeField(), Qt::Key_Tab);
    // Stops here if OK is still off, since a click on a disabled button would do nothing and the
    // checks after it would mislead.
    ASSERT_TRUE(dialog.OkButton()->isEnabled());
    test::Click(dialog.OkButton());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The chosen size becomes both the default and the maximum of tcp_rmem, after a minimum of
    // 4096. Only this passage is searched for, so other text may surround it.
    EXPECT_NE(test::ReadFile(File()).find("net.ipv4.tcp_rmem = 4096 131072 131072\n"
                                          "net.ipv4.tcp_window_scaling = 1\nnet.ipv4.tcp_sack = 1\n"),
              std::string::npos);
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(204)});
}

TEST_F(StackDialog, UncheckingEmptiesAndDisablesTheField) {
    // The store was built with the fixture, before this file existed, so the size of 80000 must be
    // read later than that.
    test::WriteFile(File(), "net.ipv4.tcp_rmem = 4096 80000 80000\n");
    TcpipStackDialog dialog(store, 7);
    test::ShowActive(dialog);
    EXPECT_TRUE(dialog.WindowSizeCheck()->isChecked());
    EXPECT_EQ(dialog.WindowSizeField()->text(), "80000");
    test::Click(dialog.WindowSizeCheck());
    EXPECT_FALSE(dialog.WindowSizeField()->isEnabled());
    EXPECT_EQ(dialog.WindowSizeField()->text(), "");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    test::Click(dialog.OkButton());
    // Compares the whole file: the tcp_rmem line is gone, scaling is off, and the tcp_sack line is
    // there although the starting file had none.
    EXPECT_EQ(test::ReadFile(File()), "net.ipv4.tcp_window_scaling = 0\nnet.ipv4.tcp_sack = 1\n");
}

// Keeps only a number of entries per list. Clearing leaves one entry in the sender and receiver
// lists and none in the download hosts, so the counts go from 4, 1, 0 to 1, 1, 0.
class FakeHistories final : public AutoCompleteHistories {
public:
    std::size_t EntryCount(AutoCompleteList list) override { return counts[list]; }
    void Clear(AutoCompleteList list) override {
        counts[list] = list == AutoCompleteList::DownloadHosts ? 0 : 1;
    }
    std::map<AutoCompleteList, std::size_t> counts{
        {AutoCompleteList::Sender, 4}, {AutoCompleteList::Receiver, 1}, {AutoCompleteList::DownloadHosts, 0}};
};

TEST_F(Dialogs, AutoCompleteClearHistoryFollowsTheSwitch) {
    FakeHistories histories;
    AutoCompleteDialog dialog(*context, histories);
    test::ShowActive(dialog);
    EXPECT_TRUE(dialog.EnableCheck()->isChecked());
    EXPECT_TRUE(dialog.ClearHistoryButton()->isEnabled());
    test::Click(dialog.EnableCheck());
    EXPECT_FALSE(dialog.ClearHistoryButton()->isEnabled());
    test::Click(dialog.EnableCheck());
    // Queued before the click, because the question is asked and answered while the click is being
    // handled.
    prompt.Answer({PromptAnswer::Yes});
    test::Click(dialog.ClearHistoryButton());
    EXPECT_EQ(histories.counts[AutoCompleteList::Sender], 1u);
    // The sender and receiver lists still hold one entry each, so a single remaining entry does
    // not count as something to clear.
    EXPECT_FALSE(dialog.ClearHistoryButton()->isEnabled());
    // The third click on the box leaves it off, and OK then carries that into the image.
    test::Click(dialog.EnableCheck());
    test::Click(dialog.OkButton());
    EXPECT_EQ(image->autoCompleteEnabled, 0);
}

TEST_F(Dialogs, ForewarningsAndAboutCloseWithOk) {
    ForewarningsDialog forewarnings;
    test::ShowActive(forewarnings);
    EXPECT_EQ(forewarnings.windowTitle(), "Ondara V2 Vareveze - Forewarnings");
    const auto* caption = forewarnings.findChild<QWidget*>(QStringLiteral("group1714"));
    ASSERT_NE(caption, nullptr);
    test::Click(forewarnings.OkButton());
    EXPECT_FALSE(forewarnings.isVisible());

    AboutDialog about;
    test::ShowActive(about);
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("version"))->text(), "Version 2.7.0");
    // The key goes to the dialog itself, not to a button; QDialog passes Return on to its default
    // button.
    QTest::keyClick(&about, Qt::Key_Return);
    EXPECT_FALSE(about.isVisible());
}

} // namespace
} // namespace ondara
