/*
 * Runs the ping loop of a sender connection, with the checksum, build and match helpers it needs.
 * For each request SendWithICMP calls SendEcho, which picks size and fill, numbers the request
 * from counters in the shared traffic state and sends it. The loop then waits for the socket and
 * hands each datagram to ReceiveReply, where MatchEchoReply decides whether it answers the
 * request. The send tick travels inside the request and comes back in the reply, so the round trip
 * needs no table of pending requests.
 */
#include "main_program/engine/icmp_echo.h"

#include "common/trace.h"
#include "main_program/engine/cnx_counters.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/deadline_wait.h"
#include "main_program/engine/packet_pickers.h"
#include "main_program/engine/throughput_shaper.h"
#include "main_program/engine/traffic_state.h"
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace ondara {

namespace {

constexpr std::uint64_t kNsPerMs = 1'000'000;
// The longest request, 65535 + 14 = 65549 bytes, fits in these 65552.
constexpr std::size_t kEchoBufferSize = 65536 + kEchoHeaderSize;
constexpr std::size_t kReplyBufferSize = 65828;

// Adds words low byte first, so the bytes 08 00 count as 0x0008. A sum can be carried on over
// several calls as long as each part before the last has an even length. The 32 bits cannot
// overflow here: they hold 65,537 words of 0xFFFF, and the longest request has 32,775.
std::uint32_t SumWords(const std::uint8_t* data, int length, std::uint32_t sum) {
    int i = 0;
    for (; i + 1 < length; i += 2)
        sum += static_cast<std::uint32_t>(data[i] | (data[i + 1] << 8));
    if (i < length)
        sum += data[i];
    return sum;
}

std::uint16_t Fold(std::uint32_t sum) {
    // The first fold can leave a new carry, which the second takes in: 0x2FFFF becomes 0x10001,
    // then 0x10002, and its low half 0x0002 is complemented to 0xFFFD.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<std::uint16_t>(~sum);
}

struct PingSocket {
    bool ipv6;
    bool raw;
};

// One request; what sendto returns, or -1 for an invalid size.
ssize_t SendEcho(SendContext& ctx, std::uint8_t* buffer, std::uint16_t& identifier) {
    const std::int32_t size = NextPacketSize(ctx);
    // Refused before the counters advance, so an invalid size uses up no identifier or sequence
    // number.
    if (size == 0) {
        Trace(kTraceGeneral, "Ondr:Packet size %d invalid for cnx %d", size, ctx.cnx + 1);
        return -1;
    }
    const bool ipv6 = ctx.IsIPv6();
    const int family = ipv6 ? 1 : 0;
    // What a connection keeps is what went on the wire.
    identifier = static_cast<std::uint16_t>(ctx.traffic.icmpIdentifier[family].fetch_add(1));
    const auto sequence = static_cast<std::uint16_t>(ctx.traffic.icmpSequence[family].fetch_add(1));
    ctx.lastPingSequence = sequence;
    const std::uint8_t fill = NextFillByte(ctx);
    const std::size_t length =
        BuildEchoRequest(buffer, ipv6, identifier, sequence, platform::MonotonicMs(), fill, size);
    std::uint16_t checksum = 0;
    if (ipv6) {
        // The system fills in the ICMPv6 checksum with the source it picks; this one is for the
        // interface the row names.
        in6_addr source{};
        std::memcpy(&source, ctx.settings.binding.ipv6Address.data(), 16);
        const auto& destination = reinterpret_cast<const sockaddr_in6*>(&ctx.destination)->sin6_addr;
        checksum = ICMPv6Checksum(source, destination, buffer, static_cast<int>(length));
    } else {
        checksum = InternetChecksum(buffer, static_cast<int>(length));
    }
    // The sum was taken while these two bytes were still 0 from BuildEchoRequest; stored any
    // earlier, it would have been summed in.
    std::memcpy(buffer + 2, &checksum, 2);
    ssize_t n;
    do {
        // With MSG_DONTWAIT a full socket buffer gives -1 instead of blocking the loop, which must
        // keep noticing a stop. Only an interrupted call is repeated.
        n = ::sendto(ctx.socket.Fd(), buffer, length, MSG_NOSIGNAL | MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr*>(&ctx.destination), ctx.destinationLength);
    } while (n < 0 && errno == EINTR);
    return n;
}

// One datagram from the socket: the send tick of a matching reply, or -1.
std::int64_t ReceiveReply(SendContext& ctx, std::uint8_t* buffer, std::uint16_t identifier, int& ttl,
                          std::string& from) {
    sockaddr_storage source{};
    iovec io{buffer, kReplyBufferSize};
    alignas(cmsghdr) std::uint8_t control[128];
    msghdr message{};
    message.msg_name = &source;
    message.msg_namelen = sizeof source;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do {
        // Linux can report a socket readable and then drop the datagram, for instance on a bad
        // checksum; a blocking read could then outlast the deadline.
        n = ::recvmsg(ctx.socket.Fd(), &message, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        Trace(kTraceGeneral, "recvfrom()");
        return -1;
    }
    const bool raw = ctx.socket.Type() == SOCK_RAW;
    const bool ipv6 = ctx.IsIPv6();
    // Ping sockets deliver no IP header, so their TTL comes as a control message, which
    // SendWithICMP switches on. For raw IPv4 sockets MatchEchoReply takes it from the header
    // instead.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL && c->cmsg_len >= CMSG_LEN(sizeof(int)))
            std::memcpy(&ttl, CMSG_DATA(c), sizeof(int));
    }
    // Raw IPv6 sockets deliver the message without its IP header, so only raw IPv4 has one to
    // skip.
    const std::int64_t tick =
        MatchEchoReply(buffer, static_cast<std::size_t>(n), ipv6, raw && !ipv6, raw, identifier,
                       static_cast<std::uint16_t>(ctx.lastPingSequence), &ttl);
    if (tick >= 0 && !ipv6)
        from = FormatIPv4(reinterpret_cast<const sockaddr_in*>(&source)->sin_addr.s_addr);
    return tick;
}

} // namespace

// A negative length counts as 0, and no data gives 0xFFFF.
std::uint16_t InternetChecksum(const void* data, int length) {
    return Fold(SumWords(static_cast<const std::uint8_t*>(data), std::max(length, 0), 0));
}

int ChecksumBuffer(const void* data, int length) {
    return InternetChecksum(data, length);
}

std::uint16_t ICMPv6Checksum(const in6_addr& source, const in6_addr& destination, const void* message,
                             int length) {
    std::uint8_t pseudo[40] = {};
    std::memcpy(pseudo, &source, 16);
    std::memcpy(pseudo + 16, &destination, 16);
    const auto upper = static_cast<std::uint32_t>(std::max(length, 0));
    // The length goes in most significant byte first: 300 is stored as 00 00 01 2C. Bytes 36 to 38
    // stay zero.
    pseudo[32] = static_cast<std::uint8_t>(upper >> 24);
    pseudo[33] = static_cast<std::uint8_t>(upper >> 16);
    pseudo[34] = static_cast<std::uint8_t>(upper >> 8);
    pseudo[35] = static_cast<std::uint8_t>(upper);
    pseudo[39] = IPPROTO_ICMPV6;
    // An odd message is padded with one zero byte, which SumWords does by adding the last byte alone.
    std::uint32_t sum = SumWords(pseudo, sizeof pseudo, 0);
    sum = SumWords(static_cast<const std::uint8_t*>(message), std::max(length, 0), sum);
    return Fold(sum);
}

std::size_t BuildEchoRequest(std::uint8_t* out, bool ipv6, std::uint16_t identifier, std::uint16_t sequence,
                             std::uint32_t tick, std::uint8_t fill, std::int32_t size) {
    const std::int32_t clamped = std::clamp(size, 0, 65535);
    // All 16 header bytes are cleared whatever the size, so out needs that much room even when the
    // returned length is smaller.
    std::memset(out, 0, kEchoHeaderSize);
    out[0] = ipv6 ? 128 : 8;
    std::memcpy(out + 4, &identifier, 2);
    std::memcpy(out + 6, &sequence, 2);
    std::memcpy(out + 12, &tick, 4);
    // Size 32 writes 30 fill bytes from offset 16 and returns 46.
    if (clamped > 2)
        std::memset(out + kEchoHeaderSize, fill, static_cast<std::size_t>(clamped - 2));
    return static_cast<std::size_t>(clamped) + 14;
}

std::int64_t MatchEchoReply(const std::uint8_t* data, std::size_t length, bool ipv6, bool withIpHeader,
                            bool checkIdentifier, std::uint16_t identifier, std::uint16_t sequence,
                            int* ttl) {
    std::size_t offset = 0;
    if (withIpHeader) {
        // The header length comes from the datagram itself; options make it longer than 20.
        if (length < 20)
            return -1;
        // The low half of the first byte counts 32-bit words: 0x45 gives 5 * 4 = 20 bytes, 0x46
        // gives 24.
        offset = static_cast<std::size_t>(data[0] & 0x0F) * 4;
        if (offset < 20)
            return -1;
        if (ttl != nullptr)
            *ttl = data[8];
    }
    if (length < offset + kEchoHeaderSize)
        return -1;
    const std::uint8_t* icmp = data + offset;
    if (icmp[0] != (ipv6 ? 129 : 0) || icmp[1] != 0)
        return -1;
    std::uint16_t id = 0;
    std::uint16_t seq = 0;
    std::memcpy(&id, icmp + 4, 2);
    std::memcpy(&seq, icmp + 6, 2);
    if ((checkIdentifier && id != identifier) || seq != sequence)
        return -1;
    std::uint32_t tick = 0;
    std::memcpy(&tick, icmp + 12, 4);
    // The unsigned tick widens to 64 bits, so even 0xFFFFFFFF comes back as 4,294,967,295 and
    // cannot be taken for -1.
    return tick;
}

bool SendWithICMP(SendContext& ctx) {
    SenderCnxStatus& status = ctx.traffic.SenderStatus[static_cast<std::size_t>(ctx.cnx)];
    TrafficGeneratorParameters& g = ctx.Generator();
    const int number = ctx.cnx + 1;
    // A packet count of 0 means practically no limit: 4,294,967,295 requests.
    const std::uint32_t count = g.packetCount == 0 ? UINT32_MAX : static_cast<std::uint32_t>(g.packetCount);
    std::uint32_t sent = 0;
    Trace(kTracePerPacket, "Ondr:SendWithICMP %d packets for cnx %d", static_cast<int>(count), number);
    status.volumeToSend = UINT64_MAX;
    status.remainingVolume = UINT64_MAX;
    status.SetNotMeasured();
    ThroughputShaper shaper;
    if (ctx.settings.unitaryMode && g.usePacketRate != 0 && g.packetRate != 0) {
        // g refers to the generator record, so the raised rate is stored there too.
        if (g.packetRate < 1)
            g.packetRate = 1;
        shaper.InitShaper(static_cast<std::uint32_t>(g.packetRate), ctx.settings.shaperWindow, true, true,
                          ctx.settings.usedUnit);
    }
    if (ctx.socket.Type() != SOCK_RAW && !ctx.IsIPv6())
        ctx.socket.SetOption(IPPROTO_IP, IP_RECVTTL, 1);
    std::uint8_t* const request = ctx.sendBuffer.get();
    // The reply area starts behind the longest request, so receiving never overwrites the request.
    std::uint8_t* const reply = ctx.sendBuffer.get() + kEchoBufferSize;
    static_assert(kEchoBufferSize + kReplyBufferSize <= kBatchArenaSize);
    bool selectFailed = false;
    while (status.running.Load() != 0 && sent < count && !selectFailed) {
        const std::uint32_t t0 = platform::MonotonicMs();
        std::uint16_t identifier = 0;
        // Only a request that left is counted; after a failed send the next pass tries again with
        // new numbers.
        if (SendEcho(ctx, request, identifier) != -1) {
            ++sent;
            CountSenderSent(ctx.traffic, ctx.cnx, 0);
            // The delay is the longest wait for a reply, not a pause: a match ends it early, and
            // the next request follows at once unless the shaper holds it back. A negative delay
            // counts as 0.
            const std::int32_t budget = NextInterPacketDelay(ctx);
            // Unrelated datagrams (a raw socket also sees its own requests) leave the deadline as it was.
            const std::uint64_t deadline =
                platform::MonotonicNs() + static_cast<std::uint64_t>(std::max(budget, 0)) * kNsPerMs;
            for (;;) {
                const WaitOutcome outcome =
                    WaitUntilDue(ctx.socket.Fd(), POLLIN, deadline, ctx.runSignals.stop);
                if (outcome.status == WaitStatus::Failed) {
                    Trace(kTraceGeneral, "select()");
                    selectFailed = true;
                    break;
                }
                // A stop leaves the outstanding request counted as neither lost nor answered.
                if (outcome.status == WaitStatus::Aborted)
                    break;
                if (outcome.status == WaitStatus::Deadline) {
                    CountSenderSeqError(ctx.traffic, ctx.cnx);
                    status.echoed = 1;
                    Trace(kTraceGeneral, "Reply[%d] not received: request timeout", static_cast<int>(sent));
                    break;
                }
                int ttl = 0;
                std::string from;
                const std::int64_t tick = ReceiveReply(ctx, reply, identifier, ttl, from);
                // A late reply to an earlier request has an older sequence number and gives -1, so
                // its time is not booked to this request; the wait goes on.
                if (tick != -1) {
                    const std::int32_t rtt =
                        TickDifference(platform::MonotonicMs(), static_cast<std::uint32_t>(tick));
                    if (!ctx.IsIPv6())
                        Trace(kTracePerPacket, "Reply[%d] from: %s: bytes=%d time=%ldms TTL=%d",
                              static_cast<int>(sent), from.c_str(), 65535, static_cast<long>(rtt), ttl);
                    CountRtt(ctx.traffic, ctx.cnx, rtt);
                    status.echoed = 1;
                    CountSenderReceived(ctx.traffic, ctx.cnx, 0);
                    break;
                }
                // A socket kept readable by other traffic must not hold the loop past the
                // deadline.
                if (platform::MonotonicNs() >= deadline)
                    break; // unanswered, not counted
            }
        }
        if (shaper.ShaperIsActive(1)) {
            shaper.AddVolume(t0, 0);
            const std::uint64_t deadline =
                platform::MonotonicNs() +
                static_cast<std::uint64_t>(std::max(shaper.GetDelay(), 0)) * kNsPerMs;
            // With no descriptor and no events this is a plain sleep that the stop signal can cut
            // short.
            WaitUntilDue(-1, 0, deadline, ctx.runSignals.stop);
        }
    }
    return true;
}

} // namespace ondara
