/*
 * Drives SenderControl over real loopback sockets and checks how sender runs start, stop, fail and
 * end. A test builds run settings and calls Start with a connection index. The run's thread then
 * writes its progress into that connection's status record in the shared traffic state and reports
 * state changes, error rows and the end to an observer. A run ends through Stop, a failure, its
 * packet count or the control's shutdown. WaitEnded comes before the checks on final state,
 * because the thread changes the record until then. Indexes count from zero while messages print
 * the index plus one, so index 8 appears as "Cnx #09".
 */
#include "common/text_field.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/send_thread.h"
#include "main_program/engine/sender_control.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"
#include "tests/engine_sender/sender_test_support.h"
#include "tests/support/test_env.h"
#include "tests/support/traffic_test.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara::test {
namespace {

using namespace std::chrono_literals;

class SenderControlTest : public TrafficTest {
protected:
    // Returns a reference to the live record that the run's thread also writes, so a test polls it
    // with Eventually or reads it after WaitEnded.
    SenderCnxStatus& Status(int n) { return Sender(n); }
};

// Adds user and system time of the whole process, all threads together. Only the difference
// between two readings says something, and it includes whatever the test's own threads used in
// between.
double ProcessCpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// An endless UDP run paced at delayMs.
SenderRunSettings PacedUdp(int port, int delayMs) {
    // The leading 1 selects UDP (the TCP tests pass 0), and the packet count of 0 means the run
    // has no end of its own, so a stop, a failure or a shutdown has to end it.
    SenderRunSettings s = GeneratorSettings(1, "127.0.0.1", port, 0, 32);
    s.record.generator.delayFixed = delayMs;
    return s;
}

TEST_F(SenderControlTest, StopEndsAPacedRunAndTheNextStartWaitsForTheThread) {
    UdpPeer peer;
    RecordingObserver observer{traffic};
    SenderControl control(traffic, observer, test::OwnRights());
    // With 10 s between packets, the stop arrives while the thread is waiting out its delay, so
    // the test also shows that a stop interrupts pacing.
    SenderRunSettings s = PacedUdp(peer.Port(), 10'000);
    // Keeps the thread alive for a while after the stop. Without this wait the thread could be
    // gone before the refused start below is tried.
    s.udpEchoWait = 300;
    ASSERT_EQ(control.Start(5, s), kStartResultOk);
    EXPECT_EQ(Status(5).running.Load(), 1);
    ASSERT_TRUE(peer.WaitFor(1));
    control.Stop(5);
    // The running flag drops as soon as Stop returns, although the thread still lives. A cleared
    // flag therefore does not mean the connection can be started again; IsEnding tells that.
    EXPECT_EQ(Status(5).running.Load(), 0);
    // The thread is in its late-echo wait: a new start is refused at once.
    EXPECT_TRUE(control.IsEnding(5));
    EXPECT_EQ(control.Start(5, s), kStartResultRefused);
    ASSERT_TRUE(control.WaitEnded(5, 30s));
    EXPECT_EQ(Status(5).state.Load(), kSenderIdle);
    // pendingStart stays set until the end is taken, so the page always hears of the end.
    EXPECT_EQ(observer.StoppedCalls(), 1);
    EXPECT_EQ(Status(5).pendingStart.Load(), 0);
    const std::vector<int> states = observer.States();
    EXPECT_NE(std::find(states.begin(), states.end(), kSenderWaitingEchoes), states.end());
    // The same index and settings are accepted once WaitEnded has returned true, so the earlier
    // refusal left nothing behind.
    ASSERT_EQ(control.Start(5, s), kStartResultOk);
    control.Stop(5);
    ASSERT_TRUE(control.WaitEnded(5, 30s));
}

TEST_F(SenderControlTest, ShutdownCutsTheLateEchoWaitShort) {
    UdpPeer peer;
    auto control = std::make_unique<SenderControl>(traffic, quiet, test::OwnRights());
    SenderRunSettings s = PacedUdp(peer.Port(), 5);
    // The echo wait is six times the 10 s limit checked below, so the test can pass only if
    // destroying the control cuts the wait short.
    s.udpEchoWait = 60'000;
    ASSERT_EQ(control->Start(6, s), kStartResultOk);
    ASSERT_TRUE(peer.WaitFor(2));
    const auto before = std::chrono::steady_clock::now();
    control.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    EXPECT_EQ(Status(6).running.Load(), 0);
}

// A thread held past the shut-down bound (here on the traffic's sent-bytes lock, where one stuck
// in a system call would be) is let go. Released once its control and every other owner of the
// traffic are gone, it ends on the traffic it holds, frees it, and reports nothing more.
TEST_F(SenderControlTest, AThreadLetGoAtShutdownEndsOnWhatItHoldsAndReportsNothing) {
    UdpPeer peer;
    RecordingObserver observer{traffic};
    auto control = std::make_unique<SenderControl>(traffic, observer, test::OwnRights());
    // Taken before Start so that the thread cannot get past the lock. It is also declared after
    // the control, so if an assertion leaves the test early the lock is released before the
    // control is destroyed.
    std::unique_lock held(traffic.SenderTxLock);
    ASSERT_EQ(control->Start(7, PacedUdp(peer.Port(), 5)), kStartResultOk);
    // Its first packet is counted: it waits for the lock from here on.
    ASSERT_TRUE(Eventually([this] { return Status(7).packetsSent.Load() > 0; }));
    // False means the thread did not end within the 10 ms and was let go.
    EXPECT_FALSE(control->Shutdown(10ms));
    // Number of state reports at the moment the thread was let go; the count has to be the same
    // after the thread has ended.
    const std::size_t reports = observer.States().size();
    control.reset();
    // Watches the traffic state without keeping it alive. After the fixture gives up its share on
    // the next line, the held thread is the remaining owner, so expiry shows both that it ended
    // and that it freed the state.
    const std::weak_ptr<TrafficState> left = trafficOwner;
    trafficOwner.reset();
    // The mutex is part of the traffic state, which at this point exists only because the blocked
    // thread still owns a share of it.
    held.unlock();
    EXPECT_TRUE(Eventually([&left] { return left.expired(); }));
    EXPECT_EQ(observer.States().size(), reports);
    // Even the end of the run goes unreported, since the observer may be gone by the time a thread
    // that was let go finishes.
    EXPECT_EQ(observer.StoppedCalls(), 0);
}

// Once a shut-down let a thread go, no connection starts: its thread would be neither joined nor
// let go.
TEST_F(SenderControlTest, NoConnectionStartsOnceShutdownLetAThreadGo) {
    UdpPeer peer;
    auto control = std::make_unique<SenderControl>(traffic, quiet, test::OwnRights());
    std::unique_lock held(traffic.SenderTxLock);
    ASSERT_EQ(control->Start(7, PacedUdp(peer.Port(), 5)), kStartResultOk);
    ASSERT_TRUE(Eventually([this] { return Status(7).packetsSent.Load() > 0; }));
    EXPECT_FALSE(control->Shutdown(10ms));
    // A marker text: a start that touched the record before being refused would replace it.
    Status(3).statusText.Set("before");
    EXPECT_EQ(control->Start(3, PacedUdp(peer.Port(), 5)), kStartResultRefused);
    EXPECT_EQ(Status(3).running.Load(), 0);
    EXPECT_EQ(Status(3).statusText.Get(), "before"); // the record was left alone
    EXPECT_FALSE(control->IsEnding(3));
    // Here the lock is released before the control is destroyed, the reverse of the previous test.
    // The wait for expiry at the end keeps the thread from running on into the next test.
    held.unlock();
    control.reset();
    const std::weak_ptr<TrafficState> left = trafficOwner;
    trafficOwner.reset();
    EXPECT_TRUE(Eventually([&left] { return left.expired(); }));
}

// Valid indexes run from 0 to 15, so -1 and 16 are the nearest values outside. Start answers them
// with the OK result although no run begins, so that result alone does not prove that a thread
// exists.
TEST_F(SenderControlTest, OutOfRangeIndexesDoNothing) {
    SenderControl control{traffic, quiet, test::OwnRights()};
    EXPECT_EQ(control.Start(-1, SenderRunSettings{}), kStartResultOk);
    EXPECT_EQ(control.Start(16, SenderRunSettings{}), kStartResultOk);
    EXPECT_FALSE(control.IsEnding(16));
}

// Plays both sides of the start handshake on one thread: the starter calls WaitAcknowledge, the
// new thread calls Acknowledge. Whichever comes first decides. A wait that times out cancels the
// start, and an acknowledgement made in time lets the wait succeed.
TEST_F(SenderControlTest, AStartNotAcknowledgedInTimeIsCancelled) {
    // Starts from a zeroed record, so the zeros checked after the cancelled start show that
    // Acknowledge wrote nothing.
    Status(7).Clear();
    SendRunControl run{traffic};
    EXPECT_FALSE(run.WaitAcknowledge(5ms));
    // The late thread finds the start cancelled and leaves the record alone.
    EXPECT_FALSE(run.Acknowledge(7));
    EXPECT_EQ(Status(7).running.Load(), 0);
    EXPECT_EQ(Status(7).pendingStart.Load(), 0);

    // A second handshake object is needed because the first stays cancelled. This time the
    // acknowledgement precedes the wait, and it is Acknowledge that marks the record running and
    // pending.
    SendRunControl acknowledged{traffic};
    EXPECT_TRUE(acknowledged.Acknowledge(7));
    EXPECT_TRUE(acknowledged.WaitAcknowledge(5ms));
    EXPECT_EQ(Status(7).running.Load(), 1);
    EXPECT_EQ(Status(7).state.Load(), kSenderPending);
    EXPECT_EQ(Status(7).statusText.Get(), LoadString(111));
    // The record says running with no thread behind it, so it is cleared before the fixture is
    // torn down.
    Status(7).Clear();
}

TEST_F(SenderControlTest, RefusedConnectRetriesThenShowsTheFailure) {
    RecordingObserver observer{traffic};
    SenderControl control(traffic, observer, test::OwnRights());
    SenderRunSettings s = GeneratorSettings(0, "127.0.0.1", FreePort(), 5, 100);
    // One retry means two attempts in all.
    s.tcpConnectRetryCounter = 1;
    const auto before = std::chrono::steady_clock::now();
    // Start succeeds even though the connect will be refused: the connect happens on the run's
    // thread, and its outcome shows up later in the record and the observer.
    ASSERT_EQ(control.Start(8, s), kStartResultOk);
    ASSERT_TRUE(control.WaitEnded(8, 30s));
    // Two attempts 100 ms apart, then the failure shown for 2 s.
    EXPECT_GE(std::chrono::steady_clock::now() - before, 2000ms);
    EXPECT_EQ(Status(8).statusText.Get(), LoadString(113));
    EXPECT_EQ(Status(8).failed.Load(), 1);
    // The state returns to idle at the end while the failed flag and the text remain. That is why
    // the failed state itself is looked for in the observer's history below.
    EXPECT_EQ(Status(8).state.Load(), kSenderIdle);
    EXPECT_EQ(Status(8).packetsSent.Load(), 0u);
    const std::vector<int> states = observer.States();
    EXPECT_NE(std::find(states.begin(), states.end(), kSenderFailed), states.end());
    // Comparing the whole list also proves that two refused attempts produce a single error row.
    EXPECT_EQ(
        observer.Errors(),
        std::vector<std::string>{
            "Ondr:No connection could be made because the target machine actively refused it (Cnx #09)"});
    EXPECT_EQ(observer.StoppedCalls(), 1);
}

TEST_F(SenderControlTest, StopInterruptsAConnectThatGetsNoAnswer) {
    // A listener whose queue is full drops further SYNs, so the next connect hangs.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t length = sizeof local;
    getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length);
    std::vector<int> fillers;
    // Linux still queues one connection for a backlog of 0, so several are opened to be sure the
    // queue is full. They are non-blocking because the later ones would otherwise hang this
    // thread.
    for (int i = 0; i < 3; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        fillers.push_back(fd);
    }
    // Gives the loopback handshakes time to fill the queue before the sender connects.
    std::this_thread::sleep_for(50ms);

    RecordingObserver observer{traffic};
    SenderControl control(traffic, observer, test::OwnRights());
    SenderRunSettings s = GeneratorSettings(0, "127.0.0.1", ntohs(local.sin_port), 5, 100);
    ASSERT_EQ(control.Start(9, s), kStartResultOk);
    // Lets the run's thread get into its connect, so that the stop interrupts a connect under way
    // and not a start that has not reached it.
    std::this_thread::sleep_for(300ms);
    // True before any Stop was called: IsEnding also covers a connection whose connect is still
    // pending.
    EXPECT_TRUE(control.IsEnding(9));
    EXPECT_EQ(Status(9).state.Load(), kSenderPending);
    const auto before = std::chrono::steady_clock::now();
    control.Stop(9);
    ASSERT_TRUE(control.WaitEnded(9, 30s));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_EQ(Status(9).state.Load(), kSenderIdle);
    // A stop during the connect counts as neither a failure nor an error row, unlike a refused
    // connect.
    EXPECT_EQ(Status(9).failed.Load(), 0);
    EXPECT_TRUE(observer.Errors().empty());
    for (int fd : fillers)
        close(fd);
    close(listener);
}

TEST_F(SenderControlTest, FileProblemsAbortTheRunWithTheirTexts) {
    TempDir dir;
    // One file problem per case. The two pointers refer to text owned elsewhere, so the strings
    // behind them must outlive the table.
    struct Case {
        const char* destination;
        int generatorType;
        const char* source;
        std::string text;
    };
    const std::string missing = dir.file("missing.bin");
    const std::string unwritable = dir.file("no/such/folder/rx.dat");
    // The expected texts take the file name without its folder, split at the extension:
    // "no/such/folder/rx.dat" gives "rx" and ".dat".
    const Case cases[] = {
        {unwritable.c_str(), 1, "", FormatText(LoadString(106), "rx", ".dat")},
        {"", 2, missing.c_str(), FormatText(LoadString(107), "missing", ".bin")},
    };
    UdpPeer peer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SenderControl control{traffic, quiet, test::OwnRights()};
        SenderRunSettings s = GeneratorSettings(1, "127.0.0.1", peer.Port(), 5, 100);
        CopyText(s.record.destinationFile, c.destination);
        s.record.generator.generatorType = c.generatorType;
        CopyText(s.record.generator.fileName, c.source);
        ASSERT_EQ(control.Start(10, s), kStartResultOk);
        ASSERT_TRUE(control.WaitEnded(10, 30s));
        EXPECT_EQ(Status(10).statusText.Get(), c.text);
        EXPECT_EQ(Status(10).failed.Load(), 1);
        EXPECT_EQ(Status(10).state.Load(), kSenderIdle);
        // Both files are opened before anything is sent, so a file problem costs no packet.
        EXPECT_EQ(Status(10).packetsSent.Load(), 0u);
    }
}

TEST_F(SenderControlTest, UdpToAPortNobodyListensOnIsAReset) {
    RecordingObserver observer{traffic};
    SenderControl control(traffic, observer, test::OwnRights());
    int port = 0;
    {
        // Borrows a port the system just handed out and closes it again at the end of the block,
        // leaving a port with no listener.
        UdpPeer closed;
        port = closed.Port();
    }
    // UDP has no connection to refuse. The kernel answers the first datagram with an ICMP port
    // unreachable, which surfaces as an error on a later socket call, so the run has to be one
    // that keeps going.
    SenderRunSettings s = PacedUdp(port, 20);
    ASSERT_EQ(control.Start(11, s), kStartResultOk);
    ASSERT_TRUE(control.WaitEnded(11, 30s));
    EXPECT_EQ(Status(11).statusText.Get(), LoadString(112));
    EXPECT_EQ(Status(11).failed.Load(), 1);
    const std::vector<int> states = observer.States();
    EXPECT_NE(std::find(states.begin(), states.end(), kSenderResetByPeer), states.end());
    // A reset run skips the late-echo wait.
    EXPECT_EQ(std::find(states.begin(), states.end(), kSenderWaitingEchoes), states.end());
    ASSERT_FALSE(observer.Errors().empty());
    EXPECT_EQ(observer.Errors().front(),
              "Ondr: An existing connection was forcibly closed by the remote host.(Cnx #12)");
}

TEST_F(SenderControlTest, TcpPeerResetEndsTheRunWithAnErrorRow) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof local;
    getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length);
    RecordingObserver observer{traffic};
    SenderControl control(traffic, observer, test::OwnRights());
    SenderRunSettings s = GeneratorSettings(0, "127.0.0.1", ntohs(local.sin_port), 0, 100);
    // Paces the endless TCP run at 5 ms, so the peer's reset reaches a run that is still sending.
    s.record.generator.delayFixed = 5;
    ASSERT_EQ(control.Start(12, s), kStartResultOk);
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    // Waits until packets are flowing, so the reset hits an established run and not the connect.
    ASSERT_TRUE(Eventually([this] { return Status(12).packetsSent.Load() > 2; }));
    // Linger switched on with a time of zero makes close send a reset instead of the normal end of
    // stream.
    const linger reset{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(peer);
    ASSERT_TRUE(control.WaitEnded(12, 30s));
    EXPECT_EQ(Status(12).running.Load(), 0);
    EXPECT_EQ(Status(12).state.Load(), kSenderIdle);
    ASSERT_FALSE(observer.Errors().empty());
    EXPECT_EQ(observer.Errors().front(),
              "Ondr: An existing connection was forcibly closed by the remote host.(Cnx #13)");
    close(listener);
}

// Runs the same stalled peer twice, first ended by the send time-out, then by a stop. The first
// leaves one error row, the second none.
TEST_F(SenderControlTest, APeerThatStopsReadingEndsTheRunByTimeOutOrStop) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "time-out");
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        ASSERT_EQ(listen(listener, 4), 0);
        socklen_t length = sizeof local;
        getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length);
        RecordingObserver observer{traffic};
        SenderControl control(traffic, observer, test::OwnRights());
        SenderRunSettings s = GeneratorSettings(0, "127.0.0.1", ntohs(local.sin_port), 0, 1460);
        // In the stop pass the time-out is twice the 30 s allowed for the end, so it cannot be
        // what ended the run. In the other pass 300 ms makes it expire quickly.
        s.sendTimeoutMs = stop ? 60'000 : 300;
        ASSERT_EQ(control.Start(14, s), kStartResultOk);
        const int peer = accept(listener, nullptr, nullptr); // and never read
        ASSERT_GE(peer, 0);
        if (stop) {
            // Once the buffers are full the send waits for room; the stop request ends that wait.
            // The peer's receive queue shows it: filled, it no longer grows.
            int last = 0;
            // Stalled means two equal, non-zero readings about 50 ms apart. Readings of 0, 9000,
            // 20000, 20000 succeed at the fourth; the zero test keeps the first reading from
            // matching the initial value of last.
            ASSERT_TRUE(Eventually([&] {
                int now = 0;
                ioctl(peer, FIONREAD, &now);
                const bool stalled = now != 0 && now == last;
                last = now;
                std::this_thread::sleep_for(50ms);
                return stalled;
            }));
            // The writer then sleeps in its wait: a stalled peer costs no CPU time.
            const double before = ProcessCpuSeconds();
            std::this_thread::sleep_for(300ms);
            // A writer that retried without sleeping would use close to 0.3 s of CPU time in this
            // window, three times the limit.
            EXPECT_LT(ProcessCpuSeconds() - before, 0.1);
            control.Stop(14);
        }
        ASSERT_TRUE(control.WaitEnded(14, 30s));
        if (stop) {
            EXPECT_TRUE(observer.Errors().empty());
        } else {
            ASSERT_EQ(observer.Errors().size(), 1u);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The rest of the row is left unchecked.
            EXPECT_EQ(observer.Errors()[0].rfind("Ondr:SendWithGenerator timeout for Cnx 15 (LS ", 0), 0u);
        }
        close(peer);
        close(listener);
    }
}

TEST_F(SenderControlTest, SourcePortIsBoundOrItsBindFailureReported) {
    UdpPeer peer;
    const int sourcePort = FreePort();
    {
        // The block destroys this control before a second one starts index 15 on the same traffic
        // state.
        SenderControl control{traffic, quiet, test::OwnRights()};
        SenderRunSettings s = GeneratorSettings(1, "127.0.0.1", peer.Port(), 2, 40);
        s.record.useSourcePort = 1;
        s.record.sourcePort = sourcePort;
        ASSERT_EQ(control.Start(15, s), kStartResultOk);
        ASSERT_TRUE(control.WaitEnded(15, 30s));
        ASSERT_TRUE(peer.WaitFor(2));
        // The port the peer saw is the proof that the bind took effect, as an unbound socket would
        // get one chosen by the system.
        EXPECT_EQ(peer.Received()[0].sourcePort, sourcePort);
    }
    // A port a listener holds cannot be bound: the run ends with the bind message, the status
    // text stays the pending one.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof local;
    getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length);
    const int busy = ntohs(local.sin_port);
    RecordingObserver observer{traffic};
    SenderControl control(traffic, observer, test::OwnRights());
    SenderRunSettings s = GeneratorSettings(0, "127.0.0.1", busy, 2, 40);
    s.record.useSourcePort = 1;
    // Source and destination are the same busy port, but the bind comes before the connect, so the
    // run fails without ever reaching the listener.
    s.record.sourcePort = busy;
    ASSERT_EQ(control.Start(15, s), kStartResultOk);
    ASSERT_TRUE(control.WaitEnded(15, 30s));
    ASSERT_EQ(observer.Errors().size(), 1u);
    const std::string message = observer.Errors()[0];
    EXPECT_EQ(message.rfind("Ondr: Snd TCP IPv4 Can't bind socket ", 0), 0u);
    // Start and end of the message are checked separately; the text between them is not compared.
    const std::string ending =
        FormatText(" for cnx 16 to 0.0.0.0 port %d cause : Only one usage of each socket address "
                   "(protocol/network address/port) is normally permitted.",
                   busy);
    EXPECT_NE(message.find(ending), std::string::npos) << message;
    EXPECT_EQ(Status(15).statusText.Get(), LoadString(111));
    EXPECT_EQ(Status(15).state.Load(), kSenderIdle);
    close(listener);
}

TEST_F(SenderControlTest, SourcePortOutsideTheRangeIsRefusedWithAStatusError) {
    // The interface dialog stores what was typed; the run must not bind a port cut to 16 bits.
    for (const int port : {0, -1, 65536, 66560}) {
        SCOPED_TRACE(port);
        UdpPeer peer;
        RecordingObserver observer{traffic};
        SenderControl control(traffic, observer, test::OwnRights());
        SenderRunSettings s = GeneratorSettings(1, "127.0.0.1", peer.Port(), 2, 40);
        s.record.useSourcePort = 1;
        s.record.sourcePort = port;
        ASSERT_EQ(control.Start(15, s), kStartResultOk);
        ASSERT_TRUE(control.WaitEnded(15, 5s));
        ASSERT_EQ(observer.Errors().size(), 1u);
        EXPECT_EQ(observer.Errors()[0], FormatText("Ondr: Snd UDP Invalid source port %d for cnx 16", port));
        EXPECT_EQ(Status(15).statusText.Get(), LoadString(128));
        EXPECT_EQ(Status(15).failed.Load(), 1);
        // The refusal comes before the first packet, so the peer hears nothing.
        EXPECT_TRUE(peer.Received().empty());
    }
    // Without the flag the stored value is not used at all.
    UdpPeer peer;
    SenderControl control{traffic, quiet, test::OwnRights()};
    SenderRunSettings s = GeneratorSettings(1, "127.0.0.1", peer.Port(), 2, 40);
    // Port 0 was refused in the loop above; with the flag off the same value does no harm and both
    // packets arrive.
    s.record.useSourcePort = 0;
    s.record.sourcePort = 0;
    ASSERT_EQ(control.Start(15, s), kStartResultOk);
    ASSERT_TRUE(control.WaitEnded(15, 5s));
    EXPECT_TRUE(peer.WaitFor(2));
}

} // namespace
} // namespace ondara::test
