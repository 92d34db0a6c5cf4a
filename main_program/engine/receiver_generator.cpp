#include "main_program/engine/receiver_generator.h"

#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/deadline_wait.h"
#include "main_program/engine/laws.h"
#include "main_program/engine/net_errors.h"
#include "main_program/engine/packet_pickers.h"
#include "main_program/engine/recv_callback.h"
#include "main_program/engine/throughput_shaper.h"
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
// A volume law that only draws 0 must not hold the thread for ever.
constexpr int kMaxVolumeDraws = 1000;

enum class Source { Law, Generator, File };

const char* LoopName(Source source) {
    switch (source) {
    case Source::Law:
        return "SendWithLaw";
    case Source::Generator:
        return "SendWithGenerator";
    case Source::File:
        return "SendWithFile";
    }
    return "";
}

bool IsUdp(const ReceiveContext& ctx) {
    return ctx.record.protocol == kProtocolUdp;
}

ReceiverCnxStatus& StatusOf(const ReceiveContext& ctx) {
    return ReceiverStatus[static_cast<std::size_t>(ctx.cnx)];
}

bool Running(const ReceiveContext& ctx) {
    return StatusOf(ctx).started != 0 && !ctx.StopRequested();
}

void EndTcpRow(ReceiveContext& ctx) {
    if (!IsUdp(ctx)) {
        ctx.inUse.store(0);
        StatusOf(ctx).started = 0;
    }
}

void ReportError(ReceiveContext& ctx, const std::string& text) {
    Trace(kTraceGeneral, "%s", text.c_str());
    ctx.Observer().ReceiverErrorRow(ctx.cnx, text);
}

std::array<LawParameters, kLawCount> DelayLaws(const ContextImage& image) {
    std::array<LawParameters, kLawCount> laws{};
    for (int i = 0; i < kLawCount; ++i)
        laws[static_cast<std::size_t>(i)] = image.InterPacketDelayLaws[i].parameters;
    return laws;
}

// Sends one packet whole: false (after the Part's texts) when the run must end.
bool SendPacket(ReceiveContext& ctx, Source source, const std::uint8_t* data, std::size_t length) {
    const std::uint32_t timeoutMs = ctx.run->settings.sendTimeoutMs;
    const std::uint64_t deadline = platform::MonotonicNs() + timeoutMs * kNsPerMs;
    std::size_t sent = 0;
    const bool udp = IsUdp(ctx);
    while (sent < length || (udp && sent == 0)) {
        const IoResult r = udp ? ctx.socket.SendTo(data, length, reinterpret_cast<const sockaddr*>(&ctx.peer),
                                                   ctx.peerLength)
                               : ctx.socket.Send(data + sent, length - sent);
        if (r.Ok()) {
            sent = udp ? length : sent + r.bytes;
            if (udp)
                break;
            continue;
        }
        if (r.error == EINTR)
            continue;
        if (r.error == ENOBUFS || r.error == ENOMEM) {
            ::usleep(10'000);
            continue;
        }
        if (r.error == EAGAIN || r.error == EWOULDBLOCK) {
            const WaitOutcome w = WaitUntil(ctx.socket.Fd(), POLLOUT, deadline, ctx.run->stopFd);
            if (w.status == WaitStatus::Ready)
                continue;
            if (w.status == WaitStatus::Aborted)
                return false;
            std::string text;
            if (w.status == WaitStatus::Deadline) {
                if (source == Source::Law)
                    text = FormatText("Ondr:SendWithLaw timeout for Cnx %d", ctx.cnx);
                else if (source == Source::Generator)
                    text = FormatText("Ondr:SendWithGenerator timeout for Cnx %d (LS %d RTT %d)", ctx.cnx,
                                      static_cast<int>(length), ctx.record.generator.rttHeader);
                else
                    text = FormatText("Ondr:SendWithFile WaitForSingleOject timeoutfor Cnx %d", ctx.cnx);
            } else {
                text = FormatText("Ondr:%s WaitForSingleObject WSAGetLastError %d for Cnx %d",
                                  LoopName(source), WinsockError(w.error), ctx.cnx);
            }
            ReportError(ctx, text);
            return false;
        }
        const int code = WinsockError(r.error, udp);
        std::string text;
        if (IsConnectionLoss(code)) {
            EndTcpRow(ctx);
            text = ConnectionLossMessage("Ondr: ", code, CnxNumber(ctx.cnx));
        } else {
            text = FormatText("Ondr:%s WaitForSingleOject err is %d for Cnx %d", LoopName(source), code,
                              ctx.cnx);
        }
        ReportError(ctx, text);
        Trace(kTraceGeneral, "Ondr:WsaSend failed cause %d on cnx %d ", code, ctx.cnx);
        return false;
    }
    return true;
}

// One of the three send loops; 1 completed or stopped, 0 failed.
int SendLoop(ReceiveContext& ctx, Source source) {
    const ContextImage& image = ctx.run->image;
    TrafficGeneratorParameters& g = ctx.record.generator;
    ReceiverCnxStatus& status = StatusOf(ctx);
    const bool unitary = image.unitaryMode != 0;
    const bool header = g.rttHeader != 0 && (source != Source::Law || unitary);
    const std::size_t headerSize = header ? kTrafficHeaderSize : 0;
    const auto delayLaws = DelayLaws(image);
    std::uint8_t* const packet = ctx.sendBuffer.get();
    std::uint8_t* const payload = packet + headerSize;
    const std::size_t maxPayload = kRecvSlotSize - 1 - headerSize;

    ThroughputShaper shaper;
    ctx.delayCredit = 0;
    if (g.useBitRate != 0 && g.bitRate != 0) {
        g.bitRate = std::max(g.bitRate, 8);
        shaper.InitShaper(static_cast<std::uint32_t>(g.bitRate), image.shaperWindow, g.adjustDelay != 0,
                          false);
    }
    if (g.usePacketRate != 0 && g.packetRate != 0 && IsUdp(ctx)) {
        g.packetRate = std::max(g.packetRate, 1);
        shaper.InitShaper(static_cast<std::uint32_t>(g.packetRate), image.shaperWindow, true, true);
    }

    std::uint64_t volume = 0;
    std::uint64_t bytesSent = 0;
    std::uint32_t packetCount = 0;
    std::uint32_t packetsSent = 0;
    if (source == Source::Law) {
        for (std::size_t i = 0; i < kRecvSlotSize; ++i)
            ctx.sendBuffer[i] = static_cast<std::uint8_t>(i % 256);
        const int lawIndex = std::clamp(unitary ? g.volumeLaw : image.automaticVolumeLaw, 0, kLawCount - 1);
        double drawn = 0.0;
        for (int i = 0; i < kMaxVolumeDraws && drawn == 0.0; ++i)
            drawn = DrawLawValue(image.VolumeLaws[lawIndex].parameters);
        if (drawn == 0.0)
            return 0;
        volume = drawn >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(drawn);
        Trace(kTraceThreads, "Ondr:SendWithLaw %f bytes for cnx %d", static_cast<double>(volume), ctx.cnx);
        status.volumeToSend = volume;
        status.remainingVolume = volume;
    } else if (source == Source::Generator) {
        packetCount = g.packetCount == 0 ? UINT32_MAX : static_cast<std::uint32_t>(g.packetCount);
        Trace(kTracePerPacket, "Ondr:SendWithGenerator %d packets for cnx %d", static_cast<int>(packetCount),
              ctx.cnx);
        status.volumeToSend = UINT64_MAX;
        status.remainingVolume = UINT64_MAX;
    } else {
        ctx.pickers.passesLeft = g.loopCount;
        ctx.pickers.pauseMs = g.loopPause * 1000;
        struct stat st {};
        const std::uint64_t size =
            ::fstat(ctx.sourceFile, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        // In 64 bits: the product of a large file and many passes must not wrap.
        const std::uint64_t total = g.loopCount != 0 ? size * static_cast<std::uint64_t>(g.loopCount) : size;
        status.volumeToSend = total;
        status.remainingVolume = total;
    }

    for (;;) {
        bool passEnded = false;
        while (Running(ctx)) {
            if (source == Source::Law && bytesSent >= volume)
                return 1;
            if (source == Source::Generator && packetsSent >= packetCount)
                return 1;
            const std::uint32_t t0 = platform::MonotonicMs();
            std::size_t size = 0;
            bool skip = false;
            if (shaper.ShaperIsActive(1) && shaper.keepSize == 0) {
                const std::uint32_t v =
                    shaper.GetVolume(static_cast<std::uint32_t>(std::max(image.shaperMaxPacket, 1)));
                if (v == 0)
                    skip = true;
                else
                    size =
                        header ? (v > kTrafficHeaderSize ? v - kTrafficHeaderSize : kTrafficHeaderSize) : v;
            } else {
                const std::int32_t picked =
                    NextPacketSize(g, ctx.pickers.size, unitary, image.automaticPacketSize);
                if (picked <= 0) {
                    Trace(kTraceGeneral, "Ondr:Packet size %d invalid for cnx %d", picked, ctx.cnx);
                    return 0;
                }
                size = static_cast<std::size_t>(picked) > headerSize
                           ? static_cast<std::size_t>(picked) - headerSize
                           : 0;
            }
            size = std::min(size, maxPayload);
            if (!skip) {
                if (source == Source::Law) {
                    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, volume - bytesSent));
                } else if (source == Source::Generator) {
                    const std::uint8_t b = NextFillByte(g, ctx.pickers.fill, unitary);
                    Trace(kTraceThreads, "Ondr:SendWithGenerator packet filled with char x%x (%c) for cnx %d",
                          b, b, ctx.cnx);
                    std::fill(payload, payload + size, b);
                } else {
                    ssize_t got;
                    do {
                        got = ::read(ctx.sourceFile, payload, size);
                    } while (got < 0 && errno == EINTR);
                    if (got <= 0) {
                        if (got < 0)
                            Trace(kTraceGeneral, "Ondr:Read file cnx %d failed %d", ctx.cnx, errno);
                        passEnded = true;
                        break;
                    }
                    Trace(kTraceThreads, "Ondr:Read file %d bytes for cnx %d", static_cast<int>(got),
                          ctx.cnx);
                    size = static_cast<std::size_t>(got);
                }
                if (header)
                    WriteTrafficHeader(packet, ReceiverMagic, ctx.txSequence++, platform::MonotonicMs(),
                                       size);
                const std::size_t total = headerSize + size;
                if (IsUdp(ctx))
                    Trace(kTraceNetwork, "Ondr:echoing %d bytes in UDP for Cnx %d", static_cast<int>(total),
                          ctx.cnx);
                if (source == Source::File)
                    Trace(kTraceGeneral, "Packet of file. Packet size %d for cnx %d", static_cast<int>(total),
                          ctx.cnx);
                if (!SendPacket(ctx, source, header ? packet : payload, total))
                    return StatusOf(ctx).started != 0 && !ctx.StopRequested() ? 0 : 1;
                CountReceiverSent(ctx.cnx, static_cast<std::int32_t>(total));
                if (source == Source::Law) {
                    bytesSent += size;
                    status.remainingVolume = volume - bytesSent;
                    Trace(kTracePerPacket, "Ondr:SendWithLaw %f bytes sent for cnx %d",
                          static_cast<double>(bytesSent), ctx.cnx);
                } else if (source == Source::Generator) {
                    ++packetsSent;
                    Trace(kTracePerPacket, "Ondr:SendWithGenerator %d packets sent for cnx %d",
                          static_cast<int>(packetsSent), ctx.cnx);
                } else {
                    const std::uint64_t left = status.remainingVolume;
                    status.remainingVolume = left > size ? left - size : 0;
                }
                if (shaper.ShaperIsActive(1))
                    shaper.AddVolume(t0,
                                     static_cast<std::int32_t>(header ? size + kTrafficHeaderSize : size));
            }
            std::int32_t delay;
            if (shaper.ShaperIsActive(1) && shaper.keepSize != 0)
                delay = shaper.GetDelay();
            else
                delay = NextInterPacketDelay(g, ctx.pickers.delay, unitary, delayLaws);
            if (!RecvBis(ctx, delay))
                return 0;
        }
        if (source != Source::File || !passEnded)
            return 1;
        // End of a file pass.
        if (--ctx.pickers.passesLeft < 1)
            return 1;
        for (std::int32_t waited = 0; waited < ctx.pickers.pauseMs && Running(ctx); waited += 1000) {
            const std::int32_t step = std::min(1000, ctx.pickers.pauseMs - waited);
            WaitUntil(-1, 0, platform::MonotonicNs() + static_cast<std::uint64_t>(step) * kNsPerMs,
                      ctx.run->stopFd);
        }
        ::close(ctx.sourceFile);
        ctx.sourceFile = platform::OpenUserFile(TextString(g.fileName), O_RDONLY);
    }
}

// What one receive of RecvBis brought; false ends the run.
bool TakePeerData(ReceiveContext& ctx) {
    if (IsUdp(ctx)) {
        Trace(kTraceThreads, "Ondr:RTh (in Recv) WSARecvFrom called on socket %d for cnx %d", ctx.socket.Fd(),
              ctx.cnx);
        sockaddr_storage source{};
        socklen_t sourceLength = sizeof source;
        const IoResult r = ctx.socket.ReceiveFrom(ctx.RecvBuffer(0), kRecvSlotSize, &source, &sourceLength);
        if (!r.Ok())
            return r.error == EAGAIN || r.error == EWOULDBLOCK || r.error == EINTR || r.error == ECONNREFUSED;
        ctx.lastPeerPacketMs = platform::MonotonicMs();
        if (!AcceptSource(ctx, source))
            return false;
        ctx.peer = source;
        ctx.peerLength = sourceLength;
        Trace(kTracePerPacket, "Ondr:RTh (in Recv) Cnx %d Err %d received %d bytes", ctx.cnx, 0,
              static_cast<int>(r.bytes));
        ReceiverCheckDatagram(ctx, ctx.RecvBuffer(0), r.bytes);
        CountReceiverReceived(ctx.cnx, static_cast<std::int32_t>(r.bytes));
        return true;
    }
    Trace(kTraceThreads, "Ondr:RTh (in Recv) WSARecv called on socket %d for cnx %d", ctx.socket.Fd(),
          ctx.cnx);
    const IoResult r = ctx.socket.Receive(ctx.RecvBuffer(0), ctx.recvSize);
    if (r.Ok() && r.bytes == 0) {
        EndTcpRow(ctx);
        ReportError(ctx, "Ondr:ReceiveBis FD_CLOSE received");
        return false;
    }
    if (!r.Ok()) {
        if (r.error == EAGAIN || r.error == EWOULDBLOCK || r.error == EINTR)
            return true;
        const int code = WinsockError(r.error);
        Trace(kTraceGeneral, "Ondr:RTh (in Recv) failed cause %d on cnx %d ", code, ctx.cnx);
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
    CountReceiverReceived(ctx.cnx, static_cast<std::int32_t>(r.bytes));
    return true;
}

} // namespace

bool RecvBis(ReceiveContext& ctx, std::int32_t budget) {
    std::int32_t credit = 0;
    if (ctx.delayCredit > 0 && budget != 0) {
        if (ctx.delayCredit >= budget) {
            ctx.delayCredit -= budget;
            return true;
        }
        budget -= ctx.delayCredit;
        ctx.delayCredit = 0;
    }
    credit = ctx.delayCredit;
    if (budget <= 0) {
        ::sched_yield();
        return true;
    }
    const std::uint32_t start = platform::MonotonicMs();
    const std::uint64_t deadline = platform::MonotonicNs() + static_cast<std::uint64_t>(budget) * kNsPerMs;
    const std::uint32_t inactivityMs = ctx.run->settings.udpInactivityMs;
    bool result = true;
    for (;;) {
        const WaitOutcome w = WaitUntil(ctx.socket.Fd(), POLLIN, deadline, ctx.run->stopFd);
        if (w.status == WaitStatus::Aborted)
            break;
        if (w.status == WaitStatus::Failed) {
            Trace(kTraceNetwork, "Ondr:RTh Recv WaitForSingleOject ret %d for Cnx %d", -1, ctx.cnx);
            break;
        }
        if (w.status == WaitStatus::Deadline) {
            const std::uint32_t now = platform::MonotonicMs();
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
    const std::int64_t over =
        static_cast<std::int64_t>(budget) + static_cast<std::int64_t>(start) - platform::MonotonicMs();
    ctx.delayCredit = static_cast<std::int32_t>(std::llabs(over)) + credit;
    return result;
}

std::uint8_t RunReceiverGenerator(ReceiveContext& ctx) {
    Trace(kTraceThreads,
          ctx.isIPv6 ? "socket IPV6 %d for cnx %d to %s port %d" : "socket IPv4 %d for cnx %d to %s port %d",
          ctx.socket.Fd(), CnxNumber(ctx.cnx), HostText(ctx.peer).c_str(), PortOf(ctx.peer));
    ReceiverCnxStatus& status = StatusOf(ctx);
    status.generatorInUse = 1;
    int result = 0;
    const TrafficGeneratorParameters& g = ctx.record.generator;
    switch (g.generatorType) {
    case 0:
        result = SendLoop(ctx, Source::Law);
        break;
    case 1:
        result = SendLoop(ctx, Source::Generator);
        break;
    case 2: {
        const std::string path = TextString(g.fileName);
        ctx.sourceFile = platform::OpenUserFile(path, O_RDONLY);
        if (ctx.sourceFile < 0) {
            Trace(kTraceGeneral, "Ondr:Can't open source file '%s' (err %d)", path.c_str(), errno);
        } else {
            result = SendLoop(ctx, Source::File);
        }
        break;
    }
    default:
        break;
    }
    ctx.generatorFailed = result == 0;
    status.generatorInUse = 0;
    if (IsUdp(ctx) && g.dscp != 0)
        RemoveDSCPValue(ctx.dscp);
    if (ctx.sourceFile >= 0) {
        Trace(kTraceThreads, "Ondr:Input file for cnx %d has been closed", ctx.cnx);
        ::close(ctx.sourceFile);
        ctx.sourceFile = -1;
    }
    if (!IsUdp(ctx))
        ctx.inUse.store(0);
    return ctx.generatorFailed ? 1 : 0;
}

} // namespace ondara
