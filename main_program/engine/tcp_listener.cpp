#include "main_program/engine/tcp_listener.h"
#include "main_program/engine/receiver_thread_common.h"

#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/deadline_wait.h"
#include "main_program/engine/engine_string_ids.h"
#include "main_program/engine/net_errors.h"
#include "main_program/engine/receiver_control.h"
#include "main_program/engine/receiver_socket.h"
#include "main_program/engine/tcp_handler.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"
#include "platform/clock.h"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

namespace ondara {

namespace {

constexpr std::uint64_t kWakeUpNs = 500'000'000;
constexpr int kBacklog = 17;

std::string CallerTrace(const sockaddr_storage& caller) {
    return HostText(caller);
}

bool SameAsInterface(const sockaddr_storage& local, const InterfaceBinding& binding) {
    if (local.ss_family == AF_INET6)
        return std::memcmp(reinterpret_cast<const sockaddr_in6&>(local).sin6_addr.s6_addr,
                           binding.ipv6Address.data(), 16) == 0;
    return reinterpret_cast<const sockaddr_in&>(local).sin_addr.s_addr == binding.ipv4Address;
}

void ClearRowKeepingWaiting(TrafficState& traffic, int k) {
    ReceiverCnxStatus& status = traffic.ReceiverStatus[static_cast<std::size_t>(k)];
    const std::uint8_t waiting = status.waiting;
    status.Clear();
    status.waiting = waiting;
}

// Gives up a row the filter had chosen when its connection cannot be served.
void ReleaseRow(TrafficState& traffic, int k) {
    ReceiveContext& ctx = traffic.receiveContexts[static_cast<std::size_t>(k)];
    ctx.Release();
    MarkRunEnded(traffic, RowPart::Receiver, k, WallClockNow);
    ClearRowKeepingWaiting(traffic, k);
    ctx.inUse.store(0);
}

} // namespace

namespace {

// How long a caller waits for a row whose peer has gone while its handler is still giving it up.
// That takes a few milliseconds, more on a busy machine; the bound only holds for a handler that
// does not end (a receiver's generator run on it).
constexpr std::chrono::milliseconds kEndingRowWait{3000};

// The peer of the connection that row k serves has closed its side, or the handler has closed the
// socket already: the row is about to be free. Under the matching lock, under which the handler
// closes its socket.
bool ConnectionEnding(const ReceiveContext& ctx) {
    if (!ctx.socket.Valid())
        return true;
    pollfd p{ctx.socket.Fd(), POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

struct RowScan {
    int chosen = -1; // the free row that takes the caller
    int ending = -1; // else a row that would take it once its connection, which has ended, is given up
};

// Scans the rows for the caller under the matching lock. A busy row is passed over silently.
RowScan ScanRows(int listener, const sockaddr_storage& caller, const sockaddr_storage& local,
                 bool listenerIPv6, const ReceiverRunConfig& run) {
    TrafficState& traffic = *run.traffic;
    const CnxParameters& leader = run.Row(listener);
    RowScan scan;
    for (int i = 0; i < kCnxCount; ++i) {
        const std::size_t ui = static_cast<std::size_t>(i);
        const CnxParameters& row = run.Row(i);
        const bool busy =
            traffic.receiveContexts[ui].inUse.load() != 0 || traffic.ReceiverStatus[ui].active != 0;
        // Only the rows Start Receiving put in this listener's group.
        if (run.leaderOf[ui] != listener || run.modes[ui] == kReceiverDisable ||
            row.protocol != kProtocolTcp || row.port != leader.port)
            continue;
        const int mode = run.modes[ui];
        if ((mode == kReceiverAbsorberFile || mode == kReceiverEchoerFile) &&
            TextOf(row.destinationFile).empty()) {
            if (!busy)
                Trace(kTraceGeneral, "Ondr:Rcv TCP missing file name %d", i + 1);
            continue;
        }
        const auto& expected = run.expectedPeers[ui];
        if (!run.IsAny(i) && expected && !SameHostAddress(expected->address, caller)) {
            if (!busy)
                Trace(kTraceNetwork, "Ondr:Rcv TCP incoming from %s can't match cnx %d addr %s",
                      CallerTrace(caller).c_str(), i + 1, HostText(expected->address).c_str());
            continue;
        }
        if (listenerIPv6 != (row.ipv6Destination != 0))
            continue;
        if (IsInterfaceChosen(row) && !SameAsInterface(local, run.bindings[ui]))
            continue;
        if (busy) {
            if (scan.ending < 0 && ConnectionEnding(traffic.receiveContexts[ui]))
                scan.ending = i;
            continue;
        }
        if (IsInterfaceChosen(row)) {
            scan.chosen = i;
            Trace(kTraceGeneral, "Cnx with adapter: %d", i);
            break;
        }
        if (scan.chosen < 0)
            scan.chosen = i;
        Trace(kTraceGeneral, "First cnx without adapter: %d", scan.chosen);
    }
    return scan;
}

} // namespace

int TCPFilterProc(int listener, const sockaddr_storage& caller, const sockaddr_storage& local,
                  bool listenerIPv6, const std::shared_ptr<const ReceiverRunConfig>& run) {
    TrafficState& traffic = *run->traffic;
    std::unique_lock lock(run->threads->MatchingLock());
    if (listenerIPv6)
        Trace(kTraceGeneral, "Ondr:Rcv TCP IPv6 incoming from %s port %d", CallerTrace(caller).c_str(),
              PortOf(caller));
    else
        Trace(kTraceNetwork, "Ondr:Rcv TCP IPv4 incoming from %s port %d", CallerTrace(caller).c_str(),
              PortOf(caller));
    const auto deadline = std::chrono::steady_clock::now() + kEndingRowWait;
    RowScan scan = ScanRows(listener, caller, local, listenerIPv6, *run);
    // A peer that makes one connection after another may come back before the handler of its last
    // one has seen that connection end: the caller waits for that row instead of being refused.
    while (scan.chosen < 0 && scan.ending >= 0 && run->threads->Running()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        Trace(kTraceGeneral, "Ondr:RTh TCP cnx %d is ending: %s port %d waits for it", scan.ending + 1,
              CallerTrace(caller).c_str(), PortOf(caller));
        // Other listeners match meanwhile; the handler takes the lock to close its socket.
        lock.unlock();
        run->threads->WaitHandlerEnded(scan.ending, left);
        lock.lock();
        scan = ScanRows(listener, caller, local, listenerIPv6, *run);
    }
    const int chosen = scan.chosen;
    if (chosen < 0) {
        Trace(kTraceGeneral, "Ondr:RTh TCP no room available for %s port %d", CallerTrace(caller).c_str(),
              PortOf(caller));
        return -1;
    }
    // The row's previous handler has cleared its marks; it must be gone before the context is reused.
    run->threads->JoinHandler(chosen);
    ReceiveContext& ctx = traffic.receiveContexts[static_cast<std::size_t>(chosen)];
    ctx.Setup(chosen, run);
    ctx.inUse.store(1);
    ClearRowKeepingWaiting(traffic, chosen);
    ReceiverCnxStatus& status = traffic.ReceiverStatus[static_cast<std::size_t>(chosen)];
    status.started = 1;
    status.active = 1;
    MarkRunStarted(traffic, RowPart::Receiver, chosen, WallClockNow);
    return chosen;
}

void RecvTCPThread(int n, std::shared_ptr<const ReceiverRunConfig> run) {
    Trace(kTraceThreads, "Starting Recv TCP thread for cnx %d", n);
    const std::size_t un = static_cast<std::size_t>(n);
    TrafficState& traffic = *run->traffic;
    ReceiverCnxStatus& status = traffic.ReceiverStatus[un];
    ClearRowKeepingWaiting(traffic, n);
    status.SetNotMeasured();
    const CnxParameters& record = run->Row(n);
    const auto& expected = run->expectedPeers[un];
    EngineObserver& observer = *run->observer;
    const bool ipv6 = (expected && expected->family == AF_INET6) || record.ipv6Destination != 0;
    bool bound = false;
    int error = 0;
    NetSocket listening = NetSocket::Create(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0, error);
    const char* family = ipv6 ? "IPv6" : "IPv4";
    if (!listening.Valid()) {
        const std::string text =
            FormatText("Ondr:RcvTCP %s Can't create socket cause %d", family, WinsockError(error));
        Trace(kTraceGeneral, "%s", text.c_str());
        ReportReceiverFailure(traffic, observer, n, text);
    } else {
        Trace(kTraceThreads, "Ondr:RcvTCP %s Socket %d created", family, listening.Fd());
        std::string text = ApplyReceiverBufferOptions(listening, *run, "RcvTCP", ipv6);
        if (!text.empty()) {
            ReportReceiverFailure(traffic, observer, n, text);
        } else {
            // Windows listens on IPv4 and IPv6 separately.
            if (ipv6)
                listening.SetOption(IPPROTO_IPV6, IPV6_V6ONLY, 1);
            const BindAddress bind = TcpBindAddress(record, run->bindings[un], expected, ipv6);
            if (const int e = listening.Bind(reinterpret_cast<const sockaddr*>(&bind.address), bind.length,
                                             *run->rights);
                e != 0) {
                const BindFailure failure =
                    DescribeBindFailure("TCP", listening.Fd(), n, bind, e, *run->rights);
                Trace(kTraceGeneral, "%s", failure.text.c_str());
                ReportReceiverFailure(traffic, observer, n, failure.text);
                status.problem = failure.problem;
                status.waiting = 0;
            } else if (const int e2 = listening.Listen(kBacklog); e2 != 0) {
                Trace(kTraceGeneral, "Ondr:RcvTCP listen failed (%d)", WinsockError(e2));
            } else {
                bound = true;
                status.problem = kProblemNone;
                status.waiting = 1;
                if (ipv6)
                    Trace(kTraceNetwork, "Ondr:Rcv bound TCP IPv6 to %s port %d done on socket %d",
                          HostText(bind.address).c_str(), record.port, listening.Fd());
                else
                    Trace(kTraceNetwork, "Ondr:Rcv bound IPv4 TCP to %s port %d done on socket %d",
                          HostText(bind.address).c_str(), record.port, listening.Fd());
            }
        }
    }
    // Acknowledged once the socket is listening and what a connection needs exists: a peer may
    // connect at once, and the filter must not build the rows' contexts while it waits.
    if (bound) {
        for (int i = 0; i < kCnxCount; ++i) {
            if (run->leaderOf[static_cast<std::size_t>(i)] == n)
                traffic.receiveContexts[static_cast<std::size_t>(i)].Reserve();
        }
    }
    run->threads->AcknowledgeStart(n, bound);

    while (bound && run->threads->Running()) {
        const WaitOutcome w =
            WaitUntil(listening.Fd(), POLLIN, platform::MonotonicNs() + kWakeUpNs, run->stop);
        if (w.status == WaitStatus::Aborted)
            break;
        if (w.status == WaitStatus::Failed) {
            Trace(kTraceGeneral, "Ondr: *** Recv TCP Thread WaitForSingleObject error %d",
                  WinsockError(w.error));
            break;
        }
        if (w.status == WaitStatus::Deadline || !run->threads->Running())
            continue;
        Trace(kTraceThreads, "Ondr:RTh TCP Th Event x%x for cnx %d", static_cast<unsigned>(w.revents), n);
        bool endListener = false;
        for (;;) {
            sockaddr_storage caller{};
            socklen_t callerLength = sizeof caller;
            int acceptError = 0;
            NetSocket accepted = listening.Accept(&caller, &callerLength, acceptError);
            if (!accepted.Valid()) {
                if (acceptError == EINTR || acceptError == ECONNABORTED)
                    continue;
                break;
            }
            sockaddr_storage local{};
            socklen_t localLength = sizeof local;
            if (const int e = accepted.LocalAddress(local, localLength); e != 0) {
                Trace(kTraceGeneral, "Ondr:RTh getsockname unexpected error %d cnx %d", WinsockError(e),
                      n + 1);
                accepted.Shutdown(SHUT_RDWR);
                continue;
            }
            const int k = TCPFilterProc(n, caller, local, ipv6, run);
            if (k < 0) {
                // Refused: the peer sees a reset, as a rejected accept gives it on Windows.
                accepted.ResetOnClose();
                accepted.Close();
                continue;
            }
            Trace(kTraceSocketOptions, "Ondr:RTh Cnx %d allocated socket %d", n + 1, accepted.Fd());
            if (run->settings.tcpNoDelay != 0) {
                if (const int e = accepted.SetOption(IPPROTO_TCP, TCP_NODELAY, 1); e != 0) {
                    const std::string text =
                        FormatText("Ondr:setsockopt TCP_NODELAY failed (%d)", WinsockError(e));
                    Trace(kTraceGeneral, "%s", text.c_str());
                    ReportReceiverFailure(traffic, observer, n, text);
                    ReleaseRow(traffic, k);
                    endListener = true;
                    break;
                }
                Trace(kTraceNetwork, "Ondr:setsockopt TCP_NODELAY done RX");
            }
            ReceiveContext& ctx = traffic.receiveContexts[static_cast<std::size_t>(k)];
            ctx.isIPv6 = ipv6;
            ctx.peer = caller;
            ctx.peerLength = callerLength;
            ctx.socket = std::move(accepted);
            if (ctx.record.receiverMode == kReceiverGenerator && !ipv6 && ctx.record.generator.dscp != 0)
                AddDSCPValue(ctx.socket, AF_INET, static_cast<std::uint32_t>(ctx.record.generator.dscp),
                             ctx.dscp);
            Trace(kTraceThreads, "Ondr:RTh starting TCP thread for cnx %d", k + 1);
            if (!run->threads->StartHandlerThread(k, [&ctx] { RecvTCPThreadHandler(&ctx); })) {
                ctx.Observer().ShowReceiverMessage("", LoadString(kStringNoResourceForTcpConnection));
                ctx.socket.Shutdown(SHUT_RDWR);
                ReleaseRow(traffic, k);
            }
            Trace(kTraceNetwork, "Ondr:RTh Cnx TCP/%s %d connected with %s port %d", family, k + 1,
                  HostText(caller).c_str(), PortOf(caller));
        }
        if (endListener)
            break;
    }

    if (listening.Valid())
        Trace(kTraceThreads, "Ondr:RcvTCP socket %d has been closed", listening.Fd());
    listening.Close();
    if (!bound) {
        // The rows of the group have no listener either: they show the listener's problem.
        status.started = 0;
        status.active = 0;
        status.waiting = 0;
        for (int i = n; i < kCnxCount; ++i) {
            if (run->leaderOf[static_cast<std::size_t>(i)] == n) {
                traffic.ReceiverStatus[static_cast<std::size_t>(i)].waiting = 0;
                traffic.ReceiverStatus[static_cast<std::size_t>(i)].problem = status.problem.Load();
            }
        }
    } else {
        status.started = 0;
    }
    observer.RefreshReceiverRow(n);
    Trace(kTraceThreads, "Ending Recv TCP thread for cnx %d", n);
}

} // namespace ondara
