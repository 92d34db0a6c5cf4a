#pragma once

// Reads a record at the byte offsets of the arm tables, so the tests check the layout the main
// program reads, not only the struct fields.

#include "automation/engine/command_record.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace ondara::test {

inline std::int32_t Int32At(const CommandRecord& record, std::size_t offset) {
    std::int32_t value = 0;
    std::memcpy(&value, BytesOf(record) + offset, sizeof value);
    return value;
}

inline std::int16_t Int16At(const CommandRecord& record, std::size_t offset) {
    std::int16_t value = 0;
    std::memcpy(&value, BytesOf(record) + offset, sizeof value);
    return value;
}

inline std::uint8_t ByteAt(const CommandRecord& record, std::size_t offset) {
    return static_cast<std::uint8_t>(BytesOf(record)[offset]);
}

inline std::string TextAt(const CommandRecord& record, std::size_t offset) {
    return std::string(BytesOf(record) + offset);
}

inline CommandRecord Zeroed() {
    CommandRecord record;
    std::memset(&record, 0, sizeof record);
    return record;
}

// Every byte from `from` to the end of the message is zero.
inline bool ZeroFrom(const CommandRecord& record, std::size_t from, std::size_t to = sizeof(CommandMessage)) {
    for (std::size_t i = from; i < to; ++i) {
        if (BytesOf(record)[i] != 0) {
            return false;
        }
    }
    return true;
}

} // namespace ondara::test
