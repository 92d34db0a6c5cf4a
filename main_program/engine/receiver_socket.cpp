/*
 * Prepares receiver sockets for their bind and explains a bind that failed.
 * ApplyReceiverBufferOptions belongs before the bind, because SO_REUSEADDR has no effect on a bind
 * already made. UdpBindAddress and TcpBindAddress then compute the local address from the row's
 * record, its interface binding and the expected peer, without touching a socket.
 * DescribeBindFailure turns the error of a failed bind into a text and a problem code for the row.
 */
#include "main_program/engine/receiver_socket.h"

#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/net_errors.h"
#include "main_program/engine/rights_refusal.h"
#include "main_program/resources/strings.h"

#include <cstring>
#include <netinet/in.h>

namespace ondara {

namespace {

// The mask keeps the top two bits of the second byte, so fe80 to febf match: 0xbf & 0xc0 is 0x80.
bool IsLinkLocal(const std::uint8_t* a) {
    return a[0] == 0xfe && (a[1] & 0xc0) == 0x80;
}
// Same mask as above, matching fec0 to feff.
bool IsSiteLocal(const std::uint8_t* a) {
    return a[0] == 0xfe && (a[1] & 0xc0) == 0xc0;
}
bool IsMulticast6(const std::uint8_t* a) {
    return a[0] == 0xff;
}

// The result points into the caller's optional and is valid only as long as that lives. No peer
// and an IPv4 peer both give null.
const std::uint8_t* ExpectedIPv6(const std::optional<ResolvedAddress>& expectedPeer) {
    if (!expectedPeer || expectedPeer->family != AF_INET6)
        return nullptr;
    return reinterpret_cast<const sockaddr_in6&>(expectedPeer->address).sin6_addr.s6_addr;
}

// A null address skips the copy, as for rows bound to any address; otherwise 16 bytes must be
// readable. The port is cut to 16 bits, so 65536 would become 0, which lets the system choose a
// port.
BindAddress IPv6Bind(const CnxParameters& record, const std::uint8_t* address, std::uint32_t zone) {
    BindAddress bind;
    auto& a = reinterpret_cast<sockaddr_in6&>(bind.address);
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<std::uint16_t>(record.port));
    if (address != nullptr)
        std::memcpy(&a.sin6_addr, address, 16);
    a.sin6_scope_id = zone;
    bind.length = sizeof(sockaddr_in6);
    return bind;
}

BindAddress IPv4Bind(const CnxParameters& record, const InterfaceBinding& binding) {
    BindAddress bind;
    auto& a = reinterpret_cast<sockaddr_in&>(bind.address);
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(record.port));
    // binding.ipv4Address goes in without htonl, so it must already be in network byte order.
    a.sin_addr.s_addr = IsInterfaceChosen(record) ? binding.ipv4Address : htonl(INADDR_ANY);
    bind.length = sizeof(sockaddr_in);
    return bind;
}

// Chooses the scope from the kind of address given. For example, fe80::1 gives the link zone and
// 2001:db8::1 gives 0, while ff02::1 gives the link zone only when multicastIsLink is set.
std::uint32_t ZoneFor(const InterfaceBinding& binding, const std::uint8_t* kindOf, bool multicastIsLink) {
    if (kindOf == nullptr)
        return 0;
    if (IsLinkLocal(kindOf) || (multicastIsLink && IsMulticast6(kindOf)))
        return binding.zoneIndices[kZoneLink];
    if (IsSiteLocal(kindOf))
        return binding.zoneIndices[kZoneSite];
    return 0;
}

} // namespace

std::string ApplyReceiverBufferOptions(NetSocket& socket, const ReceiverRunConfig& run, const char* kind,
                                       bool ipv6) {
    const char* v6 = ipv6 ? " IPv6" : (std::strcmp(kind, "RcvTCP") == 0 ? " IPv4" : "");
    const int sendSize = run.image.sendBufferSize;
    const int receiveSize = run.image.receiveBufferSize;
    std::string text;
    // The options are tried in order and the first failure skips the rest, so the returned text
    // names one cause. An empty text means that all three were set.
    if (const int e = socket.SetOption(SOL_SOCKET, SO_SNDBUF, sendSize); e != 0)
        text = FormatText("Ondr:%s%s setsockopt SO_SNDBUF for value %d failed (%d)", kind, v6, sendSize,
                          WinsockError(e));
    else if (const int e2 = socket.SetOption(SOL_SOCKET, SO_RCVBUF, receiveSize); e2 != 0)
        text = FormatText("%s:%s%s setsockopt SO_RCVBUF for value %d failed (%d)",
                          std::strcmp(kind, "RcvUDP") == 0 ? "OndRx" : "Ondr", kind, v6, receiveSize,
                          WinsockError(e2));
    else if (const int e3 = socket.SetReuseAddress(); e3 != 0)
        text = FormatText("Ondr:setsockopt SO_REUSEADDR failed (%d)", WinsockError(e3));
    if (!text.empty()) {
        Trace(kTraceGeneral, "%s", text.c_str());
        return text;
    }
    Trace(kTraceNetwork, "Ondr:setsockopt SO_REUSEADDR done for %d", socket.Fd());
    Trace(kTraceThreads, "Ondr:%s%s SO options rcv %d snd %d applied on socket %d", kind, v6, receiveSize,
          sendSize, socket.Fd());
    return {};
}

BindAddress UdpBindAddress(const CnxParameters& record, const InterfaceBinding& binding,
                           const std::optional<ResolvedAddress>& expectedPeer, bool ipv6) {
    if (!ipv6)
        return IPv4Bind(record, binding);
    // "ANY_ADDRESS" is tested first, so it wins over whatever address the binding holds.
    if (TextOf(record.address) == kAnyAddress)
        return IPv6Bind(record, nullptr, 0);
    if (!IsInterfaceChosen(record))
        return IPv6Bind(record, binding.ipv6Address.data(), 0);
    // The zone depends on the expected peer alone: without an IPv6 peer it is 0, even if the
    // interface's own address is link-local.
    return IPv6Bind(record, binding.ipv6Address.data(), ZoneFor(binding, ExpectedIPv6(expectedPeer), true));
}

BindAddress TcpBindAddress(const CnxParameters& record, const InterfaceBinding& binding,
                           const std::optional<ResolvedAddress>& expectedPeer, bool ipv6) {
    if (!ipv6)
        return IPv4Bind(record, binding);
    if (!IsInterfaceChosen(record))
        return IPv6Bind(record, nullptr, 0);
    const std::uint8_t* kindOf = ExpectedIPv6(expectedPeer);
    // Unlike UDP, a listener without an expected IPv6 peer takes the zone from its own address, so
    // a link-local interface address still gets its link zone.
    if (kindOf == nullptr)
        kindOf = binding.ipv6Address.data();
    return IPv6Bind(record, binding.ipv6Address.data(), ZoneFor(binding, kindOf, false));
}

BindFailure DescribeBindFailure(const char* proto, int fd, int cnx, const BindAddress& address, int error,
                                const platform::NetworkRights& rights) {
    const int code = WinsockError(error);
    const std::string host = HostText(address.address);
    const int port = PortOf(address.address);
    const char* family = address.address.ss_family == AF_INET6 ? "IPv6" : "IPv4";
    const std::string prefix =
        FormatText("Ondr:Rcv %s %s Can't bind socket %d for cnx %d to %s port %d cause", proto, family, fd,
                   CnxNumber(cnx), host.c_str(), port);
    const platform::RightsLack lack =
        BindRefusalLack(rights, error, reinterpret_cast<const sockaddr*>(&address.address), address.length);
    // Missing rights are tested before the general causes, so that such a refusal is not shown as
    // a port in use.
    if (lack != platform::RightsLack::kNone) {
        return {prefix + FormatText(" %d", code) + RightsRefusalCause(NetworkRight::kLowPort, lack),
                lack == platform::RightsLack::kHelperEnded ? kProblemPortHelperEnded
                                                           : kProblemPortNeedsRight};
    }
    // An error without a known cause keeps its number in the text, but gets the same problem code
    // as a port in use.
    if (const char* cause = BindFailureCause(code))
        return {prefix + cause, kProblemPortInUse};
    return {prefix + FormatText(" %d ", code), kProblemPortInUse};
}

} // namespace ondara
