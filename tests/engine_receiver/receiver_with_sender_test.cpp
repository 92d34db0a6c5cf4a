// The receiver against the engine's own sender, both on loopback.

#include "receiver_fixture.h"

#include "main_program/engine/automatic_scheduler.h"
#include "main_program/engine/send_context.h"
#include "main_program/engine/sender_control.h"
#include "main_program/engine/traffic_state.h"
#include "tests/support/test_env.h"

namespace ondara::test {
namespace {

class ReceiverWithSenderTest : public ReceiverTest {
protected:
    void TearDown() override {
        control.Shutdown();
        ReceiverTest::TearDown();
    }

    // A unitary-mode packet generator towards 127.0.0.1:port, with the header.
    static SenderRunSettings SenderSettings(std::int32_t protocol, int port, int count, int size,
                                            int delayMs) {
        SenderRunSettings s;
        CopyText(s.record.address, "127.0.0.1");
        CopyText(s.record.interfaceText, "Undefined");
        s.record.port = port;
        s.record.protocol = protocol;
        PacketGenerator(s.record.generator, count, size, delayMs);
        s.tcpEchoWait = 300;
        s.udpEchoWait = 300;
        return s;
    }

    void RunSender(int n, const SenderRunSettings& s) {
        ASSERT_EQ(control.Start(n, s), kStartResultOk);
        ASSERT_TRUE(control.WaitEnded(n, std::chrono::seconds(30)));
    }

    // Waits until row n's packets are all out and it only waits for late echoes; its sent
    // counters are final from then on.
    bool WaitSendingDone(int n) {
        return Eventually([this, n] { return Sender(n).state.Load() == kSenderWaitingEchoes; });
    }

    SenderControl control{traffic, quiet, test::OwnRights()};
};

TEST_F(ReceiverWithSenderTest, UdpEchoerReturnsEveryPacketInSequence) {
    const int port = FreePort();
    SetRow(4, kProtocolUdp, port, kReceiverEchoer);
    ASSERT_TRUE(Start());
    // The sender keeps listening for late echoes until the test has seen them all.
    SenderRunSettings s = SenderSettings(kProtocolUdp, port, 50, 200, 1);
    s.udpEchoWait = 120'000;
    ASSERT_EQ(control.Start(0, s), kStartResultOk);
    ASSERT_TRUE(WaitSendingDone(0));
    ASSERT_TRUE(Eventually([this] { return Sender(0).packetsReceived == 50u; }));
    control.Shutdown();
    EXPECT_EQ(Status(4).packetsReceived, 50u);
    EXPECT_EQ(Status(4).packetsSent, 50u);
    EXPECT_EQ(SequenceErrors(4), 0u);
    EXPECT_EQ(Sender(0).packetsReceived, 50u);
    EXPECT_EQ(Sender(0).bytesReceived, 50u * 200u);
    EXPECT_EQ(Sender(0).echoed, 1);
}

TEST_F(ReceiverWithSenderTest, TcpEchoerFileStoresThePayloadsAndEchoesTheStream) {
    TempDir dir;
    const int port = FreePort();
    SetRow(0, kProtocolTcp, port, kReceiverEchoerFile, "ANY_ADDRESS", dir.file("received.bin"));
    ASSERT_TRUE(Start());
    // A TCP run waits for late echoes only when one came back during the run. Far more than the
    // socket buffers hold, sent without delay: the run cannot end before the row has taken the
    // connection and echoed most of it, however late it took it. The wait then ends when the
    // row closes.
    constexpr int kCount = 3000;
    constexpr int kSize = 1000;
    SenderRunSettings s = SenderSettings(kProtocolTcp, port, kCount, kSize, 0);
    s.tcpEchoWait = 120'000;
    ASSERT_EQ(control.Start(1, s), kStartResultOk);
    ASSERT_TRUE(WaitSendingDone(1));
    const std::uint64_t sent = std::uint64_t{kCount} * kSize;
    EXPECT_EQ(Sender(1).bytesSent, sent);
    // The row has taken, stored and echoed the whole stream...
    ASSERT_TRUE(Eventually([this, sent] {
        return Status(0).bytesReceived == sent &&
               Status(0).bytesSent + static_cast<std::uint64_t>(Status(0).notEchoed.Load()) == sent;
    }));
    const std::uint64_t echoed = Status(0).bytesSent;
    EXPECT_GT(echoed, 0u);
    // ...and once it closes, the sender's wait ends with every echo read.
    Stop();
    ASSERT_TRUE(control.WaitEnded(1, std::chrono::seconds(30)));
    EXPECT_EQ(Sender(1).bytesReceived, echoed);
    receiver.JoinThreads();
    EXPECT_EQ(ReadFile(dir.file("received.bin")), std::string(std::size_t{kCount} * (kSize - 14), 'A'));
}

TEST_F(ReceiverWithSenderTest, GeneratorAnswersTheSenderWithItsOwnTraffic) {
    const int port = FreePort();
    SetRow(0, kProtocolUdp, port, kReceiverGenerator);
    TrafficGeneratorParameters& g = Row(0).generator;
    g.generatorType = 1;
    g.packetCount = 10;
    g.rttHeader = 1;
    g.sizeMode = 0;
    g.sizeFixed = 300;
    g.delayMode = 0;
    g.delayFixed = 1;
    g.useBitRate = 0;
    g.usePacketRate = 0;
    ASSERT_TRUE(Start());
    SenderRunSettings s = SenderSettings(kProtocolUdp, port, 40, 100, 2);
    s.udpEchoWait = 120'000;
    ASSERT_EQ(control.Start(2, s), kStartResultOk);
    ASSERT_TRUE(WaitSendingDone(2));
    // Each record that arrives while no run is going starts the next run of ten packets: once
    // every record is in and the generator rests, the sender has all its packets.
    std::uint64_t generated = 0;
    ASSERT_TRUE(Eventually([this, &generated] {
        generated = Status(0).packetsSent;
        return Status(0).packetsReceived == 40u && Status(0).generatorInUse == 0 && generated >= 10u &&
               generated % 10u == 0 && Sender(2).packetsReceived == generated;
    }));
    control.Shutdown();
    EXPECT_EQ(Sender(2).packetsReceived, generated);
    EXPECT_EQ(Sender(2).bytesReceived, generated * 300u);
    EXPECT_EQ(Status(0).packetsReceived, 40u);
}

TEST_F(ReceiverWithSenderTest, AutomaticModeStartsTheParticipatingRows) {
    const int port = FreePort();
    SetRow(0, kProtocolUdp, port, kReceiverAbsorber);
    ASSERT_TRUE(Start());
    image->unitaryMode = 0;
    image->automaticPacketSize = 500;
    image->automaticVolumeLaw = 2;
    image->VolumeLaws[2].parameters = {kLawUniform, {}, 2000, 2000};
    // Each run then lasts as long as its wait for late echoes: the scheduler, which takes the
    // first free row, has to start the next participating row every time.
    image->udpEchoWait = 3000;
    for (int n = 0; n < 4; ++n) {
        CnxParameters& r = image->SenderCnx[n];
        CopyText(r.address, "127.0.0.1");
        CopyText(r.interfaceText, "Undefined");
        r.port = port;
        r.protocol = kProtocolUdp;
        r.portInvalid = 0;
        r.ipv6Destination = 0;
        r.automaticParticipation = n == 3 ? 1 : 0;
    }
    auto services =
        MakeEngineAutomaticModeServices(control, *image, context->rows, context->usedUnit, settings);
    AutomaticScheduler scheduler(*services, quiet);
    image->StartTimeLaws[1].parameters = {kLawUniform, {}, 20, 20};
    ASSERT_TRUE(scheduler.StartAutomaticMode(image->StartTimeLaws, 1));
    ASSERT_TRUE(Eventually([this] {
        return Sender(0).bytesSent >= 2000u && Sender(1).bytesSent >= 2000u && Sender(2).bytesSent >= 2000u;
    }));
    scheduler.StopAll();
    scheduler.Join();
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(control.WaitEnded(n, std::chrono::seconds(30))) << n;
    EXPECT_EQ(Sender(3).bytesSent, 0u);
    const std::uint64_t sent = Sender(0).bytesSent + Sender(1).bytesSent + Sender(2).bytesSent;
    EXPECT_GE(sent, 6000u);
    ASSERT_TRUE(Eventually([this, sent] { return Status(0).bytesReceived == sent; }));
    EXPECT_EQ(Status(0).bytesReceived % 500u, 0u);
}

} // namespace
} // namespace ondara::test
