#include "main_program/engine/tcp_handler.h"

#include "common/trace.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/deadline_wait.h"
#include "main_program/engine/net_errors.h"
#include "main_program/engine/receiver_control.h"
#include "main_program/engine/receiver_generator.h"
#include "main_program/engine/receiver_thread_common.h"
#include "main_program/engine/recv_callback.h"
#include "main_program/engine/traffic_state.h"
#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>

namespace ondara {

namespace {

constexpr std::uint64_t kWakeUpNs = 500'000'000;
// Receives taken in one pass when nothing limits them: the echoes of a pass go out after it.
constexpr int kReadsPerWakeUp = 16;

// After the receives of a wake-up: the socket is empty (wait), may hold more (read on), or the
// connection ends.
enum class Next { Wait, ReadOn, End };

bool EchoesBack(const ReceiveContext& ctx) {
    return ctx.mode == kReceiverEchoer || ctx.mode == kReceiverEchoerFile;
}

// One receive's outcome, taken in (each receive counted as one packet); in Generator mode the run
// that an accepted record starts. more: the socket may hold more.
Next TakeReceive(ReceiveContext& ctx, const RecvOutcome& r, bool& peerClosed, bool& more) {
    more = false;
    switch (r.status) {
    case RecvStatus::Taken:
        if (ctx.mode == kReceiverGenerator) {
            RunReceiverGenerator(ctx);
            return ctx.generatorFailed ? Next::End : Next::Wait;
        }
        // Another receive only when the socket still holds bytes; without that hint, a receive
        // shorter than asked for emptied the socket.
        more = r.queued >= 0 ? r.queued > 0 : r.bytes >= ctx.recvSize;
        return Next::Wait;
    case RecvStatus::Closed:
        peerClosed = true;
        return Next::Wait;
    case RecvStatus::Failed:
        Trace(kTraceGeneral, "Ondr:Thrd Ending : Receive is FALSE for cnx %d", ctx.cnx);
        return Next::End;
    default:
        return Next::Wait;
    }
}

// The readable part of one wake-up: receives until the socket is empty. first: a receive already
// made (by a spin), if any.
Next TakeReceives(ReceiveContext& ctx, bool& peerClosed, const RecvOutcome* first) {
    // While an echo can be sent, an Echoer takes no more receives than its queue holds (first is
    // queued already).
    const int limit = EchoesBack(ctx) && !EchoUnderWay(ctx)
                          ? std::max(1, ctx.echo.FreeSlots() + (first != nullptr ? 1 : 0))
                          : kReadsPerWakeUp;
    for (int i = 0; i < limit && !ctx.StopRequested(); ++i) {
        bool more = false;
        const Next next =
            TakeReceive(ctx, first != nullptr && i == 0 ? *first : RecvCb(ctx), peerClosed, more);
        if (next == Next::End || !more)
            return next;
    }
    return Next::ReadOn;
}

// Sends what the receives of a wake-up queued, and what the socket did not take of an earlier echo.
void Echo(ReceiveContext& ctx) {
    if (EchoUnderWay(ctx) && !ContinueEcho(ctx))
        Trace(kTraceGeneral, "Ondr:Thrd Echoer error WSAGetLastError : %d for cnx %d", WinsockError(errno),
              ctx.cnx);
    if (EchoesBack(ctx) && !EchoUnderWay(ctx) && ctx.echo.QueuedBytes() != 0 && !SendEcho(ctx))
        Trace(kTraceGeneral, "Ondr:Thrd Echoer error WSAGetLastError : %d for cnx %d", WinsockError(errno),
              ctx.cnx);
}

// Reads until the socket would block, then sleeps in one wait for more. An Echoer answers a peer
// that waits for it, so it first spins on the receive itself for the next request (SpinPolicy); the
// other modes take a stream at the rate its sender makes, where a wake-up per emptied socket costs
// less than spinning.
void Serve(ReceiveContext& ctx) {
    const int n = ctx.cnx;
    const int fd = ctx.socket.Fd();
    const std::uint32_t inactivityMs = ctx.run->settings.tcpInactivityMs;
    std::uint32_t lastActivity = platform::MonotonicMs();
    SpinPolicy spin;
    // What the next pass does: read (the socket is or may be readable), send an echo, or both.
    short ready = POLLIN;
    std::optional<RecvOutcome> spun; // a receive that a spin made
    while (!ctx.StopRequested()) {
        bool peerClosed = false;
        Next next = Next::Wait;
        if ((ready & (POLLIN | POLLHUP | POLLERR)) != 0) {
            next = TakeReceives(ctx, peerClosed, spun ? &*spun : nullptr);
            spun.reset();
            if (next == Next::End)
                return;
        }
        // The echo of what this pass read goes out even when the peer has closed.
        Echo(ctx);
        if (peerClosed)
            return;
        ready = POLLIN;
        if (next == Next::ReadOn) {
            // Data keeps coming without a wait between the receives: the connection is active.
            lastActivity = platform::MonotonicMs();
            continue;
        }
        if (EchoesBack(ctx) && !EchoUnderWay(ctx) &&
            SpinOn(
                spin,
                [&] {
                    spun = RecvCb(ctx);
                    return spun->status != RecvStatus::Nothing;
                },
                [&] { return ctx.StopRequested(); })) {
            lastActivity = platform::MonotonicMs();
            continue;
        }
        spun.reset();
        const short events = static_cast<short>(POLLIN | (EchoUnderWay(ctx) ? POLLOUT : 0));
        const WaitOutcome w = WaitUntil(fd, events, platform::MonotonicNs() + kWakeUpNs, ctx.run->stop);
        if (w.status == WaitStatus::Aborted)
            return;
        if (w.status == WaitStatus::Failed) {
            Trace(kTraceGeneral, "Ondr:Thrd Recv TCP error %d for cnx %d", WinsockError(w.error), n);
            return;
        }
        const std::uint32_t now = platform::MonotonicMs();
        if (w.status == WaitStatus::Deadline) {
            const std::uint32_t idle = now - lastActivity;
            if (idle > inactivityMs) {
                Trace(kTraceGeneral, "Ondr:Thrd Recv TCP Inactivity exceeded (%d ms) for cnx %d",
                      static_cast<int>(idle), n);
                ctx.Traffic().ReceiverStatus[static_cast<std::size_t>(n)].problem = kProblemTcpInactivity;
                return;
            }
            ready = 0;
            continue;
        }
        lastActivity = now;
        ready = w.revents;
    }
}

// The filter looks at a served row's socket under the matching lock, to learn whether the row's
// peer has gone: the socket is closed under that lock too.
void CloseServedSocket(ReceiveContext& ctx) {
    ctx.socket.Shutdown(SHUT_RDWR);
    std::lock_guard lock(ctx.run->threads->MatchingLock());
    ctx.socket.Close();
}

} // namespace

void RecvTCPThreadHandler(ReceiveContext* context) {
    ReceiveContext& ctx = *context;
    const int n = ctx.cnx;
    ReceiverCnxStatus& status = ctx.Traffic().ReceiverStatus[static_cast<std::size_t>(n)];
    status.firstRecordSeen = 0;
    status.problem = kProblemNone;
    Trace(kTraceThreads, "Starting Recv TCP Thread handler for cnx %d socket %d", n, ctx.socket.Fd());
    if (ctx.inUse.load() != 1) {
        Trace(kTraceGeneral, "Ondr:Thrd Context %d is not allocated", n);
        return;
    }
    const std::uint32_t packetSize = ctx.run->settings.tcpReceiverPacketSize;
    ctx.recvSize = std::clamp<std::size_t>(packetSize, 1, kRecvSlotSize);
    ctx.checker->SetReceiveBufferSizes(static_cast<std::uint32_t>(ctx.recvSize), 0);
    if (!OpenDestinationFile(ctx, "Ondr:Thrd RcvTCP", "Ondr:Thrd Destination file '%s' has been opened")) {
        CloseServedSocket(ctx);
    } else {
        ApplyReceiverIpOptions(ctx, ctx.isIPv6, false);
        ctx.socket.TellQueuedBytes();
        ctx.writable = true;
        ctx.Observer().RefreshReceiverRow(n);
        Serve(ctx);
    }

    if (ctx.record.generator.dscp != 0)
        RemoveDSCPValue(ctx.dscp);
    if (ctx.socket.Valid()) {
        const int fd = ctx.socket.Fd();
        CloseServedSocket(ctx);
        Trace(kTraceGeneral, "Ondr:Thrd TCP socket %d has been closed", fd);
    }
    if (ctx.sourceFile.Valid())
        Trace(kTraceThreads, "Ondr:Input file for cnx %d has been closed", n);
    if (ctx.destFile.Valid())
        Trace(kTraceGeneral, "Ondr:Thrd Output file for cnx %d has been closed", n);
    ctx.Release();
    // The context is free before the row shows itself idle: a caller that finds the row idle is
    // taken (the filter skips a row while either mark is set).
    ctx.inUse.store(0);
    MarkRunEnded(ctx.Traffic(), RowPart::Receiver, n, WallClockNow);
    status.active = 0;
    ReportReceiverEnded(ctx);
}

} // namespace ondara
