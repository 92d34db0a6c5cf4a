/*
 * Converts command and result records to and from their wire form. One table of field runs per arm
 * drives the writer, the reader and the size calculation, so the three cannot disagree about an
 * arm. The code goes first because the reader needs it to choose the table for the bytes that
 * follow. Results have a single fixed shape and travel as two byte blocks.
 */
#include "automation_interface/command_marshal.h"

#include <cstring>
#include <span>

namespace ondara {

namespace {

// A run of `count` scalars of `width` bytes (1 for texts and padding).
struct FieldRun {
    std::uint8_t width;
    std::uint16_t count;
};

// 4 + 255 = 259 bytes; pad0 has no run here.
constexpr FieldRun kLoadContext[] = {{4, 1}, {1, 255}};
constexpr FieldRun kRegisterStatistics[] = {{4, 13}, {4, 16}, {1, 255}, {1, 1}, {4, 1}};
constexpr FieldRun kSelectInterface[] = {{4, 16}, {1, 5}, {1, 255}};
constexpr FieldRun kSpecific[] = {{4, 2}};
// In struct order: flags, host, pad0, port, protocol, protocolEnd, the five values from volume to
// meanThroughput, dataSizeAdjustable with pad1, dscp, unit. The sum 64 + 255 + 1 + 4 + 3 + 1 + 20
// + 2 + 2 + 4 = 356 is the struct's size.
constexpr FieldRun kStartCnx[] = {{4, 16}, {1, 255}, {1, 1}, {4, 1}, {1, 3},
                                  {1, 1},  {4, 5},   {1, 2}, {2, 1}, {1, 4}};
// Adds up to 600 bytes, the whole union, so this is the longest walk over raw.
constexpr FieldRun kSetCnx[] = {{4, 16}, {1, 255}, {1, 1}, {4, 1}, {1, 3}, {1, 1}, {4, 4}, {1, 1}, {1, 255}};
constexpr FieldRun kStopCnx[] = {{4, 16}};
constexpr FieldRun kSevenValues[] = {{4, 7}};
constexpr FieldRun kOneValue[] = {{4, 1}};
constexpr FieldRun kLaunch[] = {{1, 255}};

// No code is refused: an unknown one gets the single 4-byte value. The spans refer to the constant
// tables above and stay valid.
std::span<const FieldRun> LayoutOf(std::int32_t code) {
    switch (ArmOfCode(code)) {
    case CommandArm::kLoadContext:
        return kLoadContext;
    case CommandArm::kRegisterStatistics:
        return kRegisterStatistics;
    case CommandArm::kSelectInterface:
        return kSelectInterface;
    case CommandArm::kSpecific:
        return kSpecific;
    case CommandArm::kStartCnx:
        return kStartCnx;
    case CommandArm::kSetCnx:
        return kSetCnx;
    case CommandArm::kStopCnx:
        return kStopCnx;
    case CommandArm::kWait:
    case CommandArm::kSelectColumns:
        return kSevenValues;
    case CommandArm::kLaunch:
        return kLaunch;
    case CommandArm::kRepeat:
    case CommandArm::kDefault:
        return kOneValue;
    }
    return kOneValue;
}

} // namespace

std::size_t WireSizeOfArm(std::int32_t code) {
    std::size_t size = 0;
    for (const FieldRun& run : LayoutOf(code)) {
        size += std::size_t{run.width} * run.count;
    }
    return size;
}

void WriteCommandMessage(platform::rpc::NdrWriter& writer, const CommandMessage& message) {
    writer.I32(message.code);
    // Every arm's fields are naturally aligned in the record, so the NDR alignment adds nothing.
    const std::uint8_t* field = message.params.raw;
    for (const FieldRun& run : LayoutOf(message.code)) {
        for (std::uint16_t i = 0; i < run.count; ++i, field += run.width) {
            if (run.width == 4) {
                std::uint32_t value;
                // Copying bytes avoids reading the byte array through an integer pointer, which
                // the aliasing rules forbid.
                std::memcpy(&value, field, 4);
                writer.U32(value);
            } else if (run.width == 2) {
                std::uint16_t value;
                std::memcpy(&value, field, 2);
                writer.U16(value);
            } else {
                writer.U8(*field);
            }
        }
    }
}

bool ReadCommandMessage(platform::rpc::NdrReader& reader, CommandMessage& message) {
    std::memset(&message, 0, sizeof message);
    message.code = reader.I32();
    std::uint8_t* field = message.params.raw;
    for (const FieldRun& run : LayoutOf(message.code)) {
        for (std::uint16_t i = 0; i < run.count; ++i, field += run.width) {
            if (run.width == 4) {
                const std::uint32_t value = reader.U32();
                std::memcpy(field, &value, 4);
            } else if (run.width == 2) {
                const std::uint16_t value = reader.U16();
                std::memcpy(field, &value, 2);
            } else {
                *field = reader.U8();
            }
        }
    }
    // One check after the loops is enough: their bounds come from the table alone, so short input
    // cannot carry the walk past raw.
    return reader.Ok();
}

void WriteCommandResult(platform::rpc::NdrWriter& writer, const CommandResult& result) {
    writer.Bytes(result.severity, sizeof result.severity);
    writer.Bytes(result.text, sizeof result.text);
}

bool ReadCommandResult(platform::rpc::NdrReader& reader, CommandResult& result) {
    reader.Bytes(result.severity, sizeof result.severity);
    reader.Bytes(result.text, sizeof result.text);
    return reader.Ok();
}

} // namespace ondara
