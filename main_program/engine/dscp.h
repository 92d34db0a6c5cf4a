#pragma once

// DSCP marking of a connection's packets: the TOS byte of its own IPv4 socket, so only that
// connection's traffic is marked. IPv6 traffic is not marked.

#include "main_program/engine/net_socket.h"

#include <cstdint>

namespace ondara {

// What a connection keeps of its marking (in place of the traffic-control handles): the socket
// that was marked and the TOS byte it got.
struct DscpMarking {
    const NetSocket* socket = nullptr;
    int tos = 0;
};

// Marks the socket's packets with dscp (0x00..0x3F; IP_TOS = dscp << 2). True when the socket is
// marked, false when nothing was set: IPv6, DSCP 0, a value above 0x3F or a refused option
// (traced). Marking the same socket again with the same value costs no system call.
bool AddDSCPValue(const NetSocket& socket, int family, std::uint32_t dscp, DscpMarking& marking);
// Clears the marking (TOS 0) of the socket marked last. Call it before that socket is closed.
// False when nothing was marked.
bool RemoveDSCPValue(DscpMarking& marking);

} // namespace ondara
