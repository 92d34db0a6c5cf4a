/*
 * Checks sender runs record by record: headers, sequence numbers, payload lengths, fill bytes and
 * IP marks, over UDP and TCP. Each test gets its own observer and SenderControl from the fixture,
 * changes the settings from GeneratorSettings, runs a connection and compares the peer's bytes
 * with the counters. Where cases reuse one connection number, the counters have to restart with
 * each run. A TCP test that also waits for the sender's close knows that nothing more can arrive.
 */
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/sender_control.h"
#include "main_program/engine/traffic_header.h"
#include "main_program/engine/traffic_state.h"
#include "tests/engine_sender/sender_test_support.h"
#include "tests/support/traffic_test.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace ondara::test {
namespace {

using namespace std::chrono_literals;

// Adds to the traffic fixture a recording observer and the control that drives the connections.
class SenderRun : public TrafficTest {
protected:
    // Starts connection n and waits until its thread has ended.
    void RunToEnd(int n, const SenderRunSettings& settings) {
        // A failed ASSERT here leaves the helper only; the test goes on to its own checks.
        ASSERT_EQ(control.Start(n, settings), kStartResultOk);
        ASSERT_TRUE(control.WaitEnded(n, 30s));
    }
    const SenderCnxStatus& Status(int n) { return Sender(n); }

    // Declared before control, which is given a reference to it: members are destroyed in reverse,
    // so the observer outlives the control.
    RecordingObserver observer{traffic};
    SenderControl control{traffic, observer, test::OwnRights()};
};

// Copies the header out because the bytes need not be aligned for it. The length is not checked,
// so the caller must pass at least sizeof header bytes.
TrafficHeader HeaderOf(const std::vector<std::uint8_t>& bytes) {
    TrafficHeader header{};
    std::memcpy(&header, bytes.data(), sizeof header);
    return header;
}

TEST_F(SenderRun, UdpGeneratorSendsHeadersFillDscpAndTtl) {
    struct Case {
        const char* address;
        int ipVersion;
        int expectedTos; // IPv6 traffic is never marked
    };
    // The DSCP takes the upper six bits of the TOS byte, so 10 arrives as 10 << 2 = 40. The same
    // setting must leave the IPv6 traffic class at 0, while the TTL applies to both.
    for (const Case& c : {Case{"127.0.0.1", 0, 10 << 2}, Case{"::1", 1, 0}}) {
        SCOPED_TRACE(c.address);
        UdpPeer peer(c.address);
        SenderRunSettings s = GeneratorSettings(1, c.address, peer.Port(), 5, 100, c.ipVersion);
        s.record.generator.rttHeader = 1;
        s.record.generator.dscp = 10;
        s.record.generator.ttl = 7;
        RunToEnd(0, s);
        ASSERT_TRUE(peer.WaitFor(5));
        const std::vector<Datagram> got = peer.Received();
        // WaitFor accepts more than it was asked for; this makes the count exact.
        ASSERT_EQ(got.size(), 5u);
        for (std::uint32_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].bytes.size(), 100u);
            const TrafficHeader h = HeaderOf(got[i].bytes);
            EXPECT_EQ(h.magic, SenderMagic);
            EXPECT_EQ(h.sequence, i);
            // The size of 100 includes the 14-byte header, which leaves 86 bytes of payload, each
            // still the fill byte.
            EXPECT_EQ(h.payloadLength, 86);
            EXPECT_TRUE(std::all_of(got[i].bytes.begin() + 14, got[i].bytes.end(),
                                    [](std::uint8_t b) { return b == 'A'; }));
            EXPECT_EQ(got[i].tos, c.expectedTos);
            EXPECT_EQ(got[i].ttl, 7);
        }
        // Sent bytes count headers too: 5 * 100.
        EXPECT_EQ(Status(0).bytesSent.Load(), 500u);
        EXPECT_EQ(Status(0).packetsSent.Load(), 5u);
        // After the end the row must be back to idle, neither running nor failed.
        EXPECT_EQ(Status(0).state.Load(), kSenderIdle);
        EXPECT_EQ(Status(0).running.Load(), 0);
        EXPECT_EQ(Status(0).failed.Load(), 0);
    }
}

// All 20 echoes must be counted by the time the run ends. The longer echo wait leaves room for
// those that come after the last packet.
TEST_F(SenderRun, EchoedUdpRunMeasuresRoundTrips) {
    UdpPeer peer("127.0.0.1", true);
    SenderRunSettings s = GeneratorSettings(1, "127.0.0.1", peer.Port(), 20, 64);
    s.record.generator.rttHeader = 1;
    s.record.generator.delayFixed = 2;
    s.udpEchoWait = 200;
    RunToEnd(2, s);
    EXPECT_EQ(Status(2).packetsSent.Load(), 20u);
    EXPECT_EQ(Status(2).packetsReceived.Load(), 20u);
    // Received bytes count whole datagrams, header included: 20 * 64 = 1,280.
    EXPECT_EQ(Status(2).bytesReceived.Load(), 20u * 64u);
    EXPECT_EQ(Status(2).echoed.Load(), 1);
    EXPECT_EQ(Status(2).firstEchoSeen.Load(), 1);
    // One run reports its stop to the observer exactly once.
    EXPECT_EQ(observer.StoppedCalls(), 1);
}

// Without a delay the packets go out in batches. Comparing each sequence number with its position
// finds a lost, repeated or reordered packet, which the counters alone would not show.
TEST_F(SenderRun, ZeroDelayUdpBatchesKeepEveryPacket) {
    UdpPeer peer("127.0.0.1");
    SenderRunSettings s = GeneratorSettings(1, "127.0.0.1", peer.Port(), 3000, 64);
    s.record.generator.rttHeader = 1;
    RunToEnd(1, s);
    EXPECT_EQ(Status(1).packetsSent.Load(), 3000u);
    EXPECT_EQ(Status(1).bytesSent.Load(), 3000u * 64u);
    ASSERT_TRUE(peer.WaitFor(3000));
    const std::vector<Datagram> got = peer.Received();
    for (std::uint32_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(HeaderOf(got[i].bytes).sequence, i);
}

TEST_F(SenderRun, TcpGeneratorStreamsExactBytes) {
    struct Case {
        const char* address;
        int ipVersion;
        int count;
        int size;
        bool header;
    };
    // The largest packets fill the send buffer again and again: the writes the socket takes only
    // part of, and the ones retried while it is full, keep every record whole and in order.
    for (const Case& c : {Case{"127.0.0.1", 0, 20, 1460, true}, Case{"::1", 1, 20, 300, true},
                          Case{"127.0.0.1", 0, 5000, 1460, false}, Case{"127.0.0.1", 0, 300, 65535, true}}) {
        SCOPED_TRACE(c.count);
        TcpPeer peer(c.address);
        SenderRunSettings s = GeneratorSettings(0, c.address, peer.Port(), c.count, c.size, c.ipVersion);
        s.record.generator.rttHeader = c.header ? 1 : 0;
        RunToEnd(3, s);
        // Widened before multiplying. The last case makes 300 * 65,535 = 19,660,500 bytes, more
        // than the 16 MiB receive buffer the peer asks for, so the sender depends on the peer
        // reading along.
        const std::size_t total = static_cast<std::size_t>(c.count) * static_cast<std::size_t>(c.size);
        ASSERT_TRUE(peer.WaitForBytes(total));
        // Waiting for the close first makes the size check exact: a surplus byte would have been
        // received by now.
        ASSERT_TRUE(peer.WaitClosed());
        const std::string got = peer.Received();
        ASSERT_EQ(got.size(), total);
        EXPECT_EQ(Status(3).packetsSent.Load(), static_cast<std::uint64_t>(c.count));
        EXPECT_EQ(Status(3).bytesSent.Load(), total);
        if (c.header) {
            for (int i = 0; i < c.count; ++i) {
                TrafficHeader h{};
                // TCP keeps no packet borders, so record i is looked for at i * size. One short or
                // doubled record would shift all later headers off their places.
                std::memcpy(&h, got.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(c.size),
                            sizeof h);
                EXPECT_EQ(h.magic, SenderMagic);
                EXPECT_EQ(h.sequence, static_cast<std::uint32_t>(i));
                EXPECT_EQ(h.payloadLength, c.size - 14);
            }
        } else {
            // Without headers the whole stream is fill bytes, the first one included.
            EXPECT_EQ(got, std::string(total, 'A'));
        }
    }
}

// Behind a slow reader the writer is nearly always inside a packet the socket took only part of.
// Stopped there, it finishes the packet, and what it counts is what its peer got: whole records.
// A finish gives up after 100 ms; a stop that took that long (a machine too busy to run the reader
// in time) shows nothing about the record, and its moment is tried again.
TEST_F(SenderRun, StoppedTcpSenderCountsWhatItsPeerGets) {
    // The largest size used in these tests. With the 14-byte header it leaves a payload of 65,521,
    // still within 16 bits.
    constexpr std::size_t kSize = 65535;
    constexpr auto kFinishBound = 100ms;
    // Several moments make it likely that a stop falls at different points within a record.
    for (const auto stopAfter : {300ms, 700ms, 1100ms}) {
        SCOPED_TRACE(stopAfter.count());
        bool shown = false;
        // An attempt that shows nothing is repeated with a new peer, up to four times; the first
        // conclusive one ends the loop.
        for (int attempt = 0; attempt < 4 && !shown; ++attempt) {
            // Reads at most 64 KiB, about one record, and then pauses 2 ms, so the socket stays
            // full and writes are taken in part.
            TcpPeer peer("127.0.0.1", false, {65536, 2ms});
            SenderRunSettings s = GeneratorSettings(0, "127.0.0.1", peer.Port(), 0, static_cast<int>(kSize));
            s.record.generator.rttHeader = 1;
            ASSERT_EQ(control.Start(5, s), kStartResultOk);
            std::this_thread::sleep_for(stopAfter); // the stop's moment, not a check
            const auto stopped = std::chrono::steady_clock::now();
            control.Stop(5);
            ASSERT_TRUE(control.WaitEnded(5, 30s));
            // The time covers Stop and the whole wait for the end, so it can only overstate how
            // long the finish took. Below the bound, the finish cannot have given up.
            const bool inTime = std::chrono::steady_clock::now() - stopped < kFinishBound;
            ASSERT_TRUE(peer.WaitClosed());
            const std::string got = peer.Received();
            ASSERT_GT(got.size(), 0u);
            // Holds even for an inconclusive attempt: a record that was cut short must still be
            // counted byte for byte as the peer got it.
            EXPECT_EQ(Status(5).bytesSent.Load(), got.size());
            // Only a cut record together with a slow stop is tried again. A cut record after a
            // quick stop goes on and fails below, and whole records count whatever the stop took.
            if (got.size() % kSize != 0 && !inTime)
                continue;
            shown = true;
            EXPECT_EQ(got.size() % kSize, 0u) << "the last record is cut short";
            // Ten whole records, 655,350 bytes, must be counted as ten packets, the one finished
            // after the stop included.
            EXPECT_EQ(Status(5).packetsSent.Load(), got.size() / kSize);
            for (std::size_t i = 0; i < got.size() / kSize; ++i) {
                TrafficHeader h{};
                std::memcpy(&h, got.data() + i * kSize, sizeof h);
                ASSERT_EQ(h.sequence, static_cast<std::uint32_t>(i));
                ASSERT_EQ(h.payloadLength, kSize - kTrafficHeaderSize);
            }
        }
        // Fails the test when no attempt was conclusive, so that a machine too busy for the check
        // does not pass it unnoticed.
        EXPECT_TRUE(shown) << "every stop outlasted the finish's bound";
    }
}

// The law's volume counts payload alone. Packets of 1,014 bytes carry 1,000 each, so 2,500 is
// split into 1,000, 1,000 and 500, and three headers bring the stream to 2,500 + 42 = 2,542 bytes.
TEST_F(SenderRun, LawLoopCutsTheLastPacketToTheVolume) {
    TcpPeer peer("127.0.0.1");
    SenderRunSettings s = GeneratorSettings(0, "127.0.0.1", peer.Port(), 0, 1014);
    s.record.generator.generatorType = 0;
    s.record.generator.rttHeader = 1;
    s.volumeLaw.type = 0; // uniform 2,500 .. 2,500
    s.volumeLaw.p1 = 2500;
    s.volumeLaw.p2 = 2500;
    RunToEnd(4, s);
    ASSERT_TRUE(peer.WaitForBytes(2542));
    const std::string got = peer.Received();
    ASSERT_EQ(got.size(), 2542u);
    EXPECT_EQ(Status(4).volumeToSend.Load(), 2500u);
    // Sending the headers must not use up the volume: it ends at exactly 0 while the sent bytes
    // include them.
    EXPECT_EQ(Status(4).remainingVolume.Load(), 0u);
    EXPECT_EQ(Status(4).bytesSent.Load(), 2542u);
    // A full record takes 1,014 bytes, so the third starts at 2,028 and its 514 bytes end the
    // stream.
    const std::size_t starts[] = {0, 1014, 2028};
    const std::uint16_t lengths[] = {1000, 1000, 500};
    for (int i = 0; i < 3; ++i) {
        TrafficHeader h{};
        std::memcpy(&h, got.data() + starts[i], sizeof h);
        EXPECT_EQ(h.sequence, static_cast<std::uint32_t>(i));
        // The pattern starts over in each packet: the header covers its first 14 bytes, so the
        // payload begins at 14 and wraps after 255, byte 242 of the payload being 0 again.
        EXPECT_EQ(h.payloadLength, lengths[i]);
        // The payload is the send buffer's 0..255 pattern after the header.
        for (std::size_t k = 0; k < lengths[i]; ++k)
            ASSERT_EQ(static_cast<std::uint8_t>(got[starts[i] + 14 + k]), static_cast<std::uint8_t>(14 + k));
    }
}

} // namespace
} // namespace ondara::test
