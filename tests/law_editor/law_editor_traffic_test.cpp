/*
 * Makes a delay law in the editor and checks that a real UDP connection over loopback is paced by
 * it. The law goes from the modal dialog into the context image, and its index goes into the
 * generator settings of one sender row. SenderControl then runs that row while ArrivalRecorder
 * notes the arrival times on its own thread. The gaps between arrivals are compared with the law
 * at the end, so the result depends on real time.
 */
#include "main_program/core/interface_list.h"
#include "main_program/core/settings.h"
#include "main_program/engine/send_context.h"
#include "main_program/engine/sender_control.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/parameters/law_editor_run.h"
#include "tests/law_editor/law_editor_gui_support.h"
#include "tests/support/recording_prompt.h"

#include "tests/support/test_env.h"
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ondara::test {
namespace {

using Clock = std::chrono::steady_clock;

// A loopback UDP socket that notes when each datagram arrives.
class ArrivalRecorder final {
public:
    explicit ArrivalRecorder(std::size_t expected) : m_expected(expected) {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still 0 here, so the system picks a free one, and getsockname reads it back
        // for the sender.
        bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        socklen_t length = sizeof local;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
        m_port = ntohs(local.sin_port);
        // Asks for 4 MiB (4 << 20), so that a burst can wait in the socket while the thread is not
        // running.
        const int buffer = 4 << 20;
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        // recv gives up after 200 ms, which lets Run look at m_stop even when nothing arrives.
        timeval timeout{0, 200'000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        m_arrivals.reserve(expected);
        // Started last, because Run uses the socket and the reserved vector from its first step.
        m_thread = std::thread([this] { Run(); });
    }
    // The thread must end before the socket is closed, since it may still be in recv. With no
    // traffic the join takes up to about 200 ms.
    ~ArrivalRecorder() {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    int Port() const { return m_port; }
    std::size_t Count() const { return m_count.load(); }
    // Valid once Count() reached the expected number.
    const std::vector<Clock::time_point>& Arrivals() const { return m_arrivals; }

private:
    // Only this thread writes m_arrivals. The count is stored after the new entry, and the loop
    // stops at the expected number, so a reader that sees the full count can read the vector
    // without a lock. A timeout gives -1 and is not counted.
    void Run() {
        char buffer[2048];
        while (!m_stop && m_arrivals.size() < m_expected) {
            if (recv(m_fd, buffer, sizeof buffer, 0) > 0) {
                m_arrivals.push_back(Clock::now());
                m_count.store(m_arrivals.size());
            }
        }
    }

    std::size_t m_expected;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_count{0};
    std::vector<Clock::time_point> m_arrivals;
    std::thread m_thread;
};

TEST(LawEditorTraffic, ALawMadeInTheEditorPacesALoopbackConnection) {
    const std::atomic<bool> guiReady{true};
    RecordingPrompt prompt{RecordingPrompt::Otherwise::First}; // Yes: save the changes
    RecordingHelp help;
    auto owned = std::make_unique<ContextImage>();
    ContextImage& image = *owned;
    FillDefaultContext(image, 0);

    // The editor, run modally on the delay laws: a new law, Uniform 1 to 3 ms, kept with OK.
    bool driven = false;
    // Queued before the blocking call below, so it runs inside the dialog's modal loop. A failed
    // ASSERT in the lambda leaves only the lambda, which is why driven is checked afterwards.
    QTimer::singleShot(0, [&driven] {
        auto* d = qobject_cast<LawEditorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        Click(d->NewButton());
        TypeInto(d->ParametersPage()->ParameterField(0), "1");
        TypeInto(d->ParametersPage()->ParameterField(1), "3");
        Click(d->OkButton());
        driven = true;
    });
    const LawEditorOutcome outcome = RunLawEditorDialog(image, 0, guiReady, help, nullptr, 2, 0, true);
    ASSERT_TRUE(driven);
    ASSERT_TRUE(outcome.accepted);
    // The four default laws take indices 0 to 3, so the new one is 4.
    ASSERT_EQ(outcome.selection, 4);
    ASSERT_EQ(prompt.Requests().size(), 1u);
    const LawParameters& law = image.InterPacketDelayLaws[4].parameters;
    ASSERT_EQ(law.type, kLawUniform);
    ASSERT_EQ(law.p1, 1.0);
    ASSERT_EQ(law.p2, 3.0);

    // The row takes the law as its inter-packet delay, as the unitary dialog does on OK.
    constexpr std::size_t kPackets = 2001;
    // The recorder is ready before the sender starts, so its port is known and the first datagram
    // has a socket to reach.
    ArrivalRecorder recorder(kPackets);
    const int row = 5;
    CnxParameters& record = image.SenderCnx[row];
    CopyText(record.address, "127.0.0.1");
    CopyText(record.interfaceText, "Undefined");
    record.ipVersion = 0;
    record.port = recorder.Port();
    record.protocol = kProtocolUdp;
    CopyText(record.destinationFile, "");
    TrafficGeneratorParameters& g = record.generator;
    g.generatorType = 1;
    g.packetCount = static_cast<std::int32_t>(kPackets);
    g.sizeMode = 0;
    g.sizeFixed = 64;
    g.rttHeader = 0;
    g.useBitRate = 0;
    g.usePacketRate = 0;
    g.delayMode = 4;
    // The law is passed by its index in the image's delay table, so the editor must have saved it
    // there before the settings are made.
    g.delayLaw = outcome.selection;
    image.unitaryMode = 1;
    image.udpEchoWait = 50;

    const auto traffic = TrafficState::Make();
    EngineObserver observer;
    SenderControl control{*traffic, observer, test::OwnRights()};
    ASSERT_EQ(control.Start(row, MakeSenderRunSettings(image, row, InterfaceBinding{}, MainSettings{}, 0)),
              kStartResultOk);
    // 2001 packets leave 2000 gaps, about 4 seconds at a mean of 2 ms, so 60 seconds leaves plenty
    // of room for a slow machine.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (recorder.Count() < kPackets && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Every packet is needed: a lost one would join two gaps into one, and the recorder would
    // still be waiting to fill its vector.
    ASSERT_EQ(recorder.Count(), kPackets);
    ASSERT_TRUE(control.WaitEnded(row, std::chrono::seconds(10)));

    // Uniform 1 to 3 drawn and rounded gives 1, 2 or 3 ms: a mean gap of 2 ms. A loaded machine
    // only wakes the sender late, so the mean may grow a little but never fall below the law's;
    // short and long gaps both show that the delays are drawn, not fixed.
    const auto& arrivals = recorder.Arrivals();
    const double totalMs =
        std::chrono::duration<double, std::milli>(arrivals.back() - arrivals.front()).count();
    // The time from first to last arrival is the sum of all gaps, so it is divided by 2000 and not
    // by 2001. The limits below are 1.9 and 2.5 ms.
    const double meanGap = totalMs / static_cast<double>(kPackets - 1);
    EXPECT_GE(meanGap, 2.0 * 0.95) << "mean gap " << meanGap << " ms";
    EXPECT_LE(meanGap, 2.0 * 1.25) << "mean gap " << meanGap << " ms";
    std::size_t shortGaps = 0;
    std::size_t longGaps = 0;
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        const double gap = std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count();
        // The limits 1.5 and 2.5 lie halfway between the whole delays 1, 2 and 3 ms, so a little
        // jitter does not move a gap to another group.
        shortGaps += gap < 1.5 ? 1 : 0;
        longGaps += gap > 2.5 ? 1 : 0;
    }
    // 2001 / 10 is 200 in whole numbers, so more than 200 gaps of each kind are needed. A fixed
    // delay of 2 ms would pass the mean check but should fail here.
    EXPECT_GT(shortGaps, kPackets / 10) << "gaps under 1.5 ms";
    EXPECT_GT(longGaps, kPackets / 10) << "gaps over 2.5 ms";
}

} // namespace
} // namespace ondara::test
