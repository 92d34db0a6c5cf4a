/*
 * Checks the building blocks below the editor: the keyword tables, the fixed-size comment in a
 * record and the clipboard for cut and copied lines. A record's part byte decides which numbering
 * its type belongs to, and also which of the clipboard's two lists it goes into. The clipboard is
 * therefore never told the part when it is filled, only when it is read, with true for the sender
 * and false for the receiver.
 */
#include "automation/engine/automation_strings.h"
#include "automation/engine/command_clipboard.h"
#include "automation/engine/command_record.h"
#include "tests/automation_engine/record_builders.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

using test::Record;

// Types without a sender keyword give "Error", among them 0, negative numbers and 16, where the
// receiver's numbers begin.
TEST(CommandKeyword, SenderTableAndError) {
    const struct {
        std::int32_t type;
        const char* keyword;
    } cases[] = {
        {0, "Error"},
        {1, "END REPEAT"},
        {2, "LOAD CONTEXT:"},
        {5, "SELECT STATISTICS COLUMNS"},
        {7, "SET SPECIFIC PARAMETERS:"},
        {8, "SET AND START CONNECTION(S)"},
        {10, "STOP ALL CONNECTIONS"},
        {11, "STOP CONNECTION(S)"},
        {14, "WAIT"},
        {15, "LAUNCH EXTERNAL APPLICATION"},
        {16, "Error"},
        {23, "Error"},
        {-1, "Error"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(SenderCommandKeyword(c.type), c.keyword) << c.type;
    }
}

// Unknown types give an empty text here, not "Error". The numbers are not the sender's plus a
// fixed offset: END REPEAT is 1 and 17, but SET SPECIFIC PARAMETERS is 7 and 24.
TEST(CommandKeyword, ReceiverTableAndEmpty) {
    const struct {
        std::int32_t type;
        const char* keyword;
    } cases[] = {
        {16, ""},
        {17, "END REPEAT"},
        {18, "LOAD CONTEXT:"},
        {22, "SELECT INTERFACE FOR CONNECTION(S)"},
        {23, "SET CONNECTION(S)"},
        {24, "SET SPECIFIC PARAMETERS:"},
        {25, "START RECEIVER"},
        {27, "STOP RECEIVER"},
        {29, "STOP SCENARIO"},
        {31, "LAUNCH EXTERNAL APPLICATION"},
        {5, ""},
        {32, ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(ReceiverCommandKeyword(c.type), c.keyword) << c.type;
    }
}

// Type 5 is a sender number, so in a receiver record it has no keyword and is not sent. Having a
// keyword is not enough either: WAIT, sender type 14, stays out of the main program.
TEST(CommandKeyword, PartByteChoosesTheNumbering) {
    EXPECT_STREQ(CommandKeyword(Record(kReceiverPart, 5)), "");
    EXPECT_FALSE(IsSentToMainProgram(Record(kReceiverPart, 5)));
    EXPECT_STREQ(CommandKeyword(Record(kSenderPart, 5)), "SELECT STATISTICS COLUMNS");
    EXPECT_TRUE(IsSentToMainProgram(Record(kSenderPart, 5)));
    EXPECT_FALSE(IsSentToMainProgram(Record(kSenderPart, 14)));
    EXPECT_TRUE(IsSentToMainProgram(Record(kReceiverPart, 23)));
}

TEST(CommandRecordTest, CommentKeepsItsTerminator) {
    CommandRecord record = Record(kSenderPart, 0);
    // The longest text that comes back whole is 254 characters. The 400 below are cut to that
    // length without an error.
    SetComment(record, std::string(254, 'c'));
    EXPECT_EQ(CommentOf(record), std::string(254, 'c'));
    SetComment(record, std::string(400, 'd'));
    EXPECT_EQ(CommentOf(record), std::string(254, 'd'));
    EXPECT_EQ(record.comment[kCommentSize - 1], '\0');
}

// The invitation text is stored in the comment field, so the placeholder can be handled as an
// ordinary record.
TEST(CommandRecordTest, PlaceholderLine) {
    const CommandRecordPtr placeholder = MakePlaceholderRecord(kPlaceholderShortText);
    EXPECT_EQ(TypeOf(*placeholder), kPlaceholderType);
    EXPECT_EQ(placeholder->indent, 0);
    EXPECT_EQ(CommentOf(*placeholder), "Double click here to insert a new command line");
}

// Takes plain records and copies each one, because the elements of an initializer list are const
// and owning pointers could not be moved out of it.
std::vector<CommandRecordPtr> Owned(std::initializer_list<CommandRecord> records) {
    std::vector<CommandRecordPtr> list;
    for (const CommandRecord& record : records) {
        list.push_back(CopyCommandRecord(record));
    }
    return list;
}

TEST(CommandClipboardTest, CopyKeepsItsOwnCopies) {
    CommandClipboard clipboard;
    EXPECT_EQ(clipboard.State(), ClipboardState::kEmpty);
    auto line = CopyCommandRecord(Record(kSenderPart, 4, "loop"));
    // Copy gets pointers that it only borrows for the call. The clipboard has to duplicate the
    // records, since the line is destroyed before the paste.
    const CommandRecord* selected[] = {line.get()};
    clipboard.Copy(selected);
    line.reset(); // the line is deleted after the copy
    EXPECT_EQ(clipboard.State(), ClipboardState::kCopied);
    const auto pasted = clipboard.Paste(true);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(CommentOf(*pasted[0]), "loop");
    EXPECT_FALSE(clipboard.HasRecords(false));
}

TEST(CommandClipboardTest, PastesAreIndependentCopies) {
    CommandClipboard clipboard;
    // Cut takes over the records it is given, while Copy above leaves them with the caller.
    clipboard.Cut(Owned({Record(kReceiverPart, 17, "a"), Record(kReceiverPart, 27, "b")}));
    EXPECT_EQ(clipboard.State(), ClipboardState::kCut);
    auto first = clipboard.Paste(false);
    auto second = clipboard.Paste(false);
    SetComment(*first[0], "changed");
    EXPECT_EQ(CommentOf(*second[0]), "a");
    EXPECT_EQ(CommentOf(*clipboard.List(false)[0]), "a");
    EXPECT_EQ(CommentOf(*second[1]), "b");
}

TEST(CommandClipboardTest, ClearByPart) {
    CommandClipboard clipboard;
    clipboard.Cut(Owned({Record(kReceiverPart, 17)}));
    clipboard.Cut(Owned({Record(kSenderPart, 1)}));
    // Only the part of this record matters to Clear. Its type, 25, differs from the 17 on the
    // clipboard, and the receiver's list is emptied all the same.
    const CommandRecord receiver = Record(kReceiverPart, 25);
    clipboard.Clear(&receiver);
    EXPECT_FALSE(clipboard.HasRecords(false));
    EXPECT_TRUE(clipboard.HasRecords(true));
    // Fills the receiver's list again so that the null pointer, which stands for both parts, has
    // two lists to clear.
    clipboard.Cut(Owned({Record(kReceiverPart, 17)}));
    clipboard.Clear(nullptr);
    EXPECT_FALSE(clipboard.HasRecords(false));
    EXPECT_FALSE(clipboard.HasRecords(true));
    EXPECT_EQ(clipboard.State(), ClipboardState::kEmpty);
}

TEST(CommandClipboardTest, CutReplacesCopyOfTheSamePartOnly) {
    CommandClipboard clipboard;
    const CommandRecord s1 = Record(kSenderPart, 9, "copied");
    const CommandRecord r1 = Record(kReceiverPart, 25, "other part");
    const CommandRecord* senderSelection[] = {&s1};
    const CommandRecord* receiverSelection[] = {&r1};
    clipboard.Copy(senderSelection);
    clipboard.Copy(receiverSelection);
    // The part comes from the cut record, so the sender's list is replaced and the receiver's copy
    // stays.
    clipboard.Cut(Owned({Record(kSenderPart, 10, "cut")}));
    ASSERT_EQ(clipboard.List(true).size(), 1u);
    EXPECT_EQ(CommentOf(*clipboard.List(true)[0]), "cut");
    EXPECT_EQ(CommentOf(*clipboard.List(false)[0]), "other part");
}

} // namespace
} // namespace ondara
