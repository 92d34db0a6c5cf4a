/*
 * Old 1.2 and 1.1 records are turned into the current layout by copying byte ranges at fixed
 * offsets. A converter reads the old type, stores its new number, copies comment, indent and part,
 * then picks the parameter ranges by the old type. Text is copied without its terminator and
 * unmatched types copy no parameters, so the target record has to be zeroed beforehand. No sizes
 * are checked here: the caller supplies a whole old record.
 */
#include "automation/engine/scenario_conversion.h"

#include "common/text_field.h"
#include "common/trace.h"

#include <cstdint>
#include <cstring>

namespace ondara {

namespace {

// memcpy is used because a record inside a file buffer need not be aligned for an int.
std::int32_t ReadInt(const unsigned char* bytes, std::size_t offset) {
    std::int32_t value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// Types are renumbered modulo 2^32: a damaged type near the limit must not overflow.
std::int32_t ShiftType(std::int32_t type, std::uint32_t by) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(type) + by);
}

unsigned char* RecordBytes(CommandRecord& record) {
    return reinterpret_cast<unsigned char*>(&record);
}

void MoveBytes(const unsigned char* old, std::size_t from, CommandRecord& record, std::size_t to,
               std::size_t size) {
    std::memcpy(RecordBytes(record) + to, old + from, size);
}

// Old text fields are copied up to their terminator, never past their field.
void MoveText(const unsigned char* old, std::size_t from, CommandRecord& record, std::size_t to,
              std::size_t capacity) {
    const std::string_view text = TextOf(reinterpret_cast<const char*>(old + from), capacity);
    // No terminator is written: the zero after the text is the one the zeroed record already
    // holds.
    std::memcpy(RecordBytes(record) + to, text.data(), text.size());
}

// The shift is how much lower the old record keeps the fields after the flags. With 24, the file
// name bound for 120 is read from 96 and the connections bound for 56 from 32. The seven flags
// start at byte 4 in both old versions and take no shift.
void MoveRegisterStatistics(const unsigned char* old, std::size_t shift, CommandRecord& record) {
    auto& arm = record.message.params.registerStatistics;
    MoveText(old, 120 - shift, record, 120, sizeof arm.file);
    MoveBytes(old, 376 - shift, record, 376, 4);
    MoveBytes(old, 56 - shift, record, 56, 4 * kCommandCnxCount);
    // The side is judged from the new record, so both converters store the new code before calling
    // this.
    const bool sender = IsSenderRecord(record);
    for (int k = 0; k < 7; ++k) {
        // Flag 0, read from byte 4, lands at index 0 in a Sender record and at index 4 in a
        // Receiver one.
        arm.statisticFlags[ConvertedStatisticFlag(k, sender)] =
            ReadInt(old, 4 + 4 * static_cast<std::size_t>(k));
    }
}

void MoveSetConnections(const unsigned char* old, CommandRecord& record) {
    MoveBytes(old, 4, record, 4, 4 * kCommandCnxCount);
    MoveText(old, 68, record, 68, sizeof record.message.params.setCnx.peer);
    MoveBytes(old, 324, record, 324, 4);
    // The protocol name may run into the byte after its field ("ICMP").
    MoveText(old, 328, record, 328, 4);
}

void MoveCommon(const unsigned char* old, std::size_t part, std::size_t indent, std::size_t comment,
                CommandRecord& record) {
    MoveText(old, comment, record, offsetof(CommandRecord, comment), kCommentSize);
    MoveBytes(old, indent, record, offsetof(CommandRecord, indent), 4);
    MoveBytes(old, part, record, offsetof(CommandRecord, part), 1);
}

} // namespace

int ConvertedStatisticFlag(int k, bool sender) {
    static constexpr int kSender[7] = {0, 2, 6, 7, 8, 12, 10};
    static constexpr int kReceiver[7] = {4, 2, 6, 12, 8, 12, 10};
    return sender ? kSender[k] : kReceiver[k];
}

void ConvertRecordV12(const unsigned char* old, CommandRecord& record) {
    Trace(kTraceGeneral, "Conversion of old scenario (from v1.2)");
    const std::int32_t type = ReadInt(old, 0);
    // Number 15 has no 1.2 counterpart, so old types from 15 up move by one: 14 stays 14 and 17
    // becomes 18.
    record.message.code = type <= 14 ? type : ShiftType(type, 1);
    MoveCommon(old, offsetof(CommandRecord, part), offsetof(CommandRecord, indent),
               offsetof(CommandRecord, comment), record);
    // The cases are old numbers, not the code just stored: old 17 has to match here although the
    // record now says 18.
    switch (type) {
    case 2:
    case 17:
        MoveBytes(old, 4, record, 4, 260);
        break;
    case 3:
    case 18:
        MoveRegisterStatistics(old, 0, record);
        break;
    case 4:
    case 19:
        MoveBytes(old, 4, record, 4, 4);
        break;
    case 5:
    case 20:
    case 14:
    case 29:
        MoveBytes(old, 4, record, 4, 28);
        break;
    case 6:
    case 21:
        MoveBytes(old, 4, record, 4, 324);
        break;
    case 7:
    case 23:
        MoveBytes(old, 4, record, 4, 8);
        break;
    case 8:
        MoveBytes(old, 4, record, 4, 356);
        break;
    case 11:
        MoveBytes(old, 4, record, 4, 64);
        break;
    case 22:
        MoveSetConnections(old, record);
        break;
    default:
        break;
    }
}

void ConvertRecordV11(const unsigned char* old, CommandRecord& record) {
    Trace(kTraceGeneral, "Conversion of old scenario (from v1.1)");
    const std::int32_t type = ReadInt(old, 0);
    // Numbers 5, 15 and 21 have no 1.1 counterpart, so the shift grows past each gap: 4 stays 4, 5
    // becomes 6, 14 becomes 16 and 19 becomes 22.
    if (type <= 4) {
        record.message.code = type;
    } else if (type <= 13) {
        record.message.code = ShiftType(type, 1);
    } else if (type <= 18) {
        record.message.code = ShiftType(type, 2);
    } else {
        record.message.code = ShiftType(type, 3);
    }
    MoveCommon(old, kV11PartOffset, kV11IndentOffset, kV11CommentOffset, record);
    switch (type) {
    case 2:
    case 16:
        MoveBytes(old, 4, record, 4, 260);
        break;
    case 3:
    case 17:
        // Version 1.1 had its export fields 24 bytes lower.
        MoveRegisterStatistics(old, 24, record);
        break;
    case 4:
    case 18:
        MoveBytes(old, 4, record, 4, 4);
        break;
    case 5:
    case 19:
        MoveBytes(old, 4, record, 4, 324);
        break;
    case 6:
    case 21:
        MoveBytes(old, 4, record, 4, 8);
        break;
    case 7:
        MoveBytes(old, 4, record, 4, 356);
        // These 356 bytes run from 4 to 359, right up to the 1.1 part byte at 360.
        break;
    case 10:
        MoveBytes(old, 4, record, 4, 64);
        break;
    case 13:
    case 27:
        MoveBytes(old, 4, record, 4, 28);
        break;
    case 20:
        MoveSetConnections(old, record);
        break;
    default:
        break;
    }
}

} // namespace ondara
