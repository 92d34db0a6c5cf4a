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

namespace ondara {

namespace {

constexpr std::uint64_t kWakeUpNs = 500'000'000;
// Receives taken per wake-up when nothing limits them, so the stop flag is still seen often.
constexpr int kReadsPerWakeUp = 16;

enum class Next { Serve, End };

// The readable part of one wake-up: receives (each counted as one packet), and in Generator mode
// the run that an accepted record starts.
Next TakeReceives(ReceiveContext& ctx, bool& peerClosed) {
    const bool echoes = ctx.mode == kReceiverEchoer || ctx.mode == kReceiverEchoerFile;
    // While an echo can be sent, an Echoer takes no more receives than its queue holds.
    const int limit = echoes && !EchoUnderWay(ctx) ? std::max(1, ctx.echo.FreeSlots()) : kReadsPerWakeUp;
    for (int i = 0; i < limit && !ctx.StopRequested(); ++i) {
        const RecvOutcome r = RecvCb(ctx);
        switch (r.status) {
        case RecvStatus::Taken:
            if (ctx.mode == kReceiverGenerator) {
                RunReceiverGenerator(ctx);
                return ctx.generatorFailed ? Next::End : Next::Serve;
            }
            // A receive shorter than asked for emptied the socket: another would only find
            // nothing, so the wait comes next.
            if (r.bytes < ctx.recvSize)
                return Next::Serve;
            break;
        case RecvStatus::Closed:
            peerClosed = true;
            return Next::Serve;
        case RecvStatus::Failed:
            Trace(kTraceGeneral, "Ondr:Thrd Ending : Receive is FALSE for cnx %d", ctx.cnx);
            return Next::End;
        default:
            return Next::Serve;
        }
    }
    return Next::Serve;
}

void Serve(ReceiveContext& ctx) {
    const int n = ctx.cnx;
    const int fd = ctx.socket.Fd();
    const std::uint32_t inactivityMs = ctx.run->settings.tcpInactivityMs;
    const bool echoes = ctx.mode == kReceiverEchoer || ctx.mode == kReceiverEchoerFile;
    std::uint32_t lastActivity = platform::MonotonicMs();
    SpinPolicy spin;
    while (!ctx.StopRequested()) {
        const short events = static_cast<short>(POLLIN | (EchoUnderWay(ctx) ? POLLOUT : 0));
        const WaitOutcome w =
            WaitUntilSpinning(fd, events, platform::MonotonicNs() + kWakeUpNs, ctx.run->stop, spin);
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
            continue;
        }
        if (ctx.StopRequested())
            return;
        lastActivity = now;
        bool peerClosed = false;
        if ((w.revents & (POLLIN | POLLHUP | POLLERR)) != 0 && TakeReceives(ctx, peerClosed) == Next::End)
            return;
        if (EchoUnderWay(ctx) && !ContinueEcho(ctx))
            Trace(kTraceGeneral, "Ondr:Thrd Echoer error WSAGetLastError : %d for cnx %d",
                  WinsockError(errno), n);
        // The echo of what this wake-up read goes out even when the peer has closed.
        if (echoes && !EchoUnderWay(ctx) && ctx.echo.QueuedBytes() != 0 && !SendEcho(ctx))
            Trace(kTraceGeneral, "Ondr:Thrd Echoer error WSAGetLastError : %d for cnx %d",
                  WinsockError(errno), n);
        if (peerClosed)
            return;
    }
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
        ctx.socket.Shutdown(SHUT_RDWR);
        ctx.socket.Close();
    } else {
        ApplyReceiverIpOptions(ctx, ctx.isIPv6, false);
        ctx.writable = true;
        ctx.Observer().RefreshReceiverRow(n);
        Serve(ctx);
    }

    if (ctx.record.generator.dscp != 0)
        RemoveDSCPValue(ctx.dscp);
    if (ctx.socket.Valid()) {
        const int fd = ctx.socket.Fd();
        ctx.socket.Shutdown(SHUT_RDWR);
        ctx.socket.Close();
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
    status.active = 0;
    ReportReceiverEnded(ctx);
}

} // namespace ondara
