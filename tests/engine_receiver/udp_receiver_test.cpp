/*
 * Runs the UDP receiver on loopback with plain datagram sockets as peers and checks echoes, files,
 * messages and counters. As a rule a test sets its rows, calls Start, sends from a bound peer and
 * waits with Eventually until the counters have caught up. Tests that start repeatedly also check
 * that ports and threads are given back in time for the next run. One test goes below the sockets:
 * it finds the receiver's threads through /proc and has strace count their system calls. A record
 * is a 14-byte header followed by its payload, which explains most of the byte totals.
 */
#include "receiver_fixture.h"

#include "main_program/engine/traffic_state.h"
#include "tests/support/test_env.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ondara::test {
namespace {

using UdpReceiverTest = ReceiverTest;

// Checks that a gap costs one error however many numbers are missing: the row takes the number it
// got as its new position and expects the one after it.
TEST_F(UdpReceiverTest, AbsorberCountsDatagramsAndResynchronisesOnSequenceGaps) {
    const int port = FreePort();
    SetRow(0, kProtocolUdp, port, kReceiverAbsorber);
    ASSERT_TRUE(Start());
    EXPECT_EQ(Status(0).started, 1);
    EXPECT_EQ(Status(0).active, 1);

    Fd peer = BindUdpPeer();
    // A first record numbered 5 is one error; 6 and 7 then follow in sequence; 9 is one more.
    for (std::uint32_t seq : {5u, 6u, 7u, 9u})
        SendTo(peer, port, Record(seq, Bytes(100, 1)));
    ASSERT_TRUE(Eventually([this] { return Status(0).packetsReceived == 4; }));
    EXPECT_EQ(Status(0).bytesReceived, 4u * 114u);
    // The row expects 0 and gets 5, then expects 8 and gets 9. That is two errors, although six
    // numbers are missing in all.
    EXPECT_EQ(SequenceErrors(0), 2u);
    EXPECT_EQ(Status(0).firstRecordSeen, 1);
    EXPECT_EQ(Status(0).packetsSent, 0u);
}

// Headerless datagrams among records numbered in order, of sizes that vary with i.
std::vector<std::vector<std::uint8_t>> EchoDatagrams(std::uint32_t count) {
    std::vector<std::vector<std::uint8_t>> datagrams;
    // Advances for records alone, so headerless datagrams leave no gap: 12 datagrams carry records
    // 0 to 5, and 40 carry 0 to 19.
    std::uint32_t sequence = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The seed varies with i, so an echo swapped with another of the same length would still
        // be noticed.
        const auto seed = static_cast<std::uint8_t>(i);
        switch (i % 4) {
        case 0:
            datagrams.push_back(Bytes(13, seed)); // shorter than a header: echoed and counted, no check
            break;
        case 1:
            datagrams.push_back(Record(sequence++, Bytes(100 + 7 * i, seed))); // a record
            break;
        case 2:
            datagrams.push_back(Bytes(40 + i, seed)); // no magic
            break;
        default:
            datagrams.push_back(Record(sequence++, {})); // a header alone
        }
    }
    return datagrams;
}

// How the peer sends: each datagram once the Echoer waits again after the echo of the one before
// (it then takes one datagram at a time), or all of them in one call, faster than the Echoer takes
// them (they queue up and it takes and echoes them in batches).
enum class EchoPace { OneAfterAWait, Burst };

struct EchoCase {
    const char* name;
    EchoPace pace;
    std::uint32_t count;
};

// Both cases expect the same result, so taking datagrams singly and taking them in batches must
// look alike to the peer and in the counters.
TEST_F(UdpReceiverTest, EchoerSendsEveryDatagramBackWholeToItsSourceOnceAndInOrder) {
    const EchoCase cases[] = {
        {"one after a wait", EchoPace::OneAfterAWait, 12},
        {"burst", EchoPace::Burst, 40}, // what the sockets' buffers surely hold
    };
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int port = FreePort();
        SetRow(0, kProtocolUdp, port, kReceiverEchoer);
        ASSERT_TRUE(Start());
        Fd peer = BindUdpPeer();
        // In the burst the echoes can arrive before the peer reads any of them. The larger buffer
        // keeps the kernel from dropping them, which would look like a missing echo.
        const int room = 1 << 20;
        ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        const auto datagrams = EchoDatagrams(c.count);
        std::uint64_t bytes = 0;
        for (const auto& d : datagrams)
            bytes += d.size();
        if (c.pace == EchoPace::OneAfterAWait) {
            for (const auto& d : datagrams) {
                // Longer than the Echoer's spin: it sleeps until the datagram wakes it.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                SendTo(peer, port, d);
                ASSERT_EQ(ReceiveDatagram(peer), d);
            }
        } else {
            const sockaddr_in to = Loopback4("127.0.0.1", port);
            // The message headers point into vectors, so both arrays get their full size first and
            // do not grow afterwards; a reallocation would leave those pointers dangling.
            std::vector<iovec> vectors(datagrams.size());
            std::vector<mmsghdr> messages(datagrams.size());
            for (std::size_t i = 0; i < datagrams.size(); ++i) {
                vectors[i] = {const_cast<std::uint8_t*>(datagrams[i].data()), datagrams[i].size()};
                messages[i] = {};
                messages[i].msg_hdr.msg_name = const_cast<sockaddr_in*>(&to);
                messages[i].msg_hdr.msg_namelen = sizeof to;
                messages[i].msg_hdr.msg_iov = &vectors[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            // sendmmsg returns how many messages it sent, which can be fewer than asked; anything
            // but the full number would make the echo checks below meaningless.
            ASSERT_EQ(::sendmmsg(peer.get(), messages.data(), static_cast<unsigned>(messages.size()), 0),
                      static_cast<int>(messages.size()));
            for (const auto& d : datagrams)
                ASSERT_EQ(ReceiveDatagram(peer), d);
        }
        // Nothing more comes back.
        const timeval shortWait{0, 200000};
        ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &shortWait, sizeof shortWait);
        // None of the datagrams sent is empty, so an empty result means that the 200 ms passed
        // without another echo.
        EXPECT_TRUE(ReceiveDatagram(peer).empty());
        // An echo can reach the peer before the row has counted it, so the test waits for the
        // packet count before it compares the others.
        ASSERT_TRUE(Eventually([&] { return Status(0).packetsSent == c.count; }));
        EXPECT_EQ(Status(0).bytesSent, bytes);
        EXPECT_EQ(Status(0).packetsReceived, c.count);
        EXPECT_EQ(Status(0).bytesReceived, bytes);
        EXPECT_EQ(SequenceErrors(0), 0u);
        Stop();
        // The next case sets up row 0 again, so the threads of this one must have ended first.
        ASSERT_TRUE(receiver.WaitThreadsEnded(std::chrono::seconds(5)));
    }
}

// The stranger sends first. Once the expected peer has its echo, the earlier datagram has had its
// turn too, and the counters show whether it was ignored.
TEST_F(UdpReceiverTest, DatagramsFromAnotherHostThanTheRowsAddressAreIgnored) {
    const int port = FreePort();
    SetRow(0, kProtocolUdp, port, kReceiverEchoer, "127.0.0.1");
    ASSERT_TRUE(Start());
    Fd stranger = BindUdpPeer("127.0.0.2");
    Fd expected = BindUdpPeer("127.0.0.1");
    SendTo(stranger, port, Record(0, Bytes(20, 1)));
    SendTo(expected, port, Record(0, Bytes(30, 1)));
    EXPECT_EQ(ReceiveDatagram(expected).size(), 44u);
    ASSERT_TRUE(Eventually([this] { return Status(0).packetsReceived == 1; }));
    // 30 payload bytes and the header make 44. The stranger's datagram would have added 34.
    EXPECT_EQ(Status(0).bytesReceived, 44u);
    timeval shortWait{0, 200000};
    ::setsockopt(stranger.get(), SOL_SOCKET, SO_RCVTIMEO, &shortWait, sizeof shortWait);
    EXPECT_TRUE(ReceiveDatagram(stranger).empty());
}

TEST_F(UdpReceiverTest, FileModesWritePayloadsAndHeaderlessDataToTheDestination) {
    TempDir dir;
    const int port = FreePort();
    SetRow(0, kProtocolUdp, port, kReceiverEchoerFile, "ANY_ADDRESS", dir.file("udp.bin"));
    ASSERT_TRUE(Start());
    Fd peer = BindUdpPeer();
    const auto a = Bytes(300, 1);
    const auto raw = Bytes(9, 50);
    const auto b = Bytes(1000, 2);
    SendTo(peer, port, Record(0, a));
    SendTo(peer, port, raw);
    SendTo(peer, port, Record(1, b));
    // Three echoes show that all three datagrams were taken before the stop; their contents are
    // not compared here.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(ReceiveDatagram(peer).empty());
    Stop();
    // The file is read after the threads have ended, so nothing is still being written to it.
    receiver.JoinThreads();
    const std::string file = ReadFile(dir.file("udp.bin"));
    // Records lose their headers and the headerless datagram is kept whole: 300 + 9 + 1000 bytes,
    // in order of arrival.
    const auto expected = Concat({a, raw, b});
    EXPECT_EQ(file, std::string(expected.begin(), expected.end()));
}

TEST_F(UdpReceiverTest, UnwritableDestinationIsReportedAndTheRowDoesNotStart) {
    const int port = FreePort();
    SetRow(0, kProtocolUdp, port, kReceiverAbsorberFile, "ANY_ADDRESS", "/nonexistent-dir/x.bin");
    SetRow(1, kProtocolUdp, port + 0, kReceiverAbsorber, "ANY_ADDRESS");
    // Row 1 gets a port of its own and must start although row 0 fails: one row's bad destination
    // does not hold back the others.
    Row(1).port = FreePort();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Status(0).waiting, 0);
    EXPECT_EQ(Status(1).started, 1);
    ASSERT_EQ(observer.Messages().size(), 1u);
    // Messages number the rows from 1, so row 0 appears as #01.
    EXPECT_EQ(observer.Messages()[0],
              "Ondara V2 Vareveze - Connection #01|Can't create destination file '/nonexistent-dir/x.bin' - "
              "connection aborted");
}

TEST_F(UdpReceiverTest, BindFailureIsReportedAsPortInUse) {
    const int port = FreePort();
    Fd holder(::socket(AF_INET, SOCK_DGRAM, 0));
    // Binding to the wildcard address takes the port on every local IPv4 address, so the row's
    // bind must collide with it.
    sockaddr_in a = Loopback4("0.0.0.0", port);
    ASSERT_EQ(::bind(holder.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    SetRow(0, kProtocolUdp, port, kReceiverAbsorber);
    ASSERT_TRUE(Start());
    // The status is read straight after Start, without polling: the result of a UDP bind is known
    // by the time Start returns.
    EXPECT_EQ(Status(0).started, 0);
    EXPECT_EQ(Status(0).waiting, 0);
    EXPECT_EQ(Status(0).problem, kProblemPortInUse);
    ASSERT_EQ(observer.ErrorRows().size(), 1u);
    EXPECT_NE(observer.ErrorRows()[0].find("Ondr:Rcv UDP IPv4 Can't bind socket"), std::string::npos);
    EXPECT_NE(observer.ErrorRows()[0].find("cause : Only one usage of each socket address"),
              std::string::npos);
}

TEST_F(UdpReceiverTest, StopEndsTheThreadsAndANewStartBindsTheSamePortsAtOnce) {
    const int udpPort = FreePort();
    const int tcpPort = FreePort();
    SetRow(0, kProtocolUdp, udpPort, kReceiverEchoer);
    SetRow(1, kProtocolTcp, tcpPort, kReceiverAbsorber);
    // Each round starts right after the previous Stop with no wait in the test, so a socket still
    // holding its port would show as a problem in the second or third round.
    for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(Start()) << run;
        EXPECT_EQ(Status(0).started, 1) << run;
        EXPECT_EQ(Status(0).problem, kProblemNone) << run;
        EXPECT_EQ(Status(1).waiting, 1) << run;
        EXPECT_EQ(Status(1).problem, kProblemNone) << run;
        Fd peer = BindUdpPeer();
        SendTo(peer, udpPort, Bytes(10, 1));
        EXPECT_EQ(ReceiveDatagram(peer).size(), 10u) << run;
        Stop();
        // After a stop both rows are back to waiting with no problem set, whatever their protocol.
        for (int n : {0, 1}) {
            EXPECT_EQ(Status(n).waiting, 1);
            EXPECT_EQ(Status(n).problem, kProblemNone);
        }
    }
    EXPECT_FALSE(receiver.Running());
}

// Right after a burst the receiver waits for the next datagram inside its receive call, which the
// stop event cannot reach: the stop still ends it at once (not when that receive's own time-out of
// 20 ms passes), and makes up no datagram.
TEST_F(UdpReceiverTest, StopEndsAReceiverWaitingInsideItsReceive) {
    using namespace std::chrono;
    const int port = FreePort();
    SetRow(0, kProtocolUdp, port, kReceiverAbsorber);
    constexpr std::uint32_t kBurst = 300;
    constexpr std::uint32_t kGroup = 50; // what the socket's buffer surely holds
    std::vector<double> endedMs;
    for (int run = 0; run < 5; ++run) {
        ASSERT_TRUE(Start()) << run;
        Fd peer = BindUdpPeer();
        // After every 50th datagram the sender waits until all so far are counted. So no more than
        // 50 are ever queued, and a lost datagram cannot spoil the exact total of 300.
        for (std::uint32_t i = 0; i < kBurst; ++i) {
            SendTo(peer, port, Record(i, Bytes(16, 1)));
            if ((i + 1) % kGroup == 0)
                ASSERT_TRUE(Eventually([&] { return Status(0).packetsReceived == i + 1; })) << run;
        }
        const auto stopped = steady_clock::now();
        Stop();
        ASSERT_TRUE(receiver.WaitThreadsEnded(5s)) << run;
        endedMs.push_back(duration<double, std::milli>(steady_clock::now() - stopped).count());
        // A stop that woke the receiver with a datagram and counted it would give 301 here; the
        // bytes are 30 for each record, 16 of them payload.
        EXPECT_EQ(Status(0).packetsReceived, kBurst) << run;
        EXPECT_EQ(Status(0).bytesReceived, kBurst * 30u) << run;
    }
    std::sort(endedMs.begin(), endedMs.end());
    // Index 2 of five sorted times is the median, so up to two runs slowed by a busy machine do no
    // harm. The limit is half of the receive's 20 ms time-out.
    EXPECT_LT(endedMs[2], 10.0) << "median of the threads' ends after the stop, in ms";
}

// The threads of this process.
std::set<std::string> TaskIds() {
    // Linux lists each thread of the process as a directory named after its thread id.
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename().string());
    return ids;
}

// The ppoll calls the threads make while strace counts them for about window; with the
// window's measured length. Nothing when strace cannot be run or attach.
struct PollCount {
    std::uint64_t calls = 0;
    double seconds = 0;
};
// Starts strace as a child, waits until it is attached to all the threads, lets the window pass,
// interrupts it and reads the count from its summary file.
std::optional<PollCount> CountPolls(const std::vector<std::string>& tasks, std::chrono::seconds window) {
    if (::access("/usr/bin/strace", X_OK) != 0)
        return std::nullopt;
    TempDir dir;
    const std::string out = dir.file("counts");
    std::vector<std::string> args = {"strace", "-c", "-q", "-e", "trace=ppoll", "-o", out};
    for (const std::string& task : tasks) {
        args.push_back("-p");
        args.push_back(task);
    }
    // The argument array is built before the fork, because the child of a process with several
    // threads should do no more than exec or _exit. Its pointers lead into args, which must not
    // change from here on.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv("/usr/bin/strace", argv.data());
        ::_exit(127);
    }
    if (child < 0)
        return std::nullopt;
    const auto traced = [&] {
        for (const std::string& task : tasks) {
            std::ifstream status("/proc/self/task/" + task + "/status");
            std::string line;
            // Stops at the TracerPid line or at the end of the file. If the thread has gone, line
            // stays empty and the check counts it as not attached.
            while (std::getline(status, line) && line.rfind("TracerPid:", 0) != 0) {
            }
            // The label is 10 characters long and the tracer's process id follows it; 0 means that
            // nobody traces the thread.
            if (line.empty() || std::stol(line.substr(10)) == 0)
                return false;
        }
        return true;
    };
    const bool attached = Eventually(traced, std::chrono::seconds(10));
    const auto start = std::chrono::steady_clock::now();
    if (attached)
        std::this_thread::sleep_for(window); // the window counted, not a check
    // The real length is measured because the sleep may last longer than asked, and the caller
    // scales its limit by it.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::kill(child, SIGINT);
    // The interrupt makes strace detach and write its summary. Waiting for its end ensures that
    // the file is complete and reaps the child, also when it never attached.
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!attached)
        return std::nullopt;
    std::ifstream counts(out);
    for (std::string line; std::getline(counts, line);) {
        std::istringstream fields(line);
        // A summary line holds the share of time, seconds, microseconds per call, calls, an
        // optional error count and the name. The calls are therefore at index 3 whether there are
        // five words or six.
        std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
        if (words.size() >= 5 && words.back() == "ppoll")
            return PollCount{std::stoull(words[3]), seconds};
    }
    // A call that was never made has no line in the summary, so finding none means zero.
    return PollCount{0, seconds};
}

// A row with nothing to receive wakes only for its housekeeping, ten times a second, and sleeps
// right to it: one ppoll a wake-up, no polling just before it.
TEST_F(UdpReceiverTest, IdleRowsMakeOnePollForEachHousekeepingWakeUp) {
    for (int n = 0; n < kCnxCount; ++n)
        SetRow(n, kProtocolUdp, FreePort(), kReceiverAbsorber);
    // A sanitizer's runtime starts a thread of its own with the process's first one: not a row's.
    std::thread([] {}).join();
    // Thread ids taken before Start; whatever is new afterwards belongs to the rows, and there
    // must be exactly one thread for each.
    const std::set<std::string> before = TaskIds();
    ASSERT_TRUE(Start());
    std::vector<std::string> rows;
    for (const std::string& task : TaskIds()) {
        if (before.count(task) == 0)
            rows.push_back(task);
    }
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kCnxCount));
    const std::optional<PollCount> polls = CountPolls(rows, std::chrono::seconds(2));
    if (!polls)
        GTEST_SKIP() << "strace cannot count the threads' calls here";
    // Each row's 100 ms waits, one more for a wait under way at either end.
    const double wakeUps = kCnxCount * (polls->seconds * 10 + 2);
    // A window of 2 s allows 22 waits a row, or 27.5 polls with the margin. Polling twice at each
    // wake-up would make about 40 and fail.
    EXPECT_LE(static_cast<double>(polls->calls), wakeUps * 1.25) << polls->seconds << " s";
}

// The inner control is neither stopped nor joined by the test: its destructor has to end the
// threads and free both ports before the fixture's control starts.
TEST_F(UdpReceiverTest, AControlThatGoesEndsItsThreadsAndTheNextBindsTheSamePorts) {
    const int udpPort = FreePort();
    const int tcpPort = FreePort();
    SetRow(0, kProtocolUdp, udpPort, kReceiverEchoer);
    SetRow(1, kProtocolTcp, tcpPort, kReceiverAbsorber);
    {
        ReceiverControl first{traffic, observer, test::OwnRights()};
        ASSERT_TRUE(first.Start(*context, pages, settings));
        EXPECT_TRUE(first.Running());
        // Both controls share the same traffic, but each answers just for the threads it started
        // itself.
        EXPECT_FALSE(receiver.Running());
        EXPECT_EQ(Status(0).started, 1);
    }
    ASSERT_TRUE(Start());
    EXPECT_EQ(Status(0).problem, kProblemNone);
    EXPECT_EQ(Status(1).problem, kProblemNone);
    EXPECT_EQ(Status(1).waiting, 1);
    Fd peer = BindUdpPeer();
    SendTo(peer, udpPort, Bytes(10, 1));
    EXPECT_EQ(ReceiveDatagram(peer).size(), 10u);
}

TEST_F(UdpReceiverTest, AnyAddressRowOfVersion6EchoesIPv6Peers) {
    const int port = FreePort();
    SetRow(0, kProtocolUdp, port, kReceiverEchoer);
    // The test sets the version alone; that the row counts as an IPv6 one shows after Start in
    // ipv6Destination.
    Row(0).ipVersion = kIpVersion6;
    ASSERT_TRUE(Start());
    EXPECT_EQ(Row(0).ipv6Destination, 1);
    Fd peer(::socket(AF_INET6, SOCK_DGRAM, 0));
    timeval tv{2, 0};
    ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(static_cast<std::uint16_t>(port));
    to.sin6_addr = in6addr_loopback;
    const auto record = Record(0, Bytes(64, 5));
    ASSERT_EQ(
        ::sendto(peer.get(), record.data(), record.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
        static_cast<ssize_t>(record.size()));
    EXPECT_EQ(ReceiveDatagram(peer), record);
}

// The row's address is a multicast group here, so it names where datagrams are sent and does not
// filter their source as a host address would.
TEST_F(UdpReceiverTest, GroupRowTakesDatagramsFromAnySourceAndEchoesToEachSource) {
    const int port = FreePort();
    SetRow(0, kProtocolUdp, port, kReceiverEchoer, "239.1.2.3");
    SetInterface(0, "127.0.0.1");
    Row(0).multicastDestination = 1;
    ASSERT_TRUE(Start());
    ASSERT_EQ(Status(0).started, 1);
    for (const char* source : {"127.0.0.2", "127.0.0.1"}) {
        SCOPED_TRACE(source);
        Fd peer = BindUdpPeer(source);
        // Sends the group's datagrams out through loopback, where the row has its interface.
        // Otherwise the routing table would choose, and they might never reach the row.
        in_addr loopback{};
        ::inet_pton(AF_INET, "127.0.0.1", &loopback);
        ::setsockopt(peer.get(), IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
        const auto datagram = Record(0, Bytes(32, 7));
        SendTo(peer, port, datagram, "239.1.2.3");
        // Each peer is bound to its own address and must get its echo there, so the row has to
        // answer the source of each datagram and not the group.
        EXPECT_EQ(ReceiveDatagram(peer), datagram);
    }
    EXPECT_EQ(Status(0).packetsReceived, 2u);
}

TEST_F(UdpReceiverTest, StartWhileReceivingIsRefused) {
    SetRow(0, kProtocolUdp, FreePort(), kReceiverAbsorber);
    ASSERT_TRUE(Start());
    // The first run is still active, so the second Start must return false.
    EXPECT_FALSE(Start());
}

} // namespace
} // namespace ondara::test
