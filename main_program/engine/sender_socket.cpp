/*
 * Builds, connects and closes the socket of one sender connection, for TCP, UDP or ICMP over IPv4
 * or IPv6. Stage A works out the destination, has PrepareSocket create, bind and size the socket,
 * and for TCP goes on to Connect, which calls PrepareSocket again for each retry. Stage B joins a
 * multicast group and sets the hop limit, and CloseSenderSocket leaves the group and closes. They
 * all work on the one SendContext, so the stages must run in that order. Failures that prevent
 * sending return false, while lesser ones are traced and the run goes on.
 */
#include "main_program/engine/sender_socket.h"

#include "common/trace.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/deadline_wait.h"
#include "main_program/engine/engine_observer.h"
#include "main_program/engine/engine_string_ids.h"
#include "main_program/engine/net_errors.h"
#include "main_program/engine/rights_refusal.h"
#include "main_program/engine/sender_receive.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"
#include "platform/clock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <netinet/tcp.h>

namespace ondara {

namespace {

// Connect needs it for its retries, but it is defined further down, after IsMulticastDestination.
// Both unnamed namespaces are the same one within this source file.
bool PrepareSocket(SendContext& ctx);

constexpr std::uint32_t kConnectRetryPauseMs = 100;
constexpr std::uint32_t kConnectFailureDisplayMs = 2000;

SenderCnxStatus& StatusOf(const SendContext& ctx) {
    return ctx.traffic.SenderStatus[static_cast<std::size_t>(ctx.cnx)];
}

// A start refused for want of a network right: the row shows its cause as a failed start, for as
// long as a refused connect is shown, before the run ends (a stop cuts it short). Nothing for kNone.
void ShowRightsRefusal(SendContext& ctx, NetworkRight right, platform::RightsLack lack) {
    if (lack == platform::RightsLack::kNone)
        return;
    SenderCnxStatus& status = StatusOf(ctx);
    status.state = kSenderFailed;
    status.SetFailure(RightsRefusalRowText(right, lack));
    ctx.observer.RefreshSenderRow(ctx.cnx);
    PauseRun(ctx, kConnectFailureDisplayMs);
}

const char* ProtocolName(const SendContext& ctx) {
    return ctx.IsTcp() ? "TCP" : ctx.IsUdp() ? "UDP" : "ICMP";
}

// Tests for fe80::/10: the first byte and the top two bits of the second. fe80 and febf match
// (0xBF & 0xC0 is 0x80), fec0 does not.
bool IsLinkLocal(const in6_addr& a) {
    return a.s6_addr[0] == 0xFE && (a.s6_addr[1] & 0xC0) == 0x80;
}

// Tests for fec0::/10, the block right after link-local: fec0 to feff match, febf does not.
bool IsSiteLocal(const in6_addr& a) {
    return a.s6_addr[0] == 0xFE && (a.s6_addr[1] & 0xC0) == 0xC0;
}

// The stored address is read as IPv4 without a check, so the caller has to know the family. The
// same holds for Destination6.
const sockaddr_in& Destination4(const SendContext& ctx) {
    return *reinterpret_cast<const sockaddr_in*>(&ctx.destination);
}

const sockaddr_in6& Destination6(const SendContext& ctx) {
    return *reinterpret_cast<const sockaddr_in6*>(&ctx.destination);
}

std::string Ipv6Text(const in6_addr& a) {
    return FormatIPv6(a.s6_addr);
}

// The three protocols differ in how the socket is made and in their texts; each branch picks its
// texts first, so one tail handles success and failure for all. Each trace text must keep exactly
// one %d.
bool CreateSocket(SendContext& ctx, int family) {
    SenderCnxStatus& status = StatusOf(ctx);
    int error = 0;
    const char* failure = nullptr;
    const char* success = nullptr;
    int text = 0;
    platform::RightsLack lack = platform::RightsLack::kNone;
    if (ctx.IsTcp()) {
        ctx.socket = NetSocket::Create(family, SOCK_STREAM, 0, error);
        failure = "Ondr:Can't create TCP socket cause %d";
        success = "Ondr:TCP Socket %d created";
        text = kStringCannotCreateTcpSocket;
    } else if (ctx.IsUdp()) {
        ctx.socket = NetSocket::Create(family, SOCK_DGRAM, 0, error);
        failure = "Ondr:Can't create UDP socket cause %d";
        success = "Ondr:UDP Socket %d created";
        text = kStringCannotCreateUdpSocket;
    } else {
        const int protocol =
            family == AF_INET6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
        platform::UniqueFd raw = ctx.rights.OpenRawIcmp(family, error);
        // Release hands the descriptor over to the NetSocket. Without it, raw would close the
        // descriptor at the end of this block.
        ctx.socket = raw.Valid() ? NetSocket(raw.Release(), family, SOCK_RAW) : NetSocket();
        // Without CAP_NET_RAW, a ping socket where the system allows one to this group.
        if (!ctx.socket.Valid() && platform::RawIcmpWantsRight(error)) {
            // Read now, because the next Create overwrites error. The value matters only if the
            // ping socket cannot be had either; if it can, the missing right is not reported.
            lack = ctx.rights.Lack(NetworkRight::kRawIcmp);
            ctx.socket = NetSocket::Create(family, SOCK_DGRAM, protocol, error);
        }
        failure = family == AF_INET6 ? "Ondr:Can't create ICMPV6 socket cause %d"
                                     : "Ondr:Can't create ICMP socket cause %d";
        success = family == AF_INET6 ? "Ondr:ICMPV6 Socket %d created" : "Ondr:ICMP Socket %d created";
        text = kStringCannotCreatePingSocket;
    }
    if (!ctx.socket.Valid()) {
        // Whatever the system's reason (protocol or family not supported, permission, no
        // descriptor left): the row's text, its ERROR row and the trace, as for other refusals.
        const std::string message = FormatText(failure, WinsockError(error));
        // A missing right replaces the general text, as it names the cause. The code in the
        // message is that of the last attempt, here the ping socket's.
        if (lack != platform::RightsLack::kNone) {
            ReportSenderError(ctx, message + RightsRefusalCause(NetworkRight::kRawIcmp, lack));
            ShowRightsRefusal(ctx, NetworkRight::kRawIcmp, lack);
            return false;
        }
        status.state = kSenderFailed;
        status.SetFailure(LoadString(text));
        ReportSenderError(ctx, message);
        return false;
    }
    Trace(kTraceThreads, success, ctx.socket.Fd());
    return true;
}

// `rightsCause`: the ending of a refusal for want of the right to a port below 1024, else empty.
std::string BindFailure6(const SendContext& ctx, int code, const in6_addr& address, int port, bool unbound,
                         const std::string& rightsCause) {
    const int fd = ctx.socket.Fd();
    const int number = ctx.cnx + 1;
    const std::string text = Ipv6Text(address);
    const char* cause = BindFailureCause(code);
    // The port is left out only for TCP without a chosen interface, when neither a known cause nor
    // a missing right explains the refusal.
    if (cause == nullptr && rightsCause.empty() && unbound && ctx.IsTcp())
        return FormatText("Ondr: Snd TCP IPv6 Can't bind socket %d for cnx %d to %s cause %d ", fd, number,
                          text.c_str(), code);
    const std::string prefix =
        FormatText("Ondr: Snd %s IPv6 Can't bind socket %d for cnx %d to %s port %d cause", ProtocolName(ctx),
                   fd, number, text.c_str(), port);
    // The missing right comes before the known cause text, and the bare code is the last resort.
    if (!rightsCause.empty())
        return prefix + FormatText(" %d", code) + rightsCause;
    return cause != nullptr ? prefix + cause : prefix + FormatText(" %d ", code);
}

// address is in network byte order, as taken from s_addr, while port is in host order. The choice
// of ending follows the same order as in BindFailure6.
std::string BindFailure4(const SendContext& ctx, int code, std::uint32_t address, int port,
                         const std::string& rightsCause) {
    const int fd = ctx.socket.Fd();
    const int number = ctx.cnx + 1;
    const char* kind = ctx.IsTcp() ? "TCP IPv4" : ctx.IsUdp() ? "UDP IPV4" : "IMCP";
    const std::string prefix = FormatText("Ondr: Snd %s Can't bind socket %d for cnx %d to %s port %d cause",
                                          kind, fd, number, FormatIPv4(address).c_str(), port);
    if (!rightsCause.empty())
        return prefix + FormatText(" %d", code) + rightsCause;
    if (const char* cause = BindFailureCause(code))
        return prefix + cause;
    return ctx.IsTcp() ? prefix + FormatText(" %d", code) : prefix + FormatText(" %d ", code);
}

// Ties the socket to the chosen interface and source port. It returns true without binding in one
// case: an IPv6 link-local target with no interface chosen. On false the ERROR row has already
// been written.
bool Bind(SendContext& ctx) {
    const CnxParameters& record = ctx.settings.record;
    // Port 0 asks the system to pick one. That is why a typed 0 is refused below for TCP and UDP,
    // and so is 65537, which would become port 1 when cut to 16 bits.
    const int port = record.useSourcePort != 0 ? record.sourcePort : 0;
    const int number = ctx.cnx + 1;
    // The interface dialog stores what was typed; a port the socket cannot carry is refused here
    // rather than bound cut to 16 bits.
    if (record.useSourcePort != 0 && !ctx.IsIcmp() && (port < 1 || port > 65535)) {
        SenderCnxStatus& status = StatusOf(ctx);
        status.state = kSenderFailed;
        status.SetFailure(LoadString(kStringInvalidSourcePort));
        ReportSenderError(ctx, FormatText("Ondr: Snd %s Invalid source port %d for cnx %d", ProtocolName(ctx),
                                          port, number));
        return false;
    }
    if (record.useSourcePort != 0) {
        // Before the bind, or a port still in TIME_WAIT could not be taken again.
        const int error = ctx.socket.SetReuseAddress();
        if (error != 0) {
            ReportSenderError(ctx,
                              FormatText("Ondr:setsockopt SO_REUSEADDR failed (%d)", WinsockError(error)));
            return false;
        }
        Trace(kTraceNetwork, "Ondr:setsockopt SO_REUSEADDR done for %d", number);
    }
    if (ctx.IsIPv6()) {
        const in6_addr& target = Destination6(ctx).sin6_addr;
        sockaddr_in6 local{};
        local.sin6_family = AF_INET6;
        local.sin6_port = htons(static_cast<std::uint16_t>(port));
        // A link-local address says nothing without its interface. With none chosen there is no
        // zone to bind to, so the choice is left to the system and this counts as success.
        if (!ctx.settings.interfaceChosen) {
            if (IsLinkLocal(target)) {
                Trace(kTraceGeneral, "%s",
                      ctx.IsTcp()   ? "Send Thread : no adapter specified, no bind IPv6 TCP"
                      : ctx.IsUdp() ? "Send Thread UDP IPv6: No adapter specified, no bind"
                                    : "Send Thread ICMPV6: No adapter specified, no bind");
                return true;
            }
            local.sin6_addr = in6addr_any;
        } else {
            const InterfaceBinding& binding = ctx.settings.binding;
            std::memcpy(&local.sin6_addr, binding.ipv6Address.data(), 16);
            // The target decides which zone goes with the local address: fe80::1 takes the link
            // zone, fec0::1 the site zone, and UDP to ff02::1 the link zone again. For 2001:db8::1
            // the scope stays 0.
            if (IsLinkLocal(target))
                local.sin6_scope_id = binding.zoneIndices[kZoneLink];
            else if (IsSiteLocal(target))
                local.sin6_scope_id = binding.zoneIndices[kZoneSite];
            else if (!ctx.IsTcp() && ctx.multicast)
                local.sin6_scope_id = binding.zoneIndices[kZoneLink];
            // The record may hold a source port from another protocol, which must not reach an
            // ICMPv6 bind.
            if (ctx.IsIcmp())
                local.sin6_port = 0;
        }
        const int error =
            ctx.socket.Bind(reinterpret_cast<const sockaddr*>(&local), sizeof local, ctx.rights);
        if (error != 0) {
            // This call takes the plain errno, while the messages take the translated code. For a
            // refusal that has nothing to do with rights, lack is kNone, and ShowRightsRefusal
            // then returns at once.
            const platform::RightsLack lack =
                BindRefusalLack(ctx.rights, error, reinterpret_cast<const sockaddr*>(&local), sizeof local);
            ReportSenderError(ctx, BindFailure6(ctx, WinsockError(error), local.sin6_addr,
                                                ntohs(local.sin6_port), !ctx.settings.interfaceChosen,
                                                RightsRefusalCause(NetworkRight::kLowPort, lack)));
            ShowRightsRefusal(ctx, NetworkRight::kLowPort, lack);
            return false;
        }
        return true;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    // The binding's address is copied unchanged, so it has to be in network byte order. 0 stands
    // for any local address.
    local.sin_addr.s_addr = ctx.settings.interfaceChosen ? ctx.settings.binding.ipv4Address : 0;
    if (ctx.IsTcp())
        Trace(kTraceNetwork, "Bind Adresse IPv4 : %s\n\r", FormatIPv4(local.sin_addr.s_addr).c_str());
    const int error = ctx.socket.Bind(reinterpret_cast<const sockaddr*>(&local), sizeof local, ctx.rights);
    if (error != 0) {
        const platform::RightsLack lack =
            BindRefusalLack(ctx.rights, error, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        ReportSenderError(ctx, BindFailure4(ctx, WinsockError(error), local.sin_addr.s_addr, port,
                                            RightsRefusalCause(NetworkRight::kLowPort, lack)));
        ShowRightsRefusal(ctx, NetworkRight::kLowPort, lack);
        return false;
    }
    if (!ctx.IsTcp()) {
        // Read byte by byte, an address in network order comes out in its dotted order on any
        // machine.
        const auto* b = reinterpret_cast<const std::uint8_t*>(&local.sin_addr.s_addr);
        Trace(kTraceNetwork, "Ondr:Send bind socket %d for cnx %d to %d.%d.%d.%d port %d", ctx.socket.Fd(),
              number, b[0], b[1], b[2], b[3], port);
    }
    return true;
}

// Has to run before the connect: TCP settles its window scaling in the handshake, from the receive
// buffer size set by then.
bool SetBufferSizes(SendContext& ctx) {
    const int send = ctx.settings.sendBufferSize;
    const int receive = ctx.settings.receiveBufferSize;
    int error = ctx.socket.SetOption(SOL_SOCKET, SO_SNDBUF, send);
    if (error != 0) {
        ReportSenderError(
            ctx, FormatText("Ondr:setsockopt SO_SNDBUF for value %d failed (%d)", send, WinsockError(error)));
        return false;
    }
    error = ctx.socket.SetOption(SOL_SOCKET, SO_RCVBUF, receive);
    if (error != 0) {
        ReportSenderError(ctx, FormatText("Ondr:setsockopt SO_RCVBUF for value %d failed (%d)", receive,
                                          WinsockError(error)));
        return false;
    }
    Trace(kTraceThreads, "Ondr:SO options rcv %d snd %d applied on socket %d", receive, send,
          ctx.socket.Fd());
    return true;
}

// IPv6 names the interface by index, IPv4 by its address. A failure is only traced, and the
// packets then leave by the interface the system picks.
void SetMulticastInterface(SendContext& ctx) {
    const InterfaceBinding& binding = ctx.settings.binding;
    if (ctx.IsIPv6()) {
        const int index = static_cast<int>(binding.ipv6IfIndex);
        const int error = ctx.socket.SetOption(IPPROTO_IPV6, IPV6_MULTICAST_IF, index);
        if (error != 0)
            Trace(kTraceGeneral, "Ondr:setsockopt IPV6_MULTICAST_IF for value %d failed (%d)", index,
                  WinsockError(error));
        else
            Trace(kTraceSocketOptions, "Ondr:setsockopt IPV6_MULTICAST_IF for value %d", index);
        return;
    }
    in_addr address{};
    address.s_addr = binding.ipv4Address;
    const std::string text = FormatIPv4(binding.ipv4Address);
    const int error = ctx.socket.SetOption(IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address);
    if (error != 0)
        Trace(kTraceGeneral, "Ondr:setsockopt IP_MULTICAST_IF for value %s failed (%d)", text.c_str(),
              WinsockError(error));
    else
        Trace(kTraceSocketOptions, "Ondr:setsockopt IP_MULTICAST_IF for value %s", text.c_str());
}

void SetDestination(SendContext& ctx) {
    // SendThread resolved the address with kResolutionPort, so the port in the copy must be
    // replaced by the record's below. The length has to fit the family, since the connect passes
    // both on.
    ctx.destination = ctx.resolved.address;
    // A raw ICMPv6 socket takes no port other than its protocol; ping needs none.
    const auto port = htons(static_cast<std::uint16_t>(ctx.IsIcmp() ? 0 : ctx.settings.record.port));
    if (ctx.IsIPv6()) {
        ctx.destinationLength = sizeof(sockaddr_in6);
        reinterpret_cast<sockaddr_in6*>(&ctx.destination)->sin6_port = port;
        return;
    }
    ctx.destinationLength = sizeof(sockaddr_in);
    reinterpret_cast<sockaddr_in*>(&ctx.destination)->sin_port = port;
    Trace(kTraceNetwork, "Adresse IPv4 : %s\n\r", FormatIPv4(Destination4(ctx).sin_addr.s_addr).c_str());
}

// Stopped is kept apart from Failed so that a run the user ends is neither tried again nor shown
// as a failed connect.
enum class ConnectOutcome { Connected, Failed, Stopped };

// One non-blocking connect, waited for until it completes or the run is stopped.
ConnectOutcome ConnectOnce(SendContext& ctx, int& error) {
    error =
        ctx.socket.StartConnect(reinterpret_cast<const sockaddr*>(&ctx.destination), ctx.destinationLength);
    if (error == 0)
        return ConnectOutcome::Connected;
    if (error != EINPROGRESS)
        return ConnectOutcome::Failed;
    // Each wait lasts up to 3,600,000,000,000 ns, which is one hour. If it runs out, the loop
    // simply waits again.
    for (;;) {
        // The system's own time-out ends an unanswered connect.
        const WaitOutcome outcome = WaitUntil(
            ctx.socket.Fd(), POLLOUT, platform::MonotonicNs() + 3'600'000'000'000ull, ctx.runSignals.stop);
        if (outcome.status == WaitStatus::Aborted)
            return ConnectOutcome::Stopped;
        if (outcome.status == WaitStatus::Failed) {
            error = outcome.error;
            return ConnectOutcome::Failed;
        }
        if (outcome.status == WaitStatus::Ready)
            break;
    }
    // A writable socket only shows that the attempt is over; the result has to be asked for.
    error = ctx.socket.ConnectResult();
    return error == 0 ? ConnectOutcome::Connected : ConnectOutcome::Failed;
}

// Shows the failure for 2 seconds, or until a stop, and then puts the row back to idle. The result
// is always false, so callers can return it directly. withErrorRow is false where the cause was
// traced and is not a connect error.
bool ConnectFailed(SendContext& ctx, int code, bool withErrorRow) {
    SenderCnxStatus& status = StatusOf(ctx);
    if (withErrorRow)
        ReportSenderError(ctx, ConnectFailureMessage(code, ctx.cnx + 1));
    status.state = kSenderFailed;
    status.SetFailure(LoadString(kStringNoResponse));
    ctx.observer.RefreshSenderRow(ctx.cnx);
    PauseRun(ctx, kConnectFailureDisplayMs);
    status.state = kSenderIdle;
    ctx.observer.RefreshSenderRow(ctx.cnx);
    // Connect disabled the button on entry, and in unitary mode it is given back here.
    if (ctx.settings.unitaryMode)
        ctx.observer.EnableSenderStartButton(ctx.cnx, true);
    return false;
}

bool Connect(SendContext& ctx) {
    SenderCnxStatus& status = StatusOf(ctx);
    const int number = ctx.cnx + 1;
    const int fd = ctx.socket.Fd();
    ctx.observer.EnableSenderStartButton(ctx.cnx, false);
    status.state = kSenderPending;
    ctx.observer.RefreshSenderRow(ctx.cnx);
    if (const int error = ctx.socket.SetOption(SOL_SOCKET, SO_KEEPALIVE, 1); error != 0) {
        Trace(kTraceGeneral, "Ondr:SO_KEEPALIVE returns error %d on socket %d", WinsockError(error), fd);
        return ConnectFailed(ctx, WinsockError(error), false);
    }
    const auto* b = reinterpret_cast<const std::uint8_t*>(&Destination4(ctx).sin_addr.s_addr);
    const int port = ctx.settings.record.port;
    // The trace has room for four address bytes only, so an IPv6 destination appears as 0.0.0.0.
    if (ctx.IsIPv6())
        b = reinterpret_cast<const std::uint8_t*>("\0\0\0\0");
    Trace(kTraceThreads, "Ondr:Sending connect TCP on socket %d for cnx %d to %d.%d.%d.%d port %d", fd,
          number, b[0], b[1], b[2], b[3], port);
    for (std::uint32_t attempt = 0;; ++attempt) {
        // Takes back the failure text and mark that the previous attempt left in the row.
        status.statusText.Set(LoadString(kStringWaitingForRemote));
        status.failed = 0;
        int error = 0;
        const ConnectOutcome outcome = ConnectOnce(ctx, error);
        if (outcome == ConnectOutcome::Stopped)
            return false;
        if (outcome == ConnectOutcome::Connected)
            break;
        const int code = WinsockError(error);
        // attempt counts from 0, so a retry counter of 2 allows three connects: attempts 0 and 1
        // are followed by a retry, and attempt 2 ends in ConnectFailed. A counter of 0 allows a
        // single try.
        if (attempt >= ctx.settings.tcpConnectRetryCounter)
            return ConnectFailed(ctx, code, true);
        Trace(kTraceGeneral, "Ondr:%d connect TCP failed cnx %d cause %d ", static_cast<int>(attempt + 1),
              number, code);
        status.SetFailure(LoadString(kStringNoResponse));
        // A stop during the pause ends the run here, before a new socket is made.
        if (!PauseRun(ctx, kConnectRetryPauseMs))
            return false;
        // Closed before its successor is bound, since with a fixed source port both would ask for
        // the same one.
        ctx.socket.Close();
        if (!PrepareSocket(ctx))
            return false;
        // Less strict than before the first attempt: here a failure is traced and the retry goes
        // ahead.
        if (const int error = ctx.socket.SetOption(SOL_SOCKET, SO_KEEPALIVE, 1); error != 0)
            Trace(kTraceGeneral, "Ondr:SO_KEEPALIVE returns error %d on socket %d", WinsockError(error),
                  ctx.socket.Fd());
    }
    // The start is marked only once the connection stands, so time spent on retries is not part of
    // the run.
    status.state = kSenderSending;
    MarkRunStarted(ctx.traffic, RowPart::Sender, ctx.cnx, WallClockNow);
    ctx.observer.RefreshSenderRow(ctx.cnx);
    Trace(kTraceThreads, "Ondr:Connect TCP to %d.%d.%d.%d port %d done on socket %d", b[0], b[1], b[2], b[3],
          port, fd);
    return true;
}

// A ttl of 0 means not set and keeps the system's default. A failure is only traced, and the run
// then goes on with that default.
void SetHopLimit(SendContext& ctx) {
    const int ttl = ctx.Generator().ttl;
    if (ttl == 0)
        return;
    struct Option {
        int level;
        int name;
        const char* failed;
        const char* done;
    };
    static const Option kOptions[4] = {
        {IPPROTO_IPV6, IPV6_MULTICAST_HOPS, "Ondr:setsockopt IPV6_MULTICAST_HOPS for value %d failed (%d)",
         "Ondr:setsockopt IPV6_MULTICAST_HOPS value %d "},
        {IPPROTO_IPV6, IPV6_UNICAST_HOPS, "Ondr:setsockopt IPV6_UNICAST_HOPS for value %d failed (%d)",
         "Ondr:setsockopt IPV6_UNICAST_HOPS value %d"},
        {IPPROTO_IP, IP_MULTICAST_TTL, "Ondr:setsockopt IP_MULTICAST_TTL for value %d failed (%d)",
         "Ondr:setsockopt IP_MULTICAST_TTL value %d "},
        {IPPROTO_IP, IP_TTL, "Ondr:setsockopt IP_TTL for value %d failed (%d)",
         "Ondr:setsockopt IP_TTL value %d"},
    };
    // The table's order is part of this sum: IPv6 rows start at 0, IPv4 rows at 2, and unicast
    // adds 1. IPv4 unicast gives 2 + 1 = 3, which is IP_TTL; IPv6 multicast gives 0.
    const Option& option = kOptions[(ctx.IsIPv6() ? 0 : 2) + (ctx.multicast ? 0 : 1)];
    const int error = ctx.socket.SetOption(option.level, option.name, ttl);
    if (error != 0)
        Trace(kTraceGeneral, option.failed, ttl, WinsockError(error));
    else
        Trace(kTraceSocketOptions, option.done, ttl);
}

} // namespace

// Looks at the first address byte, which network order puts first in memory. For IPv4 the top four
// bits must be 1110, which covers 224 to 239: 239 is 0xEF and matches, 240 is 0xF0 and does not. A
// family other than these two gives false.
bool IsMulticastDestination(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET6)
        return reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr.s6_addr[0] == 0xFF;
    if (address.ss_family == AF_INET) {
        const auto* b =
            reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in*>(&address)->sin_addr);
        return (b[0] & 0xF0) == 0xE0;
    }
    return false;
}

namespace {

// Socket, TCP_NODELAY, bind, buffer sizes and DSCP: made again for each connect attempt, since a
// socket whose connect failed cannot connect again.
bool PrepareSocket(SendContext& ctx) {
    const int family = ctx.IsIPv6() ? AF_INET6 : AF_INET;
    if (!CreateSocket(ctx, family))
        return false;
    if (ctx.IsTcp() && ctx.settings.tcpNoDelay != 0) {
        if (const int error = ctx.socket.SetOption(IPPROTO_TCP, TCP_NODELAY, 1); error != 0) {
            ReportSenderError(ctx,
                              FormatText("Ondr:setsockopt TCP_NODELAY failed (%d)", WinsockError(error)));
            return false;
        }
        Trace(kTraceNetwork, "Ondr:setsockopt TCP_NODELAY done for %d", ctx.cnx + 1);
    }
    if (!Bind(ctx) || !SetBufferSizes(ctx))
        return false;
    // On a retry the old marking belongs to the socket just closed, so the record is emptied
    // before the new socket is marked.
    ctx.dscp = DscpMarking{};
    if (ctx.IsIPv6() || ctx.Generator().dscp != 0)
        AddDSCPValue(ctx.socket, family, static_cast<std::uint32_t>(ctx.Generator().dscp), ctx.dscp);
    return true;
}

} // namespace

// True means that the socket can go on to Stage B, for TCP with the connection made. After false
// the caller still has to run CloseSenderSocket, since the socket may exist; EndRun does that.
bool SetUpSenderSocketStageA(SendContext& ctx) {
    SenderCnxStatus& status = StatusOf(ctx);
    // Whatever is not AF_INET6 is treated as IPv4, so the code below has two cases to deal with.
    ctx.resolved.family = ctx.resolved.family == AF_INET6 ? AF_INET6 : AF_INET;
    // The destination is known before the bind: its kind decides the scope.
    SetDestination(ctx);
    // Limited to UDP, so a TCP or ICMP run never joins a group and SetHopLimit gives it the
    // unicast option.
    ctx.multicast = ctx.IsUdp() && IsMulticastDestination(ctx.destination);
    ctx.settings.record.multicastDestination = ctx.multicast ? 1 : 0;
    ctx.settings.record.ipv6MulticastDestination = ctx.multicast && ctx.IsIPv6() ? 1 : 0;
    ctx.observer.SetSenderMulticastFlags(ctx.cnx, ctx.multicast, ctx.multicast && ctx.IsIPv6());
    if (!PrepareSocket(ctx))
        return false;
    if (ctx.IsUdp()) {
        if (ctx.IsIPv6()) {
            Trace(kTraceGeneral, "Ondr:setsockopt SO_BROADCAST not available anymore for IPv6");
        } else if (const int error = ctx.socket.SetOption(SOL_SOCKET, SO_BROADCAST, 1); error != 0) {
            Trace(kTraceGeneral, "Ondr:setsockopt SO_BROADCAST failed (%d)", WinsockError(error));
        }
        // A port nobody listens on comes back as a reset, as the receive path expects.
        ctx.socket.EnableErrorQueue();
    }
    // Without a chosen interface the system decides where multicast packets leave.
    if (ctx.multicast && ctx.settings.interfaceChosen)
        SetMulticastInterface(ctx);
    // TCP ends here, as Connect sets the state and marks the start itself. The lines below do the
    // same for UDP and ICMP, which have no connection to wait for.
    if (ctx.IsTcp())
        return Connect(ctx);
    if (ctx.IsUdp() && !ctx.multicast) {
        if (ctx.IsIPv6())
            Trace(kTraceThreads, "Ondr:No Connect for UDP IPv6 to %s port %d on socket %d",
                  Ipv6Text(Destination6(ctx).sin6_addr).c_str(), ctx.settings.record.port, ctx.socket.Fd());
        else {
            const auto* b = reinterpret_cast<const std::uint8_t*>(&Destination4(ctx).sin_addr.s_addr);
            Trace(kTraceThreads, "Ondr:No Connect for UDP IPv4 to %d.%d.%d.%d port %d on socket %d", b[0],
                  b[1], b[2], b[3], ctx.settings.record.port, ctx.socket.Fd());
        }
    }
    status.state = kSenderSending;
    MarkRunStarted(ctx.traffic, RowPart::Sender, ctx.cnx, WallClockNow);
    ctx.observer.RefreshSenderRow(ctx.cnx);
    return true;
}

// The membership is stored in ctx because CloseSenderSocket must hand the same group and interface
// back to leave it. Sending to a group does not require joining it, so a failed join is traced and
// the run goes on.
void SetUpSenderSocketStageB(SendContext& ctx) {
    if (ctx.IsUdp() && ctx.multicast) {
        int error = 0;
        if (ctx.IsIPv6()) {
            ctx.membership6.ipv6mr_multiaddr = Destination6(ctx).sin6_addr;
            // Interface index 0 lets the system choose, as address 0 does for IPv4 below.
            ctx.membership6.ipv6mr_interface =
                ctx.settings.interfaceChosen ? ctx.settings.binding.ipv6IfIndex : 0;
            error = ctx.socket.SetOption(IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &ctx.membership6,
                                         sizeof ctx.membership6);
        } else {
            ctx.membership4.imr_multiaddr = Destination4(ctx).sin_addr;
            ctx.membership4.imr_interface.s_addr =
                ctx.settings.interfaceChosen ? ctx.settings.binding.ipv4Address : 0;
            error =
                ctx.socket.SetOption(IPPROTO_IP, IP_ADD_MEMBERSHIP, &ctx.membership4, sizeof ctx.membership4);
        }
        if (error == 0) {
            // Set on success only, so CloseSenderSocket does not try to leave a group that was not
            // joined.
            ctx.joined = true;
            Trace(kTraceSocketOptions,
                  ctx.IsIPv6() ? "Ondr:setsockopt IPV6_ADD_MEMBERSHIP" : "Ondr:setsockopt IP_ADD_MEMBERSHIP");
        } else {
            Trace(kTraceGeneral,
                  ctx.IsIPv6() ? "Ondr:setsockopt IPV6_ADD_MEMBERSHIP to x%x failed (%d)"
                               : "Ondr:setsockopt IP_ADD_MEMBERSHIP to x%x failed (%d)",
                  static_cast<unsigned>(ctx.membership4.imr_multiaddr.s_addr), WinsockError(error));
        }
    }
    // For TCP this comes after the connect, so the handshake still goes out with the system's
    // default limit.
    SetHopLimit(ctx);
}

// May be called with no socket, or again after a close; it then returns at once.
void CloseSenderSocket(SendContext& ctx) {
    if (!ctx.socket.Valid())
        return;
    if (ctx.IsTcp()) {
        // ENOTCONN is expected after a failed or reset connection and is not worth a trace.
        if (const int error = ctx.socket.Shutdown(SHUT_RDWR); error != 0 && error != ENOTCONN)
            Trace(kTraceGeneral, "Ondr:shutdown error %d on sock %d", WinsockError(error), ctx.socket.Fd());
    } else if (ctx.IsUdp() && ctx.joined) {
        if (ctx.IsIPv6()) {
            if (const int error = ctx.socket.SetOption(IPPROTO_IPV6, IPV6_DROP_MEMBERSHIP, &ctx.membership6,
                                                       sizeof ctx.membership6);
                error != 0)
                Trace(kTraceGeneral, "Ondr:setsockopt IPV6_DROP_MEMBERSHIP failed (%d)", WinsockError(error));
            else
                Trace(kTraceSocketOptions, "Ondr:setsockopt IPV6_DROP_MEMBERSHIP");
        } else {
            if (const int error = ctx.socket.SetOption(IPPROTO_IP, IP_DROP_MEMBERSHIP, &ctx.membership4,
                                                       sizeof ctx.membership4);
                error != 0)
                Trace(kTraceGeneral, "Ondr:setsockopt IP_DROP_MEMBERSHIP failed (%d)", WinsockError(error));
            else
                Trace(kTraceSocketOptions, "Ondr:setsockopt IP_DROP_MEMBERSHIP");
        }
        ctx.joined = false;
    }
    // Traced before the close, while the descriptor number can still be read.
    Trace(kTraceThreads, "Ondr:socket %d has been closed", ctx.socket.Fd());
    ctx.socket.Close();
}

} // namespace ondara
