#include "main_program/engine/send_loops.h"

#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/engine/cnx_counters.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/deadline_wait.h"
#include "main_program/engine/laws.h"
#include "main_program/engine/net_errors.h"
#include "main_program/engine/packet_pickers.h"
#include "main_program/engine/sender_receive.h"
#include "main_program/engine/throughput_shaper.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"
#include "platform/clock.h"
#include "platform/user_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <netinet/udp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara {

namespace {

constexpr std::uint64_t kNsPerMs = 1'000'000;
constexpr std::uint32_t kNoBufferPauseMs = 10;
// A law that keeps drawing exactly 0.0 (an unknown type, a Gauss law below zero) would never give
// a volume; after this many draws the run has nothing to send.
constexpr int kVolumeDrawAttempts = 1000;
constexpr std::int32_t kHeader = static_cast<std::int32_t>(kTrafficHeaderSize);
// UDP segmentation offload: at most 64 segments in one send, within one IP datagram's length.
constexpr unsigned kGsoMaxSegments = 64;
constexpr std::uint32_t kGsoMaxBytes = 65000;
// At a stop, a TCP packet already partly written is finished if the socket takes the rest within
// this long (or the send time-out, if shorter): its peer then gets whole records. Long enough for
// a slow reader's next read on a busy machine, or a round trip of a long path.
constexpr std::uint64_t kFinishPacketNs = 100'000'000;
constexpr std::uint64_t kFinishRetryNs = 1'000'000;

// The law loop's payload: the send buffer's bytes 0, 1, ..., 255 repeating, from the packet start.
const std::uint8_t* LawPattern() {
    static const auto* pattern = [] {
        static std::uint8_t bytes[kSendBufferSize + 16];
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<std::uint8_t>(i);
        return bytes;
    }();
    return pattern;
}

// The sender's texts for a failed wait and for any other send error, by source.
struct LoopTexts {
    const char* waitFailure;
    const char* otherError;
};

constexpr LoopTexts kTexts[] = {
    {"Ondr:WaitForSingleObject (in WaitForStateSend) err is %d for Cnx %d",
     "Ondr:SendWithLaw WaitForSingleOject err is %d for Cnx %d"},
    {"Ondr:SendWithGenerator WaitForSingleObject WSAGetLastError %d for Cnx %d",
     "Ondr:WaitForSingleObject (in SendWithGenerator) err is %d for Cnx %d"},
    {"Ondr:SendWithFile WaitForSingleOject WSAGetLastError %d for Cnx %d",
     "Ondr:WaitForSingleObject (in SendWithFile) err is %d for Cnx %d"},
};

struct SendOutcome {
    unsigned packets = 0;    // packets whose every byte the kernel took
    std::uint64_t bytes = 0; // every byte the kernel took: a stream may end inside a packet
    SendEnd end = SendEnd::Ok;
    int error = 0;
};

enum class Built { Packets, SkipToPacing, Invalid };

class SendLoop final {
public:
    SendLoop(SendLoopSide& side, const SendLoopSetup& setup)
        : m_side(side), m_setup(setup), m_kind(setup.source), m_header(setup.header) {}

    LoopEnd Run();

private:
    struct Slot {
        std::uint32_t offset;
        std::uint32_t total;
        std::int32_t payload;
    };

    bool Running() const { return m_side.Running(); }
    TrafficGeneratorParameters& Generator() { return *m_setup.generator; }
    NetSocket& Socket() { return *m_setup.socket; }
    platform::UniqueFd& SourceFile() { return *m_setup.sourceFile; }
    void SetUpShaper();
    void SetUpSource();
    bool SourceDone() const;
    Built Build(unsigned limit);
    bool FillPayload(std::uint8_t* body, std::int32_t& payload);
    // Fills a generator packet's body with one byte, unless the arena already holds it there.
    void Fill(std::uint8_t* body, std::uint8_t byte, std::size_t length);
    void WriteHeaders();
    SendOutcome SendPackets();
    // The messages of the batch from slot first on; returns their count.
    unsigned BuildMessages(unsigned first);
    SendOutcome SendDatagrams();
    SendOutcome SendStream();
    // At a stop inside a packet: writes the rest of that packet if the socket takes it in time.
    void FinishPacket(std::size_t& done);
    // Sleeps until the socket takes more; Ok to retry.
    SendEnd WaitWritable(int& error);
    void Account(const SendOutcome& outcome);
    LoopEnd Failed(const SendOutcome& outcome, std::size_t length);
    // False when the side ends the run.
    bool Pace(std::uint32_t t0, std::int32_t total, unsigned events, std::int32_t* delay = nullptr);
    // The shaper lets nothing go before the next millisecond: sleep to it instead of spinning.
    // False when the side ends the run.
    bool WaitNextTick();
    bool EndOfPass();

    SendLoopSide& m_side;
    const SendLoopSetup& m_setup;
    const SendSource m_kind;
    const bool m_header;
    ThroughputShaper m_shaper;
    // Law loop.
    std::uint64_t m_volume = 0;
    std::uint64_t m_sent = 0;
    // Generator.
    std::uint32_t m_count = 0;
    std::uint32_t m_packetsSent = 0;
    // File loop.
    bool m_passFinished = false;
    bool m_filesDone = false;
    std::uint64_t m_remaining = 0;
    // The batch being built: payloads not yet accounted keep the sources' limits.
    Slot m_slots[kMaxBatchPackets] = {};
    unsigned m_slotCount = 0;
    // Whether a full TCP send buffer is worth waiting for with writes before sleeping.
    SpinPolicy m_roomSpin;
    std::size_t m_used = 0;
    std::uint64_t m_pendingPayload = 0;
    mmsghdr m_messages[kMaxBatchPackets] = {};
    iovec m_vectors[kMaxBatchPackets] = {};
    unsigned m_segments[kMaxBatchPackets] = {};
    alignas(cmsghdr) std::uint8_t m_gsoControl[kMaxBatchPackets][CMSG_SPACE(sizeof(std::uint16_t))] = {};
    bool m_gso = true;
    // The arena's first m_filledEnd bytes all hold m_filledByte (generator packets without
    // header): a batch laid out as an earlier one finds its bodies already filled.
    std::size_t m_filledEnd = 0;
    std::uint8_t m_filledByte = 0;
};

void SendLoop::SetUpShaper() {
    TrafficGeneratorParameters& g = Generator();
    const std::int32_t window = m_setup.shaperWindow;
    if (m_setup.shaperAllowed && g.useBitRate != 0 && g.bitRate != 0) {
        if (g.bitRate < 8)
            g.bitRate = 8;
        m_shaper.InitShaper(static_cast<std::uint32_t>(g.bitRate), window, g.adjustDelay != 0, false,
                            m_setup.usedUnit);
    }
    if (m_setup.shaperAllowed && g.usePacketRate != 0 && g.packetRate != 0 && m_setup.udp) {
        if (g.packetRate < 1)
            g.packetRate = 1;
        m_shaper.InitShaper(static_cast<std::uint32_t>(g.packetRate), window, true, true, m_setup.usedUnit);
    }
    m_side.ShaperReady(m_shaper);
}

void SendLoop::SetUpSource() {
    const int number = m_setup.traceNumber;
    const TrafficGeneratorParameters& g = Generator();
    switch (m_kind) {
    case SendSource::Law: {
        double draw = 0.0;
        for (int i = 0; i < kVolumeDrawAttempts && draw == 0.0; ++i)
            draw = DrawLawValue(m_setup.volumeLaw);
        const double whole = std::trunc(draw);
        m_volume = whole >= 18446744073709549568.0 ? UINT64_MAX : static_cast<std::uint64_t>(whole);
        Trace(kTraceThreads, "Ondr:SendWithLaw %f bytes for cnx %d", static_cast<double>(m_volume), number);
        m_side.ShowVolume(m_volume);
        break;
    }
    case SendSource::Generator:
        m_count = g.packetCount == 0 ? UINT32_MAX : static_cast<std::uint32_t>(g.packetCount);
        Trace(kTracePerPacket, "Ondr:SendWithGenerator %d packets for cnx %d", static_cast<int>(m_count),
              number);
        m_side.ShowVolume(UINT64_MAX);
        break;
    case SendSource::File: {
        *m_setup.passesLeft = std::max(g.loopCount, 1);
        *m_setup.pauseMs = FilePassPauseMs(g.loopPause);
        struct stat info {};
        const std::uint64_t size = SourceFile().Valid() && ::fstat(SourceFile().Get(), &info) == 0
                                       ? static_cast<std::uint64_t>(info.st_size)
                                       : 0;
        // In 64 bits: a 32-bit product wraps for large files.
        m_remaining = size * static_cast<std::uint64_t>(*m_setup.passesLeft);
        m_side.ShowVolume(m_remaining);
        break;
    }
    }
}

bool SendLoop::SourceDone() const {
    switch (m_kind) {
    case SendSource::Law:
        return m_sent + m_pendingPayload >= m_volume;
    case SendSource::Generator:
        return m_packetsSent + m_slotCount >= m_count;
    case SendSource::File:
        return m_passFinished || m_filesDone;
    }
    return true;
}

bool SendLoop::FillPayload(std::uint8_t* body, std::int32_t& payload) {
    const int number = m_setup.traceNumber;
    switch (m_kind) {
    case SendSource::Law: {
        const std::uint64_t left = m_volume - m_sent - m_pendingPayload;
        if (static_cast<std::uint64_t>(payload) > left)
            payload = static_cast<std::int32_t>(left);
        std::memcpy(body, LawPattern() + (m_header ? kHeader : 0), static_cast<std::size_t>(payload));
        return true;
    }
    case SendSource::Generator: {
        const std::uint8_t b = m_side.NextFillByte();
        Fill(body, b, static_cast<std::size_t>(payload));
        Trace(kTraceThreads, "Ondr:SendWithGenerator packet filled with char x%x (%c) for cnx %d", b, b,
              number);
        return true;
    }
    case SendSource::File: {
        ssize_t n;
        do {
            n = ::read(SourceFile().Get(), body, static_cast<std::size_t>(payload));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            Trace(kTraceGeneral, "Ondr:Read file cnx %d failed %d", number, errno);
        if (n <= 0) {
            m_passFinished = true;
            return false;
        }
        Trace(kTraceThreads, "Ondr:Read file %d bytes for cnx %d", static_cast<int>(n), number);
        payload = static_cast<std::int32_t>(n);
        return true;
    }
    }
    return false;
}

void SendLoop::Fill(std::uint8_t* body, std::uint8_t byte, std::size_t length) {
    if (m_header) {
        // Headers between the bodies break any run of one byte.
        std::memset(body, byte, length);
        return;
    }
    const auto begin = static_cast<std::size_t>(body - m_setup.buffer);
    const std::size_t end = begin + length;
    if (byte == m_filledByte && end <= m_filledEnd)
        return;
    std::memset(body, byte, length);
    if (byte == m_filledByte && begin <= m_filledEnd) {
        m_filledEnd = end;
    } else if (begin == 0) {
        m_filledByte = byte;
        m_filledEnd = end;
    } else {
        m_filledEnd = std::min(m_filledEnd, begin);
    }
}

Built SendLoop::Build(unsigned limit) {
    m_slotCount = 0;
    m_used = 0;
    m_pendingPayload = 0;
    const std::int32_t header = m_header ? kHeader : 0;
    while (m_slotCount < limit && Running() && !SourceDone()) {
        std::int32_t payload = 0;
        if (m_shaper.ShaperIsActive(1) && m_shaper.ShaperKeepsSize() == 0) {
            auto volume = static_cast<std::int64_t>(
                m_shaper.GetVolume(static_cast<std::uint32_t>(std::max(m_setup.shaperMaxPacket, 0))));
            if (volume != 0 && m_header)
                volume = volume - kHeader <= 0 ? kHeader : volume - kHeader;
            if (volume == 0)
                return m_slotCount == 0 ? Built::SkipToPacing : Built::Packets;
            payload = static_cast<std::int32_t>(std::min<std::int64_t>(volume, kLargestPacketSize - header));
        } else {
            const std::int32_t picked = m_side.NextPacketSize();
            if (picked <= 0) {
                Trace(kTraceGeneral, "Ondr:Packet size %d invalid for cnx %d", 0, m_setup.traceNumber);
                return Built::Invalid;
            }
            // A picked size up to the header's own 14 bytes leaves no payload.
            payload = picked - header;
            if (payload <= 0)
                return Built::Invalid;
        }
        std::uint8_t* packet = m_setup.buffer + m_used;
        if (!FillPayload(packet + header, payload))
            break;
        const auto total = static_cast<std::uint32_t>(payload + header);
        m_slots[m_slotCount++] = {static_cast<std::uint32_t>(m_used), total, payload};
        m_used += total;
        m_pendingPayload += static_cast<std::uint64_t>(payload);
        if (m_used >= kBatchFillLimit)
            break;
    }
    return Built::Packets;
}

void SendLoop::WriteHeaders() {
    if (!m_header)
        return;
    const std::uint32_t now = platform::MonotonicMs();
    for (unsigned i = 0; i < m_slotCount; ++i) {
        const Slot& slot = m_slots[i];
        WriteTrafficHeader(m_setup.buffer + slot.offset, m_setup.magic, (*m_setup.sequence)++, now,
                           static_cast<std::size_t>(slot.payload));
    }
}

SendEnd SendLoop::WaitWritable(int& error) {
    const std::uint64_t deadline = platform::MonotonicNs() + m_setup.sendTimeoutMs * kNsPerMs;
    const WaitOutcome outcome = WaitUntil(Socket().Fd(), POLLOUT, deadline, m_setup.stop);
    switch (outcome.status) {
    case WaitStatus::Ready:
        return SendEnd::Ok;
    case WaitStatus::Deadline:
        return SendEnd::Timeout;
    case WaitStatus::Aborted:
        return SendEnd::Stopped;
    case WaitStatus::Failed:
        error = outcome.error;
        return SendEnd::WaitFailed;
    }
    return SendEnd::WaitFailed;
}

unsigned SendLoop::BuildMessages(unsigned first) {
    socklen_t destinationLength = 0;
    const sockaddr* destination = m_side.Destination(destinationLength);
    unsigned count = 0;
    for (unsigned i = first; i < m_slotCount;) {
        // Packets of one size in a row go as one segmented send: the kernel cuts them into the
        // same datagrams, for a fraction of the per-send cost.
        const std::uint32_t size = m_slots[i].total;
        unsigned k = 1;
        if (m_gso) {
            while (i + k < m_slotCount && k < kGsoMaxSegments && m_slots[i + k].total == size &&
                   (k + 1) * size <= kGsoMaxBytes)
                ++k;
        }
        m_vectors[count] = {m_setup.buffer + m_slots[i].offset, static_cast<std::size_t>(k) * size};
        msghdr& header = m_messages[count].msg_hdr;
        header = {};
        header.msg_name = const_cast<sockaddr*>(destination);
        header.msg_namelen = destinationLength;
        header.msg_iov = &m_vectors[count];
        header.msg_iovlen = 1;
        if (k > 1) {
            header.msg_control = m_gsoControl[count];
            header.msg_controllen = sizeof m_gsoControl[count];
            cmsghdr* c = CMSG_FIRSTHDR(&header);
            c->cmsg_level = SOL_UDP;
            c->cmsg_type = UDP_SEGMENT;
            c->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
            const auto segment = static_cast<std::uint16_t>(size);
            std::memcpy(CMSG_DATA(c), &segment, sizeof segment);
        }
        m_segments[count++] = k;
        i += k;
    }
    return count;
}

SendOutcome SendLoop::SendDatagrams() {
    SendOutcome outcome;
    unsigned messages = BuildMessages(0);
    unsigned done = 0;
    while (done < messages) {
        const IoResult r = Socket().SendMessages(m_messages + done, messages - done);
        if (r.Ok()) {
            for (std::size_t k = 0; k < r.bytes; ++k)
                outcome.packets += m_segments[done++];
            continue;
        }
        if (m_segments[done] > 1 && (r.error == EIO || r.error == EINVAL || r.error == EOPNOTSUPP ||
                                     r.error == ENOPROTOOPT || r.error == EMSGSIZE)) {
            // The path cannot segment: plain datagrams from here on.
            m_gso = false;
            messages = BuildMessages(outcome.packets);
            done = 0;
            continue;
        }
        if (r.error == EAGAIN || r.error == EWOULDBLOCK) {
            outcome.end = WaitWritable(outcome.error);
        } else if (r.error == ENOBUFS || r.error == ENOMEM) {
            outcome.end = m_side.PauseForBuffers(m_kind) ? SendEnd::Ok : SendEnd::Stopped;
        } else {
            outcome.end = SendEnd::Error;
            outcome.error = r.error;
        }
        if (outcome.end != SendEnd::Ok)
            return outcome;
    }
    return outcome;
}

SendOutcome SendLoop::SendStream() {
    SendOutcome outcome;
    std::size_t done = 0;
    // Packets written back to back: a partial write is finished before anything else is sent.
    // Each write hands over at most one largest packet: a longer one holds the socket while it
    // copies, and the writer then also does the work of the acknowledgements that came meanwhile
    // (on loopback, 65,535 B writes carried about a fifth more than writes of the whole batch).
    constexpr auto kWriteLimit = static_cast<std::size_t>(kLargestPacketSize);
    // Room that comes back in smaller pieces than this is not worth spinning for: on a path where
    // every acknowledgement frees a segment or two, a writer that took each piece would never
    // sleep, where one woken when a third of its buffer is free writes rarely and in bulk.
    constexpr std::size_t kRoomWorthSpinning = kWriteLimit / 4;
    // Writes a spin makes before the writer takes its reader for the slower side.
    constexpr unsigned kRoomSpinTries = 3;
    IoResult r;
    std::size_t piece = 0;
    // One write of what is left, counted done as the socket takes it.
    const auto write = [&] {
        piece = std::min(m_used - done, kWriteLimit);
        r = Socket().Send(m_setup.buffer + done, piece);
        if (r.Ok())
            done += r.bytes;
    };
    const auto wouldBlock = [&] { return !r.Ok() && (r.error == EAGAIN || r.error == EWOULDBLOCK); };
    while (done < m_used) {
        write();
        if (r.Ok() && r.bytes == piece)
            continue;
        if (r.Ok() || wouldBlock()) {
            // The send buffer is full. Its room comes back with the acknowledgements of what was
            // written: a writer that retries for a short while takes it as it comes, and the
            // acknowledgements that arrive during its writes are its own to process; a sleeping
            // one leaves that work, and its wake-up, to the side that sends them (on loopback, the
            // receiving thread, the slower one). When the room does not come soon, the policy
            // stops spinning and the thread sleeps until the socket is writable. Room that takes
            // more than a few writes to come means a reader slower than this writer: its spin
            // would keep a core busy with failed writes, where a sleeper wakes to a third of the
            // buffer free; such spins count as finding nothing, so the following waits sleep.
            unsigned tries = 0;
            const bool roomCame = SpinOn(
                m_roomSpin,
                [&] {
                    write();
                    ++tries;
                    return !wouldBlock() && (!r.Ok() || r.bytes >= kRoomWorthSpinning || done == m_used);
                },
                [&] { return !Running() || tries >= kRoomSpinTries; });
            if (roomCame && r.Ok())
                continue;
            if (!roomCame) {
                outcome.end = WaitWritable(outcome.error);
                if (outcome.end != SendEnd::Ok)
                    break;
                continue;
            }
        }
        if (r.error == ENOBUFS || r.error == ENOMEM) {
            outcome.end = m_side.PauseForBuffers(m_kind) ? SendEnd::Ok : SendEnd::Stopped;
        } else {
            outcome.end = SendEnd::Error;
            outcome.error = r.error;
        }
        if (outcome.end != SendEnd::Ok)
            break;
    }
    if (outcome.end == SendEnd::Stopped)
        FinishPacket(done);
    while (outcome.packets < m_slotCount &&
           m_slots[outcome.packets].offset + m_slots[outcome.packets].total <= done)
        ++outcome.packets;
    outcome.bytes = done;
    return outcome;
}

void SendLoop::FinishPacket(std::size_t& done) {
    unsigned i = 0;
    while (i < m_slotCount && m_slots[i].offset + m_slots[i].total <= done)
        ++i;
    if (i == m_slotCount || m_slots[i].offset == done)
        return; // between packets: nothing is cut short
    const std::size_t end = m_slots[i].offset + m_slots[i].total;
    // The stop has signalled the run's stop event: this wait watches the socket and the bound only.
    const std::uint64_t bound =
        std::min<std::uint64_t>(std::uint64_t{m_setup.sendTimeoutMs} * kNsPerMs, kFinishPacketNs);
    const std::uint64_t deadline = platform::MonotonicNs() + bound;
    while (done < end) {
        const IoResult r = Socket().Send(m_setup.buffer + done, end - done);
        if (r.Ok()) {
            done += r.bytes;
            continue;
        }
        if (r.error != EAGAIN && r.error != EWOULDBLOCK)
            return;
        // The socket says it is writable only once a third of its buffer is free, far more than
        // the packet's rest may need behind a slow reader: the write is retried every millisecond.
        const std::uint64_t now = platform::MonotonicNs();
        if (now >= deadline)
            return;
        const WaitStatus status =
            WaitUntil(Socket().Fd(), POLLOUT, std::min(deadline, now + kFinishRetryNs), -1).status;
        if (status != WaitStatus::Ready && status != WaitStatus::Deadline)
            return;
    }
}

SendOutcome SendLoop::SendPackets() {
    for (unsigned i = 0; i < m_slotCount; ++i)
        m_side.BeforeSend(m_slots[i].total);
    if (!Socket().IsDatagram())
        return SendStream();
    SendOutcome outcome = SendDatagrams();
    for (unsigned i = 0; i < outcome.packets; ++i)
        outcome.bytes += m_slots[i].total;
    return outcome;
}

void SendLoop::Account(const SendOutcome& outcome) {
    // Bytes of a packet cut short count as sent (its peer got them); the packet does not.
    const unsigned packets = outcome.packets;
    if (outcome.bytes == 0)
        return;
    const int number = m_setup.traceNumber;
    for (unsigned i = 0; i < packets; ++i) {
        const Slot& slot = m_slots[i];
        switch (m_kind) {
        case SendSource::Law:
            m_sent += static_cast<std::uint64_t>(slot.payload);
            Trace(kTracePerPacket, "Ondr:SendWithLaw %f bytes sent for cnx %d", static_cast<double>(m_sent),
                  number);
            break;
        case SendSource::Generator:
            ++m_packetsSent;
            Trace(kTracePerPacket, "Ondr:SendWithGenerator %d packets sent for cnx %d",
                  static_cast<int>(m_packetsSent), number);
            break;
        case SendSource::File:
            m_remaining -= static_cast<std::uint64_t>(slot.payload);
            break;
        }
    }
    if (m_kind == SendSource::Law)
        m_side.ShowRemaining(m_volume - m_sent);
    else if (m_kind == SendSource::File)
        m_side.ShowRemaining(m_remaining);
    // The header counts as sent bytes.
    m_side.CountSent(outcome.bytes, packets);
}

LoopEnd SendLoop::Failed(const SendOutcome& outcome, std::size_t length) {
    if (outcome.end == SendEnd::Stopped)
        return LoopEnd::Stopped;
    return m_side.Failed({m_kind, outcome.end, outcome.error, m_packetsSent, length});
}

bool SendLoop::Pace(std::uint32_t t0, std::int32_t total, unsigned events, std::int32_t* spent) {
    std::int32_t delay = 0;
    if (m_shaper.ShaperIsActive(1)) {
        m_shaper.AddVolume(t0, total);
        if (m_shaper.ShaperKeepsSize() != 0) {
            delay = m_shaper.GetDelay();
            if (m_kind == SendSource::Generator)
                Trace(kTraceShaper, "GetDelay: %d ", delay);
            // The shaper's delay is counted from the clock now and keeps its mean itself: a
            // credit would pay its lateness twice.
            m_side.PaceFromNow();
        } else {
            delay = m_side.NextDelay();
        }
    } else {
        delay = m_side.NextDelay();
    }
    if (spent != nullptr)
        *spent = delay;
    return m_side.Pace(delay, events);
}

bool SendLoop::WaitNextTick() {
    const WaitOutcome outcome =
        WaitUntilDue(m_side.WatchedFd(), POLLIN, PacingDeadline(platform::MonotonicMs() + 1), m_setup.stop);
    return outcome.status != WaitStatus::Ready || m_side.TakeWaiting();
}

bool SendLoop::EndOfPass() {
    m_passFinished = false;
    if (--*m_setup.passesLeft <= 0) {
        m_filesDone = true;
        return false;
    }
    const std::int32_t pauseMs = *m_setup.pauseMs;
    const std::uint32_t start = platform::MonotonicMs();
    if (pauseMs > 0) {
        const std::uint64_t deadline =
            platform::MonotonicNs() + static_cast<std::uint64_t>(pauseMs) * kNsPerMs;
        while (Running() && TickDifference(platform::MonotonicMs(), start) < pauseMs) {
            if (WaitUntil(-1, 0, deadline, m_setup.stop).status == WaitStatus::Aborted)
                break;
        }
    }
    SourceFile().Reset();
    // A failed reopen ends the next pass at its first read.
    SourceFile().Reset(platform::OpenUserFile(TextString(Generator().fileName), O_RDONLY));
    return true;
}

LoopEnd SendLoop::Run() {
    SetUpShaper();
    SetUpSource();
    const bool mayBatch = m_setup.mayBatch && !m_shaper.ShaperIsActive(1) && m_side.DelayIsAlwaysZero();
    while (Running() && !SourceDone()) {
        const std::uint32_t t0 = platform::MonotonicMs();
        // Only the first send of a TCP run waits for the socket, one packet at a time.
        const unsigned limit = mayBatch && m_side.Writable() ? kMaxBatchPackets : 1;
        const Built built = Build(limit);
        if (built == Built::Invalid && m_slotCount == 0)
            return LoopEnd::Failed;
        if (m_slotCount == 0) {
            if (built == Built::SkipToPacing) {
                std::int32_t delay = 0;
                if (!Pace(t0, 0, 0, &delay))
                    return LoopEnd::Failed;
                if (delay <= 0 && !WaitNextTick())
                    return LoopEnd::Failed;
            } else if (m_kind == SendSource::File && m_passFinished && !EndOfPass()) {
                break;
            }
            continue;
        }
        unsigned events = 0;
        const std::int32_t lastTotal = static_cast<std::int32_t>(m_slots[m_slotCount - 1].total);
        if (!m_side.MaySend(events)) {
            // The packets are skipped; their pacing still runs.
            m_pendingPayload = 0;
            m_slotCount = 0;
            if (!Pace(t0, lastTotal, events))
                return LoopEnd::Failed;
            if (m_kind == SendSource::File && m_passFinished && !EndOfPass())
                break;
            continue;
        }
        WriteHeaders();
        const SendOutcome outcome = SendPackets();
        Account(outcome);
        m_pendingPayload = 0;
        m_slotCount = 0;
        if (outcome.end != SendEnd::Ok)
            return Failed(outcome, static_cast<std::size_t>(lastTotal));
        if (built == Built::Invalid)
            return LoopEnd::Failed;
        if (!Pace(t0, lastTotal, events))
            return LoopEnd::Failed;
        if (m_kind == SendSource::File && m_passFinished && !EndOfPass())
            break;
    }
    return Running() ? LoopEnd::Completed : LoopEnd::Stopped;
}

// A sender connection's side of the loop.
class SenderSide final : public SendLoopSide {
public:
    SenderSide(SendContext& ctx, SendSource source)
        : m_ctx(ctx), m_status(ctx.traffic.SenderStatus[ctx.cnx]) {
        m_setup.source = source;
        m_setup.traceNumber = ctx.cnx + 1;
        m_setup.header = ctx.WithHeader();
        m_setup.magic = SenderMagic;
        m_setup.shaperAllowed = ctx.settings.unitaryMode;
        m_setup.udp = ctx.IsUdp();
        m_setup.mayBatch = true;
        m_setup.volumeLaw = ctx.settings.volumeLaw;
        m_setup.shaperWindow = ctx.settings.shaperWindow;
        m_setup.shaperMaxPacket = ctx.settings.shaperMaxPacket;
        m_setup.usedUnit = ctx.settings.usedUnit;
        m_setup.sendTimeoutMs = ctx.settings.sendTimeoutMs;
        m_setup.stop = ctx.runSignals.stop;
        m_setup.generator = &ctx.Generator();
        m_setup.socket = &ctx.socket;
        m_setup.buffer = ctx.sendBuffer.get();
        m_setup.sourceFile = &ctx.sourceFile;
        m_setup.sequence = &ctx.nextSequence;
        m_setup.passesLeft = &ctx.passesLeft;
        m_setup.pauseMs = &ctx.pauseMs;
    }

    bool Run() {
        const LoopEnd end = RunTrafficLoop(*this, m_setup);
        if (end == LoopEnd::Failed)
            return false;
        // A file run that was stopped did not end in order.
        return m_setup.source != SendSource::File || Running();
    }

    bool Running() const override { return m_status.running.Load() != 0; }
    std::int32_t NextPacketSize() override { return ondara::NextPacketSize(m_ctx); }
    std::uint8_t NextFillByte() override { return ondara::NextFillByte(m_ctx); }
    std::int32_t NextDelay() override { return NextInterPacketDelay(m_ctx); }
    bool DelayIsAlwaysZero() const override { return ondara::DelayIsAlwaysZero(m_ctx); }
    void ShowVolume(std::uint64_t toSend) override {
        m_status.volumeToSend = toSend;
        m_status.remainingVolume = toSend;
    }
    void ShowRemaining(std::uint64_t remaining) override { m_status.remainingVolume = remaining; }
    void ShaperReady(const ThroughputShaper& shaper) override { m_status.resumeShaper.Set(shaper); }
    bool Writable() const override { return m_ctx.writeEnabled; }
    bool MaySend(unsigned& events) override { return WaitForStateSend(m_ctx, events); }
    const sockaddr* Destination(socklen_t& length) override {
        length = m_ctx.destinationLength;
        return reinterpret_cast<const sockaddr*>(&m_ctx.destination);
    }
    void CountSent(std::uint64_t bytes, unsigned packets) override {
        if (packets == 1)
            CountSenderSent(m_ctx.traffic, m_ctx.cnx, static_cast<std::int32_t>(bytes));
        else
            CountSenderSentBatch(m_ctx.traffic, m_ctx.cnx, bytes, packets);
    }
    bool Pace(std::int32_t delayMs, unsigned events) override {
        Recv(m_ctx, delayMs, events);
        return true;
    }
    void PaceFromNow() override { m_ctx.pacer.Reset(); }
    int WatchedFd() const override {
        return m_ctx.socket.Valid() && !m_ctx.peerClosed ? m_ctx.socket.Fd() : -1;
    }
    bool TakeWaiting() override {
        ReceiveWaiting(m_ctx);
        return true;
    }
    bool PauseForBuffers(SendSource source) override {
        if (source == SendSource::Law)
            Trace(kTraceGeneral, "Ondr:WsaSend failed cause WSAENOBUFS on cnx %d ", m_ctx.cnx + 1);
        else if (source == SendSource::File)
            Trace(kTraceGeneral, "Ondr:WsaSend failed cause %d on cnx %d ", kWsaENoBufs, m_ctx.cnx + 1);
        return PauseRun(m_ctx, kNoBufferPauseMs);
    }
    LoopEnd Failed(const SendFailure& failure) override;

private:
    SendContext& m_ctx;
    SenderCnxStatus& m_status;
    SendLoopSetup m_setup;
};

LoopEnd SenderSide::Failed(const SendFailure& failure) {
    const int number = m_ctx.cnx + 1;
    const LoopTexts& texts = kTexts[static_cast<int>(failure.source)];
    switch (failure.end) {
    case SendEnd::Ok:
        return LoopEnd::Completed;
    case SendEnd::Stopped:
        return LoopEnd::Stopped;
    case SendEnd::Timeout:
        if (failure.source == SendSource::Law)
            ReportSenderError(m_ctx, FormatText("Ondr:SendWithLaw timeout for Cnx %d", number));
        else if (failure.source == SendSource::Generator)
            ReportSenderError(m_ctx, FormatText("Ondr:SendWithGenerator timeout for Cnx %d (LS %d RTT %d)",
                                                number, static_cast<int>(failure.packetsSent),
                                                static_cast<int>(m_ctx.nextSequence)));
        else
            ReportSenderError(m_ctx,
                              FormatText("Ondr:SendWithFile WaitForSingleOject timeoutfor Cnx %d", number));
        return LoopEnd::Failed;
    case SendEnd::WaitFailed:
        ReportSenderError(m_ctx, FormatText(texts.waitFailure, WinsockError(failure.error), number));
        return LoopEnd::Failed;
    case SendEnd::Error:
        break;
    }
    const int code = WinsockError(failure.error, m_ctx.socket.IsDatagram());
    if (m_ctx.IsUdp() && code == kWsaEConnReset) {
        // Nobody listens on the port: the reset the receive path reports on a datagram socket.
        HandleReceiveError(m_ctx, failure.error);
        return LoopEnd::Failed;
    }
    if (IsConnectionLoss(code)) {
        ReportSenderError(m_ctx, ConnectionLossMessage("Ondr: ", code, number));
        if (failure.source == SendSource::Law && m_ctx.IsTcp())
            m_status.running = 0;
        return LoopEnd::Failed;
    }
    ReportSenderError(m_ctx, FormatText(texts.otherError, code, number));
    return LoopEnd::Failed;
}

} // namespace

std::int32_t FilePassPauseMs(std::int32_t loopPauseS) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{loopPauseS} * 1000, 0, INT32_MAX));
}

LoopEnd RunTrafficLoop(SendLoopSide& side, const SendLoopSetup& setup) {
    return SendLoop(side, setup).Run();
}

bool SendWithLaw(SendContext& ctx) {
    return SenderSide(ctx, SendSource::Law).Run();
}

bool SendWithGenerator(SendContext& ctx) {
    return SenderSide(ctx, SendSource::Generator).Run();
}

bool SendWithFile(SendContext& ctx) {
    return SenderSide(ctx, SendSource::File).Run();
}

} // namespace ondara
