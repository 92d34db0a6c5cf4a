#pragma once

// DCE UUIDs and presentation syntax identifiers (C706 appendix A and section 12.6.3.1).

#include "platform/rpc/ndr.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondara::platform::rpc {

struct Uuid {
    std::uint32_t timeLow = 0;
    std::uint16_t timeMid = 0;
    std::uint16_t timeHiAndVersion = 0;
    std::uint8_t clockSeqHiAndReserved = 0;
    std::uint8_t clockSeqLow = 0;
    std::uint8_t node[6] = {};

    bool operator==(const Uuid&) const = default;
};

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", either case.
std::optional<Uuid> ParseUuid(std::string_view text);
std::string FormatUuid(const Uuid& uuid);

// The integer fields follow the data representation, as every NDR scalar does.
Uuid ReadUuid(NdrReader& reader);
void WriteUuid(NdrWriter& writer, const Uuid& uuid);

struct SyntaxId {
    Uuid uuid;
    std::uint16_t versionMajor = 0;
    std::uint16_t versionMinor = 0;

    bool operator==(const SyntaxId&) const = default;
};

SyntaxId ReadSyntaxId(NdrReader& reader);
void WriteSyntaxId(NdrWriter& writer, const SyntaxId& syntax);

// NDR 2.0, the transfer syntax this runtime speaks.
SyntaxId NdrTransferSyntax();
// NDR64 1.0 (MS-RPCE 2.2.4.12), recognised only to be refused.
SyntaxId Ndr64TransferSyntax();
// Bind time feature negotiation (MS-RPCE 3.3.1.5.3): the first 8 bytes of the UUID are fixed.
bool IsBindTimeFeatureSyntax(const SyntaxId& syntax);

} // namespace ondara::platform::rpc
