/*
 * Checks the editable list of one scenario part: command lines with a placeholder after the last
 * one. A typical test builds a list with SenderLines, selects lines by index, runs one edit and
 * reads the order back through Comments. Cut, Copy and Paste pass records through a
 * CommandClipboard that the test owns, so one clipboard can serve a sender and a receiver list.
 * The later tests cover the line limit, the edit menu, and the line mark and placeholder text that
 * change between edit and exec mode.
 */
#include "automation/editor/scenario_lines.h"
#include "automation/engine/automation_strings.h"
#include "automation/engine/local_commands.h"
#include "tests/automation_editor_rules/editor_fakes.h"
#include "tests/automation_engine/record_builders.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace ondara {
namespace {

using test::Record;

// A Sender part whose command lines are comments "c0", "c1", ... (their texts tell them apart).
ScenarioLines SenderLines(int commands) {
    ScenarioLines lines(true);
    std::vector<CommandRecordPtr> records;
    for (int i = 0; i < commands; ++i) {
        records.push_back(
            CopyCommandRecord(Record(kSenderPart, kSenderCommentType, "c" + std::to_string(i))));
    }
    // Load adds the placeholder itself, so a list made from n commands has n + 1 lines and its
    // placeholder sits at index n.
    lines.Load(std::move(records));
    return lines;
}

// Reads through Commands(), which leaves the placeholder out: a list of four lines with three
// commands gives three texts.
std::vector<std::string> Comments(const ScenarioLines& lines) {
    std::vector<std::string> texts;
    for (const CommandRecord* record : lines.Commands()) {
        texts.emplace_back(CommentOf(*record));
    }
    return texts;
}

TEST(ScenarioLines, ANewPartHoldsOnlyItsPlaceholderAndFileLinesGoBeforeIt) {
    ScenarioLines empty(true);
    ASSERT_EQ(empty.Count(), 1);
    EXPECT_EQ(TypeOf(empty.Line(0)), kPlaceholderType);
    EXPECT_EQ(empty.PlaceholderText(), kPlaceholderShortText);
    EXPECT_FALSE(empty.HasCommands());
    // Loading no records must act like a new list. The long text is for a part that has at least
    // one command.
    empty.Load({});
    EXPECT_EQ(empty.PlaceholderText(), kPlaceholderShortText) << "an empty section keeps the short text";

    ScenarioLines loaded = SenderLines(3);
    EXPECT_EQ(loaded.Count(), 4);
    EXPECT_EQ(Comments(loaded), (std::vector<std::string>{"c0", "c1", "c2"}));
    EXPECT_TRUE(loaded.IsPlaceholder(3));
    EXPECT_EQ(loaded.PlaceholderText(), kPlaceholderLongText);
}

TEST(ScenarioLines, CutOfTwoLinesThenPasteBeforeTheFirstLineKeepsTheirOrder) {
    ScenarioLines lines = SenderLines(6);
    CommandClipboard clipboard;
    // The two lines are not neighbours, so this also shows that a cut closes both gaps and gathers
    // c2 and c5 in list order.
    lines.SetSelection({2, 5});
    ASSERT_TRUE(lines.Cut(clipboard));
    EXPECT_EQ(Comments(lines), (std::vector<std::string>{"c0", "c1", "c3", "c4"}));
    EXPECT_FALSE(lines.HasSelection());
    EXPECT_EQ(clipboard.State(), ClipboardState::kCut);

    lines.SetSelection({0});
    // The first flag chooses the side of the selected line: false pastes before it, true after it.
    ASSERT_TRUE(lines.Paste(clipboard, false, false));
    EXPECT_EQ(Comments(lines), (std::vector<std::string>{"c2", "c5", "c0", "c1", "c3", "c4"}));
    // The anchor c0 moved from index 0 to 2 because two lines went in ahead of it, and the
    // selection has to move with it.
    EXPECT_EQ(lines.Selection(), (std::vector<int>{2}))
        << "the anchor stays selected, the pasted lines are not";
    // The clipboard pastes again, as often as asked.
    EXPECT_TRUE(clipboard.HasRecords(true));
}

TEST(ScenarioLines, PastedCopiesAreIndependentOfEachOtherAndOfTheClipboard) {
    ScenarioLines lines = SenderLines(2);
    CommandClipboard clipboard;
    lines.SetSelection({0});
    lines.Copy(clipboard);
    EXPECT_EQ(lines.Count(), 3) << "Copy leaves the lines";
    lines.SetSelection({1});
    ASSERT_TRUE(lines.Paste(clipboard, true, false));
    ASSERT_TRUE(lines.Paste(clipboard, true, false));
    ASSERT_EQ(Comments(lines), (std::vector<std::string>{"c0", "c1", "c0", "c0"}));
    // Both pasted lines read "c0", so changing one of them is what shows whether the other, or the
    // clipboard, shares its record.
    SetComment(lines.Line(2), "changed");
    EXPECT_EQ(CommentOf(lines.Line(3)), "c0");
    EXPECT_EQ(CommentOf(*clipboard.List(true).front()), "c0");
    // Deleting the copied line leaves the clipboard's copy readable.
    lines.SetSelection({0});
    ASSERT_TRUE(lines.Delete());
    EXPECT_EQ(CommentOf(*clipboard.Paste(true).front()), "c0");
}

TEST(ScenarioLines, CopyThenCutReplacesOnlyThatPartsClipboard) {
    ScenarioLines sender = SenderLines(3);
    ScenarioLines receiver(false);
    // The vector is filled with push_back in a lambda called on the spot, which gives Load a
    // temporary without a named variable in the test.
    receiver.Load([] {
        std::vector<CommandRecordPtr> records;
        records.push_back(CopyCommandRecord(Record(kReceiverPart, kReceiverCommentType, "r0")));
        return records;
    }());
    CommandClipboard clipboard;
    receiver.SetSelection({0});
    receiver.Copy(clipboard);
    sender.SetSelection({0});
    sender.Copy(clipboard);
    sender.SetSelection({2});
    ASSERT_TRUE(sender.Cut(clipboard));
    // The sender's earlier copy of c0 is replaced, not added to, so one record remains. The
    // receiver's r0 is kept in a separate list.
    ASSERT_EQ(clipboard.List(true).size(), 1u);
    EXPECT_EQ(CommentOf(*clipboard.List(true).front()), "c2");
    ASSERT_EQ(clipboard.List(false).size(), 1u);
    EXPECT_EQ(CommentOf(*clipboard.List(false).front()), "r0");
}

TEST(ScenarioLines, IndentStepsStopAtZeroAndAtTheLargestLevel) {
    ScenarioLines lines = SenderLines(3);
    lines.Line(1).indent = 2;
    lines.Line(2).indent = INT32_MAX;
    lines.SetSelection({0, 1, 2});
    ASSERT_TRUE(lines.Indent(-1));
    EXPECT_EQ(lines.Line(0).indent, 0);
    EXPECT_EQ(lines.Line(1).indent, 1);
    ASSERT_TRUE(lines.Indent(+1));
    EXPECT_EQ(lines.Line(0).indent, 1);
    EXPECT_EQ(lines.Line(2).indent, INT32_MAX) << "no overflow past the largest level";

    // With only the placeholder selected, the commands that leave it out do nothing.
    lines.SetSelection({lines.PlaceholderIndex()});
    CommandClipboard clipboard;
    EXPECT_FALSE(lines.Indent(+1));
    EXPECT_FALSE(lines.Delete());
    EXPECT_FALSE(lines.Cut(clipboard));
    EXPECT_EQ(lines.LastSelectedCommand(), -1);
    EXPECT_EQ(lines.Count(), 4);
}

TEST(ScenarioLines, TheLineLimitRefusesInsertsAndCutsAPasteShort) {
    // The prompt is never handed to the list. It has to exist while the list wants to show a box,
    // and it keeps the text for the checks.
    test::RecordingPrompt prompt{test::RecordingPrompt::Otherwise::First};
    // The placeholder counts towards the limit, so one command fewer than kMaxListLines already
    // fills the part.
    ScenarioLines full = SenderLines(kMaxListLines - 1);
    EXPECT_TRUE(full.LineLimitReached(false));
    EXPECT_EQ(prompt.Texts(),
              (std::vector<std::string>{"You can't write more than 5000 lines for each part"}));
    // Without this the text of the first box would still be there and the check for a silent run
    // would fail.
    prompt.Clear();
    EXPECT_TRUE(full.LineLimitReached(true));
    EXPECT_TRUE(prompt.Texts().empty()) << "no box in a silent run";

    ScenarioLines almost = SenderLines(kMaxListLines - 3); // 4,998 lines with the placeholder
    CommandClipboard clipboard;
    almost.SetSelection({0, 1, 2});
    almost.Copy(clipboard);
    almost.SetSelection({0});
    // Two of the three copied lines fit, 4,998 + 2 = 5,000. The third is refused with a single
    // box, and Paste still returns true because something was pasted.
    EXPECT_TRUE(almost.Paste(clipboard, true, false)) << "the lines pasted before the limit stay";
    EXPECT_EQ(almost.Count(), kMaxListLines);
    EXPECT_EQ(prompt.Texts().size(), 1u);
    EXPECT_FALSE(SenderLines(10).LineLimitReached(false));
}

TEST(ScenarioLines, ThePlaceholderNeverJoinsASelectionOfCommandLines) {
    ScenarioLines lines = SenderLines(2);
    // With two commands, index 2 is the placeholder. The call returns true when it had to take the
    // placeholder out of the selection.
    lines.SetSelection({0, 2});
    EXPECT_TRUE(lines.DeselectPlaceholderAmongCommands());
    EXPECT_EQ(lines.Selection(), (std::vector<int>{0}));

    ScenarioLines empty(true);
    empty.SetSelection({0});
    EXPECT_FALSE(empty.DeselectPlaceholderAmongCommands()) << "alone it may be selected";

    // Without a selection, Insert Before and Paste Before anchor at the placeholder.
    ScenarioLines none = SenderLines(2);
    // BeforeAnchor does more than answer: with nothing selected it also selects the placeholder,
    // as the next check shows.
    EXPECT_EQ(none.BeforeAnchor(), 2);
    EXPECT_TRUE(none.Selected(2));
    EXPECT_EQ(SenderLines(2).LastSelectedCommand(), -1);
}

TEST(ScenarioLines, TheEditMenuOfALine) {
    // The second argument of ContextMenu tells whether there is something to paste. The whole item
    // set is compared, so an item that is offered by mistake fails too. The placeholder gets no
    // "after" items, which keeps it the last line.
    const ScenarioLines lines = SenderLines(2);
    ContextMenuItems placeholder;
    placeholder.insertBefore = true;
    EXPECT_EQ(lines.ContextMenu(2, false), placeholder);
    placeholder.pasteBefore = true;
    EXPECT_EQ(lines.ContextMenu(2, true), placeholder);

    ContextMenuItems command;
    command.cut = command.copy = command.remove = command.insertBefore = command.insertAfter = true;
    command.modify = command.increaseIndent = command.decreaseIndent = true;
    command.shiftDateTime = command.exportText = true;
    EXPECT_EQ(lines.ContextMenu(0, false), command);
    EXPECT_EQ(lines.ContextMenu(-1, false), command) << "below the lines every item but the pastes";
    command.pasteBefore = command.pasteAfter = true;
    EXPECT_EQ(lines.ContextMenu(1, true), command);
}

TEST(ScenarioLines, MarksHideTheSelectionUntilEditMode) {
    ScenarioLines lines = SenderLines(3);
    lines.SetSelection({1});
    EXPECT_TRUE(lines.Highlighted(1));
    lines.SetCurrentLine(2);
    EXPECT_FALSE(lines.Highlighted(1)) << "a marked list shows no selection";
    EXPECT_TRUE(lines.Highlighted(2));
    EXPECT_TRUE(lines.MarkIsCurrent());
    lines.SetFailedLine(0);
    EXPECT_FALSE(lines.MarkIsCurrent());
    EXPECT_EQ(lines.MarkedLine(), 0);
    lines.ClearLineMark();
    EXPECT_EQ(lines.MarkedLine(), -1);
    EXPECT_FALSE(lines.HasSelection());
}

TEST(ScenarioLines, ExecModeShowsTheEndMarkerAndEditModeTheFittingInvitation) {
    ScenarioLines empty(false);
    ScenarioLines filled = SenderLines(1);
    // The loop goes over pointers so that it changes the two lists themselves, which are checked
    // again after it.
    for (ScenarioLines* lines : {&empty, &filled}) {
        lines->SetSelection({0});
        lines->EnterExecMode();
        EXPECT_EQ(lines->PlaceholderText(), kEndMarkerText);
        EXPECT_EQ(std::string(kEndMarkerText).size(), 86u);
        EXPECT_FALSE(lines->HasSelection());
        EXPECT_EQ(lines->MarkedLine(), 0);
        lines->LeaveExecMode();
        EXPECT_EQ(lines->MarkedLine(), -1);
    }
    EXPECT_EQ(empty.PlaceholderText(), kPlaceholderShortText);
    EXPECT_EQ(filled.PlaceholderText(), kPlaceholderLongText);
}

TEST(ScenarioLines, OnlyAWaitUntilADateCountsForShiftDateTime) {
    ScenarioLines lines(true);
    std::vector<CommandRecordPtr> records;
    // WaitLine takes month, year, day, hour, minute and second after the kind, so this is a wait
    // of one minute.
    records.push_back(CopyCommandRecord(test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 0, 1, 0)));
    lines.Load(std::move(records));
    EXPECT_FALSE(lines.HasDateWait());
    // Goes in ahead of the duration, which stays in the list: one wait until a date is enough.
    lines.InsertLine(0,
                     CopyCommandRecord(test::WaitLine(kSenderPart, kWaitDateTime, 12, 2030, 31, 10, 0, 0)));
    EXPECT_TRUE(lines.HasDateWait());
}

} // namespace
} // namespace ondara
