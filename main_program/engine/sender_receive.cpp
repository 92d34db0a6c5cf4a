/*
 * Takes in what the peer sends back on a sender connection and turns socket failures into states,
 * traces and ERROR rows. Recv waits until the pacer's due time and calls ReceiveWaiting at each
 * wake, which empties the socket into the context's checker and counts the bytes. The checker
 * reports its findings through ContextEchoSink to the traffic counters and the destination file.
 * Errors end in HandleReceiveError, which clears the running flag when the connection is lost.
 * WaitForStateSend stands apart: it holds the run back until the socket first accepts data.
 */
#include "main_program/engine/sender_receive.h"

#include "common/trace.h"
#include "main_program/engine/cnx_counters.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/deadline_wait.h"
#include "main_program/engine/engine_observer.h"
#include "main_program/engine/engine_string_ids.h"
#include "main_program/engine/net_errors.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"
#include "platform/clock.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace ondara {

namespace {

constexpr std::uint64_t kNsPerMs = 1'000'000;
// Receives taken in one go before the pacing deadline is looked at again.
constexpr int kReceivesPerWake = 64;
constexpr std::uint32_t kResetDisplayMs = 2000;

// Carries the checker's findings to one connection's counters, flags and destination file. It
// holds just a reference to the context and lives for a single ReceiveWaiting call.
class ContextEchoSink final : public SenderEchoSink {
public:
    explicit ContextEchoSink(SendContext& ctx) : m_ctx(ctx) {}
    void WriteDestination(const std::uint8_t* data, std::size_t length) override {
        WriteDestFile(m_ctx, data, length);
    }
    void CountSequenceError() override { CountSenderSeqError(m_ctx.traffic, m_ctx.cnx); }
    // The namespace must be spelled out: inside the class the plain name finds this member, not
    // the counter function.
    void CountRtt(std::int32_t ms) override { ondara::CountRtt(m_ctx.traffic, m_ctx.cnx, ms); }
    void CountJitter(std::int32_t ms) override { CountSenderJitter(m_ctx.traffic, m_ctx.cnx, ms); }
    void MarkEchoed() override { m_ctx.traffic.SenderStatus[static_cast<std::size_t>(m_ctx.cnx)].echoed = 1; }
    void MarkFirstEchoSeen() override {
        m_ctx.traffic.SenderStatus[static_cast<std::size_t>(m_ctx.cnx)].firstEchoSeen = 1;
    }

private:
    SendContext& m_ctx;
};

SenderCnxStatus& StatusOf(const SendContext& ctx) {
    return ctx.traffic.SenderStatus[static_cast<std::size_t>(ctx.cnx)];
}

} // namespace

void WriteDestFile(SendContext& ctx, const void* data, std::size_t length) {
    if (!ctx.destinationFile.Valid() || length == 0)
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // write may take less than it was given: if 600 of 1000 bytes are taken, the next turn writes
    // the remaining 400.
    while (length > 0) {
        const ssize_t n = ::write(ctx.destinationFile.Get(), bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A full disk gives a short write first, then ENOSPC.
            Trace(kTraceGeneral, "Ondr:Write in Dest file failed cause %d", n < 0 ? errno : ENOSPC);
            // With the handle gone, later calls return at the first test, so the failure is traced
            // once and the run goes on without the file.
            ctx.destinationFile.Reset();
            return;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

// No descriptor is watched, so only time or the abort signal ends the wait. The product is 64 bits
// wide: 2000 ms become 2,000,000,000 ns.
bool PauseRun(SendContext& ctx, std::uint32_t ms) {
    const std::uint64_t deadline = platform::MonotonicNs() + ms * kNsPerMs;
    return WaitUntil(-1, 0, deadline, ctx.abort).status != WaitStatus::Aborted;
}

bool HandleReceiveError(SendContext& ctx, int error) {
    const int code = WinsockError(error, ctx.socket.IsDatagram());
    const int number = ctx.cnx + 1;
    SenderCnxStatus& status = StatusOf(ctx);
    Trace(kTraceGeneral, "Ondr:Receive failed cause %d on cnx %d ", code, number);
    // Errors that do not mean a lost connection are reported and the run goes on.
    if (!IsConnectionLoss(code)) {
        ReportSenderError(ctx,
                          FormatText("Ondr:STh Recv WaitForSingleOject err is %d for Cnx %d", code, number));
        return true;
    }
    ReportSenderError(ctx, ConnectionLossMessage("Ondr: ", code, number));
    if (code == kWsaEConnReset) {
        // WaitForLateEchoes reads this state and gives a reset UDP run that did not complete no
        // echo wait. The pause below keeps the reset on show before EndRun sets the row to idle.
        status.state = kSenderResetByPeer;
        status.SetFailure(LoadString(kStringRemoteReset));
        ctx.observer.RefreshSenderRow(ctx.cnx);
        PauseRun(ctx, kResetDisplayMs);
    }
    status.running = 0;
    return false;
}

bool ReceiveWaiting(SendContext& ctx) {
    if (!ctx.socket.Valid() || ctx.peerClosed)
        return true;
    ContextEchoSink sink(ctx);
    std::uint8_t* const buffer = ctx.receiveBuffer.get();
    const bool datagram = ctx.socket.IsDatagram();
    // Counting runs one receive behind: each receive moves the one before it into the batch, and
    // the last is counted alone after the loop. Receives of 100, 200 and 300 bytes give a batch of
    // 300 bytes in 2 packets, then a single 300. lastBytes starts at -1 because 0 is a valid
    // datagram size.
    std::uint64_t heldBytes = 0;
    std::uint32_t heldPackets = 0;
    std::int32_t lastBytes = -1;
    bool goOn = true;
    for (int i = 0; i < kReceivesPerWake; ++i) {
        const IoResult r = ctx.socket.Receive(buffer, kReceiveBufferSize);
        if (r.error == EAGAIN || r.error == EWOULDBLOCK)
            break;
        if (!r.Ok()) {
            goOn = HandleReceiveError(ctx, r.error);
            break;
        }
        // On a stream, 0 bytes mean that the peer has closed. An empty datagram is an ordinary
        // packet, which is checked and counted.
        if (!datagram && r.bytes == 0) {
            ctx.peerClosed = true; // FD_CLOSE: this wait ends at once, later ones only sleep
            goOn = false;
            break;
        }
        const std::uint32_t arrival = platform::MonotonicMs();
        if (datagram)
            ctx.checker.CheckDatagram(buffer, r.bytes, arrival, sink);
        else if (r.bytes > 0)
            ctx.checker.ParseStream(buffer, r.bytes, arrival, sink);
        if (lastBytes >= 0) {
            heldBytes += static_cast<std::uint32_t>(lastBytes);
            ++heldPackets;
        }
        lastBytes = static_cast<std::int32_t>(r.bytes);
    }
    // Also reached after an error or a close, so what arrived before it still counts.
    if (heldPackets > 0)
        CountSenderReceivedBatch(ctx.traffic, ctx.cnx, heldBytes, heldPackets);
    // The last receive refreshes the means.
    if (lastBytes >= 0)
        CountSenderReceived(ctx.traffic, ctx.cnx, lastBytes);
    return goOn;
}

void Recv(SendContext& ctx, std::int32_t budgetMs, unsigned /*events*/) {
    // The pacer is asked even for a budget of 0, so it hears of each packet.
    const PacketDue due = ctx.pacer.Next(budgetMs);
    if (budgetMs <= 0 || due.owed) {
        // No wait asked, or the whole wait was owed: only what is already waiting is taken.
        ReceiveWaiting(ctx);
        return;
    }
    for (;;) {
        // A stream closed by the peer stays readable, and watching it would spin this loop. With
        // -1 the rest of the budget is simply slept.
        const int fd = ctx.socket.Valid() && !ctx.peerClosed ? ctx.socket.Fd() : -1;
        const WaitOutcome outcome = WaitUntilDue(fd, POLLIN, due.dueNs, ctx.abort);
        switch (outcome.status) {
        case WaitStatus::Deadline:
            return;
        case WaitStatus::Aborted:
            return;
        case WaitStatus::Failed:
            Trace(kTraceGeneral, "Ondr:RTh Recv WaitForSingleOject ret %d for Cnx %d", -1, ctx.cnx + 1);
            ReportSenderError(ctx, FormatText("Ondr:STh Recv WaitForSingleOject err is %d for Cnx %d",
                                              WinsockError(outcome.error), ctx.cnx + 1));
            StatusOf(ctx).running = 0;
            return;
        case WaitStatus::Ready:
            break;
        }
        // An error without data is fetched from the socket here. With POLLIN set as well, it is
        // left to the receive in ReceiveWaiting.
        if ((outcome.revents & (POLLERR | POLLIN)) == POLLERR) {
            const int error = ctx.socket.TakePendingError();
            if (error != 0) {
                HandleReceiveError(ctx, error);
                return;
            }
        }
        // An invalid descriptor would be reported again at once on each turn, so the wait is given
        // up.
        if ((outcome.revents & POLLNVAL) != 0)
            return;
        Trace(kTraceThreads, "Ondr:RTh (in Recv) Event READ for cnx %d", ctx.cnx + 1);
        // The time is checked here too, so steady traffic cannot hold the loop past the due time.
        if (!ReceiveWaiting(ctx) || platform::MonotonicNs() >= due.dueNs)
            return;
    }
}

bool WaitForStateSend(SendContext& ctx, unsigned& events) {
    events = 0;
    if (ctx.writeEnabled)
        return true;
    const int number = ctx.cnx + 1;
    Trace(kTraceGeneral, "Ondr:can't send - Waiting autorization for cnx %d", number);
    const std::uint64_t deadline = platform::MonotonicNs() + ctx.settings.sendTimeoutMs * kNsPerMs;
    // Waits on the run's stop signal itself rather than on ctx.abort, which WaitForLateEchoes
    // exchanges for the quit signal.
    const WaitOutcome outcome = WaitUntil(ctx.socket.Fd(), POLLOUT, deadline, ctx.runSignals.stop);
    switch (outcome.status) {
    case WaitStatus::Deadline:
        Trace(kTraceGeneral, "Ondr:Autorisation timeout for Cnx %d", number);
        return false;
    case WaitStatus::Aborted:
        return false;
    case WaitStatus::Failed:
        ReportSenderError(ctx,
                          FormatText("Ondr:WaitForSingleObject (in WaitForStateSend) err is %d for Cnx %d",
                                     WinsockError(outcome.error), number));
        return false;
    case WaitStatus::Ready:
        break;
    }
    // An error or hang-up also lets the send go: the send then reports the real cause.
    ctx.writeEnabled = true;
    if ((outcome.revents & POLLIN) != 0)
        events |= kFdRead;
    Trace(kTraceGeneral, "Ondr:WSASend enabled for cnx %d event x%x", number, kFdWrite | events);
    return true;
}

} // namespace ondara
