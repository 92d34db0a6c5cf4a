/*
 * Sends a receiver row's own traffic to its peer while still taking in what the peer sends.
 * RunReceiverGenerator chooses a law, a packet generator or a file as the source, and a
 * ReceiverSide feeds the shared RunTrafficLoop with sizes, fill bytes, delays, the destination and
 * the counters. Between packets the loop paces itself through RecvBis, which waits for the next
 * due time and hands readable data to TakePeerData. The row status and the context are shared by
 * all of these: clearing the row's started field or requesting a stop makes Running() false, and
 * each accepted datagram changes where the next packet goes.
 */
#include "main_program/engine/receiver_generator.h"
#include "main_program/engine/receiver_thread_common.h"

#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/deadline_wait.h"
#include "main_program/engine/generator_codes.h"
#include "main_program/engine/laws.h"
#include "main_program/engine/net_errors.h"
#include "main_program/engine/packet_pickers.h"
#include "main_program/engine/recv_callback.h"
#include "main_program/engine/send_loops.h"
#include "main_program/engine/throughput_shaper.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"
#include "platform/clock.h"
#include "platform/user_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara {

namespace {

constexpr std::uint64_t kNsPerMs = 1'000'000;

constexpr std::uint32_t kNoBufferPauseMs = 10;

// Names the loop in the WaitFailed and Error texts; the timeout texts spell their names out
// themselves. The empty string covers a value outside the three cases.
const char* LoopName(SendSource source) {
    switch (source) {
    case SendSource::Law:
        return "SendWithLaw";
    case SendSource::Generator:
        return "SendWithGenerator";
    case SendSource::File:
        return "SendWithFile";
    }
    return "";
}

// Any protocol value other than kProtocolUdp is handled as TCP throughout this code.
bool IsUdp(const ReceiveContext& ctx) {
    return ctx.record.protocol == kProtocolUdp;
}

// Returns a reference into the shared traffic state, so a write is visible to its other users
// without a copy back. ctx.cnx must be a valid zero-based row: the cast would turn -1 into a huge
// index.
ReceiverCnxStatus& StatusOf(const ReceiveContext& ctx) {
    return ctx.Traffic().ReceiverStatus[static_cast<std::size_t>(ctx.cnx)];
}

// Clearing started also makes ReceiverSide::Running() false, so the send loop sees the lost
// connection. A UDP row is left untouched and keeps its started state after an error.
void EndTcpRow(ReceiveContext& ctx) {
    if (!IsUdp(ctx)) {
        ctx.inUse.store(0);
        StatusOf(ctx).started = 0;
    }
}

// Takes a finished text and passes it to the trace through "%s", so a percent sign in it is not
// read as a format.
void ReportError(ReceiveContext& ctx, const std::string& text) {
    Trace(kTraceGeneral, "%s", text.c_str());
    ReportReceiverFailure(ctx.Traffic(), ctx.Observer(), ctx.cnx, text);
}

// Copies only the parameters of each law, giving the side a table of its own that NextDelay can
// hand over whole.
std::array<LawParameters, kLawCount> DelayLaws(const ContextImage& image) {
    std::array<LawParameters, kLawCount> laws{};
    for (int i = 0; i < kLawCount; ++i)
        laws[static_cast<std::size_t>(i)] = image.InterPacketDelayLaws[i].parameters;
    return laws;
}

// A receiver row's side of the send loop: its row status and counters, the peer's last source as
// destination, and RecvBis between packets, which also ends the run.
class ReceiverSide final : public SendLoopSide {
public:
    // The setup mixes copies and pointers. Law parameters, shaper values, the send timeout and the
    // used unit are fixed here for the run, while the generator, socket, send buffer, source file,
    // sequence and picker state stay in ctx. The side must therefore not outlive ctx, and
    // ctx.sendBuffer must not be replaced during the run.
    ReceiverSide(ReceiveContext& ctx, SendSource source) : m_ctx(ctx), m_status(StatusOf(ctx)) {
        const ContextImage& image = ctx.run->image;
        TrafficGeneratorParameters& g = ctx.record.generator;
        const bool unitary = image.unitaryMode != 0;
        m_delayLaws = DelayLaws(image);
        m_setup.source = source;
        m_setup.traceNumber = ctx.cnx;
        // The law loop carries a header in unitary mode only.
        m_setup.header = g.rttHeader != 0 && (source != SendSource::Law || unitary);
        m_setup.magic = ReceiverMagic;
        m_setup.shaperAllowed = unitary;
        m_setup.udp = IsUdp(ctx);
        m_setup.mayBatch = false; // the peer's traffic is taken between every two packets
        // Unitary mode takes the row's own law number, otherwise the image's common one applies.
        // The clamp keeps the array index valid: -1 becomes 0 and kLawCount becomes kLawCount - 1.
        const int lawIndex = std::clamp(unitary ? g.volumeLaw : image.automaticVolumeLaw, 0, kLawCount - 1);
        m_setup.volumeLaw = image.VolumeLaws[lawIndex].parameters;
        m_setup.shaperWindow = image.shaperWindow;
        m_setup.shaperMaxPacket = image.shaperMaxPacket;
        // Read once, so a later change of the unit does not reach this run; without a usedUnit
        // pointer the value is 0.
        m_setup.usedUnit = ctx.run->usedUnit != nullptr ? ctx.run->usedUnit->load() : 0;
        m_setup.sendTimeoutMs = ctx.run->settings.sendTimeoutMs;
        m_setup.stop = ctx.run->stop;
        m_setup.generator = &g;
        m_setup.socket = &ctx.socket;
        m_setup.buffer = ctx.sendBuffer.get();
        m_setup.sourceFile = &ctx.sourceFile;
        m_setup.sequence = &ctx.txSequence;
        m_setup.passesLeft = &ctx.pickers.passesLeft;
        m_setup.pauseMs = &ctx.pickers.pauseMs;
        m_unitary = unitary;
        m_automaticPacketSize = image.automaticPacketSize;
    }

    // False when the run failed.
    bool Run() {
        // The pacer lives in ctx, so due times left from an earlier use must be dropped before the
        // first packet.
        m_ctx.pacer.Reset();
        // Completed and Stopped both count as success; only LoopEnd::Failed gives false.
        return RunTrafficLoop(*this, m_setup) != LoopEnd::Failed;
    }

    bool Running() const override { return m_status.started != 0 && !m_ctx.StopRequested(); }
    std::int32_t NextPacketSize() override {
        // The qualified name is needed: inside the class, NextPacketSize alone would find this
        // member and not the free function.
        return ondara::NextPacketSize(m_ctx.record.generator, m_ctx.pickers.size, m_unitary,
                                      m_automaticPacketSize);
    }
    std::uint8_t NextFillByte() override {
        return ondara::NextFillByte(m_ctx.record.generator, m_ctx.pickers.fill, m_unitary);
    }
    std::int32_t NextDelay() override {
        return NextInterPacketDelay(m_ctx.record.generator, m_ctx.pickers.delay, m_unitary, m_delayLaws);
    }
    bool DelayIsAlwaysZero() const override { return false; }
    void ShowVolume(std::uint64_t toSend) override {
        m_status.volumeToSend = toSend;
        m_status.remainingVolume = toSend;
    }
    void ShowRemaining(std::uint64_t remaining) override { m_status.remainingVolume = remaining; }
    // The pointer leads into ctx.peer, which TakePeerData overwrites with each accepted datagram.
    // Address and length belong together, so both are read in the same call.
    const sockaddr* Destination(socklen_t& length) override {
        length = m_ctx.peerLength;
        return reinterpret_cast<const sockaddr*>(&m_ctx.peer);
    }
    void BeforeSend(std::size_t total) override {
        if (m_setup.udp)
            Trace(kTraceNetwork, "Ondr:echoing %d bytes in UDP for Cnx %d", static_cast<int>(total),
                  m_ctx.cnx);
        if (m_setup.source == SendSource::File)
            Trace(kTraceGeneral, "Packet of file. Packet size %d for cnx %d", static_cast<int>(total),
                  m_ctx.cnx);
    }
    void CountSent(std::uint64_t bytes, unsigned packets) override {
        if (packets == 1)
            CountReceiverSent(m_ctx.Traffic(), m_ctx.cnx, static_cast<std::int32_t>(bytes));
        else
            CountReceiverSentBatch(m_ctx.Traffic(), m_ctx.cnx, bytes, packets);
    }
    bool Pace(std::int32_t delayMs, unsigned /*events*/) override { return RecvBis(m_ctx, delayMs); }
    void PaceFromNow() override { m_ctx.pacer.Reset(); }
    int WatchedFd() const override { return m_ctx.socket.Fd(); }
    bool TakeWaiting() override;
    bool PauseForBuffers(SendSource /*source*/) override {
        // The deadline is absolute: 10 ms times 1,000,000 is 10,000,000 ns from now. With -1 as
        // descriptor no socket is watched, and only a stop during the pause gives false.
        const std::uint64_t deadline = platform::MonotonicNs() + kNoBufferPauseMs * kNsPerMs;
        return WaitUntil(-1, 0, deadline, m_ctx.run->stop).status != WaitStatus::Aborted;
    }
    LoopEnd Failed(const SendFailure& failure) override;

private:
    ReceiveContext& m_ctx;
    ReceiverCnxStatus& m_status;
    SendLoopSetup m_setup;
    std::array<LawParameters, kLawCount> m_delayLaws{};
    bool m_unitary = true;
    std::int32_t m_automaticPacketSize = 0;
};

// Ok and Stopped return without a report; the other ends are reported first, and the closing
// Running() test then chooses the result. After a TCP connection loss EndTcpRow has cleared
// started, so the answer is Stopped, while a UDP row that is still running gets Failed.
LoopEnd ReceiverSide::Failed(const SendFailure& failure) {
    const ReceiveContext& ctx = m_ctx;
    const char* name = LoopName(failure.source);
    std::string text;
    switch (failure.end) {
    case SendEnd::Ok:
        return LoopEnd::Completed;
    case SendEnd::Stopped:
        return LoopEnd::Stopped;
    case SendEnd::Timeout:
        if (failure.source == SendSource::Law)
            text = FormatText("Ondr:SendWithLaw timeout for Cnx %d", ctx.cnx);
        else if (failure.source == SendSource::Generator)
            text = FormatText("Ondr:SendWithGenerator timeout for Cnx %d (LS %d RTT %d)", ctx.cnx,
                              static_cast<int>(failure.length), ctx.record.generator.rttHeader);
        else
            text = FormatText("Ondr:SendWithFile WaitForSingleOject timeoutfor Cnx %d", ctx.cnx);
        ReportError(m_ctx, text);
        break;
    case SendEnd::WaitFailed:
        ReportError(m_ctx, FormatText("Ondr:%s WaitForSingleObject WSAGetLastError %d for Cnx %d", name,
                                      WinsockError(failure.error), ctx.cnx));
        break;
    case SendEnd::Error: {
        const int code = WinsockError(failure.error, m_setup.udp);
        if (IsConnectionLoss(code)) {
            EndTcpRow(m_ctx);
            text = ConnectionLossMessage("Ondr: ", code, CnxNumber(ctx.cnx));
        } else {
            text = FormatText("Ondr:%s WaitForSingleOject err is %d for Cnx %d", name, code, ctx.cnx);
        }
        ReportError(m_ctx, text);
        Trace(kTraceGeneral, "Ondr:WsaSend failed cause %d on cnx %d ", code, ctx.cnx);
        break;
    }
    }
    // A failure while the row is being stopped ends the run as stopped.
    return Running() ? LoopEnd::Failed : LoopEnd::Stopped;
}

// What one receive of RecvBis brought; false ends the run.
bool TakePeerData(ReceiveContext& ctx) {
    // Does one receive per call, into slot 0 of the receive buffer. Returning true does not
    // promise that data came, only that the run may go on.
    if (IsUdp(ctx)) {
        Trace(kTraceThreads, "Ondr:RTh (in Recv) WSARecvFrom called on socket %d for cnx %d", ctx.socket.Fd(),
              ctx.cnx);
        sockaddr_storage source{};
        socklen_t sourceLength = sizeof source;
        const IoResult r = ctx.socket.ReceiveFrom(ctx.RecvBuffer(0), kRecvSlotSize, &source, &sourceLength);
        // These errors leave the socket usable: nothing was waiting, a signal interrupted the
        // call, or an earlier datagram was refused at the peer's end. Any other error ends the run
        // without a report.
        if (!r.Ok())
            return r.error == EAGAIN || r.error == EWOULDBLOCK || r.error == EINTR || r.error == ECONNREFUSED;
        // The silence clock is renewed before the source is checked. A refused source then ends
        // the run before the datagram is stored as peer, checked or counted here.
        ctx.lastPeerPacketMs = platform::MonotonicMs();
        if (!AcceptSource(ctx, source))
            return false;
        // Replies follow the sender: if accepted datagrams come first from port 5000 and then from
        // port 5001, the next packet goes to 5001.
        ctx.peer = source;
        ctx.peerLength = sourceLength;
        Trace(kTracePerPacket, "Ondr:RTh (in Recv) Cnx %d Err %d received %d bytes", ctx.cnx, 0,
              static_cast<int>(r.bytes));
        ReceiverCheckDatagram(ctx, ctx.RecvBuffer(0), r.bytes);
        CountReceiverReceived(ctx.Traffic(), ctx.cnx, static_cast<std::int32_t>(r.bytes));
        return true;
    }
    Trace(kTraceThreads, "Ondr:RTh (in Recv) WSARecv called on socket %d for cnx %d", ctx.socket.Fd(),
          ctx.cnx);
    const IoResult r = ctx.socket.Receive(ctx.RecvBuffer(0), ctx.recvSize);
    // On TCP, zero bytes mean that the peer has closed its sending side. ctx.recvSize must be
    // above zero, because an empty receive request would look the same. An empty UDP datagram, by
    // contrast, is checked and counted like the others.
    if (r.Ok() && r.bytes == 0) {
        EndTcpRow(ctx);
        ReportError(ctx, "Ondr:ReceiveBis FD_CLOSE received");
        return false;
    }
    if (!r.Ok()) {
        // A wakeup without data is no failure; the caller simply waits again.
        if (r.error == EAGAIN || r.error == EWOULDBLOCK || r.error == EINTR)
            return true;
        const int code = WinsockError(r.error);
        Trace(kTraceGeneral, "Ondr:RTh (in Recv) failed cause %d on cnx %d ", code, ctx.cnx);
        // Only a connection loss gives the row up here; other errors are reported and leave inUse
        // and started alone. Both ways end the run.
        if (IsConnectionLoss(code)) {
            EndTcpRow(ctx);
            ReportError(ctx, ConnectionLossMessage("Ondr:RecvBis - ", code, CnxNumber(ctx.cnx)));
        } else {
            ReportError(ctx,
                        FormatText("Ondr:RecvBis - WaitForSingleObject err is %d for Cnx %d", code, ctx.cnx));
        }
        return false;
    }
    Trace(kTracePerPacket, "Ondr:RTh (in Recv) Cnx %d Err %d received %d bytes", ctx.cnx, 0,
          static_cast<int>(r.bytes));
    ReceiverParseStream(ctx, ctx.RecvBuffer(0), r.bytes);
    CountReceiverReceived(ctx.Traffic(), ctx.cnx, static_cast<std::int32_t>(r.bytes));
    return true;
}

// Takes waiting data outside the paced wait, with the same checks, counts and end conditions as a
// receive in RecvBis.
bool ReceiverSide::TakeWaiting() {
    return TakePeerData(m_ctx);
}

} // namespace

bool RecvBis(ReceiveContext& ctx, std::int32_t budget) {
    // The pacer is asked before the budget is tested, so a call with no delay goes through it as
    // well.
    const PacketDue due = ctx.pacer.Next(budget);
    // With nothing to wait for, the thread only offers the processor to others. Neither this path
    // nor the owed one below reads the socket or tests for UDP silence.
    if (budget <= 0) {
        ::sched_yield();
        return true;
    }
    if (due.owed)
        return true; // the whole wait was owed
    const std::uint32_t inactivityMs = ctx.run->settings.udpInactivityMs;
    bool result = true;
    // The due time is absolute, so arriving data does not lengthen the wait. If the packet is due
    // in 20 ms and a datagram comes after 5 ms, the next turn waits only the remaining 15 ms.
    for (;;) {
        const WaitOutcome w = WaitUntilDue(ctx.socket.Fd(), POLLIN, due.dueNs, ctx.run->stop);
        // A stop is no failure, so the result stays true and the loop learns of the stop through
        // Running().
        if (w.status == WaitStatus::Aborted)
            break;
        if (w.status == WaitStatus::Failed) {
            Trace(kTraceNetwork, "Ondr:RTh Recv WaitForSingleOject ret %d for Cnx %d", -1, ctx.cnx);
            break;
        }
        if (w.status == WaitStatus::Deadline) {
            const std::uint32_t now = platform::MonotonicMs();
            // The signed difference keeps the test right when the 32-bit millisecond clock wraps.
            // With a last packet at 4294967000 and a limit of 1000, the sum wraps to 704; at 705
            // the difference is 1 and the run ends, at 704 it is 0 and the run goes on.
            if (IsUdp(ctx) && static_cast<std::int32_t>(now - (ctx.lastPeerPacketMs + inactivityMs)) > 0) {
                Trace(kTraceGeneral, "RxGen:UDP Delay expired (last packet %d , delay %d) cur %ld",
                      static_cast<int>(ctx.lastPeerPacketMs), static_cast<int>(inactivityMs),
                      static_cast<long>(now));
                result = false;
            }
            break;
        }
        if (!TakePeerData(ctx)) {
            result = false;
            break;
        }
    }
    return result;
}

bool RunReceiverGenerator(ReceiveContext& ctx) {
    Trace(kTraceThreads,
          ctx.isIPv6 ? "socket IPV6 %d for cnx %d to %s port %d" : "socket IPv4 %d for cnx %d to %s port %d",
          ctx.socket.Fd(), CnxNumber(ctx.cnx), HostText(ctx.peer).c_str(), PortOf(ctx.peer));
    ReceiverCnxStatus& status = StatusOf(ctx);
    status.generatorInUse = 1;
    // Starts as false, so an unknown generator type or a source file that cannot be opened counts
    // as a failed run.
    bool result = false;
    const TrafficGeneratorParameters& g = ctx.record.generator;
    switch (GeneratorTypeOf(g)) {
    case GeneratorType::Law:
        result = ReceiverSide(ctx, SendSource::Law).Run();
        break;
    case GeneratorType::Packets:
        result = ReceiverSide(ctx, SendSource::Generator).Run();
        break;
    case GeneratorType::File: {
        const std::string path = TextString(g.fileName);
        // The file must be open before the side is built and run, since the setup only points to
        // ctx.sourceFile. It is closed again below, however the run ended.
        ctx.sourceFile.Reset(platform::OpenUserFile(path, O_RDONLY));
        if (!ctx.sourceFile.Valid()) {
            Trace(kTraceGeneral, "Ondr:Can't open source file '%s' (err %d)", path.c_str(), errno);
        } else {
            result = ReceiverSide(ctx, SendSource::File).Run();
        }
        break;
    }
    default:
        break;
    }
    ctx.generatorFailed = !result;
    status.generatorInUse = 0;
    // Only a UDP row with a nonzero dscp has its value removed here; a TCP row's ctx.dscp is left
    // as it is.
    if (IsUdp(ctx) && g.dscp != 0)
        RemoveDSCPValue(ctx.dscp);
    if (ctx.sourceFile.Valid()) {
        Trace(kTraceThreads, "Ondr:Input file for cnx %d has been closed", ctx.cnx);
        ctx.sourceFile.Reset();
    }
    if (!IsUdp(ctx))
        ctx.inUse.store(0);
    return !ctx.generatorFailed;
}

} // namespace ondara
