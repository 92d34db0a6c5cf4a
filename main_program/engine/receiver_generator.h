#pragma once

// Generator mode of a receiver row: once the peer's first record arrives, the row answers with
// traffic of its own (a law volume, a packet generator or a file) on the connection's socket,
// receiving the peer's traffic between its packets.

#include "main_program/engine/receive_context.h"

#include <cstdint>

namespace ondara {

// Runs one generator run on the connection's thread; false when it failed, true when it completed
// or was stopped. A TCP row gives its context up at the end (its handler ends).
bool RunReceiverGenerator(ReceiveContext& ctx);

// Receives until the next packet is due (budgetMs after the previous one's due time), checking and counting
// what the peer sends; false ends the run (UDP peer silent for longer than UDPInactivity, data from another
// address, the TCP peer closed or failed).
bool RecvBis(ReceiveContext& ctx, std::int32_t budgetMs);

} // namespace ondara
