/*
 * Takes one sender connection through a whole run on a thread of its own. SendThread calls the
 * helpers in order and hands them one SendContext, which carries the settings, the socket, the
 * files and the current abort signal. Progress goes to the connection's SenderCnxStatus and to the
 * observer. A step that fails makes the later set-up and send steps fall away, but once the start
 * has been acknowledged the thread goes through EndRun whatever happened. SendRunControl ties the
 * thread to its starter, and its lock decides whether the acknowledgement or the time-out came
 * first.
 */
#include "main_program/engine/send_thread.h"

#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/engine/cnx_counters.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/engine_observer.h"
#include "main_program/engine/engine_string_ids.h"
#include "main_program/engine/generator_codes.h"
#include "main_program/engine/icmp_echo.h"
#include "main_program/engine/send_loops.h"
#include "main_program/engine/sender_receive.h"
#include "main_program/engine/sender_socket.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"
#include "platform/user_file.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace ondara {

namespace {

constexpr std::uint32_t kResolutionPort = 2009;

// Cuts the file name at its last dot and fills the text with both halves, so the text needs two
// string places. "data.tar.gz" gives "data.tar" and ".gz"; a name without a dot gives an empty
// second half.
std::string StatusWithFile(int id, const std::string& path) {
    const std::string name = FileNameOf(path);
    const std::size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    return FormatText(LoadString(id), stem.c_str(), extension.c_str());
}

bool AnySenderRunning(const TrafficState& traffic) {
    for (const SenderCnxStatus& status : traffic.SenderStatus) {
        if (status.running.Load() != 0)
            return true;
    }
    return false;
}

// An empty destination name means that received data is not kept. The handles belong to ctx, so
// when the source file cannot be opened after the destination was, EndRun still closes the
// destination.
bool OpenFiles(SendContext& ctx) {
    SenderCnxStatus& status = ctx.traffic.SenderStatus[static_cast<std::size_t>(ctx.cnx)];
    const std::string destination = TextString(ctx.settings.record.destinationFile);
    if (!destination.empty()) {
        ctx.destinationFile.Reset(platform::OpenUserFile(destination, O_WRONLY | O_CREAT | O_TRUNC));
        if (!ctx.destinationFile.Valid()) {
            Trace(kTraceGeneral, "Ondr:Can't create destination file '%s' (err %d)", destination.c_str(),
                  errno);
            status.state = kSenderFailed;
            status.SetFailure(StatusWithFile(kStringCannotCreateReceivedFile, destination));
            return false;
        }
        Trace(kTraceThreads, "Ondr:Destination file '%s' has been opened", destination.c_str());
    }
    // RunSendLoop picks SendWithFile under this same condition; the two must stay in step, or that
    // loop would run without an open source file.
    if (ctx.settings.unitaryMode && GeneratorTypeOf(ctx.Generator()) == GeneratorType::File) {
        const std::string source = TextString(ctx.Generator().fileName);
        ctx.sourceFile.Reset(platform::OpenUserFile(source, O_RDONLY));
        if (!ctx.sourceFile.Valid()) {
            Trace(kTraceGeneral, "Ondr:Can't open source file '%s' (err %d)", source.c_str(), errno);
            status.state = kSenderFailed;
            status.SetFailure(StatusWithFile(kStringCannotOpenFileToSend, source));
            return false;
        }
        Trace(kTraceThreads, "Ondr:Source file '%s' has been opened", source.c_str());
    }
    return true;
}

bool RunSendLoop(SendContext& ctx) {
    if (ctx.IsIcmp())
        return SendWithICMP(ctx);
    // The pacing starts afresh here, after the waits of the set-up. ICMP has already left for its
    // own loop.
    ctx.pacer.Reset();
    if (!ctx.settings.unitaryMode)
        return SendWithLaw(ctx);
    // Just two generator types have a loop of their own. Another type in unitary mode goes to the
    // law loop, which also serves each non-ICMP run outside unitary mode.
    switch (GeneratorTypeOf(ctx.Generator())) {
    case GeneratorType::Packets:
        return SendWithGenerator(ctx);
    case GeneratorType::File:
        return SendWithFile(ctx);
    default:
        return SendWithLaw(ctx);
    }
}

void WaitForLateEchoes(SendContext& ctx, bool completed) {
    SenderCnxStatus& status = ctx.traffic.SenderStatus[static_cast<std::size_t>(ctx.cnx)];
    // A TCP run waits only if its loop completed and something was received: a peer that has sent
    // nothing back is not expected to start now. A UDP run also waits with 0 bytes received, as
    // long as its state does not show a reset by the peer.
    const bool wait = (completed && status.bytesReceived.Load() != 0) ||
                      (ctx.IsUdp() && status.state.Load() != kSenderResetByPeer);
    if (!wait)
        return;
    status.state = kSenderWaitingEchoes;
    ctx.observer.RefreshSenderRow(ctx.cnx);
    if (ctx.settings.unitaryMode)
        ctx.observer.EnableSenderStopAll(AnySenderRunning(ctx.traffic));
    // The stop request is what usually leads here: only shut-down cuts this wait short.
    ctx.abort = ctx.runSignals.quit;
    if (ctx.IsTcp()) {
        Trace(kTraceThreads, "Ondr:TCP waiting echo %d ms", ctx.settings.tcpEchoWait);
        Recv(ctx, ctx.settings.tcpEchoWait, 0);
    } else {
        // Recv has counted every receive of the wait once; nothing is added again here.
        Trace(kTraceThreads, "Ondr:UDP waiting echo %d ms", ctx.settings.udpEchoWait);
        Recv(ctx, ctx.settings.udpEchoWait, 0);
    }
    // cnx counts from 0 and the caption from 1 with two digits, so connection 0 gets "Start #01".
    ctx.observer.SetSenderStartButtonCaption(ctx.cnx, FormatText("Start #%2.2d", ctx.cnx + 1));
}

void EndRun(SendContext& ctx) {
    const int n = ctx.cnx;
    SenderCnxStatus& status = ctx.traffic.SenderStatus[static_cast<std::size_t>(n)];
    // Set before the export scan below, which reads the state of each exported connection, this
    // one included if it is exported.
    status.state = kSenderIdle;
    // Before the row's refresh is asked for: the look it leads to finds the run ended.
    MarkRunEnded(ctx.traffic, RowPart::Sender, n, WallClockNow);
    ctx.observer.RefreshSenderRow(n);
    if (ctx.settings.exportEnabled) {
        // The export is reported as ended by the last exported connection to finish. With
        // connections 2 and 5 exported, the end of 2 reports nothing while 5 still has a state
        // other than 0.
        bool anyActive = false;
        for (int i = 0; i < kCnxCount; ++i) {
            if (ctx.settings.exportConnections[static_cast<std::size_t>(i)] != 0 &&
                ctx.traffic.SenderStatus[static_cast<std::size_t>(i)].state.Load() != 0)
                anyActive = true;
        }
        if (!anyActive)
            ctx.observer.SetSenderExportStatus(1);
    }
    if (ctx.Generator().dscp != 0)
        RemoveDSCPValue(ctx.dscp);
    // Returns at once when there is no socket, so runs that failed before creating one can come
    // through here too.
    CloseSenderSocket(ctx);
    if (ctx.destinationFile.Valid()) {
        ctx.destinationFile.Reset();
        Trace(kTraceThreads, "Ondr:Output file for cnx %d has been closed", n);
    }
    if (ctx.sourceFile.Valid()) {
        ctx.sourceFile.Reset();
        Trace(kTraceThreads, "Ondr:Input file for cnx %d has been closed", n);
    }
}

} // namespace

// The lock is held over the whole preparation, so the starter wakes to a finished record. A start
// already cancelled leaves the record and the run counter as they were.
bool SendRunControl::Acknowledge(int cnx) {
    std::lock_guard lock(m_lock);
    if (m_cancelled)
        return false;
    SenderCnxStatus& status = m_traffic.SenderStatus[static_cast<std::size_t>(cnx)];
    status.Clear();
    status.state = kSenderPending;
    status.SetNotMeasured();
    status.statusText.Set(LoadString(kStringWaitingForRemote));
    // SendThread looks at running and pendingStart again at the end of the run and reports the
    // stop if either is still set.
    status.running = 1;
    status.pendingStart = 1;
    status.echoed = 0;
    m_traffic.senderRunsAcknowledged[static_cast<std::size_t>(cnx)].Add(1);
    m_ack = true;
    m_acknowledged.notify_all();
    return true;
}

// The time-out sets m_cancelled under the lock that Acknowledge takes, so exactly one side wins
// and a late thread sees the cancellation. The predicate also covers an acknowledgement given
// before this wait began, and wake-ups without cause.
bool SendRunControl::WaitAcknowledge(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_lock);
    if (!m_acknowledged.wait_for(lock, timeout, [this] { return m_ack; }))
        m_cancelled = true;
    return m_ack;
}

void SendThread(int cnx, const SenderRunSettings& settings, EngineObserver& observer, SendRunControl& control,
                TrafficState& traffic, platform::NetworkRights& rights) {
    const int n = cnx;
    Trace(kTraceThreads, "Starting send thread for cnx %d", n + 1);
    // Leaves without acknowledging, so a waiting starter would run into its time-out.
    // SenderControl::Start turns such an index away before it creates a thread.
    if (n < 0 || n >= kCnxCount)
        return;
    std::atomic<bool>& inUse = traffic.sendContextInUse[static_cast<std::size_t>(n)];
    // The exchange tests and takes the context in one step, so two threads cannot both have it.
    // The loser must not clear the flag, which belongs to the other thread; each exit after this
    // point must.
    if (inUse.exchange(true)) {
        Trace(kTraceGeneral, "Ondr:Context %d is already used", n + 1);
        return;
    }
    auto ctx = std::make_unique<SendContext>(n, settings, observer, control.Signals(), traffic, rights);
    const CnxParameters& record = ctx->settings.record;
    const std::string host = TextString(record.address);
    // The lookup comes before the acknowledgement, so its time counts against the starter's
    // time-out: at 4000 ms, a lookup of 5 seconds cancels the start. A failure is only noted here
    // and shown later, because Acknowledge clears the status record.
    ctx->resolvedOk = ResolveAddress(host, kResolutionPort, record.protocol == kProtocolTcp, &ctx->resolved,
                                     nullptr, record.ipVersion);
    if (!control.Acknowledge(n)) {
        // The starter gave up: this run was never counted as started.
        inUse.store(false);
        return;
    }
    SenderCnxStatus& status = traffic.SenderStatus[static_cast<std::size_t>(n)];
    bool ok = ctx->resolvedOk;
    if (!ok) {
        Trace(kTraceGeneral, "Ondr:Can't resolve '%s' for cnx %d", host.c_str(), n + 1);
        status.state = kSenderFailed;
        status.SetFailure(LoadString(kStringNoResponse));
    }
    ok = ok && OpenFiles(*ctx) && SetUpSenderSocketStageA(*ctx);
    if (ok && ctx->settings.exportEnabled &&
        ctx->settings.exportConnections[static_cast<std::size_t>(n)] != 0)
        observer.SetSenderExportStatus(2);
    if (ok && ctx->IsTcp()) {
        unsigned events = 0;
        ok = WaitForStateSend(*ctx, events);
    }
    if (ok) {
        // Stage B has no result to check: its failures are traced and the run goes on.
        SetUpSenderSocketStageB(*ctx);
        const bool completed = RunSendLoop(*ctx);
        if (!ctx->IsIcmp())
            WaitForLateEchoes(*ctx, completed);
    }
    // The socket and files are closed before inUse is given back, so the next run of this
    // connection cannot start on them.
    EndRun(*ctx);
    inUse.store(false);
    // running is already 0 here when a stop request or a lost connection cleared it.
    if (!ctx->settings.automaticRunning && status.running.Load() == 0)
        observer.EnableSenderParametersRow(n, true);
    Trace(kTraceGeneral, "Tx cnx %d - sent %e recv %e", n + 1, static_cast<double>(status.bytesSent.Load()),
          static_cast<double>(status.bytesReceived.Load()));
    if (status.running.Load() != 0 || status.pendingStart.Load() != 0) {
        // Cleared here, not by the page: a queued page call could otherwise clear the next run's flag.
        status.running = 0;
        status.pendingStart = 0;
        observer.SenderCnxStopped(n);
    } else {
        observer.RefreshSenderRow(n);
    }
    Trace(kTraceThreads, "Ending thread for cnx %d", n + 1);
}

} // namespace ondara
