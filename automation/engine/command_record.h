#pragma once

// One scenario line: the command message sent to the main program, then the part, the indent
// and the comment. The same 868 bytes are the record of the scenario file.

#include "automation_interface/command_message.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

namespace ondara {

inline constexpr std::int32_t kPlaceholderType = -1;
inline constexpr std::int32_t kSenderCommentType = 0;
inline constexpr std::int32_t kReceiverCommentType = 16;

inline constexpr std::uint8_t kReceiverPart = 0;
inline constexpr std::uint8_t kSenderPart = 1;

inline constexpr std::size_t kCommentSize = 256;
inline constexpr std::size_t kCommentMaxLength = 254;

struct CommandRecord {
    CommandMessage message; // type in message.code
    std::uint8_t part;      // 1 Sender Part, 0 Receiver Part
    std::uint8_t padding[3];
    std::int32_t indent;
    char comment[kCommentSize];
};

static_assert(std::is_trivially_copyable_v<CommandRecord> && std::is_standard_layout_v<CommandRecord>);
static_assert(sizeof(CommandRecord) == 868);
static_assert(offsetof(CommandRecord, message) == 0 && offsetof(CommandRecord, part) == 604 &&
              offsetof(CommandRecord, padding) == 605 && offsetof(CommandRecord, indent) == 608 &&
              offsetof(CommandRecord, comment) == 612);

using CommandRecordPtr = std::unique_ptr<CommandRecord>;

// A new zeroed record of the given part and type.
CommandRecordPtr MakeCommandRecord(std::uint8_t part, std::int32_t type);
// An 868-byte copy.
CommandRecordPtr CopyCommandRecord(const CommandRecord& record);
// The line that ends every list: type -1, indent 0, the invitation text as comment.
CommandRecordPtr MakePlaceholderRecord(std::string_view text);

inline std::int32_t TypeOf(const CommandRecord& record) {
    return record.message.code;
}
inline bool IsSenderRecord(const CommandRecord& record) {
    return record.part != kReceiverPart;
}
inline bool IsCommentType(std::int32_t type) {
    return type == kSenderCommentType || type == kReceiverCommentType;
}

// Keeps at most 254 characters; the field always ends with a zero byte.
void SetComment(CommandRecord& record, std::string_view text);
std::string_view CommentOf(const CommandRecord& record);

// "Error" for any type outside 1-15.
const char* SenderCommandKeyword(std::int32_t type);
// The empty text for any type outside 17-31.
const char* ReceiverCommandKeyword(std::int32_t type);
// The keyword of a record, chosen by its part byte.
const char* CommandKeyword(const CommandRecord& record);

// Lines of a part that are sent to the main program; the others run in the tool or are skipped.
bool IsSentToMainProgram(const CommandRecord& record);

// The bytes of a record, for files and comparisons.
inline const char* BytesOf(const CommandRecord& record) {
    return reinterpret_cast<const char*>(&record);
}

} // namespace ondara
