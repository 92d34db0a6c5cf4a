/*
 * Sets and clears the IPv4 TOS byte of a connection's socket. AddDSCPValue checks family, value
 * and socket before it asks the kernel, and fills the marking record only once the option has been
 * accepted. RemoveDSCPValue finds the socket through that record, so the pointer kept there must
 * still refer to a live object.
 */
#include "main_program/engine/dscp.h"

#include "common/trace.h"
#include "main_program/engine/net_errors.h"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace ondara {

namespace {

constexpr std::uint32_t kLargestDscp = 0x3F;

} // namespace

bool AddDSCPValue(const NetSocket& socket, int family, std::uint32_t dscp, DscpMarking& marking) {
    if (family == AF_INET6) {
        Trace(kTraceGeneral, "Ondr:setsockopt IP_TOS (flow label) not available for IPv6");
        return false;
    }
    if (dscp == 0 || !socket.Valid())
        return false;
    if (dscp > kLargestDscp) {
        Trace(kTraceGeneral, "Ondr:setsockopt IP_TOS for value %d failed (%d)", static_cast<int>(dscp << 2),
              kWsaEInval);
        return false;
    }
    // DSCP takes the upper six bits of the byte and the lower two stay 0: 0x2E becomes 0xB8, 184.
    const int tos = static_cast<int>(dscp << 2);
    if (marking.socket == &socket && marking.tos == tos)
        return true;
    int current = 0;
    socklen_t length = sizeof current;
    if (::getsockopt(socket.Fd(), IPPROTO_IP, IP_TOS, &current, &length) != 0) {
        Trace(kTraceGeneral, "Ondr:Getsockopt IPPROTO_IP failed (%d)", WinsockError(errno));
        return false;
    }
    if (::setsockopt(socket.Fd(), IPPROTO_IP, IP_TOS, &tos, sizeof tos) != 0) {
        Trace(kTraceGeneral, "Ondr:setsockopt IP_TOS for value %d failed (%d)", tos, WinsockError(errno));
        return false;
    }
    marking.socket = &socket;
    marking.tos = tos;
    return true;
}

bool RemoveDSCPValue(DscpMarking& marking) {
    if (marking.socket == nullptr)
        return false;
    const int tos = 0;
    if (::setsockopt(marking.socket->Fd(), IPPROTO_IP, IP_TOS, &tos, sizeof tos) != 0)
        Trace(kTraceGeneral, "Ondr:setsockopt IP_TOS for value %d failed (%d)", tos, WinsockError(errno));
    // The record is emptied even when the option was refused, so a second call returns false
    // without a system call.
    marking = DscpMarking{};
    return true;
}

} // namespace ondara
