// Echoes of a sender that runs without any delay between its packets.

#include "receiver_fixture.h"

#include "main_program/engine/send_context.h"
#include "main_program/engine/sender_control.h"

namespace ondara::test {
namespace {

class ZeroDelayEchoTest : public ReceiverTest {
protected:
    void TearDown() override {
        control.Shutdown();
        ReceiverTest::TearDown();
    }

    static SenderRunSettings Settings(std::int32_t protocol, int port, int count, int size) {
        SenderRunSettings s;
        CopyText(s.record.address, "127.0.0.1");
        CopyText(s.record.interfaceText, "Undefined");
        s.record.port = port;
        s.record.protocol = protocol;
        TrafficGeneratorParameters& g = s.record.generator;
        g.generatorType = 1;
        g.packetCount = count;
        g.sizeFixed = size;
        g.contentFixed = 'A';
        g.rttHeader = 1;
        s.tcpEchoWait = 500;
        s.udpEchoWait = 500;
        return s;
    }

    SenderControl control;
};

TEST_F(ZeroDelayEchoTest, TcpRunReadsBackWhatTheEchoerSent) {
    const int port = FreePort();
    SetRow(0, kProtocolTcp, port, kReceiverEchoer);
    ASSERT_TRUE(Start());
    constexpr int kCount = 3000;
    constexpr int kSize = 1000;
    ASSERT_EQ(control.Start(0, Settings(kProtocolTcp, port, kCount, kSize)), kStartResultOk);
    ASSERT_TRUE(control.WaitEnded(0, std::chrono::seconds(30)));
    const SenderCnxStatus& sender = SenderStatus[0];
    EXPECT_EQ(sender.bytesSent.Load(), std::uint64_t{kCount} * kSize);
    // Echoes the Echoer could not queue are its own loss; every echo it sent is read back.
    ASSERT_GT(sender.bytesReceived.Load(), 0u);
    EXPECT_EQ(sender.bytesReceived.Load(), ReceiverStatus[0].bytesSent.Load());
    EXPECT_EQ(ReceiverStatus[0].bytesSent.Load() +
                  static_cast<std::uint64_t>(ReceiverStatus[0].notEchoed.Load()),
              std::uint64_t{kCount} * kSize);
}

} // namespace
} // namespace ondara::test
