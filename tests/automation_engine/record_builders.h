/*
 * Builds zero-filled CommandRecord values that tests can compare byte for byte. Record sets the
 * common fields, the line builders add the parameters of one kind of command on top of it, and
 * Bytes turns a finished record into the raw string that the file tests put into or expect from a
 * scenario file.
 */
#pragma once

#include "automation/engine/command_record.h"
#include "common/text_field.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace ondara::test {

inline CommandRecord Record(std::uint8_t part, std::int32_t type, std::string_view comment = "",
                            std::int32_t indent = 0) {
    CommandRecord record;
    // Clearing the whole object also clears its padding, which Bytes copies along; leftover stack
    // bytes there would make equal records compare different.
    std::memset(&record, 0, sizeof record);
    record.message.code = type;
    record.part = part;
    record.indent = indent;
    CopyText(record.comment, comment);
    return record;
}

inline void SetFlags(std::int32_t (&flags)[kCommandCnxCount], std::initializer_list<int> connections) {
    for (int n : connections) {
        // Connection numbers start at 1, so connection 16 sets flags[15]; a number must lie
        // between 1 and kCommandCnxCount.
        flags[n - 1] = 1;
    }
}

// A SET AND START line with every optional field at its "unchanged" value.
inline CommandRecord StartLine(std::initializer_list<int> connections) {
    CommandRecord record = Record(kSenderPart, kSenderSetAndStart);
    auto& arm = record.message.params.startCnx;
    SetFlags(arm.cnxFlags, connections);
    arm.interPacketDelay = -1;
    arm.dscp = -1;
    return record;
}

inline CommandRecord SetCnxLine(std::initializer_list<int> connections) {
    CommandRecord record = Record(kReceiverPart, kReceiverSetCnx);
    auto& arm = record.message.params.setCnx;
    SetFlags(arm.cnxFlags, connections);
    arm.interPacketDelay = -1;
    arm.mode = -1;
    return record;
}

inline CommandRecord WaitLine(std::uint8_t part, std::int32_t kind, std::int32_t month, std::int32_t year,
                              std::int32_t day, std::int32_t hour, std::int32_t minute, std::int32_t second) {
    CommandRecord record = Record(part, part == kSenderPart ? kSenderWait : kReceiverWait);
    record.message.params.wait = {kind, month, year, day, hour, minute, second};
    return record;
}

inline std::string Bytes(const CommandRecord& record) {
    return std::string(BytesOf(record), sizeof record);
}

} // namespace ondara::test
