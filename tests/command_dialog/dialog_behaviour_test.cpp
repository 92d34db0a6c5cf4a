// How the Insert/Modify Command dialog and its pages react to a user: defaults, modify mode, the
// OK button greyed by out-of-range values, refused lines, Enter, silent mode, and the pages whose
// controls follow one another.

#include "automation/editor/command_page_widgets.h"
#include "automation/editor/edit_command_editor.h"
#include "automation/engine/automation_strings.h"
#include "common/widgets/my_edit.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/command_dialog/dialog_driver.h"
#include "tests/support/test_env.h"

#include <QAbstractItemView>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

namespace ondara {
namespace {

using test::Click;
using test::Find;
using test::Type;

// Holds what the dialogs use for their whole life: the recorder for message boxes, the environment
// and the placeholder record a new line refers to. The dialogs are locals of the tests and so are
// destroyed before these members. A test changes the environment before it opens the dialog that
// should see the change.
class CommandDialogTest : public ::testing::Test {
protected:
    // Opens a dialog for a new line. With the default index of -1 it stays on the command the
    // dialog itself picked, which is what the test of the defaults needs.
    std::unique_ptr<EditCommandDialog> Insert(bool sender, int index = -1) {
        auto dialog =
            test::OpenDialog({sender, CommandEditMode::InsertAfter, 0, m_placeholder.get()}, m_environment);
        if (index >= 0 && index != dialog->CommandList()->currentIndex()) {
            test::Choose(dialog->CommandList(), index);
        }
        return dialog;
    }

    // Gives the texts of all boxes shown since the test began or since the recorder was last
    // cleared.
    std::vector<std::string> Messages() const { return m_prompt.Texts(); }

    test::RecordingPrompt m_prompt;
    CommandPageEnvironment m_environment = test::TestEnvironment();
    CommandRecordPtr m_placeholder = MakePlaceholderRecord(kPlaceholderShortText);
};

TEST_F(CommandDialogTest, ANewLineOfAnEmptyPartStartsWithTheConnectionCommand) {
    auto sender = Insert(true);
    EXPECT_EQ(sender->windowTitle(),
              QStringLiteral("Automation Tool for Ondara V2 Vareveze - Insert Command Line"));
    EXPECT_EQ(sender->CommandGroup()->title(),
              QStringLiteral("Step 1: Select a command for the Sender Part of the scenario"));
    EXPECT_EQ(sender->ParameterGroup()->title(), QStringLiteral("Step 2: Define parameters"));
    EXPECT_EQ(sender->CommentGroup()->title(),
              QStringLiteral("Step 3: Add comments at the end of the line (optional)"));
    EXPECT_EQ(sender->CommandGroup()->CaptionColour(), 0x800000u);
    ASSERT_EQ(sender->CommandList()->count(), 16);
    EXPECT_EQ(sender->CommandList()->currentText(), QStringLiteral("Set and Start Connection(s)"));
    // Without a connection the line would be refused with a message. One is enough here, and all
    // other parameters may stay as they are.
    Click(Find<QAbstractButton>(sender->Page(), "connection1"));
    Click(sender->OkButton());
    ASSERT_TRUE(sender->Result());
    // For the sender the stored type equals the position in the list.
    EXPECT_EQ(TypeOf(*sender->Result()), 8);

    auto receiver = Insert(false);
    EXPECT_EQ(receiver->CommandList()->currentText(), QStringLiteral("Set Connection(s)"));
    Click(Find<QAbstractButton>(receiver->Page(), "connection1"));
    // The page opens on the mode "Current", which changes nothing. Some parameter has to be set
    // for the line to be accepted.
    test::ChooseText(Find<QComboBox>(receiver->Page(), "mode"), QStringLiteral("Absorber"));
    Click(receiver->OkButton());
    ASSERT_TRUE(receiver->Result());
    // Receiver types start at 16, so the command at position 7 is stored as 7 + 16 = 23.
    EXPECT_EQ(TypeOf(*receiver->Result()), 23);
    EXPECT_EQ(receiver->Result()->part, kReceiverPart);
    // Both lines were accepted without a single message.
    EXPECT_TRUE(Messages().empty());
}

TEST_F(CommandDialogTest, ModifyingACommentLine) {
    // Type 16 is the receiver's position 0, the plain comment, and the last argument is the
    // indent. The indent is not shown in the dialog, so it has to be carried over to the result.
    const CommandRecord comment = test::Record(kReceiverPart, 16, "hello", 2);
    auto dialog = test::OpenDialog({false, CommandEditMode::Modify, 4, &comment}, m_environment);
    EXPECT_EQ(dialog->windowTitle(),
              QStringLiteral("Automation Tool for Ondara V2 Vareveze - Modify command"));
    EXPECT_EQ(dialog->CommandList()->currentText(), QStringLiteral("Comments"));
    // In modify mode the command is fixed: the list shows it but cannot be used, and the step
    // numbers in the titles start at the parameters.
    EXPECT_FALSE(dialog->CommandList()->isEnabled());
    EXPECT_FALSE(dialog->CommandGroup()->isEnabled());
    EXPECT_EQ(dialog->CommandGroup()->title(),
              QStringLiteral("Selected Command for the Receiver Part of the scenario"));
    EXPECT_EQ(dialog->ParameterGroup()->title(), QStringLiteral("Step 1: Define parameters"));
    EXPECT_EQ(dialog->CommentGroup()->title(),
              QStringLiteral("Step 2: Add comments at the end of the line (optional)"));
    EXPECT_NE(dialog->Page()->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(dialog->Page()->findChild<QLabel*>()->text(), QStringLiteral("No parameters for this command"));
    EXPECT_EQ(dialog->CommentEdit()->text(), QStringLiteral("hello"));
    test::Retype(dialog->CommentEdit(), QStringLiteral("bye"));
    Click(dialog->OkButton());
    ASSERT_TRUE(dialog->Result());
    EXPECT_EQ(TypeOf(*dialog->Result()), 16);
    // Indent and part come from the line being modified, and only the comment was replaced.
    EXPECT_EQ(dialog->Result()->indent, 2);
    EXPECT_EQ(dialog->Result()->part, kReceiverPart);
    EXPECT_EQ(CommentOf(*dialog->Result()), "bye");
}

TEST_F(CommandDialogTest, ACommentOf254CharactersIsStoredWhole) {
    auto dialog = Insert(true, 0);
    // Types six characters more than the edit accepts. The surplus is dropped while typing, so the
    // stored comment equals the one shown.
    Type(dialog->CommentEdit(), QString(260, QLatin1Char('x')));
    EXPECT_EQ(dialog->CommentEdit()->text().size(), 254);
    Click(dialog->OkButton());
    ASSERT_TRUE(dialog->Result());
    EXPECT_EQ(CommentOf(*dialog->Result()), std::string(254, 'x'));
}

TEST_F(CommandDialogTest, EnterInAPageNeitherClosesNorHidesIt) {
    auto dialog = Insert(true, 4);
    auto* counter = Find<CMyEdit>(dialog->Page(), "counter");
    // A repeat count of 0 is out of range.
    test::Retype(counter, QStringLiteral("0"));
    // In a dialog, Enter normally presses the default button. Here it must only end the edit,
    // which runs the range check.
    QTest::keyClick(counter, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->Page()->isVisible());
    EXPECT_FALSE(dialog->Result());
    EXPECT_FALSE(dialog->OkButton()->isEnabled()) << "Enter checks the range";
    EXPECT_TRUE(counter->hasFocus()) << "an out-of-range field keeps the focus";
    // Removes the 0, so that the field holds 3 and not 03.
    QTest::keyClick(counter, Qt::Key_Backspace);
    QTest::keyClicks(counter, QStringLiteral("3"));
    // The keypad's Enter is a key of its own in Qt and has to behave like Return.
    QTest::keyClick(counter, Qt::Key_Enter);
    EXPECT_TRUE(dialog->OkButton()->isEnabled());
    EXPECT_FALSE(counter->hasFocus()) << "the page takes the focus";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->Result());
    // Enter in a list of the columns page does not close the dialog either.
    test::Choose(dialog->CommandList(), 5);
    // A list does not handle Return in the way the number edits do, so it is checked separately.
    auto* available = Find<QListWidget>(dialog->Page(), "available");
    available->setFocus();
    QTest::keyClick(available, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->Page()->isVisible());
}

TEST_F(CommandDialogTest, AnOutOfRangeValueGreysOkUntilCorrected) {
    auto dialog = Insert(true, 14);
    // The day count can only be edited once this radio is chosen.
    Click(Find<QAbstractButton>(dialog->Page(), "periodRadio"));
    auto* days = Find<CMyEdit>(dialog->Page(), "days");
    test::Retype(days, QStringLiteral("0"));
    // The range is checked when the edit loses the focus, not at each key.
    test::Leave(days);
    EXPECT_FALSE(dialog->OkButton()->isEnabled()) << "0 days is out of range";
    test::Retype(days, QString());
    test::Leave(days);
    EXPECT_TRUE(dialog->OkButton()->isEnabled()) << "an empty field counts as valid";
    Click(dialog->OkButton());
    ASSERT_TRUE(dialog->Result());
    // 29 marks a wait for a period. The page's date and time choice stores 30 instead.
    EXPECT_EQ(dialog->Result()->message.params.wait.kind, 29);
    // The empty field, which passed the check, is stored as 0, although a typed 0 is refused.
    EXPECT_EQ(dialog->Result()->message.params.wait.day, 0);

    // Another command's page starts with OK enabled: the old page's fields went with it.
    auto repeat = Insert(true, 4);
    auto* counter = Find<CMyEdit>(repeat->Page(), "counter");
    test::Retype(counter, QStringLiteral("0"));
    test::Leave(counter);
    // Confirms that the button really is disabled, since the check after the change of command
    // would prove nothing otherwise.
    ASSERT_FALSE(repeat->OkButton()->isEnabled());
    // The new page has no fields, so nothing on it could enable the button again later: the change
    // of page has to do it.
    test::Choose(repeat->CommandList(), 1);
    EXPECT_TRUE(repeat->OkButton()->isEnabled());
    Click(repeat->OkButton());
    ASSERT_TRUE(repeat->Result());
    EXPECT_EQ(TypeOf(*repeat->Result()), 1);
}

TEST_F(CommandDialogTest, PickingTheShownCommandAgainKeepsItsPage) {
    auto dialog = Insert(true, 4);
    // 7 differs from the count of 1 that a fresh page shows, so a rebuilt page would be noticed.
    test::Retype(Find<QLineEdit>(dialog->Page(), "counter"), QStringLiteral("7"));
    QComboBox* list = dialog->CommandList();
    list->showPopup();
    QAbstractItemView* view = list->view();
    // The popup opens through the event loop, and a click before it is visible would miss the row.
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 5000));
    // The spy is connected before the click so that the signal cannot be missed.
    QSignalSpy activated(list, &QComboBox::activated);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(view->model()->index(4, 0)).center());
    // Proves that the click did reach the row and was reported as a choice. Without this the
    // unchanged count would say nothing.
    ASSERT_TRUE(QTest::qWaitFor([&activated] { return activated.count() == 1; }, 5000));
    EXPECT_EQ(Find<QLineEdit>(dialog->Page(), "counter")->text(), QStringLiteral("7"));
    // Another command shows a fresh page.
    test::Choose(list, 4);
    EXPECT_EQ(Find<QLineEdit>(dialog->Page(), "counter")->text(), QStringLiteral("1"));
}

// Register Statistics grows the dialog past the template (to the whole height of a 1024x600
// screen with a window manager's frame); the next, smaller command gets back the height the dialog
// opens at with it, and the dialog stays inside the screen throughout.
TEST_F(CommandDialogTest, APageThatGrewTheDialogLeavesTheNextOneItsOwnHeight) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The heights below only mean something on this screen size, so another screen ends the test
    // here.
    ASSERT_EQ(screen.size(), QSize(1024, 600)) << "the tests' screen, which ctest gives them";
    struct Smaller {
        bool sender;
        int index;
    };
    constexpr int kRegisterStatistics = 3;
    // Covers a command without parameters in each part, and the wait page, which has many
    // controls.
    for (const Smaller smaller : {Smaller{true, 0}, Smaller{true, 14}, Smaller{false, 11}}) {
        const std::string what = CommandListText(smaller.sender, smaller.index);
        // Modify mode opens the dialog directly on the wanted command, so its height is not
        // affected by an earlier page. Receiver types are shifted by 16: position 11 becomes type
        // 27.
        const CommandRecord line = test::Record(smaller.sender ? kSenderPart : kReceiverPart,
                                                smaller.sender ? smaller.index : smaller.index + 16);
        int own = 0;
        {
            auto opened =
                test::OpenDialog({smaller.sender, CommandEditMode::Modify, 0, &line}, m_environment);
            // Lets the pending layout and resize events run before the height is measured.
            QTest::qWait(50);
            own = opened->height();
        }
        auto dialog = Insert(smaller.sender, kRegisterStatistics);
        // The dialog grows in later events, so the height is polled for up to 5 seconds. The check
        // also makes sure that there is a larger height to come back from.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->height() > own; }, 5000)) << what;
        // The frame is included, so the title bar and borders have to fit on the screen as well.
        EXPECT_TRUE(screen.contains(dialog->frameGeometry())) << what;
        test::Choose(dialog->CommandList(), smaller.index);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->height() == own; }, 5000))
            << what << ": " << dialog->height() << " high, opened with it " << own;
        EXPECT_TRUE(screen.contains(dialog->frameGeometry())) << what;
    }
}

TEST_F(CommandDialogTest, ARefusedLineKeepsTheDialogAsItWas) {
    // The command that stops chosen connections opens with none selected, so OK has to refuse it.
    auto dialog = Insert(true, 11);
    Type(dialog->CommentEdit(), QStringLiteral("keep me"));
    Click(dialog->OkButton());
    EXPECT_FALSE(dialog->Result());
    EXPECT_TRUE(dialog->isVisible());
    // Asserted, since the lines below index the first request.
    ASSERT_EQ(m_prompt.Requests().size(), 1u);
    EXPECT_EQ(m_prompt.Requests()[0].text, "You must select at least one connection");
    EXPECT_EQ(m_prompt.Requests()[0].title, "Automation Tool for Ondara V2 Vareveze");
    EXPECT_EQ(m_prompt.Requests()[0].icon, PromptIcon::Warning);
    EXPECT_EQ(dialog->CommentEdit()->text(), QStringLiteral("keep me"));
    // The same dialog is then completed, which shows that the refusal left it usable.
    Click(Find<QAbstractButton>(dialog->Page(), "all"));
    Click(dialog->OkButton());
    ASSERT_TRUE(dialog->Result());
    EXPECT_EQ(CommentOf(*dialog->Result()), "keep me");
    // The flags are numbered from 0, so the sixteen connections are entries 0 to 15.
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(dialog->Result()->message.params.stopCnx.cnxFlags[n], 1);
    }

    // Several messages for one OK: no connection, and no parameter.
    m_prompt.Clear();
    auto setCnx = Insert(false, 7);
    Click(setCnx->OkButton());
    // The checks do not stop at the first failure, and the connection message comes first.
    EXPECT_EQ(Messages(), (std::vector<std::string>{AutomationString(kStrSelectOneConnection),
                                                    AutomationString(kStrSetCnxNeedsParameter)}));
    EXPECT_FALSE(setCnx->Result());
}

TEST_F(CommandDialogTest, SilentModeRefusesWithoutABox) {
    // Replaced before the dialog is opened, so that the dialog works with this answer.
    m_environment.silent = [] { return true; };
    auto dialog = Insert(true, 15);
    // An empty command line is refused. In silent mode the only signs are the missing result and
    // the dialog staying open.
    Click(dialog->OkButton());
    EXPECT_FALSE(dialog->Result());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(Messages().empty());
    Type(Find<QLineEdit>(dialog->Page(), "commandLine"), QStringLiteral("/bin/true"));
    Click(dialog->OkButton());
    EXPECT_TRUE(dialog->Result());
}

TEST_F(CommandDialogTest, ReceiverColumnsAboveFiveGreyOkAndTurnRed) {
    auto dialog = Insert(false, 5);
    auto* page = dialog->Page();
    auto* available = Find<QListWidget>(page, "available");
    auto* shown = Find<QListWidget>(page, "shown");
    EXPECT_EQ(page->findChild<QLabel*>()->text(),
              QStringLiteral("You can select up to 5 columns in the \"Receiver Traffic + Statistics\" tab."));
    // Adding takes a column out of the available list, so item 0 is a different one in each round.
    // Five is still allowed.
    for (int i = 0; i < 5; ++i) {
        test::ClickItem(available, available->item(0)->text());
        Click(Find<QAbstractButton>(page, "add"));
        EXPECT_TRUE(dialog->OkButton()->isEnabled());
    }
    // The sixth column is the first above the limit.
    test::ClickItem(available, available->item(0)->text());
    Click(Find<QAbstractButton>(page, "add"));
    EXPECT_FALSE(dialog->OkButton()->isEnabled());
    EXPECT_EQ(shown->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::red));
    // Item 5 is the sixth one, counted from 0. Taking it out brings the list back to five.
    test::ClickItem(shown, shown->item(5)->text());
    Click(Find<QAbstractButton>(page, "remove"));
    EXPECT_TRUE(dialog->OkButton()->isEnabled());
    EXPECT_EQ(shown->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));

    // Down to no column: the move buttons go grey and OK is refused.
    while (shown->count() > 0) {
        test::ClickItem(shown, shown->item(0)->text());
        Click(Find<QAbstractButton>(page, "remove"));
    }
    EXPECT_FALSE(Find<QAbstractButton>(page, "moveUp")->isEnabled());
    EXPECT_FALSE(Find<QAbstractButton>(page, "moveDown")->isEnabled());
    EXPECT_FALSE(Find<QAbstractButton>(page, "remove")->isEnabled());
    // An empty list does not disable OK as too many columns do: it is refused with a message on
    // the click.
    Click(dialog->OkButton());
    EXPECT_EQ(Messages(), std::vector<std::string>{AutomationString(kStrSelectOneColumn)});
    EXPECT_FALSE(dialog->Result());
}

TEST_F(CommandDialogTest, BinaryUnitsShownStoredAsDecimalTokens) {
    bool reloaded = false;
    m_environment.usedUnit = [] { return true; };
    // The answer of this function decides the caption of the mean throughput, separately from the
    // unit names, which come from usedUnit. The flag shows that it was called.
    m_environment.reloadSettings = [&reloaded] {
        reloaded = true;
        return true;
    };
    auto dialog = Insert(true, 8);
    EXPECT_TRUE(reloaded) << "the page reads the tool settings again as it opens";
    auto* page = dialog->Page();
    auto* unit = Find<QComboBox>(page, "unit");
    EXPECT_EQ(unit->itemText(1), QStringLiteral("KiB"));
    EXPECT_EQ(Find<QAbstractButton>(page, "meanBox")->text(),
              QStringLiteral("Mean throughput per connection (in Kib/s, min. is 8 Kib/s)"));
    Click(Find<QAbstractButton>(page, "connection7"));
    Click(Find<QAbstractButton>(page, "volumeBox"));
    Type(Find<QLineEdit>(page, "volume"), QStringLiteral("100"));
    test::ChooseText(unit, QStringLiteral("KiB"));
    Click(dialog->OkButton());
    ASSERT_TRUE(dialog->Result());
    // Copied out of the dialog, because the modify dialog below is opened on this record.
    const CommandRecord line = *dialog->Result();
    // The record has the decimal name whatever the page shows, so a scenario reads the same under
    // either setting.
    EXPECT_STREQ(line.message.params.startCnx.unit, "KB");
    EXPECT_EQ(line.message.params.startCnx.volume, 100);

    // The way back: the stored "KB" has to select "KiB" in the list again.
    auto modify = test::OpenDialog({true, CommandEditMode::Modify, 0, &line}, m_environment);
    EXPECT_EQ(Find<QComboBox>(modify->Page(), "unit")->currentText(), QStringLiteral("KiB"));
    EXPECT_EQ(Find<QLineEdit>(modify->Page(), "volume")->text(), QStringLiteral("100"));

    // The unit names follow the setting held as the page opens, the caption the one read then.
    m_environment.usedUnit = [] { return false; };
    auto decimal = Insert(true, 8);
    EXPECT_EQ(Find<QComboBox>(decimal->Page(), "unit")->itemText(1), QStringLiteral("KB"));
    EXPECT_EQ(Find<QAbstractButton>(decimal->Page(), "meanBox")->text(),
              QStringLiteral("Mean throughput per connection (in Kib/s, min. is 8 Kib/s)"));
}

TEST_F(CommandDialogTest, AnEmptyDscpBecomes00OnceItHadTheFocus) {
    auto dialog = Insert(true, 8);
    Click(Find<QAbstractButton>(dialog->Page(), "connection1"));
    Click(dialog->OkButton());
    ASSERT_TRUE(dialog->Result());
    // -1 means that no value was given, as opposed to the valid value 0.
    EXPECT_EQ(dialog->Result()->message.params.startCnx.dscp, -1);

    auto focused = Insert(true, 8);
    Click(Find<QAbstractButton>(focused->Page(), "connection1"));
    auto* dscp = Find<QLineEdit>(focused->Page(), "dscp");
    // Focus alone is enough: nothing is typed, yet leaving the empty field fills in 00, and the
    // line then stores 0.
    dscp->setFocus();
    test::Leave(dscp);
    EXPECT_EQ(dscp->text(), QStringLiteral("00"));
    Click(focused->OkButton());
    ASSERT_TRUE(focused->Result());
    EXPECT_EQ(focused->Result()->message.params.startCnx.dscp, 0);
}

TEST_F(CommandDialogTest, StartPageFollowsItsChecksAndProtocol) {
    auto dialog = Insert(true, 8);
    QWidget* page = dialog->Page();
    auto* volume = Find<QLineEdit>(page, "volume");
    auto* duration = Find<QWidget>(page, "duration");
    auto* port = Find<QLineEdit>(page, "port");
    auto* delay = Find<QLineEdit>(page, "delay");
    auto* dataSize = Find<QLineEdit>(page, "dataSize");
    EXPECT_FALSE(volume->isEnabled());
    EXPECT_FALSE(duration->isEnabled());
    Click(Find<QAbstractButton>(page, "volumeBox"));
    EXPECT_TRUE(volume->isEnabled());
    // Volume and duration exclude each other: checking one clears the other box and disables its
    // edit.
    Click(Find<QAbstractButton>(page, "durationBox"));
    EXPECT_FALSE(volume->isEnabled());
    EXPECT_FALSE(Find<QAbstractButton>(page, "volumeBox")->isChecked());
    EXPECT_TRUE(duration->isEnabled());
    // With a mean throughput either the packet size or the delay is given by the user, and the
    // other is disabled. The size is the one that can be edited first.
    Click(Find<QAbstractButton>(page, "meanBox"));
    EXPECT_TRUE(dataSize->isEnabled());
    EXPECT_FALSE(delay->isEnabled());
    Click(Find<QAbstractButton>(page, "delayAdjustable"));
    EXPECT_FALSE(dataSize->isEnabled());
    EXPECT_TRUE(delay->isEnabled());
    // ICMP has no ports and no throughput setting here, so both are disabled. The duration still
    // applies.
    test::ChooseText(Find<QComboBox>(page, "protocol"), QStringLiteral("ICMP"));
    EXPECT_FALSE(port->isEnabled());
    EXPECT_FALSE(Find<QAbstractButton>(page, "meanBox")->isEnabled());
    EXPECT_TRUE(Find<QAbstractButton>(page, "meanBox")->isChecked()) << "the check states stay";
    EXPECT_TRUE(duration->isEnabled());
    // The label is looked up by its text, since that text is what changes with the protocol. The
    // group title below is checked in the same way.
    bool timeoutLabel = false;
    for (const QLabel* label : page->findChildren<QLabel*>()) {
        timeoutLabel = timeoutLabel || label->text() == QStringLiteral("RT (in ms):");
    }
    EXPECT_TRUE(timeoutLabel);
    bool timeoutGroup = false;
    for (const QGroupBox* group : page->findChildren<QGroupBox*>()) {
        timeoutGroup = timeoutGroup || group->title() == QStringLiteral("Data Size and Reply Timeout(RT)");
    }
    EXPECT_TRUE(timeoutGroup);
    // Leaving ICMP enables the controls again. The mean edit is usable at once because its box
    // stayed checked all along.
    test::ChooseText(Find<QComboBox>(page, "protocol"), QStringLiteral("None"));
    EXPECT_TRUE(port->isEnabled());
    EXPECT_TRUE(Find<QLineEdit>(page, "mean")->isEnabled());
}

TEST_F(CommandDialogTest, SetConnectionsShowsTheModesControls) {
    auto dialog = Insert(false, 7);
    QWidget* page = dialog->Page();
    auto* mode = Find<QComboBox>(page, "mode");
    auto* generator = Find<QWidget>(page, "generator");
    auto* fileGroup = Find<QGroupBox>(page, "fileGroup");
    EXPECT_EQ(mode->currentText(), QStringLiteral("Current"));
    EXPECT_FALSE(generator->isVisible());
    EXPECT_FALSE(fileGroup->isVisible());
    // Each mode shows only its own controls: a generator its traffic settings, the file modes a
    // group whose title names the mode.
    test::ChooseText(mode, QStringLiteral("Generator"));
    EXPECT_TRUE(generator->isVisible());
    EXPECT_FALSE(fileGroup->isVisible());
    test::ChooseText(mode, QStringLiteral("Absorber File"));
    EXPECT_FALSE(generator->isVisible());
    EXPECT_TRUE(fileGroup->isVisible());
    EXPECT_EQ(fileGroup->title(), QStringLiteral("Specify the Absorber File"));
    test::ChooseText(mode, QStringLiteral("Echoer File"));
    EXPECT_EQ(fileGroup->title(), QStringLiteral("Specify the Echoer File"));
    // The echoer is chosen so that the next step takes the selected mode out of the list.
    test::ChooseText(mode, QStringLiteral("Echoer"));
    test::ChooseText(Find<QComboBox>(page, "protocol"), QStringLiteral("SCTP"));
    // SCTP offers four modes instead of seven. The echoer is not one of them, so the selection
    // falls back to "Current".
    EXPECT_EQ(mode->count(), 4);
    EXPECT_EQ(mode->currentText(), QStringLiteral("Current"));
    // "Disable" is in the short and the full list, so it has to survive the change back to TCP.
    test::ChooseText(mode, QStringLiteral("Disable"));
    test::ChooseText(Find<QComboBox>(page, "protocol"), QStringLiteral("TCP"));
    EXPECT_EQ(mode->count(), 7);
    EXPECT_EQ(mode->currentText(), QStringLiteral("Disable"));
}

TEST_F(CommandDialogTest, BrowseFillsThePathAndTheRadiosItsControls) {
    // The lambda below keeps a reference to this vector, which is declared first and so outlives
    // the dialog.
    std::vector<PageFileRequest> requests;
    m_environment.productFilesFolder = "/public/Corvane/Ondara V2/Ondara V2 Files";
    // Stands in for the file chooser: it records what the page asked for and answers at once, so
    // no real dialog blocks the test.
    m_environment.chooseFile = [&requests](QWidget*, const PageFileRequest& request) {
        requests.push_back(request);
        return std::optional<std::string>("/chosen/lab.Ctx");
    };
    auto dialog = Insert(true, 2);
    QWidget* page = dialog->Page();
    auto* path = Find<QLineEdit>(page, "path");
    auto* browse = Find<QAbstractButton>(page, "browse");
    EXPECT_FALSE(path->isEnabled());
    EXPECT_FALSE(browse->isEnabled());
    Click(Find<QAbstractButton>(page, "contextFile"));
    EXPECT_TRUE(path->isEnabled());
    // The text typed here is expected back as the initial name of the request.
    Type(path, QStringLiteral("old.ctx"));
    Click(browse);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Load a Ondara V2 context file");
    EXPECT_EQ(requests[0].filter, "Ondara V2 context (*.Ctx)");
    EXPECT_EQ(requests[0].initialName, "old.ctx");
    EXPECT_EQ(requests[0].initialFolder, m_environment.productFilesFolder);
    // The chosen name replaces the old text as a whole.
    EXPECT_EQ(path->text(), QStringLiteral("/chosen/lab.Ctx"));
    Click(Find<QAbstractButton>(page, "newContext"));
    EXPECT_FALSE(path->isEnabled());
    EXPECT_TRUE(Find<QAbstractButton>(page, "newContext")->isChecked());
    EXPECT_FALSE(Find<QAbstractButton>(page, "contextFile")->isChecked());
    // A context file picked again and an unlikely extension: a note, and the line is refused.
    Click(Find<QAbstractButton>(page, "contextFile"));
    // The extension is examined on OK, not while typing, so the text is accepted by the edit
    // first.
    test::Retype(path, QStringLiteral("/ctx/a.txt"));
    Click(dialog->OkButton());
    EXPECT_EQ(Messages(), std::vector<std::string>{AutomationString(kStrContextExtension)});
}

// Types any text, one key event a character (QTest's key clicks take ASCII only).
void TypeText(QWidget* widget, const QString& text) {
    // QLineEdit selects its whole text when it receives the focus by Tab, so the first character
    // replaces the old content of a field that did not have the focus yet.
    widget->setFocus(Qt::TabFocusReason);
    for (const QChar c : text) {
        // The character travels as the text of the event. The key code is irrelevant for it, which
        // is why letters without a key of their own can be sent.
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A path or command line the main program or the tool acts on is held in bytes: the edit takes no
// more than the record holds, so the line stores exactly what the page shows, never a cut name.
TEST_F(CommandDialogTest, PathsTakeNoMoreThanTheirFieldHolds) {
    // `bytes` is the room for text in the record, `prepare` fills in whatever else the page needs
    // before OK accepts it, and `stored` reads the text back from the record.
    struct Field {
        bool sender;
        int index;
        const char* edit;
        std::size_t bytes;
        std::function<void(QWidget*)> prepare;
        std::function<std::string(const CommandRecord&)> stored;
    };
    // ReadArmText is given offsets from the start of the message, while the members below are
    // offsets within one parameter block. Both have to be added.
    constexpr std::size_t kParams = offsetof(CommandMessage, params);
    const Field fields[] = {
        {true, 2, "path", 255, [](QWidget* page) { Click(Find<QAbstractButton>(page, "contextFile")); },
         [](const CommandRecord& r) {
             return ReadArmText(r, kParams + offsetof(LoadContextParams, path), 255);
         }},
        {true, 3, "file", 255,
         [](QWidget* page) {
             // Size, connection and statistic are filled in so that the file name alone decides
             // the outcome.
             Type(Find<QLineEdit>(page, "maxSize"), QStringLiteral("1"));
             Click(Find<QAbstractButton>(page, "connection1"));
             Click(Find<QAbstractButton>(page, "statistic0"));
         },
         [](const CommandRecord& r) {
             return ReadArmText(r, kParams + offsetof(RegisterStatisticsParams, file), 255);
         }},
        {false, 7, "file", 254,
         [](QWidget* page) {
             // This field has 254 bytes, one fewer than the others, so a single shared limit would
             // not do. The file group appears only in a file mode.
             Click(Find<QAbstractButton>(page, "connection1"));
             test::ChooseText(Find<QComboBox>(page, "mode"), QStringLiteral("Echoer File"));
         },
         [](const CommandRecord& r) {
             return ReadArmText(r, kParams + offsetof(SetCnxParams, destinationFile), 254);
         }},
        {true, 15, "commandLine", 255,
         [](QWidget* page) { Type(Find<QLineEdit>(page, "commandLine"), QStringLiteral("/bin/echo ")); },
         [](const CommandRecord& r) {
             return ReadArmText(r, kParams + offsetof(LaunchParams, commandLine), 255);
         }},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.edit);
        auto dialog = Insert(field.sender, field.index);
        QWidget* page = dialog->Page();
        // Has to run first, since some of the edits are disabled or hidden until the page is
        // prepared.
        field.prepare(page);
        auto* edit = Find<QLineEdit>(page, field.edit);
        // Two bytes a character: the field is full well before the edit's character limit, just
        // after the extension.
        const QString name = QStringLiteral("/d\u00e9j\u00e0/") + QString(121, QChar(0xE9)) +
                             QStringLiteral(".ctx") + QString(50, QChar(0xE9));
        // For the context path, "/déjà/" takes 8 bytes, the 121 letters 242 and ".ctx" 4, together
        // 254. The next letter needs two bytes and would make 256, so with a limit of 255 the text
        // stops at 254, with the extension intact.
        TypeText(edit, name);
        const std::string shown = edit->text().toStdString();
        EXPECT_LE(shown.size(), field.bytes);
        // One byte may stay free, because half of a two-byte letter must not be stored.
        EXPECT_GE(shown.size(), field.bytes - 1) << "filled up to the last whole character";
        Click(dialog->OkButton());
        ASSERT_TRUE(dialog->Result().has_value());
        // Compared with what the edit shows, not with what was typed, since the surplus was never
        // accepted.
        EXPECT_EQ(field.stored(*dialog->Result()), shown);
    }
}

// A chosen file longer than its field shows as much of it as the field holds, which is what the
// line then stores.
TEST_F(CommandDialogTest, AChosenFileShowsWhatItsFieldHolds) {
    // 1 + 200 × 2 + 4 = 405 bytes, well over the 255 of the field. The extension falls into the
    // part that is cut off.
    const std::string chosen = "/" + QString(200, QChar(0xE9)).toStdString() + ".txt";
    m_environment.chooseFile = [&chosen](QWidget*, const PageFileRequest&) {
        return std::optional<std::string>(chosen);
    };
    auto dialog = Insert(true, 3);
    QWidget* page = dialog->Page();
    Click(Find<QAbstractButton>(page, "browse"));
    const std::string shown = Find<QLineEdit>(page, "file")->text().toStdString();
    // The cut at 255 falls between two letters (1 + 127 × 2), so the expected text is still valid
    // UTF-8.
    EXPECT_EQ(shown, chosen.substr(0, 255)) << "the slash and 127 two-byte letters";
    Type(Find<QLineEdit>(page, "maxSize"), QStringLiteral("1"));
    Click(Find<QAbstractButton>(page, "connection1"));
    Click(Find<QAbstractButton>(page, "statistic0"));
    Click(dialog->OkButton());
    ASSERT_TRUE(dialog->Result().has_value());
    EXPECT_EQ(ReadArmText(*dialog->Result(),
                          offsetof(CommandMessage, params) + offsetof(RegisterStatisticsParams, file), 255),
              shown);
}

TEST_F(CommandDialogTest, TheWaitPageOpensAtTheLocalTime) {
    // Set before the dialog is opened, because the page converts the time as it is built.
    test::ScopedEnv paris("TZ", std::string("Europe/Paris"));
    // On this day summer time starts in Paris at 01:00 UTC. 01:30 UTC is therefore two hours
    // behind local time, 03:30. The winter offset would give 02:30, an hour that is skipped that
    // day.
    m_environment.utcNow = [] { return DateTime{2024, 3, 31, 1, 30, 0, 0}; };
    auto dialog = Insert(true, 14);
    QWidget* page = dialog->Page();
    EXPECT_EQ(Find<QDateTimeEdit>(page, "date")->date(), QDate(2024, 3, 31));
    EXPECT_EQ(Find<QDateTimeEdit>(page, "time")->time(), QTime(3, 30, 0)) << "summer time has begun";
    EXPECT_EQ(Find<QAbstractButton>(page, "dateTimeRadio")->text(), QStringLiteral("Date and Time"));
    EXPECT_TRUE(Find<QAbstractButton>(page, "dateTimeRadio")->isChecked());
    // The other two kinds of wait start disabled, with the day count already at 1.
    EXPECT_FALSE(Find<QWidget>(page, "days")->isEnabled());
    EXPECT_EQ(Find<QLineEdit>(page, "days")->text(), QStringLiteral("1"));
    EXPECT_FALSE(Find<QWidget>(page, "periodTime")->isEnabled());
    EXPECT_FALSE(Find<QWidget>(page, "durationTime")->isEnabled());
    Click(Find<QAbstractButton>(page, "onlyTime"));
    EXPECT_FALSE(Find<QWidget>(page, "date")->isEnabled());
    // Going to another kind of wait and back enables the date again, although the box that
    // disabled it is still checked.
    Click(Find<QAbstractButton>(page, "periodRadio"));
    Click(Find<QAbstractButton>(page, "dateTimeRadio"));
    EXPECT_TRUE(Find<QWidget>(page, "date")->isEnabled()) << "the radio enables the whole group";
    EXPECT_TRUE(Find<QAbstractButton>(page, "onlyTime")->isChecked());
    Click(dialog->OkButton());
    ASSERT_TRUE(dialog->Result());
    // A reference into the dialog's result, valid as long as the dialog lives and its result is
    // not replaced.
    const WaitParams& wait = dialog->Result()->message.params.wait;
    EXPECT_EQ(wait.kind, 30);
    // The line takes over the local time shown on the page, not the UTC time it was computed from.
    EXPECT_EQ(wait.hour, 3);
    EXPECT_EQ(wait.minute, 30);
}

TEST_F(CommandDialogTest, TheEditorRunsTheDialogModally) {
    EditCommandDialogEditor editor(m_environment);
    // Edit does not return until the dialog is closed, so the clicks are queued beforehand. The
    // timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        // The editor creates the dialog itself and gives no access to it, so it is found as the
        // active modal window.
        auto* dialog = qobject_cast<EditCommandDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        test::Choose(dialog->CommandList(), 13);
        Click(dialog->OkButton());
    });
    const std::optional<CommandRecord> line =
        editor.Edit(nullptr, {true, CommandEditMode::InsertBefore, 0, m_placeholder.get()});
    ASSERT_TRUE(line);
    EXPECT_EQ(TypeOf(*line), 13);

    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<EditCommandDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Cancelling has to give no line at all, not an unchanged one.
        Click(dialog->CancelButton());
    });
    EXPECT_FALSE(editor.Edit(nullptr, {false, CommandEditMode::InsertAfter, 0, m_placeholder.get()}));
}

TEST_F(CommandDialogTest, ADamagedTypeKeepsItsParametersOnModify) {
    // 42 is outside the types of both parts, which run from 0 to 31.
    CommandRecord damaged = test::Record(kSenderPart, 42, "odd", 1);
    // A recognisable value in the parameters, to show that they are carried over and not reset.
    damaged.message.params.repeat.count = 1234;
    auto dialog = test::OpenDialog({true, CommandEditMode::Modify, 0, &damaged}, m_environment);
    // No entry of the list matches the type, so none is selected.
    EXPECT_EQ(dialog->CommandList()->currentIndex(), -1);
    Click(dialog->OkButton());
    ASSERT_TRUE(dialog->Result());
    // Compares the whole record byte by byte: type, indent, comment and parameters all have to
    // come through OK unchanged.
    EXPECT_EQ(std::memcmp(&*dialog->Result(), &damaged, sizeof damaged), 0);
}

} // namespace
} // namespace ondara
