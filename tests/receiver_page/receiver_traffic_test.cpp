// Start and Stop Receiving from the page with real sockets on loopback: listeners shared and
// refused, the file-downloading port, a port held by another socket, Stop and Start at once, an
// Echoer answering the sender's row, and the rates of a known traffic on the page's cells.

#include "common/prompt.h"
#include "main_program/core/context_state.h"
#include "main_program/core/readiness.h"
#include "main_program/engine/cnx_counters.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"
#include "main_program/statistics/sender_statistics_state.h"
#include "main_program/statistics/widgets/sender_statistics_page.h"
#include "tests/receiver_page/receiver_page_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace ondara {
namespace {

using test::Socket;
using test::WaitUntil;

class ReceiverTraffic : public test::ReceiverPageFixture {
protected:
    // Every row's controls are usable again and Start Receiving can be pressed.
    void ExpectIdlePage() {
        for (int n = 0; n < kCnxCount; ++n) {
            EXPECT_TRUE(Address(n)->isEnabled()) << n;
            EXPECT_TRUE(Port(n)->isEnabled()) << n;
            EXPECT_TRUE(Mode(n)->isEnabled()) << n;
        }
        EXPECT_TRUE(page->StartButton()->isEnabled());
        EXPECT_FALSE(page->StopButton()->isEnabled());
    }
};

TEST_F(ReceiverTraffic, TwoTcpRowsOnOnePortShareOneListener) {
    const int port = test::FreePort();
    ASSERT_GT(port, 0);
    Show();
    SetRow(0, port, 0, kReceiverAbsorber);
    SetRow(1, port, 0, kReceiverEchoer);
    ASSERT_TRUE(page->StartButton()->isEnabled());
    Click(page->StartButton());

    EXPECT_TRUE(job->Receivers().Running());
    for (int n : {0, 1}) {
        EXPECT_EQ(Status(n).started.Load(), 0) << n;
        EXPECT_EQ(Status(n).waiting.Load(), 1) << n;
        EXPECT_EQ(Status(n).problem.Load(), 0) << n;
    }
    EXPECT_EQ(Status(1).pairedAtStart.Load(), 1);
    EXPECT_FALSE(Address(0)->isEnabled());
    EXPECT_FALSE(Protocol(1)->isEnabled());
    EXPECT_FALSE(page->StartButton()->isEnabled());
    EXPECT_TRUE(page->StopButton()->isEnabled());
    EXPECT_TRUE(Header(HeaderMenu::Port)->toolTip().isEmpty());

    // The one listener takes both connections, one row each.
    Socket first = test::ConnectTcp(port);
    Socket second = test::ConnectTcp(port);
    ASSERT_TRUE(first.Valid() && second.Valid());
    ASSERT_TRUE(WaitUntil([&] { return Status(0).active.Load() != 0 && Status(1).active.Load() != 0; }));
    ASSERT_TRUE(WaitUntil([&] { return ListRow(0).showsValues && ListRow(1).showsValues; }));

    Click(page->StopButton());
    EXPECT_FALSE(job->Receivers().Running());
    ExpectIdlePage();
    EXPECT_EQ(Header(HeaderMenu::Port)->toolTip(), QString::fromUtf8(LoadString(222)));
}

TEST_F(ReceiverTraffic, TheSameRowsAsUdpRefuseTheSecondWithItsProblemText) {
    const int port = test::FreePort();
    Show();
    SetRow(0, port, 1, kReceiverAbsorber);
    SetRow(1, port, 1, kReceiverAbsorber);
    Click(page->StartButton());
    EXPECT_EQ(Status(0).started.Load(), 1);
    EXPECT_EQ(Status(1).waiting.Load(), 0);
    EXPECT_EQ(Status(1).problem.Load(), kProblemPortInUse);
    ASSERT_TRUE(WaitUntil([&] { return ListRow(1).text == "Problem: the requested port is already used."; }));
    EXPECT_EQ(ListRow(1).textColour, kCellFailureColour);
    // The disabled rows say so.
    EXPECT_EQ(ListRow(5).text, "Connection has been disabled.");
    Click(page->StopButton());
    ExpectIdlePage();
    EXPECT_EQ(Status(1).waiting.Load(), 1);
    EXPECT_EQ(Status(1).problem.Load(), 0);
}

TEST_F(ReceiverTraffic, ATcpRowOnTheFileDownloadingPortIsRefusedAUdpRowIsNot) {
    const int port = image.fileTransferPort;
    ASSERT_GT(port, 0);
    Show();
    SetRow(0, port, 0, kReceiverAbsorber);
    SetRow(1, port, 1, kReceiverAbsorber);
    Click(page->StartButton());
    EXPECT_EQ(Status(0).problem.Load(), kProblemPortUsedByDownloading);
    EXPECT_EQ(Status(0).waiting.Load(), 0);
    EXPECT_EQ(Status(1).started.Load(), 1);
    ASSERT_TRUE(WaitUntil(
        [&] { return ListRow(0).text == "Problem: this port is already used by File Downloading."; }));
    Click(page->StopButton());
}

TEST_F(ReceiverTraffic, APortHeldByAnotherSocketIsRefusedAndThePageStaysUsable) {
    int tcpPort = 0;
    int udpPort = 0;
    Socket tcpHolder = test::BoundSocket(SOCK_STREAM, &tcpPort);
    Socket udpHolder = test::BoundSocket(SOCK_DGRAM, &udpPort);
    ASSERT_TRUE(tcpHolder.Valid() && udpHolder.Valid());
    const int freePort = test::FreePort();
    Show();
    SetRow(0, freePort, 1, kReceiverAbsorber);
    SetRow(2, tcpPort, 0, kReceiverAbsorber);
    SetRow(3, udpPort, 1, kReceiverEchoer);
    Click(page->StartButton());
    EXPECT_EQ(Status(0).started.Load(), 1);
    for (int n : {2, 3}) {
        ASSERT_TRUE(WaitUntil([&] { return Status(n).problem.Load() == kProblemPortInUse; })) << n;
        EXPECT_EQ(Status(n).waiting.Load(), 0) << n;
        ASSERT_TRUE(
            WaitUntil([&] { return ListRow(n).text == "Problem: the requested port is already used."; }));
    }
    Click(page->StopButton());
    ExpectIdlePage();

    // The user moves the refused rows to free ports and starts again.
    SetRow(2, test::FreePort(), 0, kReceiverAbsorber);
    SetRow(3, test::FreePort(), 1, kReceiverEchoer);
    Click(page->StartButton());
    EXPECT_EQ(Status(2).waiting.Load(), 1);
    EXPECT_EQ(Status(2).problem.Load(), 0);
    EXPECT_EQ(Status(3).started.Load(), 1);
    Socket peer = test::ConnectTcp(Record(2).port);
    EXPECT_TRUE(peer.Valid());
    Click(page->StopButton());
}

TEST_F(ReceiverTraffic, StopRightAfterStartThenStartAgainAtOnceOnTheSamePorts) {
    const int tcpPort = test::FreePort();
    const int udpPort = test::FreePort();
    Show();
    SetRow(0, tcpPort, 0, kReceiverAbsorber);
    SetRow(1, udpPort, 1, kReceiverAbsorber);
    for (int round = 0; round < 3; ++round) {
        Click(page->StartButton());
        ASSERT_EQ(Status(1).started.Load(), 1) << round;
        Click(page->StopButton());
        for (int n = 0; n < kCnxCount; ++n) {
            EXPECT_EQ(Status(n).waiting.Load(), 1);
            EXPECT_EQ(Status(n).problem.Load(), 0);
        }
        ExpectIdlePage();
    }
    Click(page->StartButton());
    EXPECT_EQ(Status(0).problem.Load(), 0);
    EXPECT_EQ(Status(1).started.Load(), 1);
    Socket peer = test::ConnectTcp(tcpPort);
    ASSERT_TRUE(peer.Valid());
    EXPECT_TRUE(WaitUntil([&] { return Status(0).active.Load() != 0; }));

    // Stop with no row ready any more: Start Receiving is enabled all the same.
    job->StopReceiver(); // the main window's Stop reaches the page
    EXPECT_TRUE(Address(0)->isEnabled());
    Choose(Mode(0), kReceiverDisable);
    Choose(Mode(1), kReceiverDisable);
    EXPECT_FALSE(page->StartButton()->isEnabled());
    Click(page->StartButton()); // disabled: nothing happens
    EXPECT_FALSE(job->Receivers().Running());
}

TEST_F(ReceiverTraffic, StartFromTheProgramAndRowsReloadedFromAnotherThread) {
    const int port = test::FreePort();
    Show();
    Record(4).receiverMode = kReceiverAbsorber;
    Record(4).protocol = kProtocolUdp;
    Record(4).port = port;
    // A remote command's reload comes from an RPC thread; the page does it on its own thread.
    std::atomic<int> answer{-1};
    std::thread caller([this, &answer] { answer = job->ReceiverPage().LoadRows() ? 1 : 0; });
    ASSERT_TRUE(WaitUntil([&] { return answer.load() >= 0; }));
    caller.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_EQ(Port(4)->text(), QString::number(port));
    EXPECT_EQ(Protocol(4)->currentText(), QStringLiteral("UDP"));
    EXPECT_EQ(Mode(4)->currentText(), QStringLiteral("Absorber"));

    // The main window's and the remote commands' Start run the page's Start.
    ASSERT_TRUE(job->StartReceiver());
    EXPECT_EQ(Status(4).started.Load(), 1);
    EXPECT_FALSE(Port(4)->isEnabled());
    EXPECT_FALSE(job->StartReceiver()); // already receiving
    job->StopReceiver();
    EXPECT_TRUE(Port(4)->isEnabled());
    // The "-R" switch starts only when a row can start.
    Choose(Mode(4), kReceiverDisable);
    EXPECT_FALSE(job->StartReceiverIfAllowed());
    EXPECT_FALSE(job->Receivers().Running());
}

std::atomic<std::uint64_t> g_second{7000};

// The rings count in the test's seconds while it lives.
struct FixedSeconds {
    explicit FixedSeconds(TrafficState& traffic) : clock(traffic.clock) {
        g_second = 7000;
        clock.SetSecondClock([] { return g_second.load(); });
        clock.SetSamplingPeriod(1);
    }
    ~FixedSeconds() { clock.SetSecondClock(nullptr); }
    TrafficClock& clock;
};

TEST_F(ReceiverTraffic, KnownTrafficShowsExactRatesOnThePageCells) {
    image.samplingPeriod = 1;
    image.refreshPeriod = 1;
    int port = 0;
    { Socket probe = test::BoundSocket(SOCK_DGRAM, &port); }
    Show();
    FixedSeconds seconds(job->Traffic());
    ClearTrafficHistories(job->Traffic());
    SetRow(0, port, 1, kReceiverAbsorber);
    Click(page->StartButton());
    ASSERT_EQ(Status(0).started.Load(), 1);

    // 100 datagrams of 1,000 bytes within second 7000, as a sender every 10 ms gives.
    Socket sender(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const sockaddr_in to = test::Loopback(port);
    const std::vector<char> payload(1000, 'x');
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(::sendto(sender.Fd(), payload.data(), payload.size(), 0,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  1000);
        if (i % 10 == 9) {
            ASSERT_TRUE(WaitUntil(
                [&] { return Status(0).packetsReceived.Load() >= static_cast<std::uint64_t>(i + 1); }));
        }
    }
    g_second = 7001;
    // The one-second tick of the main window, a whole period after the last.
    job->Tick(0);
    job->Tick(1000);
    job->Tick(2000);
    EXPECT_DOUBLE_EQ(Status(0).rxThroughput.Load(), 800000.0);
    EXPECT_DOUBLE_EQ(Status(0).rxPacketRate.Load(), 100.0);
    EXPECT_DOUBLE_EQ(Status(0).txThroughput.Load(), -1.0);
    ASSERT_TRUE(WaitUntil([&] { return ListRow(0).showsValues; }));
    // Default columns: Rx throughput, Rx volume, Tx throughput, Tx volume, jitter.
    EXPECT_EQ(ListRow(0).cells[0], "800 kb/s");
    EXPECT_EQ(ListRow(0).cells[1], "100 kB");
    EXPECT_EQ(ListRow(0).cells[2], "N/A");
    Click(page->StopButton());
}

TEST_F(ReceiverTraffic, AnEchoerRowAnswersTheSenderRowAndTheRttCellsFill) {
    const int port = test::FreePort();
    // The sender statistics list shows the RTT in its last column.
    image.SenderStatsColumns[6] = 10;
    CnxParameters& tx = image.SenderCnx[0];
    CopyText(tx.address, "127.0.0.1");
    tx.protocol = kProtocolUdp;
    tx.port = port;
    tx.generator.generatorType = 1;
    tx.generator.packetCount = 0;
    tx.generator.sizeMode = 0;
    tx.generator.sizeFixed = 200;
    tx.generator.delayMode = 0;
    tx.generator.delayFixed = 20;
    tx.generator.rttHeader = 1;
    Show();
    CSenderStatistics statisticsPage(job->SenderStatistics(), *job, nullptr, job->State().LiveContextImage,
                                     job->State().rows, job->State().guiReady, help, statisticsLists);
    job->LoadRows(true);
    SetRow(0, port, 1, kReceiverEchoer);
    Click(page->StartButton());
    ASSERT_EQ(Status(0).started.Load(), 1);
    ASSERT_TRUE(IsSenderCnxReady(0, image, context->rows, job->Traffic().senderAccess));
    ASSERT_EQ(job->SenderStatistics().ToggleCnx(0), kToggleOk);

    ASSERT_TRUE(WaitUntil([&] { return job->Traffic().SenderStatus[0].echoed.Load() != 0; }));
    EXPECT_TRUE(WaitUntil([&] {
        statisticsPage.RedrawLists();
        const StatisticsRowView& row = statisticsPage.StatisticsList()->RowView(0);
        return row.showsValues && row.cells[6] != "N/A" && !row.cells[6].empty();
    })) << statisticsPage.StatisticsList()->RowView(0).cells[6];
    EXPECT_GT(Status(0).packetsSent.Load(), 0u); // the echoes, counted by the receiver row
    job->SenderStatistics().ToggleCnx(0);
    Click(page->StopButton());
}

} // namespace
} // namespace ondara
