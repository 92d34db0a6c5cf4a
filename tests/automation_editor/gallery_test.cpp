// Pictures of the tool's windows in realistic states, for review: the frame in Edit Mode with two
// scenarios, in Exec Mode during a run against a scripted main program and while the run's start
// waits for it, and the dialogs.

#include "automation/editor/frame_rules.h"
#include "automation/editor/options_dialogs.h"
#include "automation/engine/automation_strings.h"
#include "automation/engine/local_commands.h"
#include "common/text_field.h"
#include "tests/automation_editor/fake_program.h"
#include "tests/automation_editor/frame_fixture.h"
#include "tests/support/tool_gallery_states.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QRadioButton>
#include <QTimer>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace ondara {
namespace {

using test::Record;

// The protocol name runs into the byte after its 3-byte field, as the command pages write it.
template <typename Arm> void SetProtocol(Arm& arm, const char* name) {
    // The length includes the terminator: "UDP" copies four bytes, three letters that fill the
    // field and a zero that lands in the byte behind it. A member that owns that byte has to be
    // set after this call. The address is built from the start of the arm because the copy reaches
    // past the array.
    std::memcpy(reinterpret_cast<char*>(&arm) + offsetof(Arm, protocol), name, std::strlen(name) + 1);
}

// Positions count from 0 and the tests depend on them: the start line is 2, the repeat 3 and the
// wait inside it 4. Inserting a line above these changes what the edit picture selects.
std::vector<CommandRecord> SenderLines() {
    std::vector<CommandRecord> lines;
    lines.push_back(Record(kSenderPart, kSenderCommentType, "Night test of the link to the branch office"));
    CommandRecord load = Record(kSenderPart, 2);
    CopyText(load.message.params.loadContext.path, "/home/ops/contexts/night.ctx");
    lines.push_back(load);
    CommandRecord start = test::StartLine({1, 2});
    CopyText(start.message.params.startCnx.host, "10.0.0.2");
    start.message.params.startCnx.port = 2000;
    SetProtocol(start.message.params.startCnx, "UDP");
    start.message.params.startCnx.volume = 10;
    CopyText(start.message.params.startCnx.unit, "MB");
    SetComment(start, "two flows");
    lines.push_back(start);
    CommandRecord repeat = Record(kSenderPart, kSenderRepeat);
    // Two passes, which is where the "01/02" in the expected result text of the stopped run comes
    // from.
    repeat.message.params.repeat.count = 2;
    lines.push_back(repeat);
    // The last argument is seconds. The run test needs this wait to outlast its checks: it looks
    // at the frame once 2 s have elapsed, which leaves about 28 s in which the sender still counts
    // as running.
    lines.push_back(test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 0, 0, 30));
    // The records are built directly, so the indent of a line inside the repeat is set by hand.
    lines.back().indent = 1;
    lines.push_back(Record(kSenderPart, kSenderEndRepeat));
    // The numbers run month, year, day, hour, minute, second: 24 December 2031, 22:30:00.
    lines.push_back(test::WaitLine(kSenderPart, kWaitDateTime, 12, 2031, 24, 22, 30, 0));
    lines.push_back(Record(kSenderPart, kSenderStopAll, "end of the night"));
    return lines;
}

// The line at position 3, counted from 0, is the one the run test has answered with an error, so
// its expected mark changes if lines are added or removed before it.
std::vector<CommandRecord> ReceiverLines() {
    std::vector<CommandRecord> lines;
    CommandRecord set = test::SetCnxLine({1, 2});
    // Port and protocol repeat those of the sender's start line.
    set.message.params.setCnx.port = 2000;
    SetProtocol(set.message.params.setCnx, "UDP");
    set.message.params.setCnx.mode = 0;
    lines.push_back(set);
    lines.push_back(Record(kReceiverPart, 25));
    CommandRecord reg = Record(kReceiverPart, 19);
    reg.message.params.registerStatistics.cnxFlags[0] = 1;
    reg.message.params.registerStatistics.statisticFlags[4] = 1;
    CopyText(reg.message.params.registerStatistics.file, "/home/ops/stats/rx.csv");
    reg.message.params.registerStatistics.maxSizeMB = 50;
    lines.push_back(reg);
    lines.push_back(Record(kReceiverPart, 28));
    lines.push_back(Record(kReceiverPart, kReceiverStop));
    return lines;
}

class Gallery : public test::FrameTest {};

TEST_F(Gallery, FrameInEditModeWithTwoScenarios) {
    Scenario* first = frame->NewScenario();
    Scenario* night = frame->OpenScenarioFile(WriteScenario("night.scn", SenderLines(), ReceiverLines()),
                                              OpenSource::kDialog);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(night, nullptr);
    frame->Documents().MarkModified(*night, false);
    ScenarioListBox* list = List(night, true);
    frame->ActivatePartWindow(Window(night, true));
    ClickLine(list, 2);
    // The Control modifier adds this line to the selection instead of replacing it, so the actions
    // are checked with two lines selected.
    ClickLine(list, 3, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->Action(kCmdCut)->isEnabled());
    EXPECT_TRUE(frame->Action(kCmdShiftDateTime)->isEnabled());
    EXPECT_FALSE(frame->Action(kCmdRun)->isEnabled()) << "runs need Exec Mode";
    test::KeepPicture(*frame, "automation_frame_edit");
}

TEST_F(Gallery, FrameAtItsSmallestSize) {
    Scenario* night = frame->OpenScenarioFile(WriteScenario("night.scn", SenderLines(), ReceiverLines()),
                                              OpenSource::kDialog);
    ASSERT_NE(night, nullptr);
    frame->resize(1, 1);
    QCoreApplication::processEvents();
    // expandedTo takes the larger width and the larger height separately: 400x300 and 500x200
    // would give 500x300. The request for 1x1 therefore has to end at whichever bound is stricter
    // in each direction.
    EXPECT_EQ(frame->size(), frame->minimumSize().expandedTo(frame->minimumSizeHint()));
    test::KeepPicture(*frame, "automation_frame_smallest");
}

TEST_F(Gallery, FrameInExecModeDuringARunWithResults) {
    test::InstalledFakeProgram fake;
    // The keys equal the types of the receiver's lines at positions 2 and 3. The warning lets the
    // part go on to the next line; the error breaks it there.
    fake.program.servant.answers[19] = {"1", "Warning: the statistics file already exists"};
    fake.program.servant.answers[28] = {"2", "Error: the statistics export is not enabled"};
    ASSERT_TRUE(fake.Start(folder, *app));

    frame->NewScenario();
    Scenario* night = frame->OpenScenarioFile(WriteScenario("night.scn", SenderLines(), ReceiverLines()),
                                              OpenSource::kDialog);
    ASSERT_NE(night, nullptr);
    frame->ActivatePartWindow(Window(night, true));
    frame->RunCommand(kCmdExecMode);
    frame->RunCommand(kCmdRun);
    // A recorded message would mean that the run was refused. The streamed front() is evaluated
    // only when the check fails, so it is not reached with an empty list.
    ASSERT_TRUE(prompt.Texts().empty()) << prompt.Texts().front();
    // Both conditions must hold at once: the sender is at least 2 s into its wait and the receiver
    // has finished. The titles, mark and actions checked below belong to exactly this moment.
    ASSERT_TRUE(test::PumpUntil([&] {
        const WaitCountdown& countdown = night->sender.lines.Countdown();
        return countdown.shown && countdown.elapsedMs >= 2000 && frame->Run().Finished(false);
    })) <<
        [&] {
            // Built only on failure: the run state and the result lines of both parts show how far
            // the run came.
            std::string lines = "state " + std::to_string(app->State().State()) + "\n";
            for (const bool sender : {true, false}) {
                for (const ResultLine& line : night->Part(sender).results) {
                    lines += line.text + "\n";
                }
            }
            return lines;
        }();
    EXPECT_EQ(Window(night, true)->windowTitle(), "night.scn - Sender Part [Running]");
    EXPECT_EQ(Window(night, false)->windowTitle(), "night.scn - Receiver Part [Break]");
    // The mark stays on the line that got the error, counted from 0, and is no longer the current
    // one because the part has ended.
    EXPECT_EQ(night->receiver.lines.MarkedLine(), 3);
    EXPECT_FALSE(night->receiver.lines.MarkIsCurrent());
    EXPECT_TRUE(Window(night, true)->Results()->ProgressRunning());
    EXPECT_TRUE(frame->Action(kCmdStop)->isEnabled());
    EXPECT_TRUE(frame->Action(kCmdPause)->isEnabled());
    test::KeepPicture(*frame, "automation_frame_exec");

    frame->RunCommand(kCmdStop);
    ASSERT_TRUE(test::PumpUntil([&] { return !frame->Run().ThreadsAlive() && !frame->Run().Busy(); }));
    EXPECT_EQ(app->State().State(), kRunIdle);
    // The closing line may arrive after the threads have ended, so it is waited for. The empty()
    // test has to come first, since back() needs an element.
    ASSERT_TRUE(test::PumpUntil([&] {
        return !night->sender.results.empty() &&
               night->sender.results.back().text == "-- The scenario for the Sender Part is stopped";
    }));
    // The entry before the closing line is the aborted wait. Stop came during the first 30 s wait,
    // hence pass 01 of 02.
    EXPECT_EQ(night->sender.results[night->sender.results.size() - 2].text,
              "(Repeat - 01/02) WAIT: Wait aborted");
    EXPECT_EQ(Window(night, true)->windowTitle(), "night.scn - Sender Part");
}

// Run asked for while the main program holds its answer: the status bar says the tool waits.
TEST_F(Gallery, FrameWaitingForTheMainProgram) {
    test::InstalledFakeProgram fake;
    ASSERT_TRUE(fake.Start(folder, *app));
    Scenario* night = frame->OpenScenarioFile(WriteScenario("night.scn", SenderLines(), ReceiverLines()),
                                              OpenSource::kDialog);
    ASSERT_NE(night, nullptr);
    frame->ActivatePartWindow(Window(night, true));
    frame->RunCommand(kCmdExecMode);
    // Set after the change to Exec Mode, so only calls made from here on are held.
    fake.program.servant.Hold({2});
    frame->RunCommand(kCmdRun);
    // One recorded call shows that the request has arrived and its answer is outstanding, which is
    // the state the picture needs.
    ASSERT_TRUE(test::PumpUntil([&] { return fake.program.servant.CallsOf(2).size() == 1; }));
    test::KeepPicture(*frame, "automation_frame_waiting");
    // The held answer is released before Stop, and the wait below keeps the test from ending while
    // the run's threads are alive.
    fake.program.servant.Answer();
    frame->RunCommand(kCmdStop);
    ASSERT_TRUE(test::PumpUntil([&] { return !frame->Run().Busy() && !frame->Run().ThreadsAlive(); }));
}

TEST_F(Gallery, ResultsOptionsEditionOptionsAndAbout) {
    // The dialogs are locals with the frame as parent. They are destroyed at the end of the test,
    // before the fixture's frame, and so leave its list of children first. show() returns at once,
    // where exec() would block the test.
    ResultsOptionsDialog results(test::NightResultsInTwoFiles(), files, folder.path(), frame.get());
    results.show();
    EXPECT_TRUE(results.TwoFiles()->isChecked());
    // With two files chosen, the field for the single file is disabled and the one for the
    // sender's file is enabled.
    EXPECT_FALSE(results.ResultsFile()->isEnabled());
    EXPECT_TRUE(results.SenderFile()->isEnabled());
    test::KeepPicture(results, "automation_results_options");

    // Passing false gives the dialog with UTC chosen.
    EditionOptionsDialog edition(false, frame.get());
    edition.show();
    EXPECT_TRUE(edition.Utc()->isChecked());
    test::KeepPicture(edition, "automation_edition_options");

    AboutDialog about(frame.get());
    about.show();
    test::KeepPicture(about, "automation_about");
}

} // namespace
} // namespace ondara
