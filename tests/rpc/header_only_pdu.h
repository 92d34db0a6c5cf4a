#pragma once

// PDUs that are their common header alone and get no answer: orphaned, co_cancel, and auth3
// without its trailer.

#include "platform/rpc/pdu.h"

#include <cstdint>
#include <vector>

namespace ondara::test {

inline std::vector<std::uint8_t> HeaderOnlyPdu(platform::rpc::PduType type, std::uint32_t callId) {
    namespace rpc = platform::rpc;
    std::vector<std::uint8_t> pdu(rpc::kHeaderSize, 0);
    pdu[0] = 5; // version 5.0
    pdu[2] = static_cast<std::uint8_t>(type);
    pdu[3] = rpc::kPfcFirstFrag | rpc::kPfcLastFrag;
    pdu[4] = 0x10; // little-endian, ASCII, IEEE
    pdu[8] = static_cast<std::uint8_t>(rpc::kHeaderSize);
    for (int i = 0; i < 4; ++i) {
        pdu[12 + i] = static_cast<std::uint8_t>(callId >> (8 * i));
    }
    return pdu;
}

} // namespace ondara::test
