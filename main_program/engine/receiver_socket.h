#pragma once

// Socket set-up shared by the UDP receivers and the TCP listeners: the buffer and reuse options,
// the local address a row binds to, and the texts of a failed bind.

#include "main_program/engine/receive_context.h"

#include <optional>
#include <string>
#include <sys/socket.h>

namespace ondara {

struct BindAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
};

// SO_SNDBUF, SO_RCVBUF and SO_REUSEADDR in that order. On failure the text (traced, mask 1) is
// returned for the ERROR row; empty on success. kind is "RcvUDP" or "RcvTCP".
std::string ApplyReceiverBufferOptions(NetSocket& socket, const ReceiverRunConfig& run, const char* kind,
                                       bool ipv6);

// The local address of a UDP receiver: IPv6 the unspecified address for "ANY_ADDRESS", else the
// interface address with the zone of the expected peer's scope; IPv4 the interface address or
// INADDR_ANY for an "Undefined" interface.
BindAddress UdpBindAddress(const CnxParameters& record, const InterfaceBinding& binding,
                           const std::optional<ResolvedAddress>& expectedPeer, bool ipv6);
// The local address of a TCP listener: the unspecified address for an "Undefined" interface, else
// the interface address (IPv6 with the zone of the expected peer's scope, or of the address's own).
BindAddress TcpBindAddress(const CnxParameters& record, const InterfaceBinding& binding,
                           const std::optional<ResolvedAddress>& expectedPeer, bool ipv6);

// What a failed bind of a row says: its trace line and ERROR row, "Ondr:Rcv <proto> IPv4|IPv6 Can't
// bind socket ..." for the error (errno), and the row's problem. A port below 1024 refused for want
// of the right names what gives it; any other failure is a port already used.
struct BindFailure {
    std::string text;
    std::int32_t problem = 0;
};
BindFailure DescribeBindFailure(const char* proto, int fd, int cnx, const BindAddress& address, int error,
                                const platform::NetworkRights& rights);

} // namespace ondara
