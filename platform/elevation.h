#pragma once

// Whether the process holds what elevation buys on the other system: root, or raw sockets.

#include <cstdint>

namespace ondara::platform {

inline constexpr std::int32_t kElevationFailed = static_cast<std::int32_t>(0x80004005u); // E_FAIL

// 0 when elevated (effective uid 0 or CAP_NET_RAW effective), 1 when not, kElevationFailed when the
// capabilities cannot be read. The flag, when given, gets 1 or 0; on failure it is left alone.
std::int32_t IsElevated(std::int32_t* flag);

} // namespace ondara::platform
