/*
 * Checks how the rules for inserting and modifying a command line tie a list position to a stored
 * command: its text, its parameter page, its type number and whether it stores parameters. The
 * tests walk from index to type and back for both parts, then feed zeroed or prepared records to
 * BuildEditedRecord and read the result's type, part, indent, comment and parameters. Inserting
 * takes type and part from the arguments, while modifying takes them from the anchor record. The
 * tests share no state, so they can run in any order.
 */
#include "automation/engine/edit_command_rules.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/command_pages_rules/record_bytes.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

using K = CommandPageKind;

TEST(EditCommandRules, CommandListOfEachPart) {
    // Both parts share one index, yet the texts differ in rows 7 to 11, so a position means
    // nothing without its part. Index 7, for example, is Set Specific Parameters for the sender
    // and Set Connection(s) for the receiver.
    struct Row {
        int index;
        const char* sender;
        const char* receiver;
        K senderPage;
        K receiverPage;
    };
    const Row rows[] = {
        {0, "Comments", "Comments", K::kNoParameters, K::kNoParameters},
        {1, "End Repeat", "End Repeat", K::kNoParameters, K::kNoParameters},
        {2, "Load Context", "Load Context", K::kLoadContext, K::kLoadContext},
        {3, "Register Statistics", "Register Statistics", K::kRegisterStatisticsSender,
         K::kRegisterStatisticsReceiver},
        {4, "Repeat", "Repeat", K::kRepeat, K::kRepeat},
        {5, "Select Columns", "Select Columns", K::kSelectColumns, K::kSelectColumns},
        {6, "Select Interface", "Select Interface", K::kSelectInterface, K::kSelectInterface},
        {7, "Set Specific Parameters", "Set Connection(s)", K::kSetDelay, K::kSetCnx},
        {8, "Set and Start Connection(s)", "Set Specific Parameters", K::kStartCnx, K::kSetDelay},
        {9, "Enable Statistics Export", "Start Receiver", K::kNoParameters, K::kNoParameters},
        {10, "Stop All Connections", "Enable Statistics Export", K::kNoParameters, K::kNoParameters},
        {11, "Stop Connection(s)", "Stop Receiver", K::kStopCnx, K::kNoParameters},
        {12, "Disable Statistics Export", "Disable Statistics Export", K::kNoParameters, K::kNoParameters},
        {13, "Stop Scenario", "Stop Scenario", K::kNoParameters, K::kNoParameters},
        {14, "Wait", "Wait", K::kWait, K::kWait},
        {15, "Launch External Application", "Launch External Application", K::kLaunch, K::kLaunch},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_STREQ(CommandListText(true, row.index), row.sender);
        EXPECT_STREQ(CommandListText(false, row.index), row.receiver);
        EXPECT_EQ(PageOfCommand(true, row.index), row.senderPage);
        EXPECT_EQ(PageOfCommand(false, row.index), row.receiverPage);
        EXPECT_EQ(CommandTypeOfIndex(true, row.index), row.index);
        // Receiver types follow the sender's sixteen, so index 7 is type 7 for the sender and 23
        // for the receiver.
        EXPECT_EQ(CommandTypeOfIndex(false, row.index), row.index + 16);
        EXPECT_EQ(CommandIndexOfType(true, row.index), row.index);
        EXPECT_EQ(CommandIndexOfType(false, row.index + 16), row.index);
    }
    EXPECT_EQ(CommandListText(true, 16), nullptr);
    EXPECT_EQ(CommandListText(false, -1), nullptr);
    // Types 16 and 15 sit on the border between the parts: 16 is the receiver's first and 15 the
    // sender's last. Asking under the wrong part must give -1 and not an index into the other
    // list.
    EXPECT_EQ(CommandIndexOfType(true, 16), -1);
    EXPECT_EQ(CommandIndexOfType(false, 15), -1);
    EXPECT_EQ(CommandIndexOfType(false, kPlaceholderType), -1);
    // The keywords of the types the list stores line up with the list's texts.
    EXPECT_STREQ(SenderCommandKeyword(CommandTypeOfIndex(true, 7)), "SET SPECIFIC PARAMETERS:");
    EXPECT_STREQ(ReceiverCommandKeyword(CommandTypeOfIndex(false, 7)), "SET CONNECTION(S)");
    EXPECT_STREQ(ReceiverCommandKeyword(CommandTypeOfIndex(false, 8)), "SET SPECIFIC PARAMETERS:");
}

TEST(EditCommandRules, DefaultsAndWhichEntriesStore) {
    // The defaults differ as indexes, but both land on the command that sets connections: sender
    // index 8 is Set and Start Connection(s), and receiver type 23 is 16 + 7, Set Connection(s).
    EXPECT_EQ(CommandTypeOfIndex(true, DefaultCommandIndex(true)), 8);
    EXPECT_EQ(CommandTypeOfIndex(false, DefaultCommandIndex(false)), 23);
    for (int index = 0; index < kCommandListSize; ++index) {
        SCOPED_TRACE(index);
        // Index 11 is the one place where the parts disagree: Stop Connection(s) has a page of its
        // own for the sender, but Stop Receiver takes no parameters. Moving an entry in either
        // list means changing these ranges too.
        const bool senderStores = index >= 2 && (index <= 8 || index == 11 || index >= 14);
        const bool receiverStores = index >= 2 && (index <= 8 || index >= 14);
        EXPECT_EQ(CommandPageStores(true, index), senderStores);
        EXPECT_EQ(CommandPageStores(false, index), receiverStores);
        // Every entry that stores has a page with parameters, and the others have none.
        EXPECT_EQ(PageOfCommand(true, index) != K::kNoParameters, senderStores);
        EXPECT_EQ(PageOfCommand(false, index) != K::kNoParameters, receiverStores);
    }
    EXPECT_FALSE(CommandPageStores(true, -1));
}

TEST(EditCommandRules, Captions) {
    EXPECT_EQ(EditCommandCaption(EditCommandMode::kInsertAfter),
              "Automation Tool for Ondara V2 Vareveze - Insert Command Line");
    EXPECT_EQ(EditCommandCaption(EditCommandMode::kModify),
              "Automation Tool for Ondara V2 Vareveze - Modify command");
    EXPECT_EQ(CommandGroupCaption(true, EditCommandMode::kInsertBefore),
              "Step 1: Select a command for the Sender Part of the scenario");
    EXPECT_EQ(CommandGroupCaption(false, EditCommandMode::kInsertAfter),
              "Step 1: Select a command for the Receiver Part of the scenario");
    EXPECT_EQ(CommandGroupCaption(true, EditCommandMode::kModify),
              "Selected Command for the Sender Part of the scenario");
    EXPECT_EQ(CommandGroupCaption(false, EditCommandMode::kModify),
              "Selected Command for the Receiver Part of the scenario");
    // When the command is already given, as in the modify captions above, choosing it is no longer
    // a step, so the remaining steps count from 1: two becomes one and three becomes two.
    EXPECT_EQ(RenumberStepCaption(kStepTwoCaption), "Step 1: Define parameters");
    EXPECT_EQ(RenumberStepCaption(kStepThreeCaption),
              "Step 2: Add comments at the end of the line (optional)");
}

TEST(EditCommandRules, InsertTakesTheEntryAndThePart) {
    CommandRecord parameters = test::Zeroed();
    parameters.message.params.repeat.count = 3;
    // This anchor has another type, comment and indent than the expected result, which shows that
    // an insert inherits none of them: 14, "anchor" and 2 must not turn up below.
    CommandRecord anchor = test::Record(kSenderPart, 14, "anchor", 2);
    const CommandRecord sender =
        BuildEditedRecord(parameters, EditCommandMode::kInsertBefore, true, 4, &anchor, "loop");
    EXPECT_EQ(TypeOf(sender), 4);
    EXPECT_EQ(sender.part, kSenderPart);
    EXPECT_EQ(sender.indent, 0);
    EXPECT_EQ(CommentOf(sender), "loop");
    EXPECT_EQ(sender.message.params.repeat.count, 3);

    const CommandRecord receiver =
        BuildEditedRecord(test::Zeroed(), EditCommandMode::kInsertAfter, false, 8, nullptr, "");
    // 8 + 16 = 24. The null anchor shows that an insert needs no neighbouring line, and the bytes
    // from 4 on, after the type, stay zero because the parameters passed in were zeroed.
    EXPECT_EQ(TypeOf(receiver), 24);
    EXPECT_EQ(receiver.part, kReceiverPart);
    EXPECT_TRUE(test::ZeroFrom(receiver, 4));
}

TEST(EditCommandRules, ModifyKeepsTypeIndentAndPart) {
    CommandRecord anchor = test::Record(kReceiverPart, 20, "old", 3);
    anchor.message.params.repeat.count = 9;
    CommandRecord parameters = test::Zeroed();
    parameters.message.params.repeat.count = 4;
    const CommandRecord modified =
        BuildEditedRecord(parameters, EditCommandMode::kModify, false, 4, &anchor, "new");
    // Type 20 is 16 + 4, Repeat on the receiver, so the index passed in and the anchor agree here.
    // The count and the comment come from the arguments, replacing 9 and "old".
    EXPECT_EQ(TypeOf(modified), 20);
    EXPECT_EQ(modified.indent, 3);
    EXPECT_EQ(modified.part, kReceiverPart);
    EXPECT_EQ(modified.message.params.repeat.count, 4);
    EXPECT_EQ(CommentOf(modified), "new");

    // A type that is none of the part's commands has no page: its parameters are kept.
    CommandRecord damaged = test::Record(kSenderPart, 40, "", 1);
    // Types run from 0 to 31 over both parts, so 40 belongs to neither and the index is -1. The
    // zeroed parameters passed in must then be ignored: 77 has to survive, though the comment is
    // still replaced.
    damaged.message.params.repeat.count = 77;
    const CommandRecord kept =
        BuildEditedRecord(test::Zeroed(), EditCommandMode::kModify, true, -1, &damaged, "c");
    EXPECT_EQ(TypeOf(kept), 40);
    EXPECT_EQ(kept.message.params.repeat.count, 77);
    EXPECT_EQ(CommentOf(kept), "c");
}

TEST(EditCommandRules, CommentsOfTheFullLengthAndLonger) {
    const std::string full(kCommentMaxLength, 'c');
    const CommandRecord whole =
        BuildEditedRecord(test::Zeroed(), EditCommandMode::kInsertAfter, true, 0, nullptr, full);
    EXPECT_EQ(CommentOf(whole), full);
    // The terminator lies one past the longest comment, so the array must hold at least
    // kCommentMaxLength + 1 bytes.
    EXPECT_EQ(whole.comment[kCommentMaxLength], '\0');
    // A text that does not fit is cut before a whole character, never inside one.
    const std::string accented = std::string(kCommentMaxLength - 1, 'a') + "\xC3\xA9";
    // The last character takes two bytes, which makes the text one byte too long. Cutting at the
    // limit would keep 0xC3 alone, which is broken UTF-8, so both bytes go and the result ends one
    // byte below the limit.
    const CommandRecord cut =
        BuildEditedRecord(test::Zeroed(), EditCommandMode::kInsertAfter, true, 0, nullptr, accented);
    EXPECT_EQ(CommentOf(cut), std::string(kCommentMaxLength - 1, 'a'));
}

} // namespace
} // namespace ondara
