#pragma once

// Whether the program has what elevation buys on the other system: root, or its network rights.

#include "platform/network_rights.h"

#include <cstdint>

namespace ondara::platform {

inline constexpr std::int32_t kElevationFailed = static_cast<std::int32_t>(0x80004005u); // E_FAIL

// 0 when the program has its rights (`rights` holds them: root's own run, CAP_NET_RAW of its own, or
// a rights helper that has not gone), 1 when not. The flag, when given, gets 1 or 0. It never waits
// on the helper. kElevationFailed is kept for callers of the other system's result; the question
// here always has an answer.
std::int32_t IsElevated(const NetworkRights& rights, std::int32_t* flag);

} // namespace ondara::platform
