/*
 * Writes and reads the header at the front of a test packet and checks the sequence of what
 * arrives. CheckDatagram looks at a datagram directly; ParseStream goes through StreamReassembler,
 * whose Feed and Scan cut the byte stream into records for a StreamHandler. Headers found either
 * way reach CheckSequence, and results and payload go to the sink. The expected number and a
 * half-received record persist between calls, so a checker must get one connection's data in order
 * of arrival.
 */
#include "main_program/engine/traffic_header.h"

#include "common/trace.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ondara {

// One set of trace masks and formats per role, so a single Scan serves them all. Scan passes the
// same arguments whatever the set, so each format must keep the number, type and order of its
// fields.
struct StreamReassembler::Texts {
    std::uint32_t noMagicFirstMask; // the check of a receive that was taken in whole
    const char* noMagicFirst;
    std::uint32_t noMagicMask; // the check inside the record loop
    const char* noMagic;
    std::uint32_t lengthMask;
    const char* length;
    std::uint32_t notEnoughMask;
    const char* notEnough;
};

namespace {

const StreamReassembler::Texts kSenderTexts = {kTraceNetwork, "Ondr:Recv no RTT Magic in Cnx %d",
                                               kTraceNetwork, "Ondr:Recv no RTT Magic in Cnx %d",
                                               kTraceThreads, "Ondr:TCP Rtt length %d Seq %d time %d ",
                                               kTraceNetwork, "Ondr:Recv not enough data (%d/%d) for Cnx %d"};

const StreamReassembler::Texts kReceiverTexts = {
    kTraceThreads, "OndRx:Recv no RTT Magic in Cnx %d",
    kTraceNetwork, "Ondr:Recv no RTT Magic in Cnx %d",
    kTraceThreads, "OndRx:TCP Rtt length %d Seq %d time %d ",
    kTraceThreads, "OndRx:Recv not enough data (%d/%d) for Cnx %d"};

const StreamReassembler::Texts kGeneratorTexts = {
    kTraceGeneral, "Ondr:Recv no RTT Magic in Cnx %d",
    kTraceThreads, "Ondr:Recv no RTT Magic in Cnx %d",
    kTraceThreads, "Ondr:TCP Rtt length %d Seq %d time %d ",
    kTraceThreads, "Ondr:Recv not enough data (%d/%d) for Cnx %d"};

// True when the bytes there could be the start of an accepted magic: fewer than four bytes are
// compared as a prefix, so a header cut inside its magic is still waited for.
bool StartsWithMagic(const std::uint8_t* data, std::size_t length, bool acceptReceiverMagic) {
    const std::size_t n = std::min<std::size_t>(length, 4);
    std::uint8_t magic[4];
    std::memcpy(magic, &SenderMagic, sizeof magic);
    if (std::memcmp(data, magic, n) == 0)
        return true;
    if (!acceptReceiverMagic)
        return false;
    std::memcpy(magic, &ReceiverMagic, sizeof magic);
    return std::memcmp(data, magic, n) == 0;
}

int AsInt(std::uint32_t value) {
    return static_cast<int>(value);
}

} // namespace

void WriteTrafficHeader(std::uint8_t* packet, std::uint32_t magic, std::uint32_t sequence,
                        std::uint32_t sendTimeMs, std::size_t payloadSize) {
    // Only the low 16 bits of the payload size are kept, so 65536 would be stored as 0.
    const TrafficHeader header{magic, sequence, sendTimeMs,
                               static_cast<std::uint16_t>(payloadSize & 0xFFFFu)};
    std::memcpy(packet, &header, sizeof header);
}

// Checks the length only; the magic is left to the caller. On false the header is untouched and
// must not be read.
bool ReadTrafficHeader(const std::uint8_t* data, std::size_t length, TrafficHeader& header) {
    if (length < kTrafficHeaderSize)
        return false;
    std::memcpy(&header, data, sizeof header);
    return true;
}

std::int64_t TransitJitter(std::uint32_t arrival, std::uint32_t lastArrival, std::uint32_t sendTime,
                           std::uint32_t lastSendTime) {
    const std::int64_t arrivalGap = TickDifference(arrival, lastArrival);
    const std::int64_t sendGap = TickDifference(sendTime, lastSendTime);
    // Only gaps are compared, so a fixed offset between the two machines' clocks cancels out.
    // Packets sent 20 ms apart that arrive 50 ms apart give 30.
    return std::llabs(arrivalGap - sendGap);
}

StreamReassembler::StreamReassembler() : m_buffer(std::make_unique<std::uint8_t[]>(kReassemblySize)) {}

// Returns how many bytes it dealt with. What is left is the start of an unfinished record, shorter
// than the buffer, which the caller must present again with more data behind it.
std::size_t StreamReassembler::Scan(const std::uint8_t* data, std::size_t size, bool heldBack,
                                    bool& firstCheck, bool acceptReceiverMagic, int cnx, const Texts& texts,
                                    Handler& handler) {
    std::size_t used = 0;
    while (used < size) {
        const std::uint8_t* const at = data + used;
        const std::size_t rest = size - used;
        if (!StartsWithMagic(at, rest, acceptReceiverMagic)) {
            const bool first = firstCheck && !heldBack;
            Trace(first ? texts.noMagicFirstMask : texts.noMagicMask,
                  first ? texts.noMagicFirst : texts.noMagic, cnx + 1);
            // No search for a later header is made: all the remaining bytes go out as raw data,
            // even if a record starts further on.
            handler.Raw(at, rest);
            return size;
        }
        firstCheck = false;
        if (rest < kTrafficHeaderSize)
            break; // a header cut by the stream: the next receive completes it
        TrafficHeader header;
        std::memcpy(&header, at, sizeof header);
        const std::size_t record = kTrafficHeaderSize + header.payloadLength;
        Trace(texts.lengthMask, texts.length, header.payloadLength, AsInt(header.sequence),
              AsInt(header.sendTime));
        // A record is delivered only when complete: with a payload of 100 and 60 payload bytes
        // received so far, the scan stops and starts again at the same header next time.
        if (rest < record || record > kReassemblySize) {
            Trace(texts.notEnoughMask, texts.notEnough, static_cast<int>(rest), header.payloadLength,
                  cnx + 1);
            if (record > kReassemblySize) {
                // Can never complete in the buffer: pass it on as data and look again later.
                handler.Raw(at, rest);
                return size;
            }
            break;
        }
        // The payload pointer leads into the receive chunk or the reassembly buffer, which Feed
        // may shift afterwards, so a handler must use or copy the bytes during the call.
        handler.Record(header, at + kTrafficHeaderSize, header.payloadLength);
        used += record;
    }
    return used;
}

void StreamReassembler::Feed(const std::uint8_t* chunk, std::size_t length, bool acceptReceiverMagic, int cnx,
                             const Texts& texts, Handler& handler) {
    std::uint8_t* const buffer = m_buffer.get();
    bool firstCheck = true;
    if (m_fill == 0) {
        // Nothing pending: records and raw data are taken straight from the receive, through the
        // same window of at most one buffer that copying would give; only the bytes of a record
        // cut by the end of the receive are kept.
        std::size_t begin = 0;
        for (;;) {
            const std::size_t end = std::min(length, begin + kReassemblySize);
            const bool heldBack = end < length;
            // A window with bytes held back is exactly kReassemblySize long, so it holds a
            // complete record or raw data. Scan therefore uses at least one byte and the loop
            // advances.
            begin += Scan(chunk + begin, end - begin, heldBack, firstCheck, acceptReceiverMagic, cnx, texts,
                          handler);
            firstCheck = false;
            if (!heldBack) {
                // The leftover is shorter than one buffer, and a non-zero m_fill sends the next
                // call down the copying path.
                m_fill = length - begin;
                if (m_fill != 0)
                    std::memcpy(buffer, chunk + begin, m_fill);
                return;
            }
        }
    }
    std::size_t taken = 0;
    for (;;) {
        // Bytes that do not fit stay in the chunk until records have been taken out.
        const std::size_t move = std::min(length - taken, kReassemblySize - m_fill);
        if (move != 0)
            std::memcpy(buffer + m_fill, chunk + taken, move);
        m_fill += move;
        taken += move;
        const bool heldBack = taken < length;
        const std::size_t used =
            Scan(buffer, m_fill, heldBack, firstCheck, acceptReceiverMagic, cnx, texts, handler);
        // With 10 bytes pending and 90 arriving, m_fill is 100; a record of 60 leaves 40, which
        // move to the front so that the next header starts at offset 0. The ranges may overlap,
        // hence memmove.
        m_fill -= used;
        if (m_fill != 0 && used != 0)
            std::memmove(buffer, buffer + used, m_fill);
        firstCheck = false;
        if (!heldBack)
            return;
    }
}

// Adapts the reassembler's callbacks to the sender's checks for one ParseStream call; it holds
// references and must not outlive them. All records of one receive share its arrival time.
class SenderEchoChecker::StreamHandler final : public StreamReassembler::Handler {
public:
    StreamHandler(SenderEchoChecker& checker, std::uint32_t arrivalMs, SenderEchoSink& sink)
        : m_checker(checker), m_arrivalMs(arrivalMs), m_sink(sink) {}
    void Raw(const std::uint8_t* data, std::size_t length) override { m_sink.WriteDestination(data, length); }
    void Record(const TrafficHeader& header, const std::uint8_t* payload, std::size_t length) override {
        m_checker.CheckSequence(header, m_arrivalMs, true, m_sink);
        if (length != 0)
            m_sink.WriteDestination(payload, length);
    }

private:
    SenderEchoChecker& m_checker;
    std::uint32_t m_arrivalMs;
    SenderEchoSink& m_sink;
};

void SenderEchoChecker::CheckDatagram(const std::uint8_t* data, std::size_t length, std::uint32_t arrivalMs,
                                      SenderEchoSink& sink) {
    TrafficHeader header;
    // The magic is read only after the length check has filled header. Without an accepted header
    // the whole datagram is written as data.
    if (!ReadTrafficHeader(data, length, header) ||
        (header.magic != SenderMagic && header.magic != ReceiverMagic)) {
        if (length != 0)
            sink.WriteDestination(data, length);
        return;
    }
    CheckSequence(header, arrivalMs, false, sink);
    // A datagram is complete in itself, so the payload size comes from its length and
    // header.payloadLength is not consulted.
    if (length > kTrafficHeaderSize)
        sink.WriteDestination(data + kTrafficHeaderSize, length - kTrafficHeaderSize);
}

void SenderEchoChecker::ParseStream(const std::uint8_t* chunk, std::size_t length, std::uint32_t arrivalMs,
                                    SenderEchoSink& sink) {
    StreamHandler handler(*this, arrivalMs, sink);
    m_stream.Feed(chunk, length, true, m_cnx, kSenderTexts, handler);
}

void SenderEchoChecker::CheckSequence(const TrafficHeader& header, std::uint32_t arrivalMs, bool stream,
                                      SenderEchoSink& sink) {
    if (header.sequence != m_expected) {
        if (stream)
            Trace(kTraceNetwork, "***Ondr:Seq expect %d rcv %d on cnx %d", AsInt(m_expected),
                  AsInt(header.sequence), m_cnx + 1);
        else
            Trace(kTraceNetwork, "Ondr:Seq expect %d rcv %d on cnx %d", AsInt(m_expected),
                  AsInt(header.sequence), m_cnx + 1);
        sink.CountSequenceError();
    } else {
        // Round trip and jitter come from packets in sequence only; after an error the last
        // arrival and send time stay those of the last good packet.
        AccountEchoRtt(header, arrivalMs, sink);
    }
    // The count restarts from what arrived, so a gap is one error however wide. Expecting 5, a
    // received 8 gives one error and 9 is next; a late 6 then gives another, and so does the 9
    // that follows.
    m_expected = header.sequence + 1;
}

void SenderEchoChecker::AccountEchoRtt(const TrafficHeader& header, std::uint32_t arrivalMs,
                                       SenderEchoSink& sink) {
    // Only an echo of our own packets gives a true round trip; a generator's header carries the
    // peer's tick, and the difference is kept as it is.
    const std::int32_t rtt = TickDifference(arrivalMs, header.sendTime);
    if (m_firstEchoSeen) {
        const std::int64_t jitter = TransitJitter(arrivalMs, m_lastArrival, header.sendTime, m_lastSendTime);
        // The difference of two gaps can exceed 32 bits, so it is capped before the cast.
        sink.CountJitter(static_cast<std::int32_t>(std::min<std::int64_t>(jitter, INT32_MAX)));
    }
    sink.CountRtt(rtt);
    m_lastArrival = arrivalMs;
    m_lastSendTime = header.sendTime;
    // The callers let through two magics only, so this one is the sender's own: real echoes set
    // the mark, generated traffic does not.
    if (header.magic != ReceiverMagic) {
        m_echoed = true;
        sink.MarkEchoed();
    }
    m_firstEchoSeen = true;
    sink.MarkFirstEchoSeen();
}

class ReceiverRecordChecker::StreamHandler final : public StreamReassembler::Handler {
public:
    StreamHandler(ReceiverRecordChecker& checker, std::size_t receiveLength, ReceiverRecordSink& sink)
        : m_checker(checker), m_receiveLength(receiveLength), m_sink(sink) {}
    void Raw(const std::uint8_t* data, std::size_t length) override { m_sink.WriteRaw(data, length); }
    void Record(const TrafficHeader& header, const std::uint8_t* payload, std::size_t length) override {
        // The sequence result is needed first, because the sink is told of the record with it
        // before any payload is written.
        const bool inSequence = m_checker.CheckSequence(header, true, m_receiveLength, m_sink);
        m_sink.Record(header, inSequence);
        if (length != 0)
            m_sink.WritePayload(payload, length);
    }

private:
    ReceiverRecordChecker& m_checker;
    std::size_t m_receiveLength;
    ReceiverRecordSink& m_sink;
};

void ReceiverRecordChecker::CheckDatagram(const std::uint8_t* data, std::size_t length,
                                          ReceiverRecordSink& sink) {
    TrafficHeader header;
    if (!ReadTrafficHeader(data, length, header) || header.magic != SenderMagic) {
        if (length != 0)
            sink.WriteRaw(data, length);
        return;
    }
    const bool inSequence = CheckSequence(header, false, length, sink);
    sink.Record(header, inSequence);
    if (length > kTrafficHeaderSize)
        sink.WritePayload(data + kTrafficHeaderSize, length - kTrafficHeaderSize);
}

void ReceiverRecordChecker::ParseStream(const std::uint8_t* chunk, std::size_t length,
                                        ReceiverRecordSink& sink) {
    StreamHandler handler(*this, length, sink);
    // false keeps the receiver's magic from being taken as a header, matching CheckDatagram, which
    // treats such data as raw.
    m_stream.Feed(chunk, length, false, m_cnx, m_kind == Kind::Receiver ? kReceiverTexts : kGeneratorTexts,
                  handler);
}

// Returns whether the number was the expected one, for the caller to hand to sink.Record; an error
// has been counted by then. stream and receiveLength affect the trace alone.
bool ReceiverRecordChecker::CheckSequence(const TrafficHeader& header, bool stream, std::size_t receiveLength,
                                          ReceiverRecordSink& sink) {
    const bool inSequence = header.sequence == m_expected;
    if (!inSequence) {
        const int expected = AsInt(m_expected);
        const int received = AsInt(header.sequence);
        if (!stream && m_kind == Kind::Receiver)
            Trace(kTraceThreads, "OndRx:Seq expect %d rcv %d on cnx %d", expected, received, m_cnx + 1);
        else if (!stream)
            Trace(kTraceNetwork, "Ondr:Seq expect %d rcv %d on cnx %d", expected, received, m_cnx + 1);
        else if (m_kind == Kind::Receiver)
            Trace(kTraceThreads,
                  "OndRx:Seq expect %d rcv %d on cnx %d (Data size received: %d / Size buf 1: %d / Size buf "
                  "2: %d)",
                  expected, received, m_cnx + 1, static_cast<int>(receiveLength), AsInt(m_bufferSize1),
                  AsInt(m_bufferSize2));
        else
            Trace(kTraceThreads, "OndRx:Seq expect %d rcv %d on cnx %d", expected, received, m_cnx + 1);
        sink.CountSequenceError();
    }
    m_expected = header.sequence + 1;
    return inSequence;
}

} // namespace ondara
