/*
 * Checks the 14-byte traffic header and the two checkers that read it, SenderEchoChecker for
 * echoes coming back to a sender and ReceiverRecordChecker for records arriving at a receiver.
 * Packet builds test input with the real WriteTrafficHeader, and the checkers report to SenderLog
 * or ReceiverLog, whose contents the tests compare. CheckDatagram takes one whole datagram, while
 * ParseStream takes arbitrary pieces of a byte stream and keeps an unfinished record until later
 * calls complete it. A checker therefore carries state, the expected sequence and the pending
 * bytes, from call to call, and its input must arrive in order.
 */
#include "main_program/engine/traffic_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace ondara {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fills the whole buffer first and then writes the header over its first 14 bytes, so a payload of
// 0 gives a bare header. A different fill per record shows whose payload came out.
Bytes Packet(std::uint32_t magic, std::uint32_t sequence, std::uint32_t sendTime, std::size_t payload,
             std::uint8_t fill = 'p') {
    Bytes packet(kTrafficHeaderSize + payload, fill);
    WriteTrafficHeader(packet.data(), magic, sequence, sendTime, payload);
    return packet;
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Keeps what the checker reports, in call order. A sample that was not taken is simply absent from
// rtt or jitter, so their sizes show which headers were used for timing.
struct SenderLog final : SenderEchoSink {
    Bytes written;
    int sequenceErrors = 0;
    std::vector<std::int32_t> rtt;
    std::vector<std::int32_t> jitter;
    bool echoed = false;
    bool firstEchoSeen = false;
    void WriteDestination(const std::uint8_t* data, std::size_t length) override {
        written.insert(written.end(), data, data + length);
    }
    void CountSequenceError() override { ++sequenceErrors; }
    void CountRtt(std::int32_t ms) override { rtt.push_back(ms); }
    void CountJitter(std::int32_t ms) override { jitter.push_back(ms); }
    void MarkEchoed() override { echoed = true; }
    void MarkFirstEchoSeen() override { firstEchoSeen = true; }
};

// Raw data and payloads go to separate buffers, so a test can tell whether bytes were recognised
// as a record or passed on as plain data. Headers of recognised records appear in neither; they
// show up as an entry in sequences.
struct ReceiverLog final : ReceiverRecordSink {
    Bytes raw;
    Bytes payload;
    int sequenceErrors = 0;
    std::vector<std::uint32_t> sequences;
    std::vector<bool> inSequence;
    void WriteRaw(const std::uint8_t* data, std::size_t length) override {
        raw.insert(raw.end(), data, data + length);
    }
    void WritePayload(const std::uint8_t* data, std::size_t length) override {
        payload.insert(payload.end(), data, data + length);
    }
    void CountSequenceError() override { ++sequenceErrors; }
    void Record(const TrafficHeader& header, bool ok) override {
        sequences.push_back(header.sequence);
        inSequence.push_back(ok);
    }
};

TEST(TrafficHeaderTest, BytesOnTheWire) {
    struct Case {
        std::uint32_t magic;
        std::uint32_t sequence;
        std::uint32_t sendTime;
        std::size_t payload;
        Bytes expected;
    };
    // Fields are little-endian: magic, sequence and send time of four bytes each, then a two-byte
    // payload length. So 1446, which is 0x05A6, becomes A6 05, and 0x12345 is cut to 0x2345 and
    // becomes 45 23.
    const Case cases[] = {
        {SenderMagic, 0, 0, 0, {0x54, 0x87, 0x54, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {ReceiverMagic,
         0x01020304,
         0x0A0B0C0D,
         1446,
         {0x97, 0x88, 0x54, 0x41, 0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A, 0xA6, 0x05}},
        // The payload length keeps its low 16 bits only.
        {SenderMagic,
         0xFFFFFFFF,
         0x80000000,
         0x12345,
         {0x54, 0x87, 0x54, 0x41, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x45, 0x23}},
    };
    for (const Case& c : cases) {
        // The two extra bytes of 0xEE are a guard: the first would change if the writer went past
        // the header.
        Bytes packet(kTrafficHeaderSize + 2, 0xEE);
        WriteTrafficHeader(packet.data(), c.magic, c.sequence, c.sendTime, c.payload);
        EXPECT_EQ(Bytes(packet.begin(), packet.begin() + kTrafficHeaderSize), c.expected);
        EXPECT_EQ(packet[kTrafficHeaderSize], 0xEE) << "the header writes 14 bytes only";
        TrafficHeader header;
        ASSERT_TRUE(ReadTrafficHeader(packet.data(), kTrafficHeaderSize, header));
        EXPECT_EQ(header.magic, c.magic);
        EXPECT_EQ(header.sequence, c.sequence);
        EXPECT_EQ(header.sendTime, c.sendTime);
        EXPECT_EQ(header.payloadLength, c.payload & 0xFFFF);
    }
    TrafficHeader header{};
    // One byte short of a header, so it must be refused.
    const Bytes shortPacket(13, 0x54);
    EXPECT_FALSE(ReadTrafficHeader(shortPacket.data(), shortPacket.size(), header));
}

// Jitter is the absolute difference between the arrival gap and the send gap, each taken as a
// signed 32-bit value. In the first case the gaps are 25 and 20, which gives 5.
TEST(TrafficHeaderTest, TransitJitterUsesSignedTickDifferences) {
    struct Case {
        std::uint32_t arrival, lastArrival, sendTime, lastSendTime;
        std::int64_t jitter;
    };
    // In the wrapped case the arrival gap is 0x20, or 32, against a send gap of 30. For the
    // overtaking packet it is 1 - (-10) = 11. The last case is 2147483647 + 2147483648, which
    // needs the 64-bit result.
    const Case cases[] = {
        {1035, 1010, 1020, 1000, 5},
        {1050, 1035, 1040, 1020, 5},
        {1000, 1000, 1000, 1000, 0},
        {0x00000010, 0xFFFFFFF0, 0x0000001E, 0x00000000, 2}, // arrival tick wrapped
        {2001, 2000, 1990, 2000, 11},                        // overtook its predecessor
        {0x7FFFFFFF, 0, 0x80000000, 0, 0xFFFFFFFFLL},        // largest gap, not wrapped
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransitJitter(c.arrival, c.lastArrival, c.sendTime, c.lastSendTime), c.jitter)
            << c.arrival << " " << c.lastArrival << " " << c.sendTime << " " << c.lastSendTime;
}

TEST(SenderEchoCheckerTest, EchoedRunGivesRttAndJitter) {
    struct Echo {
        std::uint32_t sequence, sendTime, arrival;
    };
    // Round trips are arrival minus send time: 10, 15 and 10. The arrival gaps of 25 and 15
    // against send gaps of 20 give a jitter of 5 twice; the first echo has no predecessor and
    // gives none.
    const Echo echoes[] = {{0, 1000, 1010}, {1, 1020, 1035}, {2, 1040, 1050}};
    SenderEchoChecker checker(0);
    SenderLog log;
    for (const Echo& e : echoes) {
        const Bytes packet = Packet(SenderMagic, e.sequence, e.sendTime, 6);
        checker.CheckDatagram(packet.data(), packet.size(), e.arrival, log);
    }
    EXPECT_EQ(log.rtt, (std::vector<std::int32_t>{10, 15, 10}));
    EXPECT_EQ(log.jitter, (std::vector<std::int32_t>{5, 5}));
    EXPECT_EQ(log.sequenceErrors, 0);
    EXPECT_TRUE(log.echoed);
    EXPECT_TRUE(log.firstEchoSeen);
    EXPECT_EQ(log.written, Bytes(18, 'p')) << "payloads only, headers are not written";
    EXPECT_EQ(checker.ExpectedSequence(), 3u);
}

TEST(SenderEchoCheckerTest, LostDatagramCountsOneErrorAndNoRtt) {
    SenderEchoChecker checker(0);
    SenderLog log;
    // Sequence 4 is missing. When 5 arrives the checker counts one error and expects 6 next, so a
    // single loss does not make the following datagrams count as errors too.
    const std::uint32_t sequences[] = {0, 1, 2, 3, 5, 6};
    for (std::uint32_t s : sequences) {
        const Bytes packet = Packet(SenderMagic, s, 100 * s, 0);
        checker.CheckDatagram(packet.data(), packet.size(), 100 * s + 7, log);
    }
    EXPECT_EQ(log.sequenceErrors, 1);
    EXPECT_EQ(log.rtt.size(), 5u) << "sequence 5 gives no sample, 6 is in sequence again";
    // Jitter of 6 is taken against 3, the last accounted header.
    EXPECT_EQ(log.jitter, (std::vector<std::int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(checker.ExpectedSequence(), 7u);
}

TEST(SenderEchoCheckerTest, RawAndGeneratorDatagrams) {
    SenderEchoChecker checker(3);
    SenderLog log;
    // 13 bytes that start with a magic are raw data: written whole, nothing checked.
    Bytes shortOne = Packet(SenderMagic, 9, 0, 0);
    // One byte less than a header. Had its sequence of 9 been read, it would have counted as an
    // error.
    shortOne.resize(13);
    checker.CheckDatagram(shortOne.data(), shortOne.size(), 50, log);
    EXPECT_EQ(log.written, shortOne);
    EXPECT_EQ(log.sequenceErrors, 0);
    EXPECT_TRUE(log.rtt.empty());
    const Bytes noMagic = Text("plain datagram without header");
    // Long enough to hold a header, so this one is turned down for its magic and not for its
    // length.
    checker.CheckDatagram(noMagic.data(), noMagic.size(), 51, log);
    EXPECT_EQ(log.written.size(), shortOne.size() + noMagic.size());
    // A generator's header is used for timing but the connection is not echoed.
    const Bytes generated = Packet(ReceiverMagic, 0, 10, 2);
    // Sequence 0 still gives a round trip of 30 - 10 = 20, so the two raw datagrams before it did
    // not move the expected sequence.
    checker.CheckDatagram(generated.data(), generated.size(), 30, log);
    EXPECT_EQ(log.rtt, (std::vector<std::int32_t>{20}));
    EXPECT_FALSE(log.echoed);
    EXPECT_TRUE(log.firstEchoSeen);
}

// A stream of records of several payload sizes (0 included), mixing both magics.
Bytes RecordStream(std::uint32_t firstMagic, std::uint32_t otherMagic, int records) {
    Bytes stream;
    for (int i = 0; i < records; ++i) {
        // Gives payloads of 0, 37, 24, 11, 48 and 35 bytes for the first six records, so a header
        // is followed directly by the next one at the very start.
        const std::size_t payload = static_cast<std::size_t>((i * 37) % 50);
        // Records 2, 5 and so on carry the other magic.
        const Bytes p =
            Packet(i % 3 == 2 ? otherMagic : firstMagic, static_cast<std::uint32_t>(i),
                   static_cast<std::uint32_t>(1000 + 10 * i), payload, static_cast<std::uint8_t>('a' + i));
        stream.insert(stream.end(), p.begin(), p.end());
    }
    return stream;
}

// The payload bytes that RecordStream puts in, without headers. The size formula and the fill must
// stay the same as there.
Bytes PayloadsOf(int records) {
    Bytes payloads;
    for (int i = 0; i < records; ++i)
        payloads.insert(payloads.end(), static_cast<std::size_t>((i * 37) % 50),
                        static_cast<std::uint8_t>('a' + i));
    return payloads;
}

TEST(StreamReassemblyTest, SenderRecordsSplitAtEveryByte) {
    constexpr int kRecords = 6;
    const Bytes stream = RecordStream(SenderMagic, ReceiverMagic, kRecords);
    // The six records make 84 header bytes and 155 payload bytes, so the cut moves from 1 to 238
    // and falls inside each header and each longer payload, as well as exactly between records.
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        SenderEchoChecker checker(0);
        SenderLog log;
        checker.ParseStream(stream.data(), cut, 2000, log);
        checker.ParseStream(stream.data() + cut, stream.size() - cut, 2000, log);
        ASSERT_EQ(log.written, PayloadsOf(kRecords)) << "cut at " << cut;
        ASSERT_EQ(log.sequenceErrors, 0) << "cut at " << cut;
        // One round trip per record shows that no header was skipped or read twice, and that both
        // magics are accepted here.
        ASSERT_EQ(log.rtt.size(), static_cast<std::size_t>(kRecords)) << "cut at " << cut;
        ASSERT_EQ(checker.PendingStreamBytes(), 0u);
    }
}

TEST(StreamReassemblyTest, ReceiverRecordsFedByteByByteAndSplitTwice) {
    constexpr int kRecords = 5;
    const Bytes stream = RecordStream(SenderMagic, SenderMagic, kRecords);
    {
        ReceiverRecordChecker checker(0, ReceiverRecordChecker::Kind::Receiver);
        ReceiverLog log;
        // With one byte per call, even the first bytes of a magic must be held until enough have
        // arrived to decide. Writing them out early would leave them in raw.
        for (std::uint8_t byte : stream)
            checker.ParseStream(&byte, 1, log);
        EXPECT_EQ(log.payload, PayloadsOf(kRecords));
        EXPECT_TRUE(log.raw.empty());
        EXPECT_EQ(log.sequences, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    }
    // The first record is a bare header and the second header ends at byte 28, so the first cut
    // falls in one of these headers or early in the second payload. The second cut then walks
    // through the rest in steps of 7, starting with a middle piece of a single byte.
    for (std::size_t a = 1; a < 40; ++a) {
        for (std::size_t b = a + 1; b < stream.size(); b += 7) {
            ReceiverRecordChecker checker(0, ReceiverRecordChecker::Kind::Generator);
            ReceiverLog log;
            checker.ParseStream(stream.data(), a, log);
            checker.ParseStream(stream.data() + a, b - a, log);
            checker.ParseStream(stream.data() + b, stream.size() - b, log);
            ASSERT_EQ(log.payload, PayloadsOf(kRecords)) << a << " " << b;
            ASSERT_TRUE(log.raw.empty()) << a << " " << b;
            ASSERT_EQ(log.sequenceErrors, 0);
        }
    }
}

TEST(StreamReassemblyTest, DataWithoutHeaderIsWrittenRawInOrder) {
    ReceiverRecordChecker checker(0, ReceiverRecordChecker::Kind::Receiver);
    ReceiverLog log;
    const Bytes a = Text("abcde");
    // The text does not begin like a magic, so there is no reason to wait for more bytes.
    checker.ParseStream(a.data(), a.size(), log);
    EXPECT_EQ(log.raw, a) << "a short receive that cannot start a header is not held";
    // A record after raw data is found again at the start of a receive.
    const Bytes record = Packet(SenderMagic, 0, 0, 3, 'x');
    checker.ParseStream(record.data(), record.size(), log);
    EXPECT_EQ(log.payload, Bytes(3, 'x'));
    // The receiver takes only SenderMagic: a generator's record is data.
    const Bytes foreign = Packet(ReceiverMagic, 1, 0, 3, 'y');
    // The whole 17 bytes go out as raw data, header included, and no sequence is recorded for
    // them.
    checker.ParseStream(foreign.data(), foreign.size(), log);
    Bytes expectedRaw = a;
    expectedRaw.insert(expectedRaw.end(), foreign.begin(), foreign.end());
    EXPECT_EQ(log.raw, expectedRaw);
    EXPECT_EQ(log.sequences.size(), 1u);
}

TEST(StreamReassemblyTest, TwoRecordsInOneReceiveAndFirstSequenceFive) {
    ReceiverRecordChecker checker(2, ReceiverRecordChecker::Kind::Receiver);
    ReceiverLog log;
    Bytes chunk = Packet(SenderMagic, 5, 0, 4);
    const Bytes second = Packet(SenderMagic, 6, 0, 4);
    chunk.insert(chunk.end(), second.begin(), second.end());
    // The first record is 5 where 0 is expected: it counts as an error, is still recorded, and
    // makes 6 the next expected sequence. The second record in the same call is then in order.
    checker.ParseStream(chunk.data(), chunk.size(), log);
    EXPECT_EQ(log.sequenceErrors, 1);
    EXPECT_EQ(log.inSequence, (std::vector<bool>{false, true}));
    EXPECT_EQ(checker.ExpectedSequence(), 7u);
}

TEST(StreamReassemblyTest, FullBufferHoldsTheRestOfTheReceiveBack) {
    // Records of 60,014 bytes received in chunks of 65,536: each chunk overfills the buffer.
    constexpr int kRecords = 4;
    Bytes stream;
    for (int i = 0; i < kRecords; ++i) {
        const Bytes p =
            Packet(SenderMagic, static_cast<std::uint32_t>(i), 0, 60000, static_cast<std::uint8_t>('A' + i));
        stream.insert(stream.end(), p.begin(), p.end());
    }
    ReceiverRecordChecker checker(0, ReceiverRecordChecker::Kind::Receiver);
    ReceiverLog log;
    // The first chunk holds record 0 and 5,522 bytes of record 1. With the next chunk that makes
    // 71,058 bytes, more than the buffer takes, so the rest must wait until a finished record has
    // made room.
    for (std::size_t at = 0; at < stream.size(); at += kReassemblySize)
        checker.ParseStream(stream.data() + at, std::min(kReassemblySize, stream.size() - at), log);
    EXPECT_EQ(log.sequences, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(log.payload.size(), 4u * 60000u);
    // Payloads are joined without their headers, so index 60000 is the first payload byte of
    // record 1.
    EXPECT_EQ(log.payload[60000], 'B');
    EXPECT_TRUE(log.raw.empty());
}

TEST(StreamReassemblyTest, RecordLongerThanTheBufferIsPassedOnAsData) {
    ReceiverRecordChecker checker(0, ReceiverRecordChecker::Kind::Receiver);
    ReceiverLog log;
    Bytes header(kTrafficHeaderSize);
    // The largest length the field can hold, plus the 14 header bytes, is 13 more than the buffer
    // size. Waiting for such a record to be complete would never end.
    WriteTrafficHeader(header.data(), SenderMagic, 0, 0, 65535); // 65,549 bytes: never fits
    Bytes chunk = header;
    chunk.resize(kReassemblySize, 'z');
    checker.ParseStream(chunk.data(), chunk.size(), log);
    // These 13 bytes bring the total to the full 65,549 the header announces, and still no record
    // may be reported: all of it is raw data, the header included.
    checker.ParseStream(chunk.data() + kTrafficHeaderSize, 13, log);
    EXPECT_EQ(log.raw.size(), chunk.size() + 13);
    EXPECT_TRUE(log.sequences.empty());
    EXPECT_EQ(checker.PendingStreamBytes(), 0u);
}

// Random streams of headers, cut headers, lengths and noise in random chunks: every byte comes out
// exactly once, as raw data, a header or a payload, or is still waiting in the buffer.
TEST(StreamReassemblyTest, HostileStreamsLoseAndInventNoByte) {
    // The fixed seed keeps the rounds repeatable, so the round number in a failure message is
    // enough to find the stream again.
    std::mt19937 random(20240611);
    for (int round = 0; round < 200; ++round) {
        Bytes stream;
        while (stream.size() < 200000) {
            switch (random() % 4) {
            case 0: {
                // One payload in three is between 65,496 and 65,535 bytes. That range lies around
                // 65,522, the payload which together with its header makes exactly 65,536 bytes.
                const std::size_t payload = random() % 3 == 0 ? 65535 - random() % 40 : random() % 3000;
                Bytes p = Packet(SenderMagic, random() % 4, random(), payload);
                // About half the packets are cut to fewer than 20 bytes, which ends them inside
                // the header or just after it. The length field then covers bytes that belong to
                // whatever follows.
                p.resize(std::min<std::size_t>(p.size(), random() % 2 ? p.size() : random() % 20));
                stream.insert(stream.end(), p.begin(), p.end());
                break;
            }
            case 1:
                // The first three bytes of SenderMagic as they appear on the wire, which look like
                // a header until the next byte arrives.
                stream.insert(stream.end(), {0x54, 0x87, 0x54});
                break;
            default: {
                const std::size_t n = random() % 500;
                for (std::size_t i = 0; i < n; ++i)
                    stream.push_back(static_cast<std::uint8_t>(random()));
            }
            }
        }
        ReceiverRecordChecker checker(0, ReceiverRecordChecker::Kind::Receiver);
        ReceiverLog log;
        std::size_t at = 0;
        while (at < stream.size()) {
            // Pieces are 1 to 70,000 bytes long, so some are larger than the reassembly buffer.
            const std::size_t n = std::min<std::size_t>(stream.size() - at, 1 + random() % 70000);
            // Each receive in its own buffer of exactly its size, so ASan sees any read past it.
            const Bytes receive(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                stream.begin() + static_cast<std::ptrdiff_t>(at + n));
            checker.ParseStream(receive.data(), receive.size(), log);
            at += n;
        }
        // The sink never sees header bytes, so each recorded sequence stands for 14 of them.
        // Sequence errors do not matter here, since a record out of order is recorded as well.
        const std::size_t out = log.raw.size() + log.payload.size() +
                                log.sequences.size() * kTrafficHeaderSize + checker.PendingStreamBytes();
        ASSERT_EQ(out, stream.size()) << "round " << round;
    }
}

TEST(ReceiverRecordCheckerTest, DatagramChecks) {
    ReceiverRecordChecker checker(0, ReceiverRecordChecker::Kind::Receiver);
    ReceiverLog log;
    Bytes thirteen = Packet(SenderMagic, 0, 0, 0);
    thirteen.resize(13);
    checker.CheckDatagram(thirteen.data(), thirteen.size(), log);
    EXPECT_EQ(log.raw, thirteen);
    // Checked against expected sequences of 0, 6, 7 and 10, so 5 and 9 are errors and 6 and 10 are
    // in order. Payloads are written in either case.
    const std::uint32_t sequences[] = {5, 6, 9, 10};
    for (std::uint32_t s : sequences) {
        const Bytes p = Packet(SenderMagic, s, 0, 2, 'q');
        checker.CheckDatagram(p.data(), p.size(), log);
    }
    EXPECT_EQ(log.sequenceErrors, 2);
    EXPECT_EQ(log.inSequence, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(log.payload, Bytes(8, 'q'));
    // Its sequence would be the next in order, but the magic is not the one a receiver takes, so
    // all 16 bytes join the 13 already in raw.
    const Bytes generated = Packet(ReceiverMagic, 11, 0, 2);
    checker.CheckDatagram(generated.data(), generated.size(), log);
    EXPECT_EQ(log.raw.size(), thirteen.size() + generated.size());
}

} // namespace
} // namespace ondara
