/*
 * Runs whole sender connections against loopback peers and compares the settings asked for with
 * the bytes the peer got and the counters in the shared traffic state. A test starts from
 * GeneratorSettings, changes generator or volume law fields, and lets RunToEnd start the
 * connection and wait for its end. The end of a run says nothing about how far the peer's thread
 * has read, so tests wait on the peer before they look at its data. Counters are read through
 * Status by connection number.
 */
#include "common/text_field.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/sender_control.h"
#include "main_program/engine/traffic_header.h"
#include "main_program/engine/traffic_state.h"
#include "tests/engine_sender/sender_test_support.h"
#include "tests/support/test_env.h"
#include "tests/support/traffic_test.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara::test {
namespace {

using namespace std::chrono_literals;

class SenderTraffic : public TrafficTest {
protected:
    SenderCnxStatus& Status(int n) { return Sender(n); }
};

// Must return void for the ASSERT macros. A failure leaves this helper but not the calling test,
// whose own checks still run.
void RunToEnd(SenderControl& control, int n, const SenderRunSettings& settings) {
    ASSERT_EQ(control.Start(n, settings), kStartResultOk);
    ASSERT_TRUE(control.WaitEnded(n, 30s));
}

std::vector<std::size_t> SizesOf(const std::vector<Datagram>& got) {
    std::vector<std::size_t> sizes;
    for (const Datagram& d : got)
        sizes.push_back(d.bytes.size());
    return sizes;
}

// A ramp climbs by its step to the maximum and turns back without repeating it: 100, 200, 300,
// 200, 100, 200. A random size may equal the minimum but not the maximum.
TEST_F(SenderTraffic, SizeModesShapeTheDatagrams) {
    struct Case {
        const char* name;
        int mode;
        int a, b, step;
        std::vector<std::size_t> expected; // empty: check the random range
    };
    const Case cases[] = {
        {"ramp", 3, 100, 300, 100, {100, 200, 300, 200, 100, 200}},
        {"alternated", 2, 64, 1000, 0, {64, 1000, 64, 1000, 64, 1000}},
        {"random", 1, 100, 200, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh peer per case starts with an empty list. Connection 0 is used again each time,
        // so the byte check below also needs the counters to restart with the run.
        UdpPeer peer;
        SenderControl control{traffic, quiet, test::OwnRights()};
        SenderRunSettings s = GeneratorSettings(1, "127.0.0.1", peer.Port(), 6, 0);
        TrafficGeneratorParameters& g = s.record.generator;
        g.sizeMode = c.mode;
        // The three pairs get the same values, so the mode alone decides which pair shapes the
        // packets.
        g.sizeRandomMin = g.sizeRampMin = g.sizeAlternate1 = c.a;
        g.sizeRandomMax = g.sizeRampMax = g.sizeAlternate2 = c.b;
        g.sizeRampStep = c.step;
        RunToEnd(control, 0, s);
        ASSERT_TRUE(peer.WaitFor(6));
        const std::vector<std::size_t> sizes = SizesOf(peer.Received());
        std::size_t total = 0;
        for (std::size_t size : sizes) {
            total += size;
            // The factor is 1 for the random mode and 0 for the others, giving a lower bound of
            // 100 or of nothing.
            EXPECT_GE(size, 100u * (c.mode == 1));
            EXPECT_LT(size, c.mode == 1 ? 200u : 65536u);
        }
        if (!c.expected.empty()) {
            EXPECT_EQ(sizes, c.expected);
        }
        // The ramp case, for example, must count 100 + 200 + 300 + 200 + 100 + 200 = 1,100 bytes.
        EXPECT_EQ(Status(0).bytesSent.Load(), total);
    }
}

// The random maximum is exclusive, so 100 .. 100 holds no size at all. The run must end without a
// packet although 6 were asked for.
TEST_F(SenderTraffic, InvalidSizeEndsTheRunAtOnce) {
    UdpPeer peer;
    SenderControl control{traffic, quiet, test::OwnRights()};
    SenderRunSettings s = GeneratorSettings(1, "127.0.0.1", peer.Port(), 6, 0);
    s.record.generator.sizeMode = 1; // random 100 .. 100
    s.record.generator.sizeRandomMin = 100;
    s.record.generator.sizeRandomMax = 100;
    RunToEnd(control, 0, s);
    EXPECT_EQ(Status(0).packetsSent.Load(), 0u);
}

// With a volume of 0 there is nothing to send and no packet count to end on. The run has to stop
// by itself; a sender that kept drawing would fail the bounded wait in RunToEnd.
TEST_F(SenderTraffic, ALawThatOnlyDrawsZeroSendsNothingAndEnds) {
    UdpPeer peer;
    SenderControl control{traffic, quiet, test::OwnRights()};
    SenderRunSettings s = GeneratorSettings(1, "127.0.0.1", peer.Port(), 0, 100);
    s.record.generator.generatorType = 0;
    s.volumeLaw.type = 99; // unknown: every draw is 0.0
    RunToEnd(control, 0, s);
    EXPECT_EQ(Status(0).packetsSent.Load(), 0u);
    EXPECT_EQ(Status(0).volumeToSend.Load(), 0u);
}

TEST_F(SenderTraffic, AutomaticModeSendsTheAutomaticSizeWithoutHeader) {
    TcpPeer peer;
    SenderControl control{traffic, quiet, test::OwnRights()};
    // The size of 100 given here must be ignored: it would make 20 packets of the volume instead
    // of 3.
    SenderRunSettings s = GeneratorSettings(0, "127.0.0.1", peer.Port(), 0, 100);
    s.unitaryMode = false;
    s.automaticPacketSize = 700;
    s.record.generator.rttHeader = 1;       // unitary mode only
    s.record.generator.delayFixed = 10'000; // automatic mode has no delay
    s.volumeLaw.type = 0;
    // Equal bounds make the uniform law draw exactly 2,000, so the sizes can be worked out in
    // advance.
    s.volumeLaw.p1 = 2000;
    s.volumeLaw.p2 = 2000;
    RunToEnd(control, 0, s);
    ASSERT_TRUE(peer.WaitForBytes(2000));
    // With a header on each of the three packets the stream would be 3 * 14 = 42 bytes longer.
    EXPECT_EQ(peer.Received().size(), 2000u);
    EXPECT_EQ(Status(0).packetsSent.Load(), 3u);                 // 700, 700, 600
    EXPECT_EQ(static_cast<std::uint8_t>(peer.Received()[0]), 0); // the pattern from its first byte
}

// Zero-delay packets go in batches laid out in one arena again and again: every packet still
// carries its own fill byte, whether a batch lays the same bytes where an earlier one did or not.
TEST_F(SenderTraffic, BatchedPacketsEachCarryTheirFillByte) {
    struct Case {
        const char* name;
        int sizeMode, contentMode;
        int size1, size2;
        std::uint8_t byte1, byte2;
    };
    const Case cases[] = {
        {"same size and byte", 0, 0, 30000, 30000, 'A', 'A'},
        {"same size, alternated bytes", 0, 2, 30000, 30000, 'x', 'y'},
        {"alternated sizes and bytes", 2, 2, 30000, 20000, 'x', 'y'},
    };
    // 40 packets of 30,000 bytes are 1,200,000 bytes, between four and five batches, so the arena
    // is laid out again several times. The alternated sizes still make 1,000,000 bytes.
    constexpr int kPackets = 40; // several batches of a quarter MiB
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpPeer peer;
        SenderControl control{traffic, quiet, test::OwnRights()};
        SenderRunSettings s = GeneratorSettings(0, "127.0.0.1", peer.Port(), kPackets, c.size1);
        TrafficGeneratorParameters& g = s.record.generator;
        g.sizeMode = c.sizeMode;
        g.sizeAlternate1 = c.size1;
        g.sizeAlternate2 = c.size2;
        g.contentMode = c.contentMode;
        g.contentFixed = c.byte1;
        g.contentAlternate1 = c.byte1;
        g.contentAlternate2 = c.byte2;
        // Builds the stream the peer should see: odd packets take the second size or byte, but
        // only where that mode alternates. The last case gives 30,000 of x, then 20,000 of y, and
        // so on.
        std::string expected;
        for (int i = 0; i < kPackets; ++i) {
            const bool second = i % 2 == 1;
            expected.append(static_cast<std::size_t>(second && c.sizeMode == 2 ? c.size2 : c.size1),
                            static_cast<char>(second && c.contentMode == 2 ? c.byte2 : c.byte1));
        }
        RunToEnd(control, 0, s);
        ASSERT_TRUE(peer.WaitForBytes(expected.size()));
        // Compares inside EXPECT_TRUE so that a mismatch does not print two strings of a megabyte.
        EXPECT_TRUE(peer.Received() == expected);
        EXPECT_EQ(Status(0).packetsSent.Load(), static_cast<std::uint64_t>(kPackets));
    }
}

TEST_F(SenderTraffic, FileIsSentEveryPass) {
    TempDir dir;
    std::string content;
    // 10,000 is no multiple of 26, so a pass ends on p and the next begins on a. The break in the
    // alphabet makes a lost or repeated piece at the seam show up.
    for (int i = 0; i < 10000; ++i)
        content.push_back(static_cast<char>('a' + i % 26));
    const std::string path = dir.file("source.txt");
    WriteFile(path, content);
    TcpPeer peer;
    SenderControl control{traffic, quiet, test::OwnRights()};
    SenderRunSettings s = GeneratorSettings(0, "127.0.0.1", peer.Port(), 0, 1460);
    // Type 2 reads the file named below. A pass is not a whole number of 1,460-byte packets: six
    // of them leave 1,240 bytes over, which must not be lost.
    s.record.generator.generatorType = 2;
    s.record.generator.loopCount = 3;
    s.record.generator.loopPause = 0;
    CopyText(s.record.generator.fileName, path);
    RunToEnd(control, 12, s);
    ASSERT_TRUE(peer.WaitForBytes(30000));
    EXPECT_EQ(peer.Received(), content + content + content);
    // The volume covers all three passes, not one, and must be used up at the end.
    EXPECT_EQ(Status(12).volumeToSend.Load(), 30000u);
    EXPECT_EQ(Status(12).remainingVolume.Load(), 0u);
    EXPECT_EQ(Status(12).bytesSent.Load(), 30000u);
}

// Steps through the run in a fixed order: get one echo back, hold the following ones, stop the
// sender, see it wait, then release the echoes and close. Holding before stopping ensures that
// some echoes are still outstanding when the last packet has gone.
TEST_F(SenderTraffic, EchoedTcpRunWaitsForLateEchoesAndWritesTheDestinationFile) {
    TempDir dir;
    const std::string received = dir.file("rx.dat");
    TcpPeer peer("127.0.0.1", true);
    RecordingObserver observer{traffic};
    SenderControl control(traffic, observer, test::OwnRights());
    // Sends until stopped; the wait for late echoes ends when the peer closes.
    SenderRunSettings s = GeneratorSettings(0, "127.0.0.1", peer.Port(), 0, 200);
    s.record.generator.rttHeader = 1;
    s.record.generator.delayFixed = 1;
    // Long enough that the peer's close, not this timeout, ends the wait.
    s.tcpEchoWait = 120'000;
    CopyText(s.record.destinationFile, received);
    ASSERT_EQ(control.Start(13, s), kStartResultOk);
    // A TCP run waits for late echoes only when an echo came back during the run.
    ASSERT_TRUE(Eventually([this] { return Status(13).bytesReceived.Load() >= 200u; }));
    // Whatever arrives from now on is echoed only after the run's last packet: late echoes.
    peer.HoldEchoes();
    // At least one record's worth of bytes must be held before the stop, or the sender could have
    // nothing left to wait for.
    ASSERT_TRUE(Eventually([&peer] { return peer.Held() >= 200u; }));
    control.Stop(13);
    ASSERT_TRUE(Eventually([this] { return Status(13).state.Load() == kSenderWaitingEchoes; }));
    // Read once the sender is waiting for echoes, when it sends no more, so the total is final and
    // can serve as the peer's closing point.
    const std::uint64_t sent = Status(13).bytesSent.Load();
    ASSERT_EQ(sent % 200u, 0u);
    peer.EchoAllThenClose(sent);
    ASSERT_TRUE(control.WaitEnded(13, 30s));
    EXPECT_EQ(Status(13).bytesReceived.Load(), sent);
    EXPECT_EQ(Status(13).echoed.Load(), 1);
    const std::vector<int> states = observer.States();
    // The waiting state must also have been reported to the observer, not just stored in the
    // status.
    EXPECT_NE(std::find(states.begin(), states.end(), kSenderWaitingEchoes), states.end());
    // Only the payloads of the echoed records reach the file.
    EXPECT_EQ(ReadFile(received), std::string(sent / 200u * 186u, 'A'));
}

TEST_F(SenderTraffic, ByteRateShaperCutsPacketsToWhatMayGoNow) {
    TcpPeer peer;
    SenderControl control{traffic, quiet, test::OwnRights()};
    SenderRunSettings s = GeneratorSettings(0, "127.0.0.1", peer.Port(), 0, 1460);
    s.record.generator.generatorType = 0;
    s.volumeLaw.type = 0;
    s.volumeLaw.p1 = 6000;
    s.volumeLaw.p2 = 6000;
    s.record.generator.useBitRate = 1;
    s.record.generator.bitRate = 1000;
    s.record.generator.adjustDelay = 0;
    // This cap lies below the packet size of 1,460, so it is the one that counts: 6,000 bytes need
    // at least 12 packets, where 1,460 would need 5.
    s.shaperMaxPacket = 500;
    RunToEnd(control, 14, s);
    ASSERT_TRUE(peer.WaitForBytes(6000));
    EXPECT_EQ(peer.Received().size(), 6000u);
    EXPECT_GE(Status(14).packetsSent.Load(), 12u); // never more than 500 bytes at a time
    // The shaper's state is still readable in the status after the run has ended.
    EXPECT_EQ(Status(14).resumeShaper.Get().active, 1);
}

// The packet rate must pace the run without changing its count, and the kept shaper state must say
// that it worked in packets.
TEST_F(SenderTraffic, PacketRateShaperSendsTheCount) {
    UdpPeer peer;
    SenderControl control{traffic, quiet, test::OwnRights()};
    SenderRunSettings s = GeneratorSettings(1, "127.0.0.1", peer.Port(), 40, 64);
    s.record.generator.usePacketRate = 1;
    s.record.generator.packetRate = 2000;
    RunToEnd(control, 15, s);
    ASSERT_TRUE(peer.WaitFor(40));
    EXPECT_EQ(Status(15).packetsSent.Load(), 40u);
    EXPECT_EQ(Status(15).resumeShaper.Get().packetMode, 1);
}

TEST_F(SenderTraffic, BroadcastReachesAReceiverOnAnyAddress) {
    UdpPeer peer("0.0.0.0");
    SenderControl control{traffic, quiet, test::OwnRights()};
    SenderRunSettings s = GeneratorSettings(1, "127.255.255.255", peer.Port(), 3, 50);
    RunToEnd(control, 1, s);
    ASSERT_TRUE(peer.WaitFor(3));
    EXPECT_EQ(SizesOf(peer.Received()), (std::vector<std::size_t>{50, 50, 50}));
}

} // namespace
} // namespace ondara::test
