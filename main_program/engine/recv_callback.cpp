/*
 * Moves received data from the socket through source check, echo queue, header check and counters,
 * and sends echoes back. RecvCb takes one receive and only queues its echo, which SendEcho sends
 * later; RecvUdpBatch receives and echoes a whole batch itself, without the queue. The state
 * shared between calls lives in ReceiveContext: the peer last accepted, the echo queue, and the
 * offset and length of a partly sent TCP echo. That pair lets ContinueEcho resume where the socket
 * stopped taking bytes. A send error that loses the connection clears inUse.
 */
#include "main_program/engine/recv_callback.h"

#include "common/trace.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/deadline_wait.h"
#include "main_program/engine/net_errors.h"
#include "main_program/engine/traffic_state.h"
#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>

namespace ondara {

namespace {

// The longest wait for a full send buffer. Deadlines are absolute: 500 ms times 1,000,000 gives
// 500,000,000 ns added to the monotonic clock once, so repeated waits in one send share that time.
constexpr std::uint32_t kEchoSendWaitMs = 500;
constexpr std::uint64_t kNsPerMs = 1'000'000;

// Carries the checker's results into the context's file, counters and transit times. It holds only
// a reference and is built on the stack for each check, so the checker must not keep it after the
// call.
class ContextSink final : public ReceiverRecordSink {
public:
    explicit ContextSink(ReceiveContext& ctx) : m_ctx(ctx) {}
    // Only the file modes open the destination file, so raw data and payloads go to it whenever it
    // is open.
    void WriteRaw(const std::uint8_t* data, std::size_t length) override {
        RxWriteDestFile(m_ctx, data, length);
    }
    void WritePayload(const std::uint8_t* data, std::size_t length) override {
        RxWriteDestFile(m_ctx, data, length);
    }
    void CountSequenceError() override { CountReceiverSeqError(m_ctx.Traffic(), m_ctx.cnx); }
    void Record(const TrafficHeader& header, bool /*inSequence*/) override {
        AccountTransitTime(m_ctx.Traffic(), m_ctx.cnx, header.sendTime, m_ctx.transit);
    }

private:
    ReceiveContext& m_ctx;
};

bool EchoMode(const ReceiveContext& ctx) {
    return ctx.mode == kReceiverEchoer || ctx.mode == kReceiverEchoerFile;
}

void QueueEcho(ReceiveContext& ctx, const std::uint8_t* data, std::size_t length) {
    if (!EchoMode(ctx))
        return;
    // An overrun loses only the echo: its bytes go to notEchoed, and the caller still checks and
    // counts the data as received.
    if (!ctx.echo.Push(data, length)) {
        Trace(kTraceNetwork, "Ondr :Echoer modes - Overrun in waiting queue for cnx %d", ctx.cnx);
        ctx.Traffic().ReceiverStatus[ctx.cnx].notEchoed.Add(static_cast<std::int32_t>(length));
    }
}

void MarkGeneratorDscp(ReceiveContext& ctx) {
    if (ctx.record.receiverMode == kReceiverGenerator && !ctx.isIPv6 && ctx.record.generator.dscp != 0)
        AddDSCPValue(ctx.socket, AF_INET, static_cast<std::uint32_t>(ctx.record.generator.dscp), ctx.dscp);
}

// Waits for room in the socket's send buffer until deadlineNs; false on time-out, stop or failure.
bool WaitWritable(const ReceiveContext& ctx, std::uint64_t deadlineNs) {
    const WaitOutcome w = WaitUntil(ctx.socket.Fd(), POLLOUT, deadlineNs, ctx.run->stop);
    return w.status == WaitStatus::Ready;
}

void SleepMs(unsigned ms) {
    ::usleep(ms * 1000u);
}

// Ends the connection on the errors that lose it; every other error only loses the echo.
bool EchoSendFailed(ReceiveContext& ctx, int error) {
    if (IsConnectionLoss(WinsockError(error, ctx.socket.IsDatagram())))
        ctx.inUse.store(0, std::memory_order_release);
    // Forgetting the length makes EchoUnderWay false, so the next SendEcho gathers fresh data
    // instead of resuming this one. The offset may stay behind, since SendEcho resets it before
    // the next TCP echo.
    ctx.echoOutLength = 0;
    return false;
}

// sendmmsg's contract (messages taken, msg_len set; -1 and errno), with one datagram sent by
// sendmsg, which costs less: a lone echo is the turnaround's path.
int SendDatagrams(int fd, mmsghdr* messages, int count) {
    // MSG_DONTWAIT matters because the socket may be one that waits in its receives; a full buffer
    // must come back as EAGAIN so that the deadline applies. MSG_NOSIGNAL turns a SIGPIPE into an
    // error code.
    constexpr int kFlags = MSG_NOSIGNAL | MSG_DONTWAIT;
    if (count != 1)
        return ::sendmmsg(fd, messages, static_cast<unsigned>(count), kFlags);
    const ssize_t n = ::sendmsg(fd, &messages[0].msg_hdr, kFlags);
    if (n < 0)
        return -1;
    // sendmsg does not fill msg_len, and the caller adds up its sent bytes from it.
    messages[0].msg_len = static_cast<unsigned>(n);
    return 1;
}

} // namespace

bool AcceptSource(const ReceiveContext& ctx, const sockaddr_storage& source) {
    if (!ctx.expectedPeer || ctx.joined)
        return true;
    return SameHostAddress(ctx.expectedPeer->address, source);
}

void RxWriteDestFile(ReceiveContext& ctx, const std::uint8_t* data, std::size_t length) {
    // A write may take only part: of 1000 bytes with 600 taken, the next turn writes the remaining
    // 400. Closing the file on failure also turns later calls into no-ops.
    while (ctx.destFile.Valid() && length != 0) {
        const ssize_t n = ::write(ctx.destFile.Get(), data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 sets no errno, so it is traced as a full disk rather than with a stale
            // code.
            Trace(kTraceGeneral, "Ondr:Recv Write in Dest file failed cause %d", n < 0 ? errno : ENOSPC);
            ctx.destFile.Reset();
            return;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

void ReceiverCheckDatagram(ReceiveContext& ctx, const std::uint8_t* data, std::size_t length) {
    ContextSink sink(ctx);
    ctx.checker->CheckDatagram(data, length, sink);
}

void ReceiverParseStream(ReceiveContext& ctx, const std::uint8_t* data, std::size_t length) {
    ContextSink sink(ctx);
    ctx.checker->ParseStream(data, length, sink);
}

RecvOutcome RecvCb(ReceiveContext& ctx) {
    RecvOutcome outcome;
    std::uint8_t* buffer = ctx.RecvBuffer(0);
    if (!ctx.socket.IsDatagram()) {
        int queued = -1;
        const IoResult r = ctx.socket.Receive(buffer, ctx.recvSize, queued);
        if (!r.Ok()) {
            outcome.status =
                r.error == EAGAIN || r.error == EWOULDBLOCK ? RecvStatus::Nothing : RecvStatus::Failed;
            outcome.error = r.error;
            return outcome;
        }
        // Zero bytes mean an orderly close only on a stream. The datagram path below has no such
        // test, because an empty UDP datagram is valid and counts as one packet.
        if (r.bytes == 0) {
            outcome.status = RecvStatus::Closed;
            return outcome;
        }
        QueueEcho(ctx, buffer, r.bytes);
        Trace(kTraceThreads, "Ondr:RTh WSARecvXX %d bytes on socket %d for cnx %d", static_cast<int>(r.bytes),
              ctx.socket.Fd(), ctx.cnx);
        ReceiverParseStream(ctx, buffer, r.bytes);
        // One TCP receive counts as one packet, whatever the number of records in it.
        CountReceiverReceived(ctx.Traffic(), ctx.cnx, static_cast<std::int32_t>(r.bytes));
        outcome.status = RecvStatus::Taken;
        outcome.bytes = r.bytes;
        outcome.count = 1;
        outcome.queued = queued;
        return outcome;
    }
    Trace(kTraceThreads, "Ondr:RTh WSARecvFrom called on socket %d for cnx %d", ctx.socket.Fd(), ctx.cnx);
    sockaddr_storage source{};
    socklen_t sourceLength = sizeof source;
    const IoResult r = ctx.socket.ReceiveFrom(buffer, kRecvSlotSize, &source, &sourceLength);
    if (!r.Ok()) {
        outcome.status =
            r.error == EAGAIN || r.error == EWOULDBLOCK ? RecvStatus::Nothing : RecvStatus::Failed;
        outcome.error = r.error;
        return outcome;
    }
    // The check comes before anything is stored, so a datagram from another host can't redirect
    // the echo, reach the file or change the counters.
    if (!AcceptSource(ctx, source)) {
        outcome.status = RecvStatus::Dropped;
        return outcome;
    }
    // SendEcho sends UDP echoes to this address, so it must belong to the datagram queued next.
    ctx.peer = source;
    ctx.peerLength = sourceLength;
    QueueEcho(ctx, buffer, r.bytes);
    MarkGeneratorDscp(ctx);
    ReceiverCheckDatagram(ctx, buffer, r.bytes);
    CountReceiverReceived(ctx.Traffic(), ctx.cnx, static_cast<std::int32_t>(r.bytes));
    outcome.status = RecvStatus::Taken;
    outcome.bytes = r.bytes;
    outcome.count = 1;
    return outcome;
}

// Works in three steps: receive into separate slots, check each datagram while packing the
// accepted ones to the front, then echo that packed range. Bytes and packets are counted once for
// the batch, and a failed echo does not change the Taken outcome.
RecvOutcome RecvUdpBatch(ReceiveContext& ctx, int maxDatagrams, bool wait) {
    RecvOutcome outcome;
    // Keeps the index within the arrays and at least one slot in use: a request for 0 becomes 1,
    // and one above kRecvSlots becomes kRecvSlots.
    const int limit = std::max(1, std::min(maxDatagrams, kRecvSlots));
    mmsghdr messages[kRecvSlots];
    iovec vectors[kRecvSlots];
    sockaddr_storage sources[kRecvSlots];
    for (int i = 0; i < limit; ++i) {
        vectors[i] = {ctx.RecvBuffer(i), kRecvSlotSize};
        messages[i] = {};
        messages[i].msg_hdr.msg_name = &sources[i];
        messages[i].msg_hdr.msg_namelen = sizeof sources[i];
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    int got;
    if (limit == 1) {
        // recvmmsg costs more than recvmsg even for one datagram, and this is the turnaround's path.
        ssize_t n;
        do {
            n = ::recvmsg(ctx.socket.Fd(), &messages[0].msg_hdr, wait ? 0 : MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n >= 0)
            messages[0].msg_len = static_cast<unsigned>(n);
        // Brings recvmsg's byte count to recvmmsg's form, a number of messages, so that an empty
        // datagram still counts as one.
        got = n < 0 ? -1 : 1;
    } else {
        do {
            // MSG_WAITFORONE waits for the first datagram only and then takes what is already
            // there, so a batch does not wait to fill up.
            got = ::recvmmsg(ctx.socket.Fd(), messages, static_cast<unsigned>(limit),
                             wait ? MSG_WAITFORONE : MSG_DONTWAIT, nullptr);
        } while (got < 0 && errno == EINTR);
    }
    if (got < 0) {
        outcome.status = errno == EAGAIN || errno == EWOULDBLOCK ? RecvStatus::Nothing : RecvStatus::Failed;
        outcome.error = errno;
        return outcome;
    }
    // The accepted datagrams are packed to the front of the array as their echoes.
    int accepted = 0;
    for (int i = 0; i < got; ++i) {
        const std::size_t length = messages[i].msg_len;
        // No source: no datagram, but a waiting receive that the socket's shut-down (a stop) ended.
        if (messages[i].msg_hdr.msg_namelen == 0)
            continue;
        if (!AcceptSource(ctx, sources[i]))
            continue;
        ctx.peer = sources[i];
        ctx.peerLength = messages[i].msg_hdr.msg_namelen;
        MarkGeneratorDscp(ctx);
        ReceiverCheckDatagram(ctx, ctx.RecvBuffer(i), length);
        outcome.bytes += length;
        // Packing in place is sound because accepted is at most i, so no entry still to be read is
        // overwritten. If datagram 1 of 0, 1, 2 is refused, entry 1 then points at slot 2 and its
        // source; the data does not move. The vector's length shrinks from the slot size to the
        // bytes received, so the echo has the same size.
        vectors[accepted] = {ctx.RecvBuffer(i), length};
        messages[accepted].msg_hdr.msg_name = &sources[i];
        messages[accepted].msg_hdr.msg_namelen = messages[i].msg_hdr.msg_namelen;
        messages[accepted].msg_hdr.msg_iov = &vectors[accepted];
        ++accepted;
    }
    // Also reached when the batch held only the empty result of a shut-down, so Dropped does not
    // prove that a foreign datagram came.
    if (accepted == 0) {
        outcome.status = RecvStatus::Dropped;
        return outcome;
    }
    CountReceiverReceivedBatch(ctx.Traffic(), ctx.cnx, outcome.bytes, static_cast<std::uint32_t>(accepted));
    outcome.status = RecvStatus::Taken;
    outcome.count = static_cast<std::uint32_t>(accepted);
    if (!EchoMode(ctx))
        return outcome;

    // Each datagram goes back to its own source, as one echo send per datagram would send it.
    std::uint64_t sentBytes = 0;
    std::uint32_t sentCount = 0;
    int next = 0;
    const std::uint64_t deadline = platform::MonotonicNs() + kEchoSendWaitMs * kNsPerMs;
    while (next < accepted) {
        const int n = SendDatagrams(ctx.socket.Fd(), messages + next, accepted - next);
        if (n > 0) {
            // sendmmsg has overwritten msg_len with the bytes sent, so this no longer adds up
            // received lengths.
            for (int i = next; i < next + n; ++i)
                sentBytes += messages[i].msg_len;
            sentCount += static_cast<std::uint32_t>(n);
            next += n;
            continue;
        }
        // No message taken and no error is treated as a full buffer, which leads to the wait below
        // instead of a misread errno.
        const int error = n < 0 ? errno : EAGAIN;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            if (!WaitWritable(ctx, deadline))
                break; // not taken within the echo send wait: those echoes are lost
            continue;
        }
        if (error == ENOBUFS || error == ENOMEM) {
            SleepMs(10);
            continue;
        }
        // The loop is left rather than the function, so echoes sent before the loss are still
        // counted below.
        if (IsConnectionLoss(WinsockError(error, true))) {
            ctx.inUse.store(0, std::memory_order_release);
            break;
        }
        ++next; // this echo is lost; the others still go
    }
    if (sentCount != 0)
        CountReceiverSentBatch(ctx.Traffic(), ctx.cnx, sentBytes, sentCount);
    return outcome;
}

bool ContinueEcho(ReceiveContext& ctx) {
    // Each call picks up at echoOutOffset. Of a 1000-byte echo with 600 taken before the buffer
    // fills, the offset stays at 600 and the call returns true with writable false; a later call
    // sends the other 400.
    while (ctx.echoOutOffset < ctx.echoOutLength) {
        const IoResult r = ctx.socket.Send(ctx.echoSendBuffer.get() + ctx.echoOutOffset,
                                           ctx.echoOutLength - ctx.echoOutOffset);
        if (r.Ok()) {
            ctx.echoOutOffset += r.bytes;
            continue;
        }
        if (r.error == EINTR)
            continue;
        if (r.error == EAGAIN || r.error == EWOULDBLOCK) {
            ctx.writable = false;
            return true;
        }
        if (r.error == ENOBUFS || r.error == ENOMEM) {
            SleepMs(10);
            continue;
        }
        return EchoSendFailed(ctx, r.error);
    }
    // Counted once with the full length, 1000 in that example, when the last byte is gone. With
    // nothing under way the length is 0, so only writable changes.
    if (ctx.echoOutLength != 0)
        CountReceiverSent(ctx.Traffic(), ctx.cnx, static_cast<std::int32_t>(ctx.echoOutLength));
    ctx.echoOutLength = 0;
    ctx.echoOutOffset = 0;
    ctx.writable = true;
    return true;
}

bool SendEcho(ReceiveContext& ctx) {
    const bool timed = (DebugLevel() & kTraceEchoTiming) != 0;
    const std::uint32_t t0 = timed ? platform::MonotonicMs() : 0;
    // The unsent rest still lies in echoSendBuffer, and gathering now would overwrite it. Echoes
    // queued meanwhile wait for a later call, even if this one finishes the old echo.
    if (EchoUnderWay(ctx))
        return ContinueEcho(ctx);
    const std::size_t total = ctx.echo.Gather(ctx.echoSendBuffer.get());
    if (total == 0)
        return true;
    if (ctx.socket.IsDatagram()) {
        // The UDP thread echoes after every datagram it queued: one record was gathered.
        Trace(kTraceNetwork, "Ondr:echoing %d bytes in UDP for Cnx %d", static_cast<int>(total), ctx.cnx);
        const std::uint64_t deadline = platform::MonotonicNs() + kEchoSendWaitMs * kNsPerMs;
        for (;;) {
            const IoResult r =
                ctx.socket.SendTo(ctx.echoSendBuffer.get(), total,
                                  reinterpret_cast<const sockaddr*>(&ctx.peer), ctx.peerLength);
            if (r.Ok())
                break;
            if (r.error == EINTR)
                continue;
            if (r.error == EAGAIN || r.error == EWOULDBLOCK) {
                // On a time-out the datagram is given up without ending the connection.
                // echoOutLength was not set for it, so nothing is left for ContinueEcho.
                if (!WaitWritable(ctx, deadline))
                    return true;
                continue;
            }
            if (r.error == ENOBUFS || r.error == ENOMEM) {
                SleepMs(10);
                continue;
            }
            return EchoSendFailed(ctx, r.error);
        }
        CountReceiverSent(ctx.Traffic(), ctx.cnx, static_cast<std::int32_t>(total));
        return true;
    }
    // Both fields must be set before ContinueEcho, which takes its range from them.
    ctx.echoOutOffset = 0;
    ctx.echoOutLength = total;
    const std::uint64_t deadline = platform::MonotonicNs() + kEchoSendWaitMs * kNsPerMs;
    for (;;) {
        if (!ContinueEcho(ctx))
            return false;
        // ContinueEcho returns true both when finished and when the socket is full; only the
        // remaining length tells the two apart.
        if (!EchoUnderWay(ctx))
            break;
        if (!WaitWritable(ctx, deadline))
            return true; // still under way: finished on a later writable event
    }
    // Unsigned subtraction stays right when the 32-bit millisecond count wraps: from 4294967290 to
    // 4 gives 10. Sends within the same millisecond give 0 and are not traced.
    const std::uint32_t elapsed = timed ? platform::MonotonicMs() - t0 : 0;
    if (elapsed != 0)
        Trace(kTraceEchoTiming, "Ondr:RTh send %d bytes in echo for cnx %d : %d ms", static_cast<int>(total),
              CnxNumber(ctx.cnx), static_cast<int>(elapsed));
    return true;
}

} // namespace ondara
