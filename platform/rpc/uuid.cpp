/*
 * Converts UUIDs and syntax identifiers between text, structs and the NDR stream. The text side
 * assembles the integer fields high byte first, whatever the host's byte order, while the stream
 * side leaves byte order to the reader and writer. Reading and writing visit the fields in the
 * same sequence, so a change to one needs the same change in the other.
 */
#include "platform/rpc/uuid.h"

#include <cstdio>

namespace ondara::platform::rpc {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::optional<Uuid> ParseUuid(std::string_view text) {
    // The length is tested first, so the fixed dash positions and the indexes in the loop stay
    // inside the text.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return std::nullopt;
    }
    std::uint8_t bytes[16];
    std::size_t at = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        // After four bytes `at` is 8, the first dash, and moves to 9. A dash anywhere else ends up
        // in a digit pair, where HexValue gives -1 and the text is refused.
        if (text[at] == '-') {
            ++at;
        }
        const int high = HexValue(text[at]);
        const int low = HexValue(text[at + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
        at += 2;
    }
    Uuid uuid;
    uuid.timeLow = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                   std::uint32_t{bytes[2]} << 8 | bytes[3];
    uuid.timeMid = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    uuid.timeHiAndVersion = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    uuid.clockSeqHiAndReserved = bytes[8];
    uuid.clockSeqLow = bytes[9];
    for (int i = 0; i < 6; ++i) {
        uuid.node[i] = bytes[10 + i];
    }
    return uuid;
}

std::string FormatUuid(const Uuid& u) {
    // 36 characters and the terminator fit.
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", u.timeLow, u.timeMid,
                  u.timeHiAndVersion, u.clockSeqHiAndReserved, u.clockSeqLow, u.node[0], u.node[1], u.node[2],
                  u.node[3], u.node[4], u.node[5]);
    return text;
}

Uuid ReadUuid(NdrReader& reader) {
    Uuid uuid;
    uuid.timeLow = reader.U32();
    uuid.timeMid = reader.U16();
    uuid.timeHiAndVersion = reader.U16();
    uuid.clockSeqHiAndReserved = reader.U8();
    uuid.clockSeqLow = reader.U8();
    reader.Bytes(uuid.node, sizeof uuid.node);
    return uuid;
}

void WriteUuid(NdrWriter& writer, const Uuid& uuid) {
    writer.U32(uuid.timeLow);
    writer.U16(uuid.timeMid);
    writer.U16(uuid.timeHiAndVersion);
    writer.U8(uuid.clockSeqHiAndReserved);
    writer.U8(uuid.clockSeqLow);
    writer.Bytes(uuid.node, sizeof uuid.node);
}

SyntaxId ReadSyntaxId(NdrReader& reader) {
    SyntaxId syntax;
    syntax.uuid = ReadUuid(reader);
    // One 32-bit if_version, major in its low half: the same bytes as two shorts only when
    // little-endian.
    const std::uint32_t version = reader.U32();
    syntax.versionMajor = static_cast<std::uint16_t>(version & 0xffff);
    syntax.versionMinor = static_cast<std::uint16_t>(version >> 16);
    return syntax;
}

void WriteSyntaxId(NdrWriter& writer, const SyntaxId& syntax) {
    WriteUuid(writer, syntax.uuid);
    // Major 1 with minor 2 goes out as 0x00020001, which ReadSyntaxId splits the same way.
    writer.U32(static_cast<std::uint32_t>(syntax.versionMajor) | std::uint32_t{syntax.versionMinor} << 16);
}

SyntaxId NdrTransferSyntax() {
    // The optional is dereferenced unchecked, so an edited literal must keep the 8-4-4-4-12 hex
    // form.
    return {*ParseUuid("8a885d04-1ceb-11c9-9fe8-08002b104860"), 2, 0};
}

SyntaxId Ndr64TransferSyntax() {
    return {*ParseUuid("71710533-beba-4937-8319-b5dbef9ccc36"), 1, 0};
}

bool IsBindTimeFeatureSyntax(const SyntaxId& syntax) {
    // The last eight bytes and the version are not compared.
    return syntax.uuid.timeLow == 0x6cb71c2c && syntax.uuid.timeMid == 0x9812 &&
           syntax.uuid.timeHiAndVersion == 0x4540;
}

} // namespace ondara::platform::rpc
