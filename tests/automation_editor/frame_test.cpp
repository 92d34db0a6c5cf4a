/*
 * Drives the automation editor's main frame through simulated keys, clicks, menu commands and
 * signals, then checks the scenario data, the window texts and sometimes the painted pixels. A
 * typical test writes a scenario file, opens it, activates one of its two part windows and sends
 * input, since keys and commands act on the active part. The fixture's prompt records the message
 * boxes and plays back queued answers, and its command editor does the same for edit requests, so
 * no dialog waits for a user. A second fixture builds a scenario whose save must fail; the
 * parameterised closing tests and the signal test start from it.
 */
#include "automation/editor/frame_rules.h"
#include "automation/editor/time_bar.h"
#include "automation/engine/automation_strings.h"
#include "automation/engine/command_line_text.h"
#include "automation/engine/local_commands.h"
#include "automation/engine/tool_settings.h"
#include "common/trace.h"
#include "common/widgets/color_ref.h"
#include "common/widgets/session_end_signals.h"
#include "tests/automation_editor/frame_fixture.h"
#include "tests/support/recording_event_log.h"
#include "tests/support/trace_to_file.h"

#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <optional>

namespace ondara {
namespace {

using test::Record;

// Builds a sender REPEAT line. Record() is given no repeat count, so the count is written into the
// message parameters afterwards.
CommandRecord RepeatLine(std::int32_t count, std::int32_t indent = 0) {
    CommandRecord record = Record(kSenderPart, kSenderRepeat, "", indent);
    record.message.params.repeat.count = count;
    return record;
}

// Lists the comments of the command lines in order. The closing placeholder line is not among
// them: a list showing 5 rows gives 4 texts here.
std::vector<std::string> Comments(const ScenarioLines& lines) {
    std::vector<std::string> texts;
    for (const CommandRecord* record : lines.Commands()) {
        texts.emplace_back(CommentOf(*record));
    }
    return texts;
}

// Makes n sender comment lines whose texts are their original positions, "c0" to "c" plus n - 1,
// so a reordered list shows where each line came from. An n of 0 gives an empty part.
std::vector<CommandRecord> CommentLines(int n) {
    std::vector<CommandRecord> lines;
    for (int i = 0; i < n; ++i) {
        lines.push_back(Record(kSenderPart, kSenderCommentType, "c" + std::to_string(i)));
    }
    return lines;
}

class Frame : public test::FrameTest {};

// Covers the whole path from file to screen: window titles, tree entries, the computed geometry of
// the line segments, and finally the colours in a grabbed image of the list.
TEST_F(Frame, AnOpenedScenarioShowsItsLinesWithTheirTextsColoursAndIndents) {
    const std::string path =
        WriteScenario("night.scn", {RepeatLine(3, 1), Record(kSenderPart, kSenderCommentType, "just a note")},
                      {Record(kReceiverPart, kReceiverStop, "then stop")});
    Scenario* scenario = frame->OpenScenarioFile(path, OpenSource::kDialog);
    ASSERT_NE(scenario, nullptr);
    PartWindow* sender = Window(scenario, true);
    PartWindow* receiver = Window(scenario, false);
    EXPECT_EQ(sender->windowTitle(), "night.scn - Sender Part");
    EXPECT_EQ(receiver->windowTitle(), "night.scn - Receiver Part");
    QTreeWidgetItem* root = frame->TreeRoot(scenario->id);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "night.scn (Active Scenario)");
    EXPECT_TRUE(root->font(0).bold());
    EXPECT_EQ(root->child(0)->text(0), "Sender Part");
    EXPECT_EQ(root->child(1)->text(0), "Receiver Part");
    EXPECT_EQ(frame->ModePane()->text(), "   Edit Mode");
    EXPECT_TRUE(frame->ModePane()->isVisible());

    ScenarioListBox* list = List(scenario, true);
    // Two lines come from the file and the third row is the placeholder that ends the list.
    ASSERT_EQ(list->model()->rowCount(), 3);
    // REPEAT at indent 1: keyword from x = 90, its count a value segment, TIME(S) a keyword.
    const LineGeometry repeat = list->GeometryOf(0);
    ASSERT_EQ(repeat.segments.size(), 3u);
    EXPECT_EQ(repeat.segments[0].segment.text, "REPEAT");
    EXPECT_EQ(repeat.segments[0].left, 90);
    EXPECT_EQ(repeat.segments[1].segment.text, "3");
    // Neighbouring segments are 4 pixels apart.
    EXPECT_EQ(repeat.segments[1].left, repeat.segments[0].right + 4);
    EXPECT_EQ(repeat.segments[2].segment.text, "TIME(S)");
    const LineGeometry note = list->GeometryOf(1);
    ASSERT_EQ(note.segments.size(), 1u);
    EXPECT_EQ(note.segments[0].segment.text, "-- just a note");
    // Text at indent 0 starts at x = 50 and the REPEAT at indent 1 started at 90, so one level is
    // worth 40 pixels.
    EXPECT_EQ(note.segments[0].left, 50);
    EXPECT_EQ(list->GeometryOf(2).segments[0].segment.text, std::string("-- ") + kPlaceholderLongText);

    const QImage image = list->viewport()->grab().toImage();
    // Segment positions are relative to their row, so the row's left edge is added to get viewport
    // coordinates, which are those of the grabbed image.
    const auto box = [&](int line, const LineGeometry::Placed& placed) {
        const QRect row = list->visualRect(list->model()->index(line, 0));
        return QRect(row.left() + placed.left, row.top(), placed.right - placed.left, row.height());
    };
    // Smoothed glyph edges blend into the background, so the darkest pixel of the box is compared,
    // and with a tolerance instead of exactly.
    EXPECT_TRUE(test::Near(test::DarkestIn(image, box(0, repeat.segments[0])), ColorFromRef(kKeywordColour)));
    EXPECT_TRUE(test::Near(test::DarkestIn(image, box(0, repeat.segments[1])), ColorFromRef(kValueColour)));
    EXPECT_TRUE(test::Near(test::DarkestIn(image, box(1, note.segments[0])), ColorFromRef(kCommentColour)));
    // A STOP line has its keyword before the comment, so the comment is the last segment and not
    // the first as on a pure comment line.
    EXPECT_EQ(List(scenario, false)->GeometryOf(0).segments.back().segment.text, "-- then stop");
}

// Runs copy, cut, both pastes, indent and delete by keyboard on one list. The steps build on each
// other: every expected list is the result of the edits before it, so a changed step shifts the
// indexes used further down.
TEST_F(Frame, KeysEditTheLinesAndMarkThePartModified) {
    const std::string path = WriteScenario("edit.scn", CommentLines(4), {});
    Scenario* scenario = frame->OpenScenarioFile(path, OpenSource::kDialog);
    ASSERT_NE(scenario, nullptr);
    PartWindow* window = Window(scenario, true);
    frame->ActivatePartWindow(window);
    ScenarioListBox* list = List(scenario, true);
    list->setFocus();
    ScenarioLines& lines = scenario->sender.lines;

    test::FrameTest::ClickLine(list, 1);
    EXPECT_EQ(lines.Selection(), (std::vector<int>{1}));
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(scenario->sender.modified) << "Copy changes nothing";
    test::FrameTest::ClickLine(list, 3);
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Comments(lines), (std::vector<std::string>{"c0", "c1", "c2", "c3", "c1"}));
    EXPECT_TRUE(scenario->sender.modified);
    EXPECT_EQ(window->windowTitle(), "edit.scn - Sender Part *");
    EXPECT_EQ(frame->TreeRoot(scenario->id)->child(0)->text(0), "Sender Part *");
    // The modified star belongs to a part, not to the scenario, so the untouched Receiver Part
    // stays without one.
    EXPECT_EQ(frame->TreeRoot(scenario->id)->child(1)->text(0), "Receiver Part");

    // Ctrl-click a second line, cut both, paste them before the first line.
    test::FrameTest::ClickLine(list, 0);
    test::FrameTest::ClickLine(list, 2, Qt::ControlModifier);
    EXPECT_EQ(lines.Selection(), (std::vector<int>{0, 2}));
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Comments(lines), (std::vector<std::string>{"c1", "c3", "c1"}));
    test::FrameTest::ClickLine(list, 0);
    Key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(Comments(lines), (std::vector<std::string>{"c0", "c2", "c1", "c3", "c1"}));

    // Tab indents, Shift+Tab takes it back, Del removes.
    test::FrameTest::ClickLine(list, 4);
    Key(Qt::Key_Tab);
    Key(Qt::Key_Tab);
    EXPECT_EQ(lines.Line(4).indent, 2);
    // Qt reports Shift+Tab as the separate key Key_Backtab, so sending Key_Tab with Shift would
    // test something else.
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(lines.Line(4).indent, 1);
    // Indent went 0, 1, 2 and back to 1, so the text starts at 50 + 40 = 90.
    EXPECT_EQ(list->GeometryOf(4).segments[0].left, 90);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Comments(lines), (std::vector<std::string>{"c0", "c2", "c1", "c3"}));
    // Four command lines remain, plus the placeholder.
    EXPECT_EQ(list->model()->rowCount(), 5);

    // Clicking the placeholder among command lines leaves it unselected.
    test::FrameTest::ClickLine(list, 4);
    EXPECT_TRUE(lines.Selection().empty());
    EXPECT_FALSE(frame->Action(kCmdDelete)->isEnabled());
}

// Shows which request the frame sends to the command editor for a double click on the placeholder,
// a double click on a command and Ctrl+E, and what it does with the record that comes back.
TEST_F(Frame, DoubleClicksOpenTheCommandEditorToInsertOrModify) {
    Scenario* scenario = frame->NewScenario();
    ASSERT_NE(scenario, nullptr);
    ScenarioListBox* list = List(scenario, false);
    frame->ActivatePartWindow(Window(scenario, false));
    // An empty part has the short placeholder text; it changes to the long one once a command is
    // inserted, as checked below.
    EXPECT_EQ(scenario->receiver.lines.PlaceholderText(), kPlaceholderShortText);

    CommandRecord stop = Record(kReceiverPart, kReceiverStop, "first");
    // Queues the record the command editor will hand back on its next call. With nothing queued
    // the call ends like a Cancel, which the last section relies on.
    editor.results.push_back(stop);
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    // Asserted rather than expected, because the following lines index into the recorded requests.
    ASSERT_EQ(editor.requests.size(), 1u);
    EXPECT_EQ(editor.requests[0].mode, CommandEditMode::InsertBefore);
    EXPECT_FALSE(editor.requests[0].senderPart);
    EXPECT_EQ(editor.requests[0].lineIndex, 0);
    // The anchor is the line the editor was opened on, here the placeholder, since the part has no
    // command yet.
    EXPECT_EQ(TypeOf(editor.anchors[0]), kPlaceholderType);
    ASSERT_EQ(scenario->receiver.lines.Count(), 2);
    EXPECT_EQ(CommentOf(scenario->receiver.lines.Line(0)), "first");
    EXPECT_EQ(scenario->receiver.lines.Line(0).part, kReceiverPart);
    EXPECT_EQ(scenario->receiver.lines.PlaceholderText(), kPlaceholderLongText);
    EXPECT_FALSE(scenario->receiver.lines.HasSelection());
    EXPECT_EQ(Window(scenario, false)->windowTitle(), "Scenario1 - Receiver Part *");

    // A command line opens the editor on itself; the line keeps its command, level and part.
    scenario->receiver.lines.Line(0).indent = 3;
    CommandRecord changed = Record(kReceiverPart, kReceiverWait, "changed");
    // The returned record is a WAIT at indent 0, while the line is a STOP at indent 3. After the
    // edit the comment is the new one, but type and indent must still be those of the line.
    editor.results.push_back(changed);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                       list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_EQ(editor.requests.size(), 2u);
    EXPECT_EQ(editor.requests[1].mode, CommandEditMode::Modify);
    EXPECT_EQ(CommentOf(editor.anchors[1]), "first");
    EXPECT_EQ(CommentOf(scenario->receiver.lines.Line(0)), "changed");
    EXPECT_EQ(TypeOf(scenario->receiver.lines.Line(0)), kReceiverStop);
    EXPECT_EQ(scenario->receiver.lines.Line(0).indent, 3);

    // Cancel changes nothing; Insert After goes after the last selected line.
    test::FrameTest::ClickLine(list, 0);
    // Both queued records have been used up by now, so this call is the cancelled one and the
    // count stays at 2.
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(scenario->receiver.lines.Count(), 2);
    editor.results.push_back(Record(kReceiverPart, kReceiverCommentType, "after"));
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(editor.requests.back().mode, CommandEditMode::InsertAfter);
    ASSERT_EQ(scenario->receiver.lines.Count(), 3);
    EXPECT_EQ(CommentOf(scenario->receiver.lines.Line(1)), "after");
}

// Looks into the context menu while it is open. The right click does not return until the menu
// closes, so the inspection has to be scheduled before the click.
TEST_F(Frame, TheEditMenuOnThePlaceholderOffersOnlyInsertBefore) {
    Scenario* scenario =
        frame->OpenScenarioFile(WriteScenario("menu.scn", CommentLines(2), {}), OpenSource::kDialog);
    ScenarioListBox* list = List(scenario, true);
    frame->ActivatePartWindow(Window(scenario, true));
    QStringList enabled;
    bool placeholderSelectedDuringMenu = false;
    // Fires inside the menu's own event loop, while the click below is still waiting. Capturing
    // locals by reference is fine for that reason, and the close() at the end is what lets the
    // click return; without it the test would hang.
    QTimer::singleShot(0, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        if (auto* menu = qobject_cast<QMenu*>(popup)) {
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator() && action->isEnabled()) {
                    enabled << action->text();
                }
            }
            placeholderSelectedDuringMenu = scenario->sender.lines.Selected(2);
            menu->close();
        }
    });
    test::FrameTest::ClickLine(list, 2, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(enabled, QStringList{"Insert Before\tCtrl+I"});
    EXPECT_TRUE(placeholderSelectedDuringMenu);
    EXPECT_FALSE(scenario->sender.lines.Selected(2)) << "deselected once the menu is gone";

    // Below the lines: the selection stays and every item but the pastes is offered.
    test::FrameTest::ClickLine(list, 0);
    // The second callback appends to the same list, so the first menu's entry has to go before it
    // is counted.
    enabled.clear();
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator() && action->isEnabled()) {
                    enabled << action->text();
                }
            }
            menu->close();
        }
    });
    // Three pixels above the bottom edge of the viewport lies below the three short rows, so the
    // click hits no line.
    QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier,
                      QPoint(100, list->viewport()->height() - 3));
    EXPECT_EQ(enabled.size(), 10);
    EXPECT_FALSE(enabled.contains("&Paste Before\tCtrl+B"));
    EXPECT_EQ(scenario->sender.lines.Selection(), (std::vector<int>{0}));
}

// Checks that loading and saving lose nothing, including bytes and settings the line list does not
// show, and that a scenario can be opened again only after it has been closed.
TEST_F(Frame, SaveWritesTheOpenedFileBackByteForByteAndItReopens) {
    CommandRecord odd = RepeatLine(2);
    // Puts a non-zero value into a padding byte. A save that rebuilt the record from its known
    // fields would drop it and the byte comparison would fail.
    odd.padding[2] = 9;
    AutoSaveSettings settings;
    settings.on = true;
    settings.period = 7;
    settings.oneFile = false;
    settings.senderResultsFile = "/tmp/s.txt";
    settings.receiverResultsFile = "/tmp/r.txt";
    const std::string path =
        WriteScenario("keep.scn", {odd, Record(kSenderPart, kSenderEndRepeat, "loop end", 1)},
                      {Record(kReceiverPart, kReceiverCommentType, "receiver")}, settings);
    const std::string original = test::ReadFile(path);
    Scenario* scenario = frame->OpenScenarioFile(path, OpenSource::kDialog);
    ASSERT_NE(scenario, nullptr);
    // With the file removed, the content read below can only come from Ctrl+S. The scenario has no
    // changes, so this also shows that Save writes an unmodified one.
    std::filesystem::remove(path);
    frame->ActivatePartWindow(Window(scenario, true));
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(test::ReadFile(path), original);

    // Open while open: refused with 61233.
    EXPECT_EQ(frame->OpenScenarioFile(path, OpenSource::kDialog), nullptr);
    EXPECT_EQ(prompt.Texts().back(), "The file '" + path + "' is already opened");
    ASSERT_EQ(frame->CloseScenario(scenario->id), 1);
    Scenario* again = frame->OpenScenarioFile(path, OpenSource::kRecent);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->autoSave, settings);
    // Two commands and the placeholder.
    EXPECT_EQ(again->sender.lines.Count(), 3);
    EXPECT_EQ(again->sender.lines.Line(1).indent, 1);
}

// Fills the tool up to its limit and tries one more. The limit is 20 scenarios, and with two part
// windows to a scenario the MDI area then holds 40 windows.
TEST_F(Frame, TwentyScenariosOpenAndTheTwentyFirstIsRefused) {
    for (int i = 0; i < kMaxOpenScenarios; ++i) {
        Key(Qt::Key_N, Qt::ControlModifier);
    }
    EXPECT_EQ(frame->Documents().Count(), 20);
    EXPECT_EQ(frame->Mdi()->subWindowList().size(), 40);
    EXPECT_TRUE(prompt.Texts().empty());
    Key(Qt::Key_N, Qt::ControlModifier);
    // The refused request leaves the count as it was and shows one message box, the first of this
    // test.
    EXPECT_EQ(frame->Documents().Count(), 20);
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"You can open 20 scenarios at the same time only. "
                                                        "Please close some scenarios to open a new one."}));
    EXPECT_EQ(frame->Tree()->topLevelItemCount(), 20);
    // The scenario created last is the active one and carries the suffix in the tree; the first
    // one has lost it.
    EXPECT_EQ(frame->TreeRoot(frame->Documents().All().back()->id)->text(0), "Scenario20 (Active Scenario)");
    EXPECT_EQ(frame->TreeRoot(frame->Documents().All().front()->id)->text(0), "Scenario1");
}

// Switches to Exec Mode and back, checking that the windows return to the exact geometry they had
// and that placeholder text, line mark, title bar flags and actions follow the mode.
TEST_F(Frame, ExecModePutsThePartWindowsSideBySideAndEditModePutsThemBack) {
    Scenario* other = frame->NewScenario();
    Scenario* scenario =
        frame->OpenScenarioFile(WriteScenario("exec.scn", CommentLines(2), {}), OpenSource::kDialog);
    ASSERT_NE(other, nullptr);
    PartWindow* sender = Window(scenario, true);
    PartWindow* receiver = Window(scenario, false);
    // The Receiver window is active: it becomes the run window, on the left.
    frame->ActivatePartWindow(receiver);
    // Taken before the switch, to be compared after the return to Edit Mode.
    const QRect senderBefore = sender->geometry();
    const QRect receiverBefore = receiver->geometry();
    frame->Times()->ExecModeButton()->click();
    ASSERT_FALSE(frame->EditMode());
    // Measured after the switch: hiding the scenario list bar can change the size of the MDI area,
    // and the placement has to fit the new size.
    const QSize client = frame->Mdi()->viewport()->size();
    const PartPlacement place = PlacePartsSideBySide(client.width(), client.height());
    EXPECT_EQ(receiver->geometry(),
              QRect(place.first.x, place.first.y, place.first.width, place.first.height));
    EXPECT_EQ(sender->geometry(),
              QRect(place.second.x, place.second.y, place.second.width, place.second.height));
    EXPECT_FALSE(frame->ScenarioListBar()->isVisible());
    EXPECT_EQ(frame->ModePane()->text(), "  Exec Mode");
    // Without this hint the window has no system menu; it comes back with Edit Mode.
    EXPECT_FALSE(sender->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(scenario->receiver.lines.PlaceholderText(), kEndMarkerText);
    // Exec Mode marks a line from the start, the first one. In Edit Mode the value is -1, meaning
    // that no line is marked.
    EXPECT_EQ(scenario->sender.lines.MarkedLine(), 0);
    const QList<int> sizes = sender->Splitter()->sizes();
    // An odd height cannot be halved evenly, so one pixel of difference is allowed.
    EXPECT_LE(std::abs(sizes[0] - sizes[1]), 1) << "half list, half results";
    EXPECT_FALSE(frame->Action(kCmdNew)->isEnabled());
    EXPECT_FALSE(frame->Times()->ExecModeButton()->isEnabled());
    EXPECT_TRUE(frame->Action(kCmdRun)->isEnabled());

    // A drag elsewhere is undone.
    sender->move(sender->pos() + QPoint(30, 40));
    EXPECT_EQ(sender->geometry().topLeft(), QPoint(place.second.x, place.second.y));

    frame->Times()->EditModeButton()->click();
    ASSERT_TRUE(frame->EditMode());
    EXPECT_EQ(sender->geometry(), senderBefore);
    EXPECT_EQ(receiver->geometry(), receiverBefore);
    EXPECT_TRUE(frame->ScenarioListBar()->isVisible());
    EXPECT_EQ(frame->ModePane()->text(), "   Edit Mode");
    EXPECT_EQ(scenario->receiver.lines.PlaceholderText(), kPlaceholderShortText);
    EXPECT_EQ(scenario->sender.lines.PlaceholderText(), kPlaceholderLongText);
    EXPECT_EQ(scenario->sender.lines.MarkedLine(), -1);
    EXPECT_TRUE(sender->windowFlags() & Qt::WindowSystemMenuHint);
    // Back in Edit Mode a resize keeps the list at 70 % of the window.
    sender->resize(sender->width(), sender->height() + 100);
    const QList<int> editSizes = sender->Splitter()->sizes();
    const int total = editSizes[0] + editSizes[1];
    // The tolerance grows with the window: for a total of 500 pixels it is 500 / 50 + 8 = 18.
    EXPECT_NEAR(editSizes[0], ListPaneHeight(sender->Splitter()->height(), true), total / 50 + 8);
    // Tooltips show neither the ampersand nor the key that menu texts such as "&Paste
    // Before\tCtrl+B" contain.
    EXPECT_EQ(frame->Action(kCmdNew)->toolTip(), "New");
    EXPECT_EQ(frame->Action(kCmdPasteAfter)->toolTip(), "Paste After");
}

// F5 in Exec Mode needs the main program. When it is not found, the user gets one message box and
// the run state stays idle, so no half-started run is left behind.
TEST_F(Frame, RunWithoutAnInstalledMainProgramSaysSo) {
    Scenario* scenario =
        frame->OpenScenarioFile(WriteScenario("run.scn", CommentLines(1), {}), OpenSource::kDialog);
    frame->ActivatePartWindow(Window(scenario, true));
    frame->RunCommand(kCmdExecMode);
    Key(Qt::Key_F5);
    EXPECT_EQ(prompt.Texts(),
              (std::vector<std::string>{"Error: can't find The OndaraV2 Vareveze software on your "
                                        "computer. Please verify that this software is installed."}));
    EXPECT_EQ(frame->Application().State().State(), kRunIdle);
}

// Answers the save question first with Cancel, then with No, and checks that the first leaves the
// scenario open and the second closes it without saving.
TEST_F(Frame, ClosingAModifiedScenarioAsksAndCancelKeepsItOpen) {
    Scenario* scenario = frame->NewScenario();
    // Kept by value, because the scenario object is gone when the id is looked up after the close.
    const int id = scenario->id;
    frame->Documents().MarkModified(*scenario, true);
    prompt.Answer({PromptAnswer::Cancel});
    // The sender part is the modified one, yet closing the receiver's window asks too: the
    // question concerns the scenario as a whole.
    Window(scenario, false)->close();
    // The question need not be up when close() returns, so events are processed until it has been
    // recorded.
    ASSERT_TRUE(test::PumpUntil([&] { return !prompt.Requests().empty(); }));
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"Do you want to save changes for the scenario "
                                                        "\"Scenario1.scn\" ?"}));
    EXPECT_EQ(frame->Documents().Count(), 1);

    prompt.Answer({PromptAnswer::No});
    frame->RunCommand(kCmdClose);
    EXPECT_EQ(frame->Documents().Find(id), nullptr);
    EXPECT_TRUE(frame->Mdi()->subWindowList().isEmpty());
    EXPECT_FALSE(frame->ModePane()->isVisible()) << "back to the single message pane";
    EXPECT_EQ(frame->menuBar()->actions().size(), 3) << "the menus of a frame without scenario";
}

// Tries to close the tool three times: refused at the tool's own question, cancelled at the save
// question, and at last completed with the changes discarded.
TEST_F(Frame, ClosingTheToolAsksFirstThenForEachModifiedScenario) {
    Scenario* a = frame->NewScenario();
    frame->NewScenario();
    frame->Documents().MarkModified(*a, false);
    // A No to the first question ends the attempt, so the modified scenario is not asked about.
    prompt.Answer({PromptAnswer::No});
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{
                                  "Are you sure you want to close the Automation Tool for Ondara V2?"}));
    prompt.Clear();
    // Answers are used in the order of the questions: Yes to closing the tool, Cancel to saving
    // Scenario1.
    prompt.Answer({PromptAnswer::Yes, PromptAnswer::Cancel});
    EXPECT_FALSE(frame->close());
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[1], "Do you want to save changes for the scenario \"Scenario1.scn\" ?");
    EXPECT_EQ(frame->Documents().Count(), 1) << "the unmodified one closed before the question";
    // The cancelled close must take back the closing flag, or the tool would go on as if it were
    // ending.
    EXPECT_FALSE(frame->Application().State().closingFlag.load());
    prompt.Answer({PromptAnswer::Yes, PromptAnswer::No});
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(frame->Documents().Count(), 0);
}

// A scenario opened from a folder that has gone since, with its first line deleted: its save
// fails.
class FailedSaveAtClosing : public test::FrameTest {
protected:
    // Opens a scenario from a subfolder, deletes c0 so that c1 is left, and removes the folder.
    // The removal has to come after the opening, which still needs the file. Returns null if the
    // opening failed, so callers assert on the result.
    Scenario* EditedScenarioThatCannotBeSaved() {
        const std::string gone = folder.file("gone");
        std::filesystem::create_directory(gone);
        Scenario* scenario =
            frame->OpenScenarioFile(WriteScenario("gone/kept.scn", CommentLines(2), {}), OpenSource::kDialog);
        if (scenario != nullptr) {
            scenario->sender.lines.SetSelection({0});
            scenario->sender.lines.Delete();
            // The lines are edited directly and not by a key, and the sender part is marked
            // modified explicitly; the mark is what makes closing ask.
            frame->Documents().MarkModified(*scenario, true);
        }
        std::filesystem::remove_all(gone);
        return scenario;
    }
};

// A way a scenario is closed: whether the scenarios before it close too, and whether the tool's own
// question comes first.
struct CloseWay {
    // Becomes the last part of the test's name, so it must be unique among the ways and hold just
    // letters, digits or underscores.
    const char* name;
    // A plain function pointer, which a lambda converts to as long as it captures nothing; frame
    // and id are therefore passed in.
    void (*close)(MainFrame& frame, int scenarioId);
    // True when the way also closes the other, unmodified scenario before it reaches the failed
    // save.
    bool closesAll;
    // True when the tool's closing question comes ahead of the save question.
    bool asksFirst;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const CloseWay& way, std::ostream* out) {
    *out << way.name;
}

class ClosingAfterAFailedSave : public FailedSaveAtClosing, public testing::WithParamInterface<CloseWay> {};

// Whichever way the close is started, a save that fails must stop it and keep the edits. No
// answers are queued, and the prompt then lets the close go on as far as the save.
TEST_P(ClosingAfterAFailedSave, TheScenarioStaysOpenWithItsEdits) {
    Scenario* kept = EditedScenarioThatCannotBeSaved();
    ASSERT_NE(kept, nullptr);
    const int id = kept->id;
    const int other = frame->NewScenario()->id; // unmodified, and the active one

    GetParam().close(*frame, id);
    std::vector<std::string> boxes;
    if (GetParam().asksFirst) {
        boxes.emplace_back("Are you sure you want to close the Automation Tool for Ondara V2?");
    }
    boxes.emplace_back("Do you want to save changes for the scenario \"kept.scn\" ?");
    boxes.emplace_back("Error: can't create the scenario file.");
    // Some ways do their work from the event loop. Waiting for the expected number of boxes and
    // then comparing the whole list also catches a box too many.
    ASSERT_TRUE(test::PumpUntil([&] { return prompt.Count() >= boxes.size(); }));
    EXPECT_EQ(prompt.Texts(), boxes) << "the user was told once why the save failed";

    // Compares the pointer as well, so a scenario closed and loaded anew would not pass.
    ASSERT_EQ(frame->Documents().Find(id), kept);
    EXPECT_EQ(Comments(kept->sender.lines), (std::vector<std::string>{"c1"}));
    EXPECT_TRUE(kept->sender.modified);
    EXPECT_NE(Window(kept, true), nullptr);
    EXPECT_NE(Window(kept, false), nullptr);
    // Both directions in one check: the other scenario must be gone for the ways that close
    // everything, and must still be open for the rest.
    EXPECT_EQ(frame->Documents().Find(other) == nullptr, GetParam().closesAll);
    EXPECT_TRUE(frame->isVisible()) << "the tool's end is cancelled as by a Cancel";
    EXPECT_FALSE(frame->Application().State().closingFlag.load());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ClosingAfterAFailedSave,
    testing::Values(
        CloseWay{"ItsWindow", [](MainFrame& f, int id) { f.PartWindowOf(id, false)->close(); }, false, false},
        CloseWay{"FileClose",
                 [](MainFrame& f, int id) {
                     // Close works on the active scenario, and at this point that is the
                     // unmodified one, so a window of the scenario under test is activated first.
                     f.ActivatePartWindow(f.PartWindowOf(id, true));
                     f.Action(kCmdClose)->trigger();
                 },
                 false, false},
        CloseWay{"CloseAll", [](MainFrame& f, int) { f.Action(kCmdCloseAll)->trigger(); }, true, false},
        CloseWay{"FileExit", [](MainFrame& f, int) { f.Action(kCmdExit)->trigger(); }, true, true},
        CloseWay{"CloseRequest", [](MainFrame& f, int) { f.OnCloseRequest(std::nullopt); }, true, true},
        CloseWay{"TerminationSignal", [](MainFrame& f, int) { f.OnSessionEnd(); }, true, false}),
    [](const testing::TestParamInfo<CloseWay>& info) { return std::string(info.param.name); });

// A termination signal whose end a failed save refused leaves the tool as before it came: File >
// Exit asks its question, and the next signal asks for an orderly end again (a second signal
// while the first one's end runs would end the process at once).
TEST_F(FailedSaveAtClosing, AnEndOfTheSessionRefusedIsOver) {
    ASSERT_NE(EditedScenarioThatCannotBeSaved(), nullptr);
    SessionEndSignals endSignals([this] { frame->OnSessionEnd(); }, kTraceGeneral,
                                 "Session end requested by a signal");
    // Without installed handlers the default action of SIGTERM would end the whole test process,
    // so nothing is raised before this holds.
    ASSERT_TRUE(endSignals.Installed());
    // Passes the refusal back to the signal handling. Without this connection the second SIGTERM
    // below would count as a repeated one and end the process.
    QObject::connect(frame.get(), &MainFrame::sessionEndRefused, &endSignals, &SessionEndSignals::EndRefused);
    const std::vector<std::string> refused = {"Do you want to save changes for the scenario \"kept.scn\" ?",
                                              "Error: can't create the scenario file."};

    ASSERT_EQ(::raise(SIGTERM), 0);
    // raise() returns once the handler has run, but the questions come from the event loop, which
    // has to be run for them.
    ASSERT_TRUE(test::PumpUntil([&] { return prompt.Count() >= refused.size(); }));
    EXPECT_EQ(prompt.Texts(), refused) << "the end of the session skips the tool's question";
    EXPECT_TRUE(frame->isVisible());

    // Emptying the record restarts the count, so the wait below cannot be satisfied by the earlier
    // boxes.
    prompt.Clear();
    prompt.Answer({PromptAnswer::No});
    frame->Action(kCmdExit)->trigger();
    ASSERT_TRUE(test::PumpUntil([&] { return prompt.Count() >= 1; }));
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{
                                  "Are you sure you want to close the Automation Tool for Ondara V2?"}));
    ASSERT_TRUE(frame->isVisible());

    // The failed save left the scenario unnamed: its save asks for a name, which is not given.
    prompt.Clear();
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(test::PumpUntil([&] { return prompt.Count() >= 1; }));
    // One box this time: the save stops at the missing name and does not get as far as the message
    // about creating the file.
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{refused.front()}));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->Documents().Count(), 1);
}

// Nobody to answer: a silent run, or no screen.
struct NobodyToAnswer {
    const char* name;
    // Pointer to the member of the tool state that the test sets, so one test body serves both
    // conditions.
    std::atomic<bool> ToolState::*flag;
};

void PrintTo(const NobodyToAnswer& nobody, std::ostream* out) {
    *out << nobody.name;
}

class ClosingWithNobodyToAnswer : public FailedSaveAtClosing,
                                  public testing::WithParamInterface<NobodyToAnswer> {};

// The counterpart of the tests above: when no one can answer, a failed save does not keep the tool
// open. The changes are lost, and both the trace file and the event log must say so.
TEST_P(ClosingWithNobodyToAnswer, TheScenarioWhoseSaveFailsClosesAndTheLossIsTracedAndLogged) {
    test::RecordingEventLog log;
    const std::string trace = folder.file("trace.log");
    // The close reads the tool's settings again, and with them their trace level: the level goes
    // there too, whatever earlier tests of this process left in them.
    platform::SettingsStore& store = frame->Application().Store();
    // Stays empty if the store has no such value, which decides at the end between writing the old
    // level back and removing the entry.
    const std::optional<std::uint32_t> earlierLevel =
        store.ReadDword(kToolSettingsSection, "AutomatonDebugLevel");
    ASSERT_TRUE(store.WriteDword(kToolSettingsSection, "AutomatonDebugLevel", kTraceGeneral | kTraceToFile));
    // Held in an optional so that tracing can be ended at a chosen point, before the file is read,
    // and not at the end of the scope.
    std::optional<test::TraceToFile> tracing(std::in_place, trace, kTraceGeneral);
    ASSERT_TRUE(tracing->Opened());
    (frame->Application().State().*GetParam().flag).store(true);
    Scenario* scenario = EditedScenarioThatCannotBeSaved();
    ASSERT_NE(scenario, nullptr);
    // Built before the close, because the file name goes away together with the scenario.
    const std::string loss = "Error: can't create the scenario file. \"" + scenario->fileName +
                             "\" was closed without its changes.";

    EXPECT_TRUE(frame->close());
    // Ends the tracing, so that the trace file is complete when it is searched below.
    tracing.reset();
    if (earlierLevel) {
        store.WriteDword(kToolSettingsSection, "AutomatonDebugLevel", *earlierLevel);
    } else {
        store.Remove(kToolSettingsSection, "AutomatonDebugLevel");
    }
    EXPECT_EQ(frame->Documents().Count(), 0);
    // The trace is searched for the message with its line end, so nothing may follow it on that
    // line; the event log must hold exactly the message as one entry.
    EXPECT_NE(test::ReadFile(trace).find(loss + "\r\n"), std::string::npos);
    EXPECT_NE(std::find(log.reports.begin(), log.reports.end(), loss), log.reports.end());
}

INSTANTIATE_TEST_SUITE_P(Runs, ClosingWithNobodyToAnswer,
                         testing::Values(NobodyToAnswer{"Silent", &ToolState::silentFlag},
                                         NobodyToAnswer{"NoScreen", &ToolState::noDisplay}),
                         [](const testing::TestParamInfo<NobodyToAnswer>& info) {
                             return std::string(info.param.name);
                         });

// Calls the frame from a second thread, as a run does, and checks that the data stays unchanged
// until the GUI thread processes its events; then checks how a failed line and an error result are
// painted.
TEST_F(Frame, WorkerThreadsReachTheResultsAndMarksOnlyThroughTheGuiThread) {
    Scenario* scenario =
        frame->OpenScenarioFile(WriteScenario("w.scn", CommentLines(3), {}), OpenSource::kDialog);
    frame->ActivatePartWindow(Window(scenario, true));
    frame->RunCommand(kCmdExecMode);
    frame->RunCommand(kCmdRewind); // the run control now addresses this scenario
    std::thread worker([&] {
        ResultLine line;
        line.time = {2012, 5, 6, 7, 8, 9, 10};
        line.text = "STOP ALL CONNECTIONS: Error: command not available";
        line.error = true;
        frame->AddResultLine(true, line);
        frame->SetFailedLine(true, 1);
        frame->SetWaitCountdown(true, true, 10000, 50000);
    });
    // The join comes before any event is processed. A call that waited for the GUI thread would
    // therefore block here for good, so passing this point shows that the worker's calls return at
    // once.
    worker.join();
    EXPECT_TRUE(scenario->sender.results.empty()) << "nothing changes before the GUI thread runs";
    ASSERT_TRUE(test::PumpUntil([&] { return scenario->sender.lines.MarkedLine() == 1; }));
    ASSERT_EQ(scenario->sender.results.size(), 1u);
    ResultsPane* pane = Window(scenario, true)->Results();
    EXPECT_EQ(pane->List()->model()->rowCount(), 1);
    EXPECT_FALSE(scenario->sender.lines.MarkIsCurrent());
    EXPECT_TRUE(scenario->sender.lines.Countdown().shown);

    // The failed line: red from x = 50 with a red triangle in the margin.
    ScenarioListBox* list = List(scenario, true);
    const QImage image = list->viewport()->grab().toImage();
    const QRect row = list->visualRect(list->model()->index(1, 0));
    // The sample lies 2 pixels right of the text start at 50 and 1 below the row's top, where it
    // meets the line's background rather than a glyph. The one at x = 5 falls into the triangle,
    // and the one at 40 lies between the two and must not be red.
    EXPECT_EQ(image.pixelColor(row.left() + 52, row.top() + 1), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(5, row.top() + 8), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(40, row.top() + 1), QColor(255, 0, 0));
    // The error line of the results is red.
    const QImage results = pane->List()->viewport()->grab().toImage();
    const QRect first = pane->List()->visualRect(pane->List()->model()->index(0, 0));
    EXPECT_TRUE(test::Near(test::DarkestIn(results, first), QColor(255, 0, 0)));
}

// Covers two extremes of the line layout: an indent far beyond any window, and a WAIT whose text
// changes while it runs.
TEST_F(Frame, DeepIndentsAreClampedAndARunningWaitShowsItsCountdown) {
    // At 40 pixels a level this indent exceeds the 32-bit range by far, so the position must be
    // limited before or during the calculation and not after an overflow.
    CommandRecord deep = Record(kSenderPart, kSenderStopAll, "deep", INT32_MAX);
    // The 1 is the minutes value: the line reads 00:01:00.
    CommandRecord wait = test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 0, 1, 0);
    Scenario* scenario =
        frame->OpenScenarioFile(WriteScenario("deep.scn", {deep, wait}, {}), OpenSource::kDialog);
    ScenarioListBox* list = List(scenario, true);
    const LineGeometry geometry = list->GeometryOf(0);
    ASSERT_FALSE(geometry.segments.empty());
    // Start and end both stop at the limit, so the text begins exactly there and the line gets no
    // wider.
    EXPECT_EQ(geometry.segments.front().left, kMaxLineExtent);
    EXPECT_LE(geometry.right, kMaxLineExtent);
    // Scrolled fully to the right, the part of the line near the limit is what gets painted.
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    list->viewport()->grab(); // drawn without overflow far to the right

    // Ten seconds into a one-minute WAIT, its line (the current one) shows the countdown.
    frame->ActivatePartWindow(Window(scenario, true));
    frame->RunCommand(kCmdExecMode);
    frame->RunCommand(kCmdRewind);
    frame->SetCurrentLine(true, 1);
    // The times are in milliseconds: 10000 and 50000 appear as 10 s and 50 s, together the minute
    // of the WAIT. On the GUI thread the call takes effect at once, so no events are processed
    // before the check.
    frame->SetWaitCountdown(true, true, 10000, 50000);
    EXPECT_EQ(list->GeometryOf(1).segments.back().segment.text, "00:01:00 (Elapsed: 10 s / Remaining: 50 s)");
    frame->SetWaitCountdown(true, false, 0, 0);
    // Hiding the countdown removes the text in brackets but leaves the space after the duration.
    EXPECT_EQ(list->GeometryOf(1).segments.back().segment.text, "00:01:00 ");
}

} // namespace
} // namespace ondara
