// Received traffic: the sender's and the receiver's header checks on datagrams, and the same
// bytes cut into TCP receives for the stream reassembly. Every byte fed must come out again as
// raw data, a header or a payload, or still wait in the reassembly buffer.

#include "fuzz/fuzz_support.h"
#include "main_program/engine/traffic_header.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace ondara;

struct Chunk {
    std::span<const std::uint8_t> bytes;
    std::uint32_t arrivalMs;
};

struct SenderCount final : SenderEchoSink {
    std::size_t written = 0;
    std::size_t records = 0;
    void WriteDestination(const std::uint8_t* data, std::size_t length) override {
        ONDARA_FUZZ_CHECK(length != 0);
        volatile std::uint8_t touch = data[0] ^ data[length - 1]; // every byte handed on is readable
        (void)touch;
        written += length;
    }
    void CountSequenceError() override { ++records; }
    void CountRtt(std::int32_t) override { ++records; }
    void CountJitter(std::int32_t ms) override { ONDARA_FUZZ_CHECK(ms >= 0); }
};

struct ReceiverCount final : ReceiverRecordSink {
    std::size_t raw = 0;
    std::size_t payload = 0;
    std::size_t records = 0;
    void WriteRaw(const std::uint8_t* data, std::size_t length) override {
        ONDARA_FUZZ_CHECK(length != 0);
        volatile std::uint8_t touch = data[0] ^ data[length - 1];
        (void)touch;
        raw += length;
    }
    void WritePayload(const std::uint8_t* data, std::size_t length) override {
        ONDARA_FUZZ_CHECK(length != 0);
        volatile std::uint8_t touch = data[0] ^ data[length - 1];
        (void)touch;
        payload += length;
    }
    void Record(const TrafficHeader& header, bool) override {
        ONDARA_FUZZ_CHECK(header.magic == SenderMagic);
        ++records;
    }
};

// Each chunk is a 16-bit length, a repeat count, a 32-bit arrival tick and that many bytes
// (fewer at the end), taken 1 + repeat times: small inputs reach receives as long as the
// reassembly buffer. Chunks are copied so that reading past one is caught by the sanitizer.
std::vector<std::vector<std::uint8_t>> SplitChunks(fuzz::InputReader& in, std::vector<std::uint32_t>& ticks) {
    constexpr std::size_t kMaxChunk = 2 * kReassemblySize;
    std::vector<std::vector<std::uint8_t>> chunks;
    while (in.Remaining() != 0) {
        const std::uint16_t length = in.Take<std::uint16_t>();
        const std::uint8_t repeat = in.Take<std::uint8_t>();
        ticks.push_back(in.Take<std::uint32_t>());
        const auto bytes = in.Bytes(length);
        std::vector<std::uint8_t> chunk;
        for (int i = 0; i <= repeat && chunk.size() + bytes.size() <= kMaxChunk; ++i) {
            chunk.insert(chunk.end(), bytes.begin(), bytes.end());
        }
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool traced = (fuzz::FormatAllTraceLines(), true);
    (void)traced;
    fuzz::InputReader in(data, size);
    const auto kind = (in.Take<std::uint8_t>() & 1) != 0 ? ReceiverRecordChecker::Kind::Generator
                                                         : ReceiverRecordChecker::Kind::Receiver;
    std::vector<std::uint32_t> ticks;
    const auto chunks = SplitChunks(in, ticks);

    SenderEchoChecker senderDatagrams(3);
    SenderEchoChecker senderStream(3);
    ReceiverRecordChecker receiverDatagrams(5, kind);
    ReceiverRecordChecker receiverStream(5, kind);
    SenderCount senderStreamCount;
    ReceiverCount receiverStreamCount;
    std::size_t fed = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const std::vector<std::uint8_t>& chunk = chunks[i];
        SenderCount datagram;
        senderDatagrams.CheckDatagram(chunk.data(), chunk.size(), ticks[i], datagram);
        ONDARA_FUZZ_CHECK(datagram.written + (datagram.records != 0 ? kTrafficHeaderSize : 0) ==
                          chunk.size());
        ReceiverCount received;
        receiverDatagrams.CheckDatagram(chunk.data(), chunk.size(), received);
        ONDARA_FUZZ_CHECK(received.raw + received.payload + received.records * kTrafficHeaderSize ==
                          chunk.size());

        senderStream.ParseStream(chunk.data(), chunk.size(), ticks[i], senderStreamCount);
        receiverStream.ParseStream(chunk.data(), chunk.size(), receiverStreamCount);
        fed += chunk.size();
        ONDARA_FUZZ_CHECK(senderStream.PendingStreamBytes() <= kReassemblySize);
        ONDARA_FUZZ_CHECK(senderStreamCount.written + senderStreamCount.records * kTrafficHeaderSize +
                              senderStream.PendingStreamBytes() ==
                          fed);
        ONDARA_FUZZ_CHECK(receiverStreamCount.raw + receiverStreamCount.payload +
                              receiverStreamCount.records * kTrafficHeaderSize +
                              receiverStream.PendingStreamBytes() ==
                          fed);
    }
    return 0;
}
