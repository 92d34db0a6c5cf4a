/*
 * Creates and copies scenario lines as flat 868-byte blocks and answers questions about them from
 * the type and the part byte. Records are zeroed or copied as a whole, so padding bytes are
 * defined too when a line is saved or compared as bytes. Keyword lookups return a fallback text
 * instead of null.
 */
#include "automation/engine/command_record.h"

#include "automation/engine/automation_strings.h"
#include "common/text_field.h"

#include <cstring>

namespace ondara {

CommandRecordPtr MakeCommandRecord(std::uint8_t part, std::int32_t type) {
    auto record = std::make_unique<CommandRecord>();
    std::memset(record.get(), 0, sizeof(CommandRecord));
    record->message.code = type;
    record->part = part;
    return record;
}

CommandRecordPtr CopyCommandRecord(const CommandRecord& record) {
    auto copy = std::make_unique<CommandRecord>();
    std::memcpy(copy.get(), &record, sizeof(CommandRecord));
    return copy;
}

CommandRecordPtr MakePlaceholderRecord(std::string_view text) {
    CommandRecordPtr record = MakeCommandRecord(kReceiverPart, kPlaceholderType);
    SetComment(*record, text);
    return record;
}

void SetComment(CommandRecord& record, std::string_view text) {
    // Clearing the field first removes the tail of a longer earlier comment. The copy is limited
    // to 255 bytes with its zero, so the last of the 256 bytes stays zero.
    std::memset(record.comment, 0, sizeof record.comment);
    CopyText(record.comment, kCommentMaxLength + 1, text);
}

std::string_view CommentOf(const CommandRecord& record) {
    return TextOf(record.comment);
}

const char* SenderCommandKeyword(std::int32_t type) {
    const char* keyword = SenderKeywordText(type);
    return keyword != nullptr ? keyword : kErrorKeyword;
}

const char* ReceiverCommandKeyword(std::int32_t type) {
    const char* keyword = ReceiverKeywordText(type);
    return keyword != nullptr ? keyword : "";
}

const char* CommandKeyword(const CommandRecord& record) {
    return IsSenderRecord(record) ? SenderCommandKeyword(TypeOf(record))
                                  : ReceiverCommandKeyword(TypeOf(record));
}

bool IsSentToMainProgram(const CommandRecord& record) {
    const std::int32_t type = TypeOf(record);
    if (IsSenderRecord(record)) {
        return type == 2 || type == 3 || (type >= 5 && type <= 12);
    }
    // The Receiver types are the Sender types plus 16: 2 becomes 18 and 5-12 become 21-28.
    return type == 18 || type == 19 || (type >= 21 && type <= 28);
}

} // namespace ondara
