#pragma once

// Turns a sender connection's parameters into a socket ready to send, in two stages: A before the
// first wait for the socket (create, bind, options, DSCP, multicast interface, destination, TCP
// connect with retries) and B after it (multicast group join, TTL or hop limit).

#include "main_program/engine/send_context.h"

namespace ondara {

// False when the run must end; the status record, trace and ERROR row are already written. A stop
// during the connect also gives false, without a failure.
bool SetUpSenderSocketStageA(SendContext& ctx);
// Only traces its failures.
void SetUpSenderSocketStageB(SendContext& ctx);
// Leaves the group, shuts a TCP connection down and closes the socket.
void CloseSenderSocket(SendContext& ctx);

// 224.0.0.0/4 for IPv4, ff00::/8 for IPv6.
bool IsMulticastDestination(const sockaddr_storage& address);

} // namespace ondara
