// Echoes of a sender that runs without any delay between its packets.

#include "receiver_fixture.h"

#include "main_program/engine/send_context.h"
#include "main_program/engine/sender_control.h"
#include "main_program/engine/traffic_state.h"
#include "tests/support/test_env.h"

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

    SenderControl control{traffic, quiet, test::OwnRights()};
};

TEST_F(ZeroDelayEchoTest, TcpRunReadsBackWhatTheEchoerSent) {
    const int port = FreePort();
    SetRow(0, kProtocolTcp, port, kReceiverEchoer);
    ASSERT_TRUE(Start());
    constexpr int kCount = 3000;
    constexpr int kSize = 1000;
    // Far more than the socket buffers hold: the run cannot end before the row has read and
    // echoed most of it, so echoes come back during the run and the sender waits for the late
    // ones, until the row closes.
    SenderRunSettings s = Settings(kProtocolTcp, port, kCount, kSize);
    s.tcpEchoWait = 120'000;
    ASSERT_EQ(control.Start(0, s), kStartResultOk);
    const SenderCnxStatus& sender = Sender(0);
    ASSERT_TRUE(Eventually([&sender] { return sender.state.Load() == kSenderWaitingEchoes; }));
    const std::uint64_t total = std::uint64_t{kCount} * kSize;
    EXPECT_EQ(sender.bytesSent.Load(), total);
    // Echoes the Echoer could not queue are its own loss; every echo it sent is read back.
    ASSERT_TRUE(Eventually([this, total] {
        return Status(0).bytesReceived.Load() == total &&
               Status(0).bytesSent.Load() + static_cast<std::uint64_t>(Status(0).notEchoed.Load()) == total;
    }));
    const std::uint64_t echoed = Status(0).bytesSent.Load();
    EXPECT_GT(echoed, 0u);
    Stop();
    ASSERT_TRUE(control.WaitEnded(0, std::chrono::seconds(30)));
    EXPECT_EQ(sender.bytesReceived.Load(), echoed);
}

} // namespace
} // namespace ondara::test
