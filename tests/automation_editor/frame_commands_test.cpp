/*
 * Drives the editor's frame through its commands and keys and checks what the settings, scenarios,
 * menus, titles and the run do in answer. Tests that open a modal dialog arm OnDialog first,
 * because the command that shows it returns after the dialog has closed. Tests that run a scenario
 * start a fake main program before Exec Mode, then follow the run by pumping events until a state,
 * title or recorded call appears. The later ones hold the fake's calls unanswered, to check that
 * the window keeps working and that stopping or closing takes a bounded time. Scripted answers are
 * queued before the action that asks.
 */
#include "automation/editor/frame_rules.h"
#include "automation/editor/options_dialogs.h"
#include "automation/editor/time_bar.h"
#include "automation/engine/automation_strings.h"
#include "automation/engine/local_commands.h"
#include "common/widgets/instance_requests.h"
#include "common/widgets/my_edit.h"
#include "tests/automation_editor/fake_program.h"
#include "tests/automation_editor/frame_fixture.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <cstdlib>
#include <filesystem>

namespace ondara {
namespace {

using test::Record;

// Runs `act` on the modal dialog of type T as soon as it shows.
template <typename T> void OnDialog(std::function<void(T&)> act) {
    // The zero timer fires in the event loop that the modal dialog itself runs, so OnDialog is
    // called before the command that opens the dialog. `act` is copied into the timer, while
    // whatever it captures by reference must live until that command returns.
    QTimer::singleShot(0, [act] {
        test::PumpUntil([] { return qobject_cast<T*>(QApplication::activeModalWidget()) != nullptr; },
                        std::chrono::seconds(5));
        // The wait can also end by its timeout, so the dialog is looked up again; without one of
        // type T, `act` isn't called.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            act(*dialog);
        }
    });
}

// The darkest pixel of what `widget` draws: for a label, a pixel of its text.
QColor DarkestPixel(QWidget* widget) {
    // The scan starts from white and replaces it on a strictly lower lightness, so the first of
    // several equally dark pixels wins and an all-white widget gives white.
    const QImage image = widget->grab().toImage();
    QColor darkest = Qt::white;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.lightness() < darkest.lightness()) {
                darkest = colour;
            }
        }
    }
    return darkest;
}

// The title is compared whole, with its mnemonic mark: "&File" matches and "File" doesn't. The
// result is null when no title matches, and also when the matching action carries no menu.
QMenu* MenuNamed(QMenuBar* bar, const QString& title) {
    for (QAction* action : bar->actions()) {
        if (action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

class FrameCommands : public test::FrameTest {};

// Three passes over the same dialog: Local accepted, UTC chosen but cancelled, UTC accepted with
// the settings file gone. The order matters, since the second pass needs the local time left by
// the first in order to show that Cancel kept it.
TEST_F(FrameCommands, EditionOptionsStoreTheTimeReferenceAndRedrawTheTimes) {
    // XDG_CONFIG_HOME has to be set, as a std::string can't be built from a null pointer.
    const std::string ini = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Corvane/OndaraV2Darivovi.ini";
    std::filesystem::create_directories(std::filesystem::path(ini).parent_path());
    // The Settings section must exist for the choice to be stored; the last pass removes the file
    // to show the other case.
    test::WriteFile(ini, "[Settings]\nRPCPort=5000\n");
    app->LoadSettings();
    Scenario* scenario = frame->NewScenario();
    scenario->sender.results.push_back({{2012, 1, 1, 9, 5, 3, 7}, "REPEAT: Instruction executed"});

    OnDialog<EditionOptionsDialog>([](EditionOptionsDialog& dialog) {
        QTest::mouseClick(dialog.Local(), Qt::LeftButton);
        dialog.accept();
    });
    frame->RunCommand(kCmdTimeReference);
    EXPECT_TRUE(app->State().useLocalTime.load());
    EXPECT_EQ(app->Store().ReadDword("Settings", "UseLocalTime"), std::optional<std::uint32_t>(1));
    EXPECT_EQ(frame->Times()->LocalClock()->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_EQ(frame->Times()->UtcClock()->palette().color(QPalette::WindowText), QColor(100, 100, 100));
    // And on screen: the local clock's text is blue, the UTC clock's grey, not black.
    const QColor local = DarkestPixel(frame->Times()->LocalClock());
    // The palette's blue (0, 0, 128) gives a difference of 128 between blue and red, and grey or
    // black text gives 0. The limit of 50 leaves room for antialiasing, which lightens thin
    // strokes.
    EXPECT_GT(local.blue() - local.red(), 50) << local.name().toStdString();
    const QColor utc = DarkestPixel(frame->Times()->UtcClock());
    // Grey (100, 100, 100) has a difference of 0 and a lightness of 100. Black would pass this
    // check too, so the next one asks for a lightness of at least 80.
    EXPECT_LT(std::abs(utc.blue() - utc.red()), 16) << utc.name().toStdString();
    EXPECT_GE(utc.lightness(), 80) << utc.name().toStdString();
    // The lists read the settings again before they draw: the choice holds.
    EXPECT_TRUE(frame->ReadTextSettings().useLocalTime);

    OnDialog<EditionOptionsDialog>([](EditionOptionsDialog& dialog) {
        QTest::mouseClick(dialog.Utc(), Qt::LeftButton);
        dialog.reject();
    });
    frame->RunCommand(kCmdTimeReference);
    EXPECT_TRUE(app->State().useLocalTime.load()) << "Cancel changes nothing";

    // Without the Settings section nothing is stored, and the reference still holds.
    std::filesystem::remove(ini);
    OnDialog<EditionOptionsDialog>([](EditionOptionsDialog& dialog) {
        QTest::mouseClick(dialog.Utc(), Qt::LeftButton);
        dialog.accept();
    });
    frame->RunCommand(kCmdTimeReference);
    EXPECT_FALSE(app->State().useLocalTime.load());
    EXPECT_FALSE(frame->ReadTextSettings().useLocalTime);
    // The file must not come back: the choice lives in the application's state alone, and storing
    // it may not create a settings file.
    EXPECT_FALSE(std::filesystem::exists(ini));
}

// The first dialog is refused and cancelled, the second is accepted, and the third tests the
// period's range. The callbacks capture locals by reference, which works because each RunCommand
// returns after its dialog has ended.
TEST_F(FrameCommands, ResultsOptionsChangeBothPartsOnlyOnceTheyAreWhole) {
    Scenario* scenario = frame->NewScenario();
    const AutoSaveSettings before = scenario->autoSave;
    std::vector<std::string> warnings;
    OnDialog<ResultsOptionsDialog>([&](ResultsOptionsDialog& dialog) {
        dialog.AutoSave()->click();
        EXPECT_TRUE(dialog.OneFile()->isChecked());
        EXPECT_TRUE(dialog.ResultsFile()->isEnabled());
        dialog.Period()->setText("15");
        dialog.OkButton()->click(); // no results file: refused, the dialog stays
        // The texts are copied while the dialog is still open, so the warning is known to come
        // from the refused OK and not from the Cancel after it.
        warnings = prompt.Texts();
        EXPECT_TRUE(dialog.isVisible());
        dialog.reject();
    });
    frame->RunCommand(kCmdResultsOptions);
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"You must specify a filename to save the results of the scenario."}));
    EXPECT_EQ(scenario->autoSave, before) << "a refused OK followed by Cancel leaves both parts as they were";
    EXPECT_FALSE(scenario->sender.modified || scenario->receiver.modified);

    const std::string file = folder.file("all.txt");
    OnDialog<ResultsOptionsDialog>([&](ResultsOptionsDialog& dialog) {
        // The box is clicked again because the cancelled dialog stored nothing: auto-save is still
        // off, and one click turns it on.
        dialog.AutoSave()->click();
        dialog.Period()->setText("15");
        dialog.ResultsFile()->setText(QString::fromStdString(file));
        dialog.OkButton()->click();
    });
    frame->RunCommand(kCmdResultsOptions);
    EXPECT_TRUE(scenario->autoSave.on);
    EXPECT_EQ(scenario->autoSave.period, 15);
    EXPECT_TRUE(scenario->autoSave.oneFile);
    EXPECT_EQ(scenario->autoSave.resultsFile, file);
    // The auto-save settings belong to the scenario as a whole, so both part windows get the star
    // of a modified part.
    EXPECT_EQ(Window(scenario, true)->windowTitle(), "Scenario1 - Sender Part *");
    EXPECT_EQ(Window(scenario, false)->windowTitle(), "Scenario1 - Receiver Part *");

    // A period out of range keeps OK disabled.
    OnDialog<ResultsOptionsDialog>([&](ResultsOptionsDialog& dialog) {
        dialog.Period()->setText("75");
        // The range check is run by hand after the text is set, so the button is read after the
        // new value was judged: 75 disables OK and 45 enables it again.
        dialog.Period()->CheckRange(true);
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        dialog.Period()->setText("45");
        dialog.Period()->CheckRange(true);
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        dialog.reject();
    });
    frame->RunCommand(kCmdResultsOptions);
}

TEST_F(FrameCommands, ShiftDateTimeWorksOnTheActivePartAndMarksItModified) {
    Scenario* scenario = frame->OpenScenarioFile(
        WriteScenario("dates.scn",
                      {Record(kSenderPart, kSenderCommentType, "x"),
                       test::WaitLine(kSenderPart, kWaitDateTime, 1, 2030, 2, 10, 0, 0)},
                      {}),
        OpenSource::kDialog);
    frame->ActivatePartWindow(Window(scenario, false));
    // Pending events are run so that the change of active window has reached the frame before the
    // action's state is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->Action(kCmdShiftDateTime)->isEnabled())
        << "the Receiver part has no WAIT until a date";
    frame->ActivatePartWindow(Window(scenario, true));
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->Action(kCmdShiftDateTime)->isEnabled());
    Key(Qt::Key_D, Qt::ShiftModifier);
    EXPECT_EQ(shiftDialog.seen, 2u);
    EXPECT_EQ(scenario->sender.lines.Line(1).message.params.wait.year, 2031);
    EXPECT_TRUE(scenario->sender.modified);
    EXPECT_EQ(scenario->sender.lines.MarkedLine(), -1);

    // The fake moves the date whatever it answers, so this pass checks the modified flag and the
    // highlight and not the year. The flag is cleared by hand first, since the accepted shift had
    // set it.
    shiftDialog.shift = false;
    scenario->sender.modified = false;
    Key(Qt::Key_D, Qt::ShiftModifier);
    EXPECT_FALSE(scenario->sender.modified);
    EXPECT_EQ(scenario->sender.lines.MarkedLine(), -1) << "Cancel leaves no highlight in Edit Mode";
}

// One path that can be written and one that can't are queued in turn for the file dialog, each
// just before the export that takes it.
TEST_F(FrameCommands, ExportWritesTheActivePartAndReportsAFailure) {
    Scenario* scenario = frame->OpenScenarioFile(
        WriteScenario("export.scn", {Record(kSenderPart, kSenderStopAll, "end", 2)}, {}),
        OpenSource::kDialog);
    frame->ActivatePartWindow(Window(scenario, true));
    const std::string path = folder.file("export.txt");
    files.paths.push_back(path);
    frame->RunCommand(kCmdExportText);
    // Lines end in CR LF, and an empty line parts the heading from the commands. The heading
    // carries the file's name without its folder.
    EXPECT_EQ(test::ReadFile(path),
              "Scenario File: export.scn - Sender Part\r\n\r\n\t\tSTOP ALL CONNECTIONS-- end\r\n");
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].filter, "Text File (*.txt)");
    // The folder "missing" was not created, so the text file can't be opened for writing and the
    // export has to report it.
    files.paths.push_back(folder.path() + "/missing/export.txt");
    frame->RunCommand(kCmdExportText);
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"Error: can't create the text file."}));
}

// The menu bar has 3 entries without a scenario and 8 with one, so the File menu is looked up
// again after the scenarios are made. The test then walks through Edit Mode, Exec Mode and back,
// because the same commands are enabled differently in each.
TEST_F(FrameCommands, MenusFollowTheModeAndTheMainProgram) {
    EXPECT_EQ(frame->menuBar()->actions().size(), 3);
    QMenu* emptyFile = MenuNamed(frame->menuBar(), "&File");
    ASSERT_NE(emptyFile, nullptr);
    Scenario* first = frame->NewScenario();
    frame->NewScenario();
    ASSERT_EQ(frame->menuBar()->actions().size(), 8);
    QMenu* file = MenuNamed(frame->menuBar(), "&File");
    QMenu* window = MenuNamed(frame->menuBar(), "&Window");
    QMenu* program = MenuNamed(frame->menuBar(), "&Ondara V2");
    ASSERT_TRUE(file && window && program);

    // The menus are never popped up here. Emitting aboutToShow by hand stands for opening one, and
    // the states of its actions are read after that signal.
    emit program->aboutToShow();
    EXPECT_FALSE(frame->Action(kCmdOpenMainProgram)->isEnabled()) << "not installed: nothing to open";
    EXPECT_FALSE(frame->Action(kCmdCloseMainProgram)->isEnabled());

    emit window->aboutToShow();
    EXPECT_FALSE(frame->Action(kCmdTileVertical)->isEnabled());
    EXPECT_TRUE(frame->Action(kCmdCascade)->isEnabled());
    // Two scenarios with two part windows each give the last 4; the 1 is the entry between them
    // and the commands, which makes 9 in all.
    EXPECT_EQ(window->actions().size(), 4 + 1 + 4) << "the window list follows the four commands";
    emit window->aboutToHide();

    frame->ActivatePartWindow(Window(first, true));
    frame->RunCommand(kCmdExecMode);
    emit file->aboutToShow();
    for (QAction* action : file->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        // An action without data, such as one that opens a submenu, counts as 0. That matches none
        // of the three commands expected to work in Exec Mode, so it must be disabled.
        const int id = action->data().isValid() ? action->data().toInt() : 0;
        const bool expected = id == kCmdSave || id == kCmdSaveAs || id == kCmdCloseAll;
        EXPECT_EQ(action->isEnabled(), expected) << action->text().toStdString();
    }
    emit file->aboutToHide();
    emit window->aboutToShow();
    EXPECT_TRUE(frame->Action(kCmdTileHorizontal)->isEnabled());
    EXPECT_FALSE(frame->Action(kCmdCascade)->isEnabled());
    emit window->aboutToHide();

    // Tile Horizontal in Exec Mode: one part above the other; hiding the toolbar tiles again.
    PartWindow* sender = Window(first, true);
    frame->RunCommand(kCmdTileHorizontal);
    const QSize client = frame->Mdi()->viewport()->size();
    // The active Sender part takes the upper half over the full width. The halving is an integer
    // division, so a viewport 601 pixels high gives a part of 300.
    EXPECT_EQ(sender->geometry(), QRect(0, 0, client.width(), client.height() / 2));
    frame->RunCommand(kCmdToolbar);
    // Layout changes arrive through the event loop, hence the wait. Both conditions are needed:
    // the viewport must have grown past its old height, and the part must fill half of the new
    // one; the second alone already holds before the toolbar goes.
    ASSERT_TRUE(test::PumpUntil([&] {
        return sender->geometry().height() == frame->Mdi()->viewport()->height() / 2 &&
               frame->Mdi()->viewport()->height() > client.height();
    }));
    frame->RunCommand(kCmdToolbar);

    // The recent list offers the files opened and saved.
    frame->RunCommand(kCmdEditMode);
    const std::string saved = folder.file("saved.scn");
    files.paths.push_back(saved);
    frame->RunCommand(kCmdSaveAs);
    QMenu* recent = nullptr;
    for (QAction* action : file->actions()) {
        if (action->menu() != nullptr) {
            // The submenu is found by its having a menu, not by its title; if there were several,
            // the last would be taken.
            recent = action->menu();
        }
    }
    ASSERT_NE(recent, nullptr);
    emit recent->aboutToShow();
    // Two scenarios are open but just one was saved to a file, so the list has a single entry.
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_EQ(recent->actions()[0]->text().toStdString(), "&1 " + saved);
}

// The keys and commands are sent in the order a user could give them: step, go, pause, resume,
// stop. The WAIT between the two STOP ALL commands keeps the Sender part busy long enough for the
// pause and resume to be seen.
TEST_F(FrameCommands, StepByStepPauseAndGoFromTheFrame) {
    test::InstalledFakeProgram fake;
    ASSERT_TRUE(fake.Start(folder, *app));
    Scenario* scenario =
        frame->OpenScenarioFile(WriteScenario("steps.scn",
                                              {Record(kSenderPart, kSenderStopAll),
                                               test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 0, 0, 20),
                                               Record(kSenderPart, kSenderStopAll)},
                                              {Record(kReceiverPart, kReceiverStop)}),
                                OpenSource::kDialog);
    frame->ActivatePartWindow(Window(scenario, true));
    frame->RunCommand(kCmdExecMode);

    // F11: the active part runs its first command at once, the other waits for a step.
    Key(Qt::Key_F11);
    ASSERT_TRUE(test::PumpUntil([&] { return app->State().State() == kRunStepping; }));
    ASSERT_TRUE(test::PumpUntil([&] {
        return Window(scenario, false)->windowTitle() ==
               "steps.scn - Receiver Part [Press key F11 to go to next step]";
    }));
    // One step gives one result. The Receiver's list must still be empty after it, because its
    // part is waiting for a step of its own.
    ASSERT_TRUE(test::PumpUntil([&] { return scenario->sender.results.size() == 1; }));
    EXPECT_EQ(scenario->sender.results[0].text, "STOP ALL CONNECTIONS: Command successful");
    EXPECT_TRUE(scenario->receiver.results.empty());
    EXPECT_TRUE(frame->Action(kCmdGo)->isEnabled());
    EXPECT_FALSE(frame->Action(kCmdPause)->isEnabled());

    // Go: both parts run on; the WAIT counts down, Pause freezes it.
    frame->RunCommand(kCmdGo);
    EXPECT_EQ(app->State().State(), kRunRunning);
    ASSERT_TRUE(test::PumpUntil([&] { return scenario->sender.lines.Countdown().shown; }));
    Key(Qt::Key_F4);
    EXPECT_EQ(app->State().State(), kRunPaused);
    EXPECT_EQ(Window(scenario, true)->windowTitle(), "steps.scn - Sender Part [Pause]");
    Key(Qt::Key_F5);
    EXPECT_EQ(app->State().State(), kRunRunning);
    EXPECT_EQ(Window(scenario, true)->windowTitle(), "steps.scn - Sender Part [Running]");
    Key(Qt::Key_F3);
    EXPECT_EQ(app->State().State(), kRunIdle);
    // The state turns idle at once on F3, but the threads finish later and their end is handled
    // through the event loop. Edit Mode is checked after both are done.
    ASSERT_TRUE(test::PumpUntil([&] { return !frame->Run().ThreadsAlive() && !frame->Run().Busy(); }));
    EXPECT_TRUE(frame->Action(kCmdEditMode)->isEnabled());
}

// The tool closed while a scenario runs: the run ends only once the close is certain, past the
// question of its scenario's changes.
struct CloseDuringRun {
    // Becomes the last part of the test's name, so it must be unique and made of characters
    // GoogleTest accepts there.
    const char* name;
    bool sessionEnd;         // a termination signal, else File > Exit (its question answered Yes)
    PromptAnswer saveAnswer; // Cancel keeps the tool open
};

// GoogleTest finds this overload by the argument's type and prints the name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const CloseDuringRun& way, std::ostream* out) {
    *out << way.name;
}

class ClosingDuringARun : public test::FrameTest, public testing::WithParamInterface<CloseDuringRun> {};

// Both parts sit in long WAITs and the scenario is marked modified, so the run is still going when
// the close asks about saving. Cancel must leave everything as it was, and any other answer must
// close the window and end the run.
TEST_P(ClosingDuringARun, TheRunEndsOnlyWithTheClose) {
    const CloseDuringRun& way = GetParam();
    test::InstalledFakeProgram fake;
    ASSERT_TRUE(fake.Start(folder, *app));
    Scenario* scenario = frame->OpenScenarioFile(
        WriteScenario("long.scn", {test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 1, 0, 0)},
                      {test::WaitLine(kReceiverPart, kWaitDuration, 0, 0, 0, 1, 0, 0)}),
        OpenSource::kDialog);
    ASSERT_NE(scenario, nullptr);
    frame->Documents().MarkModified(*scenario, true);
    frame->ActivatePartWindow(Window(scenario, true));
    frame->RunCommand(kCmdExecMode);
    frame->RunCommand(kCmdRun);
    ASSERT_TRUE(test::PumpUntil([&] { return app->State().State() == kRunRunning; }));
    ASSERT_TRUE(test::PumpUntil([&] { return scenario->sender.lines.Countdown().shown; }));

    // The boxes expected, in order. Exit asks about the run and then about the changes; the end of
    // a session skips the first question, so its script has one answer fewer.
    std::vector<std::string> boxes;
    if (!way.sessionEnd) {
        boxes.emplace_back(
            "A scenario is running. Are you sure you want to close the Automation Tool for Ondara V2?");
    }
    boxes.emplace_back("Do you want to save changes for the scenario \"long.scn\" ?");
    if (way.sessionEnd) {
        prompt.Answer({way.saveAnswer});
        frame->OnSessionEnd();
    } else {
        prompt.Answer({PromptAnswer::Yes, way.saveAnswer});
        frame->Action(kCmdExit)->trigger();
    }
    // The questions may come after the call has returned, so the test pumps until enough were
    // asked. The full comparison below would then also catch a box too many.
    ASSERT_TRUE(test::PumpUntil([&] { return prompt.Count() >= boxes.size(); }));
    EXPECT_EQ(prompt.Texts(), boxes);

    if (way.saveAnswer != PromptAnswer::Cancel) {
        EXPECT_FALSE(frame->isVisible());
        EXPECT_EQ(frame->Documents().Count(), 0);
        EXPECT_EQ(app->State().State(), kRunIdle);
        // The window and the state are checked at once, but the run's threads may need a little
        // longer to finish.
        EXPECT_TRUE(test::PumpUntil([&] { return !frame->Run().ThreadsAlive(); }));
        return;
    }
    EXPECT_TRUE(frame->isVisible());
    // The same object must still be registered under its id, not a reloaded copy.
    ASSERT_EQ(frame->Documents().Find(scenario->id), scenario);
    EXPECT_FALSE(app->State().closingFlag.load());
    EXPECT_EQ(app->State().State(), kRunRunning);
    EXPECT_TRUE(frame->Run().ThreadsAlive());
    EXPECT_TRUE(Window(scenario, true)->windowTitle().endsWith(QStringLiteral("[Running]")))
        << Window(scenario, true)->windowTitle().toStdString();
    // Still counting down.
    const std::int32_t remaining = scenario->sender.lines.Countdown().remainingMs;
    EXPECT_TRUE(test::PumpUntil([&] { return scenario->sender.lines.Countdown().remainingMs < remaining; }));
    // Cancel left the run going; it is stopped here so that TearDown doesn't destroy the frame
    // under live threads.
    Key(Qt::Key_F3);
    EXPECT_EQ(app->State().State(), kRunIdle);
    EXPECT_TRUE(test::PumpUntil([&] { return !frame->Run().ThreadsAlive(); }));
}

// The main program goes silent while the run's parts wait on their commands, and another
// scenario has changes too: the run's scenario is asked about last, and once every question is
// answered the tool's end (its run's end, its parts, its last calls) waits for the main program
// one quick bound (5 s) in all.
TEST_F(FrameCommands, ClosingDuringARunWaitsForASilentMainProgramOneBoundInAll) {
    test::InstalledFakeProgram fake;
    ASSERT_TRUE(fake.Start(folder, *app));
    test::ScriptedMainProgram& program = fake.program.servant;
    Scenario* other = frame->OpenScenarioFile(WriteScenario("other.scn", {}, {}), OpenSource::kDialog);
    ASSERT_NE(other, nullptr);
    // The scenario that isn't running is changed as well, so the close has two questions about
    // saving, and their order can be checked.
    frame->Documents().MarkModified(*other, true);
    Scenario* scenario =
        frame->OpenScenarioFile(WriteScenario("held.scn", {Record(kSenderPart, kSenderStopAll)},
                                              {Record(kReceiverPart, kReceiverStart)}),
                                OpenSource::kDialog);
    ASSERT_NE(scenario, nullptr);
    frame->Documents().MarkModified(*scenario, true);
    frame->ActivatePartWindow(Window(scenario, true));
    // Calls 0 and 1 are the ones the two commands make. With both held, each part stays inside its
    // first call.
    program.Hold({0, 1});
    frame->RunCommand(kCmdExecMode);
    frame->RunCommand(kCmdRun);
    ASSERT_TRUE(test::PumpUntil([&] { return app->State().State() == kRunRunning; }));
    // Both calls must have arrived before all others are held too; otherwise the close could meet
    // a part that hasn't reached its command yet.
    ASSERT_TRUE(test::PumpUntil([&] { return !program.CallsOf(0).empty() && !program.CallsOf(1).empty(); }));
    program.HoldAll();

    // The boxes answer at once here: the close's time is the tool's wait.
    prompt.Answer({PromptAnswer::Yes, PromptAnswer::No, PromptAnswer::No});
    const auto answered = std::chrono::steady_clock::now();
    frame->Action(kCmdExit)->trigger();
    ASSERT_TRUE(test::PumpUntil([&] { return !frame->isVisible(); }));
    // The frame and the application are ended here and not in TearDown, so that the measured time
    // covers their last calls as well. TearDown then finds the frame's pointer empty and its reset
    // does nothing.
    frame.reset();
    app->ExitInstance();
    const auto waited = std::chrono::steady_clock::now() - answered;

    EXPECT_EQ(prompt.Texts(),
              (std::vector<std::string>{
                  "A scenario is running. Are you sure you want to close the Automation Tool for Ondara V2?",
                  "Do you want to save changes for the scenario \"other.scn\" ?",
                  "Do you want to save changes for the scenario \"held.scn\" ?"}));
    // Room for a slow machine, not for a second bound.
    EXPECT_LT(waited, std::chrono::milliseconds(7500));
    EXPECT_EQ(app->State().State(), kRunIdle);
}

// A main program that takes the run's calls and holds them: the window goes on (it runs what is
// posted to it) and says it waits while Run's start and Stop's end wait for their answers.
class HeldCalls : public test::FrameTest {
protected:
    // The base comes first because it creates the application whose settings the fake program
    // fills. The fake must be listening before a scenario goes into Exec Mode, as the tests start
    // their run straight after.
    void SetUp() override {
        test::FrameTest::SetUp();
        ASSERT_TRUE(fake.Start(folder, *app));
        scenario = frame->OpenScenarioFile(
            WriteScenario("held.scn", {test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 1, 0, 0)},
                          {Record(kReceiverPart, kReceiverStart)}),
            OpenSource::kDialog);
        ASSERT_NE(scenario, nullptr);
        frame->ActivatePartWindow(Window(scenario, true));
        frame->RunCommand(kCmdExecMode);
    }
    void TearDown() override {
        // Held calls are answered before the frame goes, so that its destruction doesn't have to
        // wait for them.
        program().Answer();
        test::FrameTest::TearDown();
    }

    test::ScriptedMainProgram& program() { return fake.program.servant; }
    QString Message() const { return frame->statusBar()->findChild<QLabel*>("messagePane")->text(); }
    // The GUI thread takes up work posted to it.
    bool Responsive() {
        // The flag is set by work queued for the frame and run by the event loop. If a handler
        // were blocked in a call to the main program, the work wouldn't run within the second
        // allowed.
        bool ran = false;
        PostBehind(frame.get(), [&ran] { ran = true; });
        return test::PumpUntil([&] { return ran; }, std::chrono::seconds(1));
    }
    // The frame's run started and its parts are under way.
    void Running() {
        // A failed ASSERT leaves just this helper, so a caller wraps it in ASSERT_NO_FATAL_FAILURE
        // to stop as well. The shown countdown proves that the Sender part has reached its WAIT.
        frame->RunCommand(kCmdRun);
        ASSERT_TRUE(test::PumpUntil([&] { return scenario->sender.lines.Countdown().shown; }));
    }

    // Being a member, the fake outlives the frame and the application, which TearDown destroys
    // before the members go.
    test::InstalledFakeProgram fake;
    Scenario* scenario = nullptr;
};

// Two halves with the same pattern: hold one call, give the command, check the window while the
// call waits, answer, check the result. Call 2 holds up the start and call 4 the end.
TEST_F(HeldCalls, RunAndStopLeaveTheWindowFreeWhileTheirCallsWait) {
    program().Hold({2});
    frame->RunCommand(kCmdRun);
    ASSERT_TRUE(test::PumpUntil([&] { return program().CallsOf(2).size() == 1; }));
    EXPECT_TRUE(Responsive());
    EXPECT_EQ(Message().toStdString(), kWaitingForMainProgramText);
    EXPECT_TRUE(frame->Action(kCmdStop)->isEnabled());
    EXPECT_FALSE(frame->Action(kCmdRun)->isEnabled());
    // Call 4 hasn't been made while call 2 waits, so the start goes no further before its answer.
    EXPECT_TRUE(program().CallsOf(4).empty());
    program().Answer();
    ASSERT_TRUE(test::PumpUntil([&] { return scenario->sender.lines.Countdown().shown; }));
    EXPECT_EQ(app->State().State(), kRunRunning);
    EXPECT_TRUE(Message().isEmpty());

    program().Hold({4});
    frame->RunCommand(kCmdStop);
    // The count covers the whole test. It was 0 while call 2 waited, so both calls were made after
    // that answer.
    ASSERT_TRUE(test::PumpUntil([&] { return program().CallsOf(4).size() == 2; }));
    EXPECT_TRUE(Responsive());
    EXPECT_EQ(Message().toStdString(), kWaitingForMainProgramText);
    EXPECT_TRUE(frame->Run().Busy());
    // A Run would follow the end; leaving Exec Mode waits for it.
    EXPECT_TRUE(frame->Action(kCmdRun)->isEnabled());
    EXPECT_FALSE(frame->Action(kCmdEditMode)->isEnabled());
    program().Answer();
    ASSERT_TRUE(test::PumpUntil([&] { return !frame->Run().Busy(); }));
    EXPECT_EQ(app->State().State(), kRunIdle);
    EXPECT_TRUE(Message().isEmpty());
    EXPECT_TRUE(frame->Action(kCmdEditMode)->isEnabled());
    // Checked with ASSERT because back() on an empty list is undefined.
    ASSERT_FALSE(scenario->sender.results.empty());
    EXPECT_EQ(scenario->sender.results.back().text, "-- The scenario for the Sender Part is stopped");
}

// A STOP request to the tool's marker while the main program holds every call: the window goes
// on, the run's end takes one quick bound (5 s), and the main program is then asked to close.
TEST_F(HeldCalls, AStopRequestLeavesTheWindowFreeAndEndsTheRunWithinOneBound) {
    // The test claims the tool's own marker, so the request sent below arrives here. It is queued
    // to the frame, which keeps OnStopRequested on the GUI thread; other kinds of request are
    // ignored.
    platform::InstanceSocket toolMarker;
    ASSERT_EQ(toolMarker.ClaimMarker(kAutomationInstanceName,
                                     QueuedInstanceRequests(frame.get(),
                                                            [this](InstanceRequest request) {
                                                                if (request.kind ==
                                                                    InstanceRequest::Kind::Stop) {
                                                                    frame->OnStopRequested();
                                                                }
                                                            }),
                                     nullptr, ::getuid()),
              platform::InstanceSocket::Claim::kClaimed);
    ASSERT_NO_FATAL_FAILURE(Running());
    // Held after the run is under way, so the calls that wait are those of its end and not those
    // of its start.
    program().HoldAll();
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(platform::InstanceSocket::SendRequest(kAutomationInstanceName, "STOP"));
    // Busy shows that the request was taken up and the run's end has begun; without this wait, the
    // checks below could look at the frame too early.
    ASSERT_TRUE(test::PumpUntil([&] { return frame->Run().Busy(); }));
    EXPECT_TRUE(Responsive());
    EXPECT_EQ(Message().toStdString(), kWaitingForMainProgramText);
    ASSERT_TRUE(test::PumpUntil([&] { return !frame->Run().Busy(); }));
    // The limit of 7.5 s lies between one bound of 5 s and the 10 s that two in a row would take.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(7500));
    EXPECT_EQ(app->State().State(), kRunIdle);
    // The request travels over the fake's instance socket and can arrive after the run's end, so
    // it is waited for. The comparison is with the whole list: a second request would fail it.
    EXPECT_TRUE(test::PumpUntil([&] { return fake.Requests() == std::vector<std::string>{"CLOSE"}; }));
}

// The tool closed while the Run's start waits on a main program that holds every call: it goes
// within one quick bound in all.
TEST_F(HeldCalls, ClosingDuringTheRunsStartEndsWithinOneBound) {
    program().HoldAll();
    frame->RunCommand(kCmdRun);
    // Once call 2 has arrived, the start is known to be waiting for its answer, which is the
    // moment the close has to cope with.
    ASSERT_TRUE(test::PumpUntil([&] { return program().CallsOf(2).size() == 1; }));
    // One answer is enough: the scenario has no changes, so the question about the run is not
    // followed by one about saving.
    prompt.Answer({PromptAnswer::Yes});
    const auto asked = std::chrono::steady_clock::now();
    frame->Action(kCmdExit)->trigger();
    ASSERT_TRUE(test::PumpUntil([&] { return !frame->isVisible(); }));
    frame.reset();
    app->ExitInstance();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(7500));
    EXPECT_EQ(app->State().State(), kRunIdle);
    EXPECT_TRUE(program().CallsOf(0).empty()) << "no part started";
}

// Both ways of closing are paired with both answers to the save question, Cancel and No, which
// gives four tests.
INSTANTIATE_TEST_SUITE_P(
    Ways, ClosingDuringARun,
    testing::Values(CloseDuringRun{"ExitCancelledAtTheSaveQuestion", false, PromptAnswer::Cancel},
                    CloseDuringRun{"SignalCancelledAtTheSaveQuestion", true, PromptAnswer::Cancel},
                    CloseDuringRun{"ExitConfirmed", false, PromptAnswer::No},
                    CloseDuringRun{"SignalConfirmed", true, PromptAnswer::No}),
    [](const testing::TestParamInfo<CloseDuringRun>& info) { return std::string(info.param.name); });

} // namespace
} // namespace ondara
