#pragma once

// Offers to lower a 1,460-byte payload to 1,440 bytes when a connection moves to IPv6, the
// largest payload IPv6 carries on an Ethernet path without fragmentation.

#include "main_program/core/context_image.h"

namespace ondara {

inline constexpr std::int32_t kIPv4PacketSize = 1460;
inline constexpr std::int32_t kIPv6PacketSize = 1440;

// The "All" answers given during one copy onto several rows.
struct IPv6SizeAnswers {
    bool yesAll = false;
    bool noAll = false;
};

// single: one row chosen by the user (Yes/No). Otherwise one row of a copy onto several rows
// (Yes/No/Yes All/No All, the "All" answers kept in answers until ClearIPv6PacketSizeAnswers).
// n is the connection index 0..15, shown in the question's title.
void AdjustPacketSizeForIPv6(CnxParameters& record, bool single, int n, IPv6SizeAnswers& answers);

// A copy onto several rows starts by forgetting the last copy's "All" answer.
void ClearIPv6PacketSizeAnswers(IPv6SizeAnswers& answers);

} // namespace ondara
