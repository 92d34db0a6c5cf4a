// Bad input on one row never stops the receiver from serving the others.

#include "receiver_fixture.h"

#include "tests/support/test_env.h"

namespace ondara::test {
namespace {

using HostileInputTest = ReceiverTest;

// Closes with a reset instead of a FIN: the peer vanishes.
void Vanish(Fd& fd) {
    linger hard{1, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    fd = Fd();
}

TEST_F(HostileInputTest, GarbageStreamsAndVanishingPeersLeaveTheOtherRowsServing) {
    TempDir dir;
    const int tcpPort = FreePort();
    const int udpPort = FreePort();
    SetRow(0, kProtocolTcp, tcpPort, kReceiverAbsorberFile, "ANY_ADDRESS", dir.file("tcp.bin"));
    SetRow(1, kProtocolUdp, udpPort, kReceiverEchoer);
    ASSERT_TRUE(Start());

    struct Case {
        const char* name;
        std::vector<std::uint8_t> stream;
    };
    std::vector<std::uint8_t> oversized(kTrafficHeaderSize + 100);
    WriteTrafficHeader(oversized.data(), SenderMagic, 0, 0, 65535); // announces more than a record can hold
    const auto record = Record(0, Bytes(10, 1));
    const std::vector<Case> cases = {
        {"no magic", Bytes(5000, 3)},
        {"header cut short", std::vector<std::uint8_t>(record.begin(), record.begin() + 9)},
        {"oversized record", oversized},
        {"receiver magic", Record(0, Bytes(50, 1), ReceiverMagic)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fd peer = ConnectTcpPeer(tcpPort);
        ASSERT_GE(peer.get(), 0);
        SendAll(peer, c.stream);
        // Each connection starts the row's counters afresh.
        ASSERT_TRUE(Eventually([&] { return Status(0).bytesReceived == c.stream.size(); }));
        Vanish(peer);
        ASSERT_TRUE(Eventually([this] { return Status(0).active == 0; }));

        Fd udp = BindUdpPeer();
        const auto datagram = Bytes(3, 1);
        SendTo(udp, udpPort, datagram);
        EXPECT_EQ(ReceiveDatagram(udp), datagram);
    }
    EXPECT_EQ(SequenceErrors(0), 0u);
    // Data that is no record of a sender is kept raw in the file of its connection, as it came.
    const auto& last = cases.back().stream;
    EXPECT_EQ(ReadFile(dir.file("tcp.bin")), std::string(last.begin(), last.end()));
}

TEST_F(HostileInputTest, StopEndsAnEndlessGeneratorRunAtOnce) {
    const int udpPort = FreePort();
    const int tcpPort = FreePort();
    for (int n : {0, 1}) {
        SetRow(n, n == 0 ? kProtocolUdp : kProtocolTcp, n == 0 ? udpPort : tcpPort, kReceiverGenerator);
        TrafficGeneratorParameters& g = Row(n).generator;
        g.generatorType = 1;
        g.packetCount = 0; // until stopped
        g.sizeMode = 0;
        g.sizeFixed = 1000;
        g.delayMode = 0;
        g.delayFixed = 5;
        g.useBitRate = 0;
        g.usePacketRate = 0;
    }
    ASSERT_TRUE(Start());
    Fd udp = BindUdpPeer();
    SendTo(udp, udpPort, Record(0, Bytes(10, 1)));
    Fd tcp = ConnectTcpPeer(tcpPort);
    SendAll(tcp, Record(0, Bytes(10, 1)));
    ASSERT_TRUE(
        Eventually([this] { return Status(0).generatorInUse == 1 && Status(1).generatorInUse == 1; }));
    Stop();
    receiver.JoinThreads();
    EXPECT_EQ(Status(0).generatorInUse, 0);
    EXPECT_EQ(Status(1).generatorInUse, 0);
    EXPECT_EQ(Status(1).active, 0);
}

} // namespace
} // namespace ondara::test
