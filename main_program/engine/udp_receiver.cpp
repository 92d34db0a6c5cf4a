#include "main_program/engine/udp_receiver.h"

#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/deadline_wait.h"
#include "main_program/engine/net_errors.h"
#include "main_program/engine/receiver_control.h"
#include "main_program/engine/receiver_generator.h"
#include "main_program/engine/receiver_socket.h"
#include "main_program/engine/receiver_thread_common.h"
#include "main_program/engine/recv_callback.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"
#include "platform/clock.h"

#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/time.h>

namespace ondara {

namespace {

constexpr std::uint64_t kWakeUpNs = 100'000'000; // the thread looks at the stop flag every 100 ms

bool IsMulticastPeer(const ReceiveContext& ctx) {
    if (!ctx.expectedPeer)
        return false;
    if (ctx.expectedPeer->family == AF_INET6)
        return reinterpret_cast<const sockaddr_in6&>(ctx.expectedPeer->address).sin6_addr.s6_addr[0] == 0xff;
    const std::uint32_t a =
        ntohl(reinterpret_cast<const sockaddr_in&>(ctx.expectedPeer->address).sin_addr.s_addr);
    return (a & 0xF0000000u) == 0xE0000000u;
}

void JoinGroup(ReceiveContext& ctx, bool ipv6) {
    const bool chosen = IsInterfaceChosen(ctx.record);
    if (ipv6) {
        const int index = static_cast<int>(ctx.binding.ipv6IfIndex);
        if (chosen) {
            if (const int e = ctx.socket.SetOption(IPPROTO_IPV6, IPV6_MULTICAST_IF, index); e != 0)
                Trace(kTraceGeneral, "Ondr:setsockopt IPV6_MULTICAST_IF for value %d failed (%d)", index,
                      WinsockError(e));
            else
                Trace(kTraceSocketOptions, "Ondr:setsockopt IPV6_MULTICAST_IF for value %d", index);
        }
        ctx.mreq6.ipv6mr_multiaddr =
            reinterpret_cast<const sockaddr_in6&>(ctx.expectedPeer->address).sin6_addr;
        ctx.mreq6.ipv6mr_interface = ctx.binding.ipv6IfIndex;
        if (const int e =
                ctx.socket.SetOption(IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &ctx.mreq6, sizeof ctx.mreq6);
            e != 0) {
            Trace(kTraceGeneral, "Ondr:setsockopt IPV6_ADD_MEMBERSHIP to %s on interface %d failed (%d)",
                  HostText(ctx.expectedPeer->address).c_str(), index, WinsockError(e));
        } else {
            Trace(kTraceSocketOptions, "Ondr:setsockopt IPV6_ADD_MEMBERSHIP");
            ctx.joined = true;
        }
        return;
    }
    const std::uint32_t local = chosen ? ctx.binding.ipv4Address : htonl(INADDR_ANY);
    if (chosen) {
        in_addr a{};
        a.s_addr = local;
        if (const int e = ctx.socket.SetOption(IPPROTO_IP, IP_MULTICAST_IF, &a, sizeof a); e != 0)
            Trace(kTraceGeneral, "Ondr:setsockopt IP_MULTICAST_IF for value %s failed (%d)",
                  FormatIPv4(local).c_str(), WinsockError(e));
        else
            Trace(kTraceSocketOptions, "Ondr:setsockopt IP_MULTICAST_IF for value %s",
                  FormatIPv4(local).c_str());
    }
    ctx.mreq4.imr_multiaddr = reinterpret_cast<const sockaddr_in&>(ctx.expectedPeer->address).sin_addr;
    ctx.mreq4.imr_interface.s_addr = local;
    if (const int e = ctx.socket.SetOption(IPPROTO_IP, IP_ADD_MEMBERSHIP, &ctx.mreq4, sizeof ctx.mreq4);
        e != 0) {
        Trace(kTraceGeneral, "Ondr:setsockopt IP_ADD_MEMBERSHIP to x%x failed (%d)",
              ntohl(ctx.mreq4.imr_multiaddr.s_addr), WinsockError(e));
    } else {
        Trace(kTraceSocketOptions, "Ondr:setsockopt IP_ADD_MEMBERSHIP");
        ctx.joined = true;
    }
}

void LeaveGroup(ReceiveContext& ctx) {
    if (!ctx.joined || !ctx.socket.Valid())
        return;
    if (ctx.expectedPeer && ctx.expectedPeer->family == AF_INET6) {
        if (const int e =
                ctx.socket.SetOption(IPPROTO_IPV6, IPV6_DROP_MEMBERSHIP, &ctx.mreq6, sizeof ctx.mreq6);
            e != 0)
            Trace(kTraceGeneral, "Ondr:setsockopt IPV6_DROP_MEMBERSHIP failed (%d)", WinsockError(e));
        else
            Trace(kTraceSocketOptions, "Ondr:setsockopt IPV6_DROP_MEMBERSHIP");
    } else {
        if (const int e = ctx.socket.SetOption(IPPROTO_IP, IP_DROP_MEMBERSHIP, &ctx.mreq4, sizeof ctx.mreq4);
            e != 0)
            Trace(kTraceGeneral, "OndRx:setsockopt IP_DROP_MEMBERSHIP failed (%d)", WinsockError(e));
        else
            Trace(kTraceSocketOptions, "OndRx:setsockopt IP_DROP_MEMBERSHIP");
    }
    ctx.joined = false;
}

// Socket, options, bind and group; false (after the traces and ERROR row) when the row cannot
// receive.
bool SetUpSocket(ReceiveContext& ctx) {
    const int n = ctx.cnx;
    const bool ipv6 =
        (ctx.expectedPeer && ctx.expectedPeer->family == AF_INET6) || ctx.record.ipv6Destination != 0;
    int error = 0;
    ctx.socket = NetSocket::Create(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0, error);
    if (!ctx.socket.Valid()) {
        const std::string text = FormatText(ipv6 ? "Ondr:RcvUDP IPv6 Can't create socket cause %d"
                                                 : "Ondr:RcvUDP Can't create socket cause %d",
                                            WinsockError(error));
        Trace(kTraceGeneral, "%s", text.c_str());
        ReportReceiverFailure(ctx.Traffic(), ctx.Observer(), n, text);
        return false;
    }
    Trace(kTraceThreads,
          ipv6 ? "Ondr:RcvUDP IPv6 Socket %d created for Cnx %d" : "Ondr:RcvUDP Socket %d created for Cnx %d",
          ctx.socket.Fd(), n);
    ctx.isIPv6 = ipv6;
    if (const std::string text = ApplyReceiverBufferOptions(ctx.socket, *ctx.run, "RcvUDP", ipv6);
        !text.empty()) {
        ReportReceiverFailure(ctx.Traffic(), ctx.Observer(), n, text);
        return false;
    }
    if (ipv6)
        ctx.socket.SetOption(IPPROTO_IPV6, IPV6_V6ONLY, 1);
    const bool multicast = TextOf(ctx.record.address) != kAnyAddress && IsMulticastPeer(ctx);
    BindAddress bind = UdpBindAddress(ctx.record, ctx.binding, ctx.expectedPeer, ipv6);
    if (multicast) {
        // Linux delivers a group's datagrams only to sockets bound to the wildcard address; the
        // interface is chosen by the membership.
        if (ipv6) {
            auto& a = reinterpret_cast<sockaddr_in6&>(bind.address);
            a.sin6_addr = in6addr_any;
            a.sin6_scope_id = 0;
        } else {
            reinterpret_cast<sockaddr_in&>(bind.address).sin_addr.s_addr = htonl(INADDR_ANY);
        }
    }
    if (const int e =
            ctx.socket.Bind(reinterpret_cast<const sockaddr*>(&bind.address), bind.length, *ctx.run->rights);
        e != 0) {
        const BindFailure failure = DescribeBindFailure("UDP", ctx.socket.Fd(), n, bind, e, *ctx.run->rights);
        Trace(kTraceGeneral, "%s", failure.text.c_str());
        ReportReceiverFailure(ctx.Traffic(), ctx.Observer(), n, failure.text);
        ReceiverCnxStatus& status = ctx.Traffic().ReceiverStatus[static_cast<std::size_t>(n)];
        status.problem = failure.problem;
        status.waiting = 0;
        return false;
    }
    if (ipv6)
        Trace(kTraceGeneral, "Ondr:Rcv UDP bind on port %d done on socket %d for cnx %d", ctx.record.port,
              ctx.socket.Fd(), n);
    else
        Trace(kTraceThreads, "Ondr:Rcv UDP bind socket %d for cnx %d to %s port %d", ctx.socket.Fd(), n,
              HostText(bind.address).c_str(), ctx.record.port);
    if (multicast)
        JoinGroup(ctx, ipv6);

    ApplyReceiverIpOptions(ctx, ipv6, true);
    const bool resolvedIPv6 = ctx.expectedPeer && ctx.expectedPeer->family == AF_INET6;
    if (resolvedIPv6 || ipv6) {
        Trace(kTraceGeneral, "Ondr:setsockopt SO_BROADCAST not available anymore for IPv6");
    } else if (const int e = ctx.socket.SetOption(SOL_SOCKET, SO_BROADCAST, 1); e != 0) {
        Trace(kTraceGeneral, "Ondr:setsockopt SO_BROADCAST failed (%d)", WinsockError(e));
    }
    return true;
}

// While datagrams keep coming, the thread waits for the next one inside the receive call, so the
// call that wakes up already holds it (a readiness wait and then a receive cost one more system
// call and its wake-up path on every datagram: the Echoer's turnaround). Such a wait cannot see
// the stop event: the stop shuts the socket for reading instead (ReceiverThreads::WatchReceives),
// which ends it at once. It lasts at most this long before the thread goes back to the wait that
// also serves the housekeeping.
constexpr std::uint64_t kReceiveWaitNs = 20'000'000;

// The socket's receives are watched by the stop for as long as the loop may wait inside them.
class WatchedReceives final {
public:
    explicit WatchedReceives(ReceiveContext& ctx) : m_threads(*ctx.run->threads), m_cnx(ctx.cnx) {
        m_threads.WatchReceives(m_cnx, ctx.socket.Fd());
    }
    ~WatchedReceives() { m_threads.UnwatchReceives(m_cnx); }
    WatchedReceives(const WatchedReceives&) = delete;
    WatchedReceives& operator=(const WatchedReceives&) = delete;

private:
    ReceiverThreads& m_threads;
    int m_cnx;
};

// Makes the socket's receives without MSG_DONTWAIT wait up to kReceiveWaitNs; every other call on
// it passes MSG_DONTWAIT. False when the socket stays as it was.
bool WaitInReceives(NetSocket& socket) {
    const int flags = ::fcntl(socket.Fd(), F_GETFL);
    if (flags < 0)
        return false;
    const timeval limit{0, static_cast<suseconds_t>(kReceiveWaitNs / 1000)};
    if (socket.SetOption(SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
        return false;
    return ::fcntl(socket.Fd(), F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// How one receive call is made: a non-blocking batch, or the receive after the thread woke up for
// a datagram (in the readiness wait, or waiting inside the receive).
enum class Take { Batch, Woken, WaitInside };

// Takes the datagrams of one receive call (an Echoer no more than its echo queue holds). An Echoer
// woken up mostly finds one datagram, its peer waiting for the echo: it asks for that one, as a
// batch receive would look for a second that is seldom there and the echo would go by the batch
// send, both slower than the one-datagram calls (the turnaround). Datagrams that queue up meanwhile
// are taken by the next, non-blocking receive as a batch.
RecvOutcome TakeDatagrams(ReceiveContext& ctx, Take take) {
    const bool echoes = ctx.mode == kReceiverEchoer || ctx.mode == kReceiverEchoerFile;
    const int batch = echoes ? (take == Take::Batch ? ctx.echo.FreeSlots() : 1) : kRecvSlots;
    return RecvUdpBatch(ctx, batch, take == Take::WaitInside);
}

// The receive calls made while datagrams keep coming: a short spin on the receive first while the
// sender keeps the socket busy (SpinPolicy), then a wait inside the receive. Nothing when none came
// in time.
RecvOutcome TakeNextDatagrams(ReceiveContext& ctx, SpinPolicy& spin, bool canWait) {
    RecvOutcome r;
    if (SpinOn(
            spin,
            [&] {
                r = TakeDatagrams(ctx, Take::Batch);
                return r.status != RecvStatus::Nothing;
            },
            [&] { return ctx.StopRequested(); }))
        return r;
    if (!canWait || ctx.StopRequested())
        return {};
    r = TakeDatagrams(ctx, Take::WaitInside);
    if (r.status != RecvStatus::Nothing)
        Trace(kTraceNetwork, "Ondr:RTh UDP Event x%x for cnx %d", static_cast<unsigned>(POLLIN), ctx.cnx);
    return r;
}

enum class Waited { Ready, Nothing, End };

// One wake-up's wait for datagrams: readable, nothing yet (the wake-up's bound passed), or the end
// of the loop (stopped, or the wait failed, which is traced).
Waited WaitForDatagrams(ReceiveContext& ctx, int fd) {
    const WaitOutcome w = WaitUntil(fd, POLLIN, platform::MonotonicNs() + kWakeUpNs, ctx.run->stop);
    if (w.status == WaitStatus::Aborted)
        return Waited::End;
    if (w.status == WaitStatus::Failed) {
        Trace(kTraceGeneral, "Ondr:Rcv UDP WaitForSingleObject ret %d", -1);
        Trace(kTraceGeneral, "Ondr:Rcv UDP LastError is %d", WinsockError(w.error));
        return Waited::End;
    }
    if (w.status == WaitStatus::Deadline)
        return Waited::Nothing;
    Trace(kTraceNetwork, "Ondr:RTh UDP Event x%x for cnx %d", static_cast<unsigned>(w.revents), ctx.cnx);
    return Waited::Ready;
}

// Generator mode: each datagram from the peer starts the generator's run. The next request is
// spun for on the receive itself (SpinPolicy), then waited for.
void GeneratorLoop(ReceiveContext& ctx) {
    const int fd = ctx.socket.Fd();
    SpinPolicy spin;
    while (!ctx.StopRequested()) {
        RecvOutcome r;
        const bool found = SpinOn(
            spin,
            [&] {
                r = RecvCb(ctx);
                return r.status != RecvStatus::Nothing;
            },
            [&] { return ctx.StopRequested(); });
        if (!found) {
            const Waited waited = WaitForDatagrams(ctx, fd);
            if (waited == Waited::End)
                return;
            if (waited == Waited::Nothing)
                continue;
            r = RecvCb(ctx);
        }
        ctx.lastPeerPacketMs = platform::MonotonicMs();
        if (r.status == RecvStatus::Taken)
            RunReceiverGenerator(ctx);
        else if (r.status == RecvStatus::Failed)
            ctx.socket.TakePendingError();
    }
}

// Serves datagrams until receiving stops or the context is given up.
void ReceiveLoop(ReceiveContext& ctx) {
    if (ctx.mode == kReceiverGenerator) {
        GeneratorLoop(ctx);
        return;
    }
    const int fd = ctx.socket.Fd();
    const bool canWait = WaitInReceives(ctx.socket);
    const WatchedReceives watched(ctx);
    SpinPolicy spin;
    while (!ctx.StopRequested()) {
        const Waited waited = WaitForDatagrams(ctx, fd);
        if (waited == Waited::End)
            return;
        if (waited == Waited::Nothing)
            continue;
        // Datagrams are taken one batch after another while they keep coming.
        RecvOutcome r = TakeDatagrams(ctx, Take::Woken);
        while (!ctx.StopRequested()) {
            if (r.status == RecvStatus::Failed) {
                ctx.socket.TakePendingError();
                break;
            }
            if (r.status == RecvStatus::Nothing)
                break;
            r = TakeNextDatagrams(ctx, spin, canWait);
        }
    }
}

} // namespace

void RecvUDPThread(int n, std::shared_ptr<const ReceiverRunConfig> run) {
    Trace(kTraceThreads, "Starting Recv UDP thread for cnx %d", n);
    TrafficState& traffic = *run->traffic;
    ReceiveContext& ctx = traffic.receiveContexts[static_cast<std::size_t>(n)];
    const std::shared_ptr<ReceiverThreads> threads = run->threads;
    if (ctx.inUse.load() == 1) {
        Trace(kTraceGeneral, "Ondr:RcvUDP Context %d is already used", n);
        threads->AcknowledgeStart(n, false);
        Trace(kTraceThreads, "Ending Rx UDP thread for cnx %d", n);
        return;
    }
    ctx.Setup(n, std::move(run));
    ctx.inUse.store(1);
    ReceiverCnxStatus& status = traffic.ReceiverStatus[static_cast<std::size_t>(n)];
    {
        const std::uint8_t waiting = status.waiting;
        status.Clear();
        status.waiting = waiting;
    }
    const bool ready =
        OpenDestinationFile(ctx, "Ondr:RcvUDP", "Ondr:Destination file '%s' has been opened") &&
        SetUpSocket(ctx);
    if (ready) {
        status.active = 1;
        MarkRunStarted(traffic, RowPart::Receiver, n, WallClockNow);
        threads->AcknowledgeStart(n, true);
        ctx.Observer().RefreshReceiverRow(n);
        ReceiveLoop(ctx);
    } else {
        threads->AcknowledgeStart(n, false);
    }

    if (ctx.sourceFile.Valid())
        Trace(kTraceThreads, "Ondr:Input file for cnx %d has been closed", n);
    LeaveGroup(ctx);
    if (ctx.socket.Valid())
        Trace(kTraceThreads, "Ondr:RcvUDP socket %d has been closed", ctx.socket.Fd());
    if (ctx.destFile.Valid())
        Trace(kTraceThreads, "Ondr:Output file for cnx %d has been closed", n);
    ctx.Release();
    Trace(kTraceGeneral, "Rx cnx %d UDP - Receive %e Echoed(or Sent by Abs. Gen.) %e", CnxNumber(n),
          static_cast<double>(status.bytesReceived.Load()), static_cast<double>(status.bytesSent.Load()));
    // A row that failed while receiving runs no longer takes part; after Stop the page's values stand.
    if (threads->Running())
        status.waiting = 0;
    status.started = 0;
    MarkRunEnded(traffic, RowPart::Receiver, n, WallClockNow);
    status.active = 0;
    ctx.inUse.store(0);
    ReportReceiverEnded(ctx);
    Trace(kTraceThreads, "Ending Rx UDP thread for cnx %d", n);
}

} // namespace ondara
