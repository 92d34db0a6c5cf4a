#pragma once

#include <cstdint>

namespace ondara {

// Run state of a sender connection, as its status record holds it and the checks read it.
enum SenderState : std::int32_t {
    kSenderIdle = 0,
    kSenderSending = 1,
    kSenderPending = 2,
    kSenderFailed = 3,
    kSenderWaitingEchoes = 4,
    kSenderResetByPeer = 5,
};

} // namespace ondara
