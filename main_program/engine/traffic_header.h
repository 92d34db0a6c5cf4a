#pragma once

// The 14-byte header a send loop puts at the start of each packet, and the checks of what comes
// back: sequence, round-trip time, jitter, and the reassembly of a TCP stream into header records.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ondara {

static_assert(std::endian::native == std::endian::little, "the wire format is little-endian");

inline constexpr std::uint32_t SenderMagic = 0x41548754u;   // 54 87 54 41 on the wire
inline constexpr std::uint32_t ReceiverMagic = 0x41548897u; // 97 88 54 41 on the wire
inline constexpr std::size_t kTrafficHeaderSize = 14;
inline constexpr std::size_t kReassemblySize = 65536;

#pragma pack(push, 1)
struct TrafficHeader {
    std::uint32_t magic;
    std::uint32_t sequence;      // per-run packet number, wraps modulo 2^32
    std::uint32_t sendTime;      // the writer's millisecond tick just before the send
    std::uint16_t payloadLength; // bytes after the header, low 16 bits
};
#pragma pack(pop)
static_assert(sizeof(TrafficHeader) == kTrafficHeaderSize);
static_assert(offsetof(TrafficHeader, magic) == 0 && offsetof(TrafficHeader, sequence) == 4 &&
              offsetof(TrafficHeader, sendTime) == 8 && offsetof(TrafficHeader, payloadLength) == 12);

// Writes the header into the first 14 bytes of packet; payloadSize is cut to its low 16 bits.
void WriteTrafficHeader(std::uint8_t* packet, std::uint32_t magic, std::uint32_t sequence,
                        std::uint32_t sendTimeMs, std::size_t payloadSize);
// Reads a header from the first 14 bytes; false (and nothing read) when fewer bytes are there.
bool ReadTrafficHeader(const std::uint8_t* data, std::size_t length, TrafficHeader& header);

// Difference of two millisecond ticks as a signed value (the ticks wrap at 2^32).
inline std::int32_t TickDifference(std::uint32_t later, std::uint32_t earlier) {
    return static_cast<std::int32_t>(later - earlier);
}

// |(arrival - last arrival) - (send time - last send time)|, each difference a signed 32-bit tick
// difference, so a packet that overtook its predecessor gives a small positive jitter, never a
// wrapped one (RFC 3550 section 6.4.1, the transit difference D(i-1, i), without smoothing).
std::int64_t TransitJitter(std::uint32_t arrival, std::uint32_t lastArrival, std::uint32_t sendTime,
                           std::uint32_t lastSendTime);

// Reassembles a TCP byte stream into header records in a 65,536-byte buffer kept across receives.
// A header cut anywhere by the stream is completed by the next receive. Bytes that cannot start a
// record (no accepted magic) are handed on raw and the next record is looked for at the start of a
// later receive; a receive that does not fit behind an incomplete record is held back and moved in
// as records are taken out. A header announcing a record longer than the buffer cannot complete and
// is handed on raw. Nothing is ever read beyond the bytes received.
class StreamReassembler final {
public:
    struct Texts; // trace lines of one kind of checker

    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void Raw(const std::uint8_t* data, std::size_t length) = 0;
        virtual void Record(const TrafficHeader& header, const std::uint8_t* payload, std::size_t length) = 0;
    };

    StreamReassembler();
    StreamReassembler(const StreamReassembler&) = delete;
    StreamReassembler& operator=(const StreamReassembler&) = delete;

    void Feed(const std::uint8_t* chunk, std::size_t length, bool acceptReceiverMagic, int cnx,
              const Texts& texts, Handler& handler);
    std::size_t Fill() const { return m_fill; }
    void Reset() { m_fill = 0; }

private:
    // Takes the records and raw data of size bytes from data; returns the bytes taken (the rest
    // is a cut header or record).
    static std::size_t Scan(const std::uint8_t* data, std::size_t size, bool heldBack, bool& firstCheck,
                            bool acceptReceiverMagic, int cnx, const Texts& texts, Handler& handler);

    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_fill = 0;
};

// What the sender's checks report; the send thread forwards it to its counters and status record.
class SenderEchoSink {
public:
    virtual ~SenderEchoSink() = default;
    virtual void WriteDestination(const std::uint8_t* /*data*/, std::size_t /*length*/) {}
    virtual void CountSequenceError() {}
    virtual void CountRtt(std::int32_t /*ms*/) {}
    virtual void CountJitter(std::int32_t /*ms*/) {} // at most 2^31 - 1
    virtual void MarkEchoed() {}                     // a record of our own (not ReceiverMagic) came back
    virtual void MarkFirstEchoSeen() {}              // the first header was accounted
};

// The sender's checks of echoes and generator traffic: both magics, timing from in-sequence headers
// only. One per connection and run; byte and packet counting stay with the caller.
class SenderEchoChecker final {
public:
    explicit SenderEchoChecker(int cnx) : m_cnx(cnx) {}

    // One UDP datagram of length bytes, received at arrivalMs.
    void CheckDatagram(const std::uint8_t* data, std::size_t length, std::uint32_t arrivalMs,
                       SenderEchoSink& sink);
    // One TCP receive of length bytes, received at arrivalMs.
    void ParseStream(const std::uint8_t* chunk, std::size_t length, std::uint32_t arrivalMs,
                     SenderEchoSink& sink);

    std::uint32_t ExpectedSequence() const { return m_expected; }
    bool FirstEchoSeen() const { return m_firstEchoSeen; }
    bool Echoed() const { return m_echoed; }
    std::size_t PendingStreamBytes() const { return m_stream.Fill(); }

private:
    class StreamHandler;
    void CheckSequence(const TrafficHeader& header, std::uint32_t arrivalMs, bool stream,
                       SenderEchoSink& sink);
    void AccountEchoRtt(const TrafficHeader& header, std::uint32_t arrivalMs, SenderEchoSink& sink);

    int m_cnx;
    std::uint32_t m_expected = 0;
    std::uint32_t m_lastSendTime = 0;
    std::uint32_t m_lastArrival = 0;
    bool m_firstEchoSeen = false;
    bool m_echoed = false;
    StreamReassembler m_stream;
};

// What the receiver's checks report. Raw data (no header) and header payloads come separately:
// the caller decides by its mode which of them go to its destination file.
class ReceiverRecordSink {
public:
    virtual ~ReceiverRecordSink() = default;
    virtual void WriteRaw(const std::uint8_t* /*data*/, std::size_t /*length*/) {}
    virtual void WritePayload(const std::uint8_t* /*data*/, std::size_t /*length*/) {}
    virtual void CountSequenceError() {}
    // Every complete header record after its sequence check: the caller sets its first-record mark
    // and accounts the transit time (TransitJitter).
    virtual void Record(const TrafficHeader& /*header*/, bool /*inSequence*/) {}
};

// The receiver's checks: only SenderMagic starts a record. The echoing/absorbing receiver and the
// receiver's generator differ only in their trace lines.
class ReceiverRecordChecker final {
public:
    enum class Kind { Receiver, Generator };

    ReceiverRecordChecker(int cnx, Kind kind) : m_cnx(cnx), m_kind(kind) {}

    void CheckDatagram(const std::uint8_t* data, std::size_t length, ReceiverRecordSink& sink);
    void ParseStream(const std::uint8_t* chunk, std::size_t length, ReceiverRecordSink& sink);

    // Lengths of the first two receive buffers, shown in the stream's sequence trace.
    void SetReceiveBufferSizes(std::uint32_t first, std::uint32_t second) {
        m_bufferSize1 = first;
        m_bufferSize2 = second;
    }
    std::uint32_t ExpectedSequence() const { return m_expected; }
    std::size_t PendingStreamBytes() const { return m_stream.Fill(); }

private:
    class StreamHandler;
    bool CheckSequence(const TrafficHeader& header, bool stream, std::size_t receiveLength,
                       ReceiverRecordSink& sink);

    int m_cnx;
    Kind m_kind;
    std::uint32_t m_expected = 0;
    std::uint32_t m_bufferSize1 = 65536;
    std::uint32_t m_bufferSize2 = 65536;
    StreamReassembler m_stream;
};

} // namespace ondara
