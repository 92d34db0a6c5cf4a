#include "receiver_fixture.h"

#include "tests/support/test_env.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace ondara::test {
namespace {

class ReceiverGeneratorTest : public ReceiverTest {
protected:
    // A file sent loopCount times in 8-byte packets without header or delay.
    void SetFileSource(int n, const std::string& path, int loopCount, int loopPauseS) {
        TrafficGeneratorParameters& g = Row(n).generator;
        g.generatorType = 2;
        CopyText(g.fileName, path);
        g.loopCount = loopCount;
        g.loopPause = loopPauseS;
        g.rttHeader = 0;
        g.sizeMode = 0;
        g.sizeFixed = 8;
        g.delayMode = 0;
        g.delayFixed = 0;
        g.useBitRate = 0;
        g.usePacketRate = 0;
    }
    void SetFixedVolumeLaw(int n, double bytes) {
        TrafficGeneratorParameters& g = Row(n).generator;
        g.generatorType = 0;
        g.volumeLaw = 3;
        g.rttHeader = 0;
        g.sizeMode = 0;
        g.sizeFixed = 1460;
        g.delayMode = 0;
        g.delayFixed = 0;
        g.useBitRate = 0;
        g.usePacketRate = 0;
        image->VolumeLaws[3].parameters = {kLawUniform, {}, bytes, bytes};
    }
};

TEST_F(ReceiverGeneratorTest, UdpRecordStartsAGeneratorRunWithNumberedReceiverHeaders) {
    const int port = FreePort();
    SetRow(0, kProtocolUdp, port, kReceiverGenerator);
    SetPacketGenerator(0, 5, 100, 0);
    ASSERT_TRUE(Start());
    Fd peer = BindUdpPeer();
    SendTo(peer, port, Record(0, Bytes(20, 1)));
    for (std::uint32_t seq = 0; seq < 5; ++seq) {
        const auto packet = ReceiveDatagram(peer);
        ASSERT_EQ(packet.size(), 100u) << seq;
        TrafficHeader header;
        ASSERT_TRUE(ReadTrafficHeader(packet.data(), packet.size(), header));
        EXPECT_EQ(header.magic, ReceiverMagic);
        EXPECT_EQ(header.sequence, seq);
        EXPECT_EQ(header.payloadLength, 86);
        EXPECT_EQ(packet[14], 'A');
    }
    ASSERT_TRUE(Eventually([this] { return Status(0).generatorInUse == 0 && Status(0).packetsSent == 5; }));
    EXPECT_EQ(Status(0).bytesSent, 500u);
    // The next record starts the next run, which numbers on.
    SendTo(peer, port, Record(1, Bytes(20, 1)));
    const auto packet = ReceiveDatagram(peer);
    ASSERT_EQ(packet.size(), 100u);
    TrafficHeader header;
    ASSERT_TRUE(ReadTrafficHeader(packet.data(), packet.size(), header));
    EXPECT_EQ(header.sequence, 5u);
}

// A generator row held past the shut-down bound (here on the traffic's received-bytes lock, where
// one stuck in a system call would be) is let go. Released once its control and the context it
// was started from are gone, it still starts its generator, which reads the units, ends on what it
// holds, and reports nothing more.
TEST_F(ReceiverGeneratorTest, AThreadLetGoAtShutdownEndsOnWhatItHoldsAndReportsNothing) {
    const int port = FreePort();
    SetRow(0, kProtocolUdp, port, kReceiverGenerator);
    SetPacketGenerator(0, 5, 100, 0);
    RecordingReceiverObserver heard;
    auto control = std::make_unique<ReceiverControl>(traffic, heard, test::OwnRights());
    ASSERT_TRUE(control->Start(*context, pages, settings));
    std::unique_lock held(traffic.ReceiverRxLock);
    Fd peer = BindUdpPeer();
    SendTo(peer, port, Record(0, Bytes(20, 1)));
    // The record is counted: the thread waits for the lock from here on.
    ASSERT_TRUE(Eventually([this] { return Status(0).packetsReceived.Load() > 0; }));
    EXPECT_FALSE(control->Shutdown(std::chrono::milliseconds(10)));
    const int refreshes = heard.Refreshes();
    control.reset();
    // The fixture goes on with a fresh context.
    std::exchange(context, std::make_unique<ContextState>()).reset();
    held.unlock();
    // The thread holds the traffic until it ends.
    EXPECT_TRUE(Eventually([this] { return trafficOwner.use_count() == 1; }));
    EXPECT_EQ(heard.Refreshes(), refreshes);
}

TEST_F(ReceiverGeneratorTest, UdpRunEndsWhenThePeerFallsSilent) {
    const int port = FreePort();
    settings.udpInactivityMs = 150;
    SetRow(0, kProtocolUdp, port, kReceiverGenerator);
    SetPacketGenerator(0, 0, 50, 20); // until stopped, every 20 ms
    ASSERT_TRUE(Start());
    Fd peer = BindUdpPeer();
    SendTo(peer, port, Record(0, Bytes(20, 1)));
    // The run may start and end between two polls: its packets are what shows it ran.
    ASSERT_TRUE(Eventually([this] { return Status(0).packetsSent > 0; }));
    ASSERT_TRUE(Eventually([this] { return Status(0).generatorInUse == 0; }));
    const std::uint64_t sent = Status(0).packetsSent;
    EXPECT_GT(sent, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Status(0).packetsSent, sent);
    EXPECT_EQ(Status(0).started, 1); // the row still receives
}

TEST_F(ReceiverGeneratorTest, TcpLawVolumeIsSentWholeThenTheConnectionEnds) {
    const int port = FreePort();
    SetRow(0, kProtocolTcp, port, kReceiverGenerator);
    SetFixedVolumeLaw(0, 10000);
    ASSERT_TRUE(Start());
    Fd peer = ConnectTcpPeer(port);
    SendAll(peer, Record(0, Bytes(30, 1)));
    const auto data = ReadBytes(peer, 20000);
    ASSERT_EQ(data.size(), 10000u); // then the receiver closed
    for (std::size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(data[i], static_cast<std::uint8_t>(i % 1460 % 256)) << i;
    ASSERT_TRUE(Eventually([this] { return Status(0).active == 0; }));
    EXPECT_EQ(Status(0).volumeToSend, 10000u);
    EXPECT_EQ(Status(0).remainingVolume, 0u);
    EXPECT_EQ(Status(0).bytesSent, 10000u);
}

TEST_F(ReceiverGeneratorTest, FileSourceIsSentOncePerPass) {
    TempDir dir;
    const std::string content = "0123456789abcdefghij";
    WriteFile(dir.file("source.txt"), content);
    const int port = FreePort();
    SetRow(0, kProtocolTcp, port, kReceiverGenerator);
    SetFileSource(0, dir.file("source.txt"), 3, 0);
    ASSERT_TRUE(Start());
    Fd peer = ConnectTcpPeer(port);
    SendAll(peer, Record(0, Bytes(30, 1)));
    const auto data = ReadBytes(peer, 1000);
    EXPECT_EQ(std::string(data.begin(), data.end()), content + content + content);
}

TEST_F(ReceiverGeneratorTest, APauseOfMillionsOfSecondsHoldsTheNextPassUntilStop) {
    TempDir dir;
    const std::string content = "0123456789abcdefghij";
    WriteFile(dir.file("source.txt"), content);
    const int port = FreePort();
    SetRow(0, kProtocolTcp, port, kReceiverGenerator);
    SetFileSource(0, dir.file("source.txt"), 2, 2'147'484); // the pause in ms is beyond 32 bits
    ASSERT_TRUE(Start());
    Fd peer = ConnectTcpPeer(port);
    SendAll(peer, Record(0, Bytes(30, 1)));
    const auto first = ReadBytes(peer, content.size());
    EXPECT_EQ(std::string(first.begin(), first.end()), content);
    ASSERT_TRUE(Eventually([this] { return Status(0).remainingVolume == 20u; }));
    Stop();
    // The stop ends the pause and the connection; the second pass never came.
    EXPECT_TRUE(ReadBytes(peer, 1000).empty());
    ASSERT_TRUE(Eventually([this] { return Status(0).generatorInUse == 0; }));
    EXPECT_EQ(Status(0).bytesSent, 20u);
}

TEST_F(ReceiverGeneratorTest, MissingSourceFileFailsTheRunAndEndsTheConnection) {
    const int port = FreePort();
    SetRow(0, kProtocolTcp, port, kReceiverGenerator);
    Row(0).generator.generatorType = 2;
    CopyText(Row(0).generator.fileName, "/nonexistent-dir/source.bin");
    ASSERT_TRUE(Start());
    Fd peer = ConnectTcpPeer(port);
    SendAll(peer, Record(0, Bytes(30, 1)));
    std::uint8_t byte;
    EXPECT_EQ(::recv(peer.get(), &byte, 1, 0), 0);
    ASSERT_TRUE(Eventually([this] { return Status(0).active == 0; }));
    EXPECT_EQ(Status(0).bytesSent, 0u);
}

} // namespace
} // namespace ondara::test
