/*
 * Runs the TCP receiver on loopback and compares what a plain socket peer sees with the counters,
 * files and messages of the rows. A test fills rows with SetRow, calls Start, connects peers and
 * then polls with Eventually, because the receiver's own threads update the row status while the
 * test runs. The settings and row changes come before Start. The later tests force awkward timings
 * on purpose: a handler held inside an observer call, a stop in the middle of a stream, and a
 * handler blocked on a traffic lock past the shutdown limit. In byte counts a record is its
 * payload plus a header of 14 bytes.
 */
#include "receiver_fixture.h"

#include "tests/support/test_env.h"
#include "tests/support/trace_to_file.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace ondara::test {
namespace {

using TcpReceiverTest = ReceiverTest;

// A stream cut anywhere: headers and payloads split over several sends.
void SendInPieces(const Fd& fd, const std::vector<std::uint8_t>& stream,
                  const std::vector<std::size_t>& cuts) {
    // The cuts are offsets into the whole stream and must rise and stay within it, since each
    // piece runs from the previous cut to the next and the rest goes out after the loop.
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        SendAll(fd, std::vector<std::uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(from),
                                              stream.begin() + static_cast<std::ptrdiff_t>(cut)));
        // The pause gives the receiver time to take a piece by itself; sent back to back, the
        // pieces could merge in the socket buffer and the splits would go untested.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        from = cut;
    }
    SendAll(fd, std::vector<std::uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(from), stream.end()));
}

TEST_F(TcpReceiverTest, AbsorberFileReassemblesRecordsAndWritesOnlyTheirPayloads) {
    TempDir dir;
    const int port = FreePort();
    SetRow(0, kProtocolTcp, port, kReceiverAbsorberFile, "ANY_ADDRESS", dir.file("tcp.bin"));
    ASSERT_TRUE(Start());
    EXPECT_EQ(Status(0).started, 0); // cleared again once acknowledged
    EXPECT_EQ(Status(0).waiting, 1);
    const auto a = Bytes(3000, 1);
    const auto b = Bytes(20000, 2);
    const auto c = Bytes(7, 3);
    const auto stream = Concat({Record(0, a), Record(1, b), Record(2, c)});
    {
        Fd peer = ConnectTcpPeer(port);
        ASSERT_GE(peer.get(), 0);
        // The records start at bytes 0, 3014 and 23028. So 5 and 13 cut the first header, 3020
        // cuts the second header, 3030 falls two bytes into the second payload and 23030 two bytes
        // into the third header.
        SendInPieces(peer, stream, {5, 13, 3020, 3030, 23030});
        ASSERT_TRUE(Eventually([&] { return Status(0).bytesReceived == stream.size(); }));
    }
    // Leaving the block closes the peer, which ends the connection. The file is compared after the
    // row has gone inactive, not merely after the last byte was counted.
    ASSERT_TRUE(Eventually([this] { return Status(0).active == 0; }));
    // Packets here are receives, not records, and the pieces may merge differently from run to
    // run, so there is a lower bound and no exact number.
    EXPECT_GE(Status(0).packetsReceived, 2u);
    EXPECT_EQ(SequenceErrors(0), 0u);
    EXPECT_EQ(Status(0).firstRecordSeen, 1);
    const auto expected = Concat({a, b, c});
    EXPECT_EQ(ReadFile(dir.file("tcp.bin")), std::string(expected.begin(), expected.end()));
}

TEST_F(TcpReceiverTest, EchoerReturnsTheStreamUnchanged) {
    const int port = FreePort();
    SetRow(0, kProtocolTcp, port, kReceiverEchoer);
    ASSERT_TRUE(Start());
    Fd peer = ConnectTcpPeer(port);
    ASSERT_GE(peer.get(), 0);
    // The five bytes between the records belong to no record. The echo has to carry them at their
    // place too, since all 61033 bytes are compared in order.
    const auto stream = Concat({Record(0, Bytes(1000, 1)), Bytes(5, 9), Record(1, Bytes(60000, 2))});
    SendAll(peer, stream);
    EXPECT_EQ(ReadBytes(peer, stream.size()), stream);
    ASSERT_TRUE(Eventually([&] { return Status(0).bytesSent == stream.size(); }));
    EXPECT_EQ(Status(0).bytesReceived, stream.size());
    EXPECT_EQ(Status(0).notEchoed, 0);
}

TEST_F(TcpReceiverTest, EchoesBeyondTheQueueAreCountedAsNotEchoedWhenThePeerNeverReads) {
    const int port = FreePort();
    // A small send buffer and small receives on the row's side, with a small receive buffer at the
    // peer below, make the unread echoes pile up quickly.
    image->sendBufferSize = 4096;
    settings.tcpReceiverPacketSize = 1024;
    SetRow(0, kProtocolTcp, port, kReceiverEchoer);
    ASSERT_TRUE(Start());
    Fd peer = ConnectTcpPeer(port);
    ASSERT_GE(peer.get(), 0);
    const int small = 4096;
    ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ::fcntl(peer.get(), F_SETFL, O_NONBLOCK);
    const auto chunk = Bytes(65536, 4);
    std::uint64_t sent = 0;
    // The peer's socket is non-blocking, so a full buffer makes send return -1 and the next poll
    // tries again. Just the bytes the kernel accepted are added, which keeps sent exact once the
    // loop ends.
    ASSERT_TRUE(Eventually([&] {
        const ssize_t n = ::send(peer.get(), chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<std::uint64_t>(n);
        return Status(0).notEchoed > 0;
    }));
    ASSERT_TRUE(Eventually([&] { return Status(0).bytesReceived == sent; }));
    // Less than sent + 1 means at most sent. The sum may fall short because echoes can still be
    // queued, neither sent nor given up, but no byte may be counted twice.
    EXPECT_LT(Status(0).bytesSent + static_cast<std::uint64_t>(Status(0).notEchoed.Load()), sent + 1);
}

// Rows 0 and 1 each accept one source address and row 2 accepts any. The test waits for a row to
// become active before it opens the next connection, so which rows are free at each step is known.
TEST_F(TcpReceiverTest, FilterGivesEachConnectionToAFreeRowThatMatchesItsSource) {
    const int port = FreePort();
    SetRow(0, kProtocolTcp, port, kReceiverAbsorber, "127.0.0.1");
    SetRow(1, kProtocolTcp, port, kReceiverAbsorber, "127.0.0.2");
    SetRow(2, kProtocolTcp, port, kReceiverAbsorber);
    ASSERT_TRUE(Start());
    EXPECT_EQ(Status(1).pairedAtStart, 1);
    EXPECT_EQ(Status(2).pairedAtStart, 1);

    Fd fromSecond = ConnectTcpPeer(port, "127.0.0.2");
    ASSERT_TRUE(Eventually([this] { return Status(1).active == 1; }));
    EXPECT_EQ(Status(0).active, 0);
    Fd fromFirst = ConnectTcpPeer(port, "127.0.0.1");
    ASSERT_TRUE(Eventually([this] { return Status(0).active == 1; }));
    // Row 0 matches this source but is busy and row 1 wants another source, which leaves row 2.
    Fd another = ConnectTcpPeer(port, "127.0.0.1");
    ASSERT_TRUE(Eventually([this] { return Status(2).active == 1; }));

    // No free row is left: the connection is refused with a reset.
    Fd refused = ConnectTcpPeer(port, "127.0.0.1");
    // The connect itself succeeds, because the kernel completes the handshake before the listener
    // decides. The refusal shows up at the first receive: -1 with ECONNRESET, where an orderly
    // close would give 0.
    ASSERT_GE(refused.get(), 0);
    std::uint8_t byte;
    const ssize_t r = ::recv(refused.get(), &byte, 1, 0);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(errno, ECONNRESET);

    // When a connection ends its row takes the next one.
    fromFirst = Fd();
    ASSERT_TRUE(Eventually([this] { return Status(0).active == 0; }));
    // The other two connections are still open, so row 0 is the one row that can take this one.
    Fd again = ConnectTcpPeer(port, "127.0.0.1");
    ASSERT_TRUE(Eventually([this] { return Status(0).active == 1; }));
}

// A peer that connects again as soon as it has closed its last connection may come before the
// handler of that connection has seen it end: the new connection waits for the row instead of
// being refused, and the row has a run for each. The first handler is held before its first
// receive until the listener has decided on the second connection.
TEST_F(TcpReceiverTest, AConnectionThatComesWhileTheRowsLastOneIsEndingWaitsForTheRow) {
    TempDir dir;
    const std::string tracePath = dir.file("trace.log");
    // The trace text is how the test learns what the listener decided about the second connection,
    // so tracing has to be on before the receiver starts.
    TraceToFile trace(tracePath, kTraceGeneral);
    ASSERT_TRUE(trace.Opened());
    const int port = FreePort();
    SetRow(0, kProtocolTcp, port, kReceiverAbsorber);
    // A gate for one handler: held tells the test that the handler has arrived, released lets it
    // go on. Both are guarded by lock, while armed is atomic because it is tested without the
    // lock.
    struct Hold {
        std::mutex lock;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
        std::atomic<bool> armed{false};
        void Release() {
            {
                std::lock_guard l(lock);
                released = true;
            }
            changed.notify_all();
        }
        // A failing ASSERT returns from the test early; the destructor then opens the gate, so the
        // handler is not left waiting.
        ~Hold() { Release(); }
    } hold;
    observer.forward = [&hold](int cnx) {
        // The exchange lets exactly one call for row 0 through to the wait. Later calls, including
        // those for the second connection, find armed false and return at once.
        if (cnx != 0 || !hold.armed.exchange(false))
            return;
        std::unique_lock l(hold.lock);
        hold.held = true;
        hold.changed.notify_all();
        hold.changed.wait(l, [&hold] { return hold.released; });
    };
    ASSERT_TRUE(Start());
    hold.armed = true;
    const auto record = Record(0, Bytes(100, 1));
    Fd first = ConnectTcpPeer(port);
    ASSERT_GE(first.get(), 0);
    // The record and the end of the stream are both sent while the handler is held, so the
    // connection is over for the peer while its row still counts as busy.
    SendAll(first, record);
    ::shutdown(first.get(), SHUT_WR);
    {
        std::unique_lock l(hold.lock);
        ASSERT_TRUE(hold.changed.wait_for(l, std::chrono::seconds(20), [&hold] { return hold.held; }));
    }
    Fd second = ConnectTcpPeer(port);
    ASSERT_GE(second.get(), 0);
    SendAll(second, record);
    ::shutdown(second.get(), SHUT_WR);
    // Either wording ends the wait. A refusal therefore fails in the checks below instead of
    // running into the time-out here.
    ASSERT_TRUE(Eventually([&] {
        const std::string text = ReadFile(tracePath);
        return text.find("is ending") != std::string::npos ||
               text.find("no room available") != std::string::npos;
    }));
    hold.Release();

    std::uint8_t byte;
    EXPECT_EQ(::recv(second.get(), &byte, 1, 0), 0) << errno; // served and closed, not reset
    EXPECT_TRUE(
        Eventually([&] { return traffic.receiverRuns[0].Counts().ended == 2 && Status(0).active == 0; }));
    EXPECT_EQ(traffic.receiverRuns[0].Counts().started, 2u);
    // Two records of 114 bytes arrived in all, yet the row shows 114: its byte counter covers the
    // latest connection, while the run counts above cover both.
    EXPECT_EQ(Status(0).bytesReceived, record.size());
    EXPECT_EQ(ReadFile(tracePath).find("no room available"), std::string::npos);
}

TEST_F(TcpReceiverTest, ARowWithAChosenInterfaceServesOnlyConnectionsToThatAddress) {
    const int port = FreePort();
    SetRow(0, kProtocolTcp, port, kReceiverAbsorber);
    SetInterface(0, "127.0.0.2");
    SetRow(1, kProtocolTcp, port, kReceiverAbsorber);
    SetInterface(1, "127.0.0.2");
    ASSERT_TRUE(Start());
    EXPECT_EQ(Status(1).pairedAtStart, 1);
    Fd wrong(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in to = Loopback4("127.0.0.1", port);
    EXPECT_NE(::connect(wrong.get(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    Fd right(::socket(AF_INET, SOCK_STREAM, 0));
    to = Loopback4("127.0.0.2", port);
    ASSERT_EQ(::connect(right.get(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_TRUE(Eventually([this] { return Status(0).active == 1; }));
}

TEST_F(TcpReceiverTest, AnIdleConnectionIsDroppedAfterTheInactivityTime) {
    const int port = FreePort();
    settings.tcpInactivityMs = 200;
    SetRow(0, kProtocolTcp, port, kReceiverAbsorber);
    ASSERT_TRUE(Start());
    Fd peer = ConnectTcpPeer(port);
    ASSERT_TRUE(Eventually([this] { return Status(0).active == 1; }));
    SendAll(peer, Record(0, Bytes(10, 1)));
    std::uint8_t byte;
    // This receive blocks until the receiver closes the connection, so the test needs no sleep
    // tied to the 200 ms.
    EXPECT_EQ(::recv(peer.get(), &byte, 1, 0), 0); // the receiver closed the connection
    ASSERT_TRUE(Eventually([this] { return Status(0).active == 0; }));
    EXPECT_EQ(Status(0).problem, kProblemTcpInactivity);
    // The 14 header bytes and the 10 payload bytes sent before the silence stay counted.
    EXPECT_EQ(Status(0).bytesReceived, 24u);
    // The row is free again.
    Fd next = ConnectTcpPeer(port);
    ASSERT_TRUE(Eventually([this] { return Status(0).active == 1; }));
}

// A receiver behind its sender reads on, receive after full receive, without a wait between
// them: every byte and record arrives, each receive counted as one packet of at most the receive
// size; a stop while the stream still comes ends the connection's thread.
TEST_F(TcpReceiverTest, AnAbsorberBehindItsSenderTakesTheWholeStreamAndStops) {
    const int port = FreePort();
    settings.tcpReceiverPacketSize = 4096;
    SetRow(0, kProtocolTcp, port, kReceiverAbsorber);
    ASSERT_TRUE(Start());
    Fd peer = ConnectTcpPeer(port);
    ASSERT_GE(peer.get(), 0);
    // 64 records of 60014 bytes make 3840896 bytes. At most 4096 a receive, that takes at least
    // 938 receives; the integer division below asks for 937.
    std::vector<std::uint8_t> stream;
    for (std::uint32_t sequence = 0; sequence < 64; ++sequence) {
        const auto record = Record(sequence, Bytes(60000, static_cast<std::uint8_t>(sequence)));
        stream.insert(stream.end(), record.begin(), record.end());
    }
    SendAll(peer, stream);
    ASSERT_TRUE(Eventually([&] { return Status(0).bytesReceived == stream.size(); }));
    EXPECT_GE(Status(0).packetsReceived, stream.size() / 4096);
    EXPECT_EQ(SequenceErrors(0), 0u);

    std::atomic<bool> sending{true};
    std::thread more([&] {
        const auto chunk = Bytes(65536, 5);
        while (sending.load() && ::send(peer.get(), chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
        }
    });
    // More bytes than the first stream held prove that the second flow is being received when the
    // stop comes.
    ASSERT_TRUE(Eventually([&] { return Status(0).bytesReceived > stream.size(); }));
    Stop();
    ASSERT_TRUE(Eventually([this] { return Status(0).active == 0; }));
    // Clearing the flag does not wake a send blocked on a full buffer; the shutdown after it does,
    // and without it the join could hang.
    sending.store(false);
    ::shutdown(peer.get(), SHUT_RDWR);
    more.join();
}

TEST_F(TcpReceiverTest, ListenerBindFailureMarksTheWholeGroup) {
    const int port = FreePort();
    Fd holder(HoldPort(port));
    ASSERT_GE(holder.get(), 0);
    SetRow(2, kProtocolTcp, port, kReceiverAbsorber);
    SetRow(3, kProtocolTcp, port, kReceiverEchoer);
    // Start succeeds even though the port is taken. The failure is seen in the rows' status and in
    // the observer's error rows, so the test has to wait for it.
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Eventually([this] { return Status(3).waiting == 0; }));
    for (int n : {2, 3}) {
        EXPECT_EQ(Status(n).problem, kProblemPortInUse) << n;
        EXPECT_EQ(Status(n).waiting, 0) << n;
        EXPECT_EQ(Status(n).started, 0) << n;
    }
    ASSERT_FALSE(observer.ErrorRows().empty());
    EXPECT_NE(observer.ErrorRows()[0].find("Ondr:Rcv TCP IPv4 Can't bind socket"), std::string::npos);
}

TEST_F(TcpReceiverTest, IPv6ListenerServesIPv6Peers) {
    const int port = FreePort();
    SetRow(0, kProtocolTcp, port, kReceiverEchoer);
    Row(0).ipVersion = kIpVersion6;
    ASSERT_TRUE(Start());
    EXPECT_EQ(Row(0).ipv6Destination, 1);
    Fd peer(::socket(AF_INET6, SOCK_STREAM, 0));
    // The time-out bounds ReadBytes, so a missing echo fails the comparison instead of blocking
    // the test.
    timeval tv{3, 0};
    ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(static_cast<std::uint16_t>(port));
    to.sin6_addr = in6addr_loopback;
    ASSERT_EQ(::connect(peer.get(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const auto record = Record(0, Bytes(100, 1));
    SendAll(peer, record);
    EXPECT_EQ(ReadBytes(peer, record.size()), record);
}

// A handler held past the shut-down bound (on the traffic's received-bytes lock, where one stuck in
// a system call would be) is let go. From then on nothing starts: neither a new receive run nor a
// handler that a listener resuming late asks for, which nobody would join or let go.
TEST_F(TcpReceiverTest, NothingStartsOnceShutdownLetAThreadGo) {
    const int port = FreePort();
    SetRow(0, kProtocolTcp, port, kReceiverAbsorber);
    RecordingReceiverObserver heard;
    // A control of the test's own, on the fixture's traffic, so that it can be destroyed while its
    // handler is still blocked.
    auto control = std::make_unique<ReceiverControl>(traffic, heard, test::OwnRights());
    ASSERT_TRUE(control->Start(*context, pages, settings));
    std::unique_lock held(traffic.ReceiverRxLock);
    Fd peer = ConnectTcpPeer(port);
    ASSERT_GE(peer.get(), 0);
    SendAll(peer, Record(0, Bytes(10, 1)));
    // The bytes are counted: the handler waits for the lock from here on.
    ASSERT_TRUE(Eventually([this] { return Status(0).bytesReceived.Load() > 0; }));
    // What the listener starts its handlers through.
    ReceiveContext& served = traffic.receiveContexts[0];
    ASSERT_EQ(served.inUse.load(), 1);
    // This shared pointer keeps the thread registry alive after the control has gone, just as a
    // listener that resumes late would hold it.
    const std::shared_ptr<ReceiverThreads> threads = served.run->threads;
    // The handler cannot end while the test holds the lock, so the 10 ms run out and Shutdown
    // reports false.
    EXPECT_FALSE(control->Shutdown(std::chrono::milliseconds(10)));

    std::atomic<bool> ran{false};
    EXPECT_FALSE(threads->StartHandlerThread(1, [&ran] { ran = true; }));
    EXPECT_FALSE(control->Start(*context, pages, settings));
    EXPECT_EQ(Status(1).active, 0);

    control.reset();
    // The exchange gives the fixture a fresh context and destroys the old one at once. The lock is
    // released afterwards, so the handler finishes with neither its control nor its context left.
    std::exchange(context, std::make_unique<ContextState>()).reset();
    held.unlock();
    // The handler holds the traffic until it ends.
    EXPECT_TRUE(Eventually([this] { return trafficOwner.use_count() == 1; }));
    EXPECT_FALSE(ran.load());
}

} // namespace
} // namespace ondara::test
