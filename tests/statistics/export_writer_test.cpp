#include "main_program/statistics/export_writer.h"

#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/statistics/receiver_export_state.h"
#include "tests/statistics/statistics_test_support.h"
#include "tests/support/export_rows.h"
#include "tests/support/small_file_system.h"
#include "tests/support/test_env.h"
#include "tests/support/trace_to_file.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ondara {
namespace {

using test::CountingEvents;
using test::DefaultImage;
using test::ExampleTime;
using test::IdleTraffic;
using test::RecordingPrompt;
using test::TempDir;

const std::string kSenderHeader = "\r\nStarting session 12/10/2010 at 14:05:09.250 (UTC Time)\r\n"
                                  "Ondara V2 Vareveze Sender\r\n";

// The event of each row of a file of connection #01 alone (empty for a periodic row), checking
// that their times never go back.
std::vector<std::string> EventsOfFirstInTimeOrder(const std::string& path) {
    std::vector<std::string> events;
    double last = 0;
    for (const test::ExportRow& row : test::ExportRows(test::ReadFile(path))) {
        EXPECT_EQ(row.cnx, 1);
        EXPECT_GE(row.seconds, last) << "row " << events.size();
        events.push_back(row.event);
        last = row.seconds;
    }
    return events;
}

class ExportWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        CopyText(image->SenderExportParameters.fileName, dir.file("sender.log"));
        image->SenderExportParameters.maxSizeMB = 10;
        image->SenderExportParameters.defined = 1;
        CopyText(image->ReceiverExportParameters.fileName, dir.file("receiver.log"));
        image->ReceiverExportParameters.maxSizeMB = 10;
    }
    std::string Path() const { return dir.file("sender.log"); }
    // Row n, UDP, exported with its Tx Packets column alone.
    ExportParameters& TxPacketsOf(int n) {
        ExportParameters& p = image->SenderExportParameters;
        p.statistics[3] = 1;
        p.connections[n] = 1;
        image->SenderCnx[n].protocol = kProtocolUdp;
        return p;
    }

    IdleTraffic idle;
    TrafficState& traffic = idle.traffic;
    TempDir dir;
    RecordingPrompt prompt;
    CountingEvents events;
    std::unique_ptr<ContextImage> image = DefaultImage();
    std::atomic<std::uint32_t> usedUnit{0};
    ExportWriter writer{traffic, usedUnit, false, events, ExampleTime};
};

TEST_F(ExportWriterTest, SessionAndPeriodicRowOfTheExample) {
    ExportParameters& p = image->SenderExportParameters;
    p.statistics[0] = p.statistics[2] = p.statistics[10] = 1;
    p.connections[2] = 1;
    image->SenderCnx[2].protocol = kProtocolUdp;
    test::WriteFile(Path(), "earlier");
    ASSERT_EQ(writer.Open(p), kExportOpened);
    SenderCnxStatus& s = traffic.SenderStatus[2];
    s.running = 1;
    s.state = kSenderSending;
    s.txThroughput = 1000000.0;
    s.bytesSent = 250999;
    s.rtt = 12;
    s.echoed = 1;
    TakeSenderSnapshots(traffic);
    writer.WritePeriodicRows(*image);
    EXPECT_EQ(test::ReadFile(Path()),
              "earlier" + kSenderHeader +
                  "Connection #i (Protocol)\tDate\tTime\tTx Throughput (kb/s)\tTx Volume (kB)\tRTT (ms)\r\n"
                  "Connection #03 (UDP)\t12/10/2010\t14:05:09.250\t1000.00\t250.00\t12\r\n");
}

TEST_F(ExportWriterTest, FieldsFollowProtocolAndCounters) {
    ExportParameters& p = image->SenderExportParameters;
    for (auto& f : p.statistics) {
        f = 1;
    }
    p.connections[0] = p.connections[1] = p.connections[2] = 1;
    image->SenderCnx[0].protocol = kProtocolIcmp;
    image->SenderCnx[1].protocol = kProtocolTcp;
    image->SenderCnx[2].protocol = kProtocolUdp;
    image->SenderCnx[2].generator.rttHeader = 1;
    image->SenderCnx[1].generator.generatorType = 0;
    image->SenderCnx[2].generator.generatorType = 0;
    ASSERT_EQ(writer.Open(p), kExportOpened);
    for (int n = 0; n < 3; ++n) {
        SenderCnxStatus& s = traffic.SenderStatus[static_cast<std::size_t>(n)];
        s.running = 1;
        s.state = kSenderSending;
        s.txThroughput = 2048.0;
        s.rxThroughput = 1000.0;
        s.txPacketRate = 10.5;
        s.rxPacketRate = 9.25;
        s.bytesSent = 1999;
        s.bytesReceived = 1000;
        s.packetsSent = 5000000000ULL; // past 32 bits: written in full
        s.packetsReceived = 3;
        s.remainingVolume = 4000;
        s.volumeToSend = 9000;
        s.rtt = 7;
        s.jitter = -1;
        s.sequenceErrors = 0;
        s.echoed = 1;
        s.firstEchoSeen = 1;
    }
    TakeSenderSnapshots(traffic);
    writer.WritePeriodicRows(*image);
    const std::string text = test::ReadFile(Path());
    EXPECT_NE(
        text.find(
            "Connection #01 (ICMP)\t12/10/2010\t14:05:09.250\tN/A\tN/A\tN/A\t5000000000\tN/A\tN/A\tN/A\t3"
            "\tN/A\tN/A\t7\tN/A\t0\r\n"),
        std::string::npos)
        << text;
    EXPECT_NE(
        text.find("Connection #02 (TCP)\t12/10/2010\t14:05:09.250\t2.05\tN/A\t1.00\tN/A\t1.00\tN/A\t1.00\tN/A"
                  "\t4.00\t9.00\t7\tN/A\t0\r\n"),
        std::string::npos)
        << text;
    EXPECT_NE(
        text.find("Connection #03 (UDP)\t12/10/2010\t14:05:09.250\t2.05\t10.50\t1.00\t5000000000\t1.00\t9.25"
                  "\t1.00\t3\t\xB1 4.00\t\xB1 9.00\t7\tN/A\t0\r\n"),
        std::string::npos)
        << text;
}

// A run's START, ERROR and END rows, each at the time the engine marked its event: one ERROR row
// per run, its first failure. A failure outside any run stands alone, the first since the row's
// start.
TEST_F(ExportWriterTest, StartEndAndErrorRows) {
    using namespace std::chrono_literals;
    ASSERT_EQ(writer.Open(TxPacketsOf(4)), kExportOpened);
    const std::size_t opened = test::ReadFile(Path()).size();
    const WallTime t = test::ExampleWallTime();
    SenderCnxStatus& s = traffic.SenderStatus[4];
    s.packetsSent = 12;
    s.state = kSenderPending;
    writer.WriteRunRows(4, *image); // pending: no run yet
    s.state = kSenderSending;
    MarkRunStarted(traffic, RowPart::Sender, 4, t);
    writer.WriteRunRows(4, *image);
    writer.WriteRunRows(4, *image); // reported once
    s.state = kSenderFailed;
    s.packetsSent = 13;
    writer.WriteRunRows(4, *image); // no END while the run has not ended
    MarkRunFailed(traffic, RowPart::Sender, 4, "Connection reset: the Remote has reset this connection.",
                  t + 20ms);
    MarkRunFailed(traffic, RowPart::Sender, 4, "second failure", t + 30ms);
    writer.WriteRunRows(4, *image);
    s.state = kSenderIdle;
    MarkRunEnded(traffic, RowPart::Sender, 4, t + 50ms);
    writer.WriteRunRows(4, *image);
    traffic.SenderStatus[5].state = kSenderSending;
    MarkRunStarted(traffic, RowPart::Sender, 5, t);
    MarkRunFailed(traffic, RowPart::Sender, 5, "not exported", t);
    writer.WriteRunRows(5, *image);
    EXPECT_EQ(test::ReadFile(Path()).substr(opened),
              "Connection #05 (UDP) START\t12/10/2010\t14:05:09.250\t12\r\n"
              "Connection #05 (UDP) ERROR\t12/10/2010\t14:05:09.270\t"
              "Connection reset: the Remote has reset this connection.\r\n"
              "Connection #05 (UDP) END\t12/10/2010\t14:05:09.300\t13\r\n");
    const std::size_t afterRun = test::ReadFile(Path()).size();
    MarkRunFailed(traffic, RowPart::Sender, 4, "same start", t + 1s);
    s.errorReported = 0; // the next start
    MarkRunFailed(traffic, RowPart::Sender, 4, "again", t + 2s);
    MarkRunFailed(traffic, RowPart::Sender, 4, "again, second", t + 3s);
    writer.WriteRunRows(4, *image);
    EXPECT_EQ(test::ReadFile(Path()).substr(afterRun),
              "Connection #05 (UDP) ERROR\t12/10/2010\t14:05:11.250\tagain\r\n");
}

// The engine marks each run as it starts and ends; the writer looks later. However many runs
// passed between two looks, each gets one START and one END row, in order, and each END row holds
// the count its own run ended with, although the record shows a later run by then.
TEST_F(ExportWriterTest, EveryRunBetweenTwoLooksGetsItsOwnRows) {
    ASSERT_EQ(writer.Open(TxPacketsOf(0)), kExportOpened);
    const std::size_t opened = test::ReadFile(Path()).size();
    SenderCnxStatus& s = traffic.SenderStatus[0];
    struct Case {
        const char* name;
        int runs;      // runs that start and end before the look
        bool lastOpen; // one more run that has started and is still going at the look
    };
    const Case cases[] = {{"one short run", 1, false},
                          {"two runs", 2, false},
                          {"a run, then one going", 1, true},
                          {"six runs, then a seventh going", 6, true}};
    std::string expected;
    std::uint64_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int run = 0; run < c.runs + (c.lastOpen ? 1 : 0); ++run) {
            s.Clear();
            s.state = kSenderSending;
            MarkRunStarted(traffic, RowPart::Sender, 0, test::ExampleWallTime());
            expected += "Connection #01 (UDP) START\t12/10/2010\t14:05:09.250\t0\r\n";
            if (run < c.runs) {
                s.packetsSent = ++count;
                s.state = kSenderIdle;
                MarkRunEnded(traffic, RowPart::Sender, 0, test::ExampleWallTime());
                expected +=
                    "Connection #01 (UDP) END\t12/10/2010\t14:05:09.250\t" + std::to_string(count) + "\r\n";
            }
        }
        s.packetsSent = 999; // the record moves on: no row takes it
        writer.WriteRunRows(0, *image);
        writer.WriteRunRows(0, *image);
        if (c.lastOpen) {
            s.packetsSent = ++count;
            s.state = kSenderIdle;
            MarkRunEnded(traffic, RowPart::Sender, 0, test::ExampleWallTime());
            writer.WriteRunRows(0, *image);
            expected +=
                "Connection #01 (UDP) END\t12/10/2010\t14:05:09.250\t" + std::to_string(count) + "\r\n";
        }
        EXPECT_EQ(test::ReadFile(Path()).substr(opened), expected);
    }
}

// More runs between two looks than the log keeps: each run written has its own values; the
// oldest beyond the bound get no row at all, and the trace says how many runs of which connection
// were lost. A run whose START row the last look wrote keeps its END row.
TEST_F(ExportWriterTest, PastTheRunsKeptTheOldestAreLeftOutAndSaid) {
    constexpr std::size_t kKept = RunLog<SenderCnxStatus>::kKeptRuns;
    constexpr std::size_t kOver = 3;
    const std::string trace = dir.file("trace.log");
    std::optional<test::TraceToFile> tracing(std::in_place, trace, kTraceGeneral);
    ASSERT_TRUE(tracing->Opened());
    ASSERT_EQ(writer.Open(TxPacketsOf(1)), kExportOpened);
    SenderCnxStatus& s = traffic.SenderStatus[1];
    const auto row = [](const char* event, std::uint64_t packets) {
        return std::string("Connection #02 (UDP) ") + event + "\t12/10/2010\t14:05:09.250\t" +
               std::to_string(packets) + "\r\n";
    };
    std::uint64_t packets = 0;
    // One run with its own count as it starts and another as it ends; its rows, or none.
    const auto run = [&](bool written) {
        s.Clear();
        s.packetsSent = ++packets;
        MarkRunStarted(traffic, RowPart::Sender, 1, test::ExampleWallTime());
        std::string rows = row("START", packets);
        s.packetsSent = ++packets;
        MarkRunEnded(traffic, RowPart::Sender, 1, test::ExampleWallTime());
        rows += row("END", packets);
        return written ? rows : std::string();
    };
    struct Case {
        const char* name;
        bool startWritten; // a run going at the first look: its START row is written then
    };
    for (const Case c : {Case{"nothing going at the first look", false}, Case{"a run going", true}}) {
        SCOPED_TRACE(c.name);
        const std::size_t before = test::ReadFile(Path()).size();
        std::string expected;
        if (c.startWritten) {
            s.Clear();
            s.packetsSent = ++packets;
            MarkRunStarted(traffic, RowPart::Sender, 1, test::ExampleWallTime());
        }
        writer.WriteRunRows(1, *image);
        if (c.startWritten) {
            expected = row("START", packets);
            s.packetsSent = ++packets;
            MarkRunEnded(traffic, RowPart::Sender, 1, test::ExampleWallTime());
            expected += row("END", packets);
        }
        for (std::size_t i = 0; i < kKept + kOver; ++i) {
            expected += run(i >= kOver);
        }
        s.packetsSent = 999; // the record moves on: no row takes it
        writer.WriteRunRows(1, *image);
        writer.WriteRunRows(1, *image);
        EXPECT_EQ(test::ReadFile(Path()).substr(before), expected);
    }
    tracing.reset();
    const std::string said = "Ondr:Export rows of 3 runs of sender cnx 2 lost: more than " +
                             std::to_string(kKept) + " runs between two looks";
    const std::string traced = test::ReadFile(trace);
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = traced.find(said, at)) != std::string::npos; ++at) {
        ++lines;
    }
    EXPECT_EQ(lines, 2u) << traced;
}

// Failures outside a run past the bound between two looks: the oldest get no row, and the trace
// says how many of which row were lost, as for runs.
TEST_F(ExportWriterTest, PastTheFailuresOutsideARunKeptTheOldestAreLeftOutAndSaid) {
    constexpr std::size_t kKept = RunLog<SenderCnxStatus>::kKeptRuns;
    constexpr std::size_t kOver = 5;
    const std::string trace = dir.file("trace.log");
    std::optional<test::TraceToFile> tracing(std::in_place, trace, kTraceGeneral);
    ASSERT_TRUE(tracing->Opened());
    ASSERT_EQ(writer.Open(TxPacketsOf(1)), kExportOpened);
    const std::size_t before = test::ReadFile(Path()).size();
    std::string expected;
    for (std::size_t i = 0; i < kKept + kOver; ++i) {
        const std::string text = "refused " + std::to_string(i);
        traffic.SenderStatus[1].Clear(); // the row's start: each of its failures stands alone
        MarkRunFailed(traffic, RowPart::Sender, 1, text, test::ExampleWallTime());
        if (i >= kOver) {
            expected += "Connection #02 (UDP) ERROR\t12/10/2010\t14:05:09.250\t" + text + "\r\n";
        }
    }
    writer.WriteRunRows(1, *image);
    writer.WriteRunRows(1, *image);
    EXPECT_EQ(test::ReadFile(Path()).substr(before), expected);
    tracing.reset();
    const std::string said = "Ondr:Export rows of 5 failures outside a run of sender cnx 2 lost: more than " +
                             std::to_string(kKept) + " failures between two looks";
    const std::string traced = test::ReadFile(trace);
    EXPECT_NE(traced.find(said), std::string::npos) << traced;
    EXPECT_EQ(traced.find(said), traced.rfind(said)) << traced;
}

// The rows of a run come before anything else of its row: a periodic row, the run's ERROR row
// (reported by the engine before the run ended, written after), the next run's rows.
TEST_F(ExportWriterTest, ARunsRowsKeepTheirPlaceAmongTheOtherRows) {
    ASSERT_EQ(writer.Open(TxPacketsOf(0)), kExportOpened);
    const std::size_t opened = test::ReadFile(Path()).size();
    const WallTime t = test::ExampleWallTime();
    SenderCnxStatus& s = traffic.SenderStatus[0];
    s.running = 1;
    s.state = kSenderSending;
    MarkRunStarted(traffic, RowPart::Sender, 0, t);
    s.packetsSent = 4;
    TakeSenderSnapshots(traffic);
    writer.WritePeriodicRows(*image);
    s.packetsSent = 5;
    MarkRunFailed(traffic, RowPart::Sender, 0, "failed", t);
    s.state = kSenderIdle;
    MarkRunEnded(traffic, RowPart::Sender, 0, t);
    // A second run, never looked at before the periodic row.
    s.Clear();
    s.running = 1;
    s.state = kSenderSending;
    MarkRunStarted(traffic, RowPart::Sender, 0, t);
    // The first run's failure reaches the writer now.
    writer.WriteRunRows(0, *image);
    s.packetsSent = 2;
    TakeSenderSnapshots(traffic);
    writer.WritePeriodicRows(*image);
    EXPECT_EQ(test::ReadFile(Path()).substr(opened),
              "Connection #01 (UDP) START\t12/10/2010\t14:05:09.250\t0\r\n"
              "Connection #01 (UDP)\t12/10/2010\t14:05:09.250\t4\r\n"
              "Connection #01 (UDP) ERROR\t12/10/2010\t14:05:09.250\tfailed\r\n"
              "Connection #01 (UDP) END\t12/10/2010\t14:05:09.250\t5\r\n"
              "Connection #01 (UDP) START\t12/10/2010\t14:05:09.250\t0\r\n"
              "Connection #01 (UDP)\t12/10/2010\t14:05:09.250\t2\r\n");
}

// A run that begins while a refresh is under way (after the writer read the engine's marks, before
// it looked at the live record) gets its periodic row only after its START row, at the next look.
TEST_F(ExportWriterTest, APeriodicRowNeverComesBeforeItsRunsStartRow) {
    SenderCnxStatus& s = traffic.SenderStatus[0];
    bool beginRun = false;
    ExportWriter late{traffic, usedUnit, false, events, [&] {
                          if (std::exchange(beginRun, false)) {
                              s.running = 1;
                              s.state = kSenderSending;
                              s.packetsSent = 3;
                              MarkRunStarted(traffic, RowPart::Sender, 0, test::ExampleWallTime());
                              TakeSenderSnapshots(traffic);
                          }
                          return ExampleTime();
                      }};
    ASSERT_EQ(late.Open(TxPacketsOf(0)), kExportOpened);
    const std::size_t opened = test::ReadFile(Path()).size();
    beginRun = true;
    late.WritePeriodicRows(*image);
    EXPECT_EQ(test::ReadFile(Path()).substr(opened), "");
    late.WritePeriodicRows(*image);
    EXPECT_EQ(test::ReadFile(Path()).substr(opened),
              "Connection #01 (UDP) START\t12/10/2010\t14:05:09.250\t3\r\n"
              "Connection #01 (UDP)\t12/10/2010\t14:05:09.250\t3\r\n");
    late.Close();
}

// A TCP sender whose thread runs without a run open (waiting for its remote, reconnecting between
// runs) writes its periodic rows with the inactive values; a run's rows keep their place among
// them, and the look that writes a run's END row adds no periodic row after it.
TEST_F(ExportWriterTest, ATcpSenderOutsideItsRunsWritesInactivePeriodicRows) {
    ExportParameters& p = image->SenderExportParameters;
    p.statistics[0] = 1;
    p.connections[0] = 1;
    image->SenderCnx[0].protocol = kProtocolTcp;
    ASSERT_EQ(writer.Open(p), kExportOpened);
    const std::size_t before = test::ReadFile(Path()).size();
    SenderCnxStatus& s = traffic.SenderStatus[0];
    s.running = 1;
    s.state = kSenderIdle;
    s.txThroughput = 2048.0;
    const auto refresh = [&] {
        TakeSenderSnapshots(traffic);
        writer.WritePeriodicRows(*image);
    };
    refresh(); // waiting for its remote
    s.state = kSenderSending;
    MarkRunStarted(traffic, RowPart::Sender, 0, test::ExampleWallTime());
    refresh();
    s.state = kSenderIdle;
    MarkRunEnded(traffic, RowPart::Sender, 0, test::ExampleWallTime());
    refresh(); // the END row alone
    refresh(); // reconnecting
    const std::string head = "Connection #01 (TCP)";
    const std::string at = "\t12/10/2010\t14:05:09.250\t";
    EXPECT_EQ(test::ReadFile(Path()).substr(before), head + at + "0.00\r\n" + head + " START" + at +
                                                         "2.05\r\n" + head + at + "2.05\r\n" + head + " END" +
                                                         at + "N/A\r\n" + head + at + "0.00\r\n");
}

// An END or an ERROR the engine marks while a refresh is under way (after the writer read the rows
// the runs owe, before it took the refresh's time), or an END marked before the refresh while the
// sender has not cleared `running` yet: no periodic row dated after the mark comes before the
// mark's row, and the look that writes the run's END row adds none after it.
TEST_F(ExportWriterTest, PeriodicRowsKeepTheirRunsTimeOrder) {
    using namespace std::chrono_literals;
    SenderCnxStatus& s = traffic.SenderStatus[0];
    struct Case {
        const char* name;
        bool duringTheRefresh; // marked from the writer's clock, else just before the refresh
        bool end;              // END, else ERROR
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"END during the refresh", true, true, {"START", "", "END"}},
        {"ERROR during the refresh", true, false, {"START", "", "ERROR", "", "END"}},
        {"END before the refresh, running still set", false, true, {"START", "", "END"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every reading of the clock is 10 ms later; the engine marks 5 ms before the next one.
        WallTime now = test::ExampleWallTime();
        std::function<void()> hook;
        ExportWriter refreshing{traffic, usedUnit, false, events, [&] {
                                    now += 10ms;
                                    if (hook) {
                                        std::exchange(hook, nullptr)();
                                    }
                                    return UtcTimeOf(now);
                                }};
        const auto mark = [&] {
            if (c.end) {
                MarkRunEnded(traffic, RowPart::Sender, 0, now + 5ms);
            } else {
                MarkRunFailed(traffic, RowPart::Sender, 0, "reset", now + 5ms);
            }
        };
        test::WriteFile(Path(), "");
        ASSERT_EQ(refreshing.Open(TxPacketsOf(0)), kExportOpened);
        s.Clear();
        s.running = 1;
        s.state = kSenderSending;
        MarkRunStarted(traffic, RowPart::Sender, 0, now + 5ms);
        TakeSenderSnapshots(traffic);
        refreshing.WritePeriodicRows(*image);
        if (c.duringTheRefresh) {
            hook = mark;
        } else {
            mark();
        }
        refreshing.WritePeriodicRows(*image);
        if (c.duringTheRefresh) {
            refreshing.WritePeriodicRows(*image); // the mark's own rows
        }
        if (!c.end) {
            MarkRunEnded(traffic, RowPart::Sender, 0, now + 5ms);
            refreshing.WritePeriodicRows(*image);
        }
        // The sender clears running only once its END is marked and its socket closed: the look
        // that wrote the END row saw it still set.
        s.running = 0;
        refreshing.WritePeriodicRows(*image);
        ASSERT_TRUE(refreshing.Close());
        EXPECT_EQ(EventsOfFirstInTimeOrder(Path()), c.events) << test::ReadFile(Path());
    }
}

// A mark reads its time under its run log's lock: a refresh that comes while the engine's END or
// ERROR is being marked waits for the mark, so no periodic row dated later goes before the mark's
// row. The mark's clock holds the mark after reading the time until the refresh is done (or a
// while has passed: the refresh may be waiting for the mark).
TEST_F(ExportWriterTest, ARefreshDuringAMarkKeepsTheRowsInTimeOrder) {
    using namespace std::chrono_literals;
    SenderCnxStatus& s = traffic.SenderStatus[0];
    struct Case {
        const char* name;
        bool end; // END, else ERROR
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"END", true, {"START", "", "END"}},
        {"ERROR", false, {"START", "", "ERROR", "", "END"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex clockLock;
        WallTime now = test::ExampleWallTime();
        // Every reading of the clock, the writer's or the engine's, is 10 ms later.
        const WallClock tick = [&] {
            std::lock_guard lock(clockLock);
            now += 10ms;
            return now;
        };
        ExportWriter refreshing{traffic, usedUnit, false, events, [&] { return UtcTimeOf(tick()); }};
        test::WriteFile(Path(), "");
        ASSERT_EQ(refreshing.Open(TxPacketsOf(0)), kExportOpened);
        s.Clear();
        s.running = 1;
        s.state = kSenderSending;
        MarkRunStarted(traffic, RowPart::Sender, 0, tick);
        TakeSenderSnapshots(traffic);
        refreshing.WritePeriodicRows(*image);
        std::thread refresh;
        std::promise<void> refreshed;
        const WallClock held = [&] {
            const WallTime at = tick();
            refresh = std::thread([&] {
                refreshing.WritePeriodicRows(*image);
                refreshed.set_value();
            });
            refreshed.get_future().wait_for(300ms);
            return at;
        };
        if (c.end) {
            MarkRunEnded(traffic, RowPart::Sender, 0, held);
        } else {
            MarkRunFailed(traffic, RowPart::Sender, 0, "reset", held);
        }
        refresh.join();
        if (!c.end) {
            MarkRunEnded(traffic, RowPart::Sender, 0, tick);
            refreshing.WritePeriodicRows(*image);
        }
        s.running = 0;
        refreshing.WritePeriodicRows(*image);
        ASSERT_TRUE(refreshing.Close());
        EXPECT_EQ(EventsOfFirstInTimeOrder(Path()), c.events) << test::ReadFile(Path());
    }
}

// OK in the receiver export's Parameters while receiving ends the session and opens the next at
// once: the run the close cut, which ends before the new session opens, and a run that begins and
// ends between the two have their rows in the new session; the trace says what followed once it is
// known.
TEST_F(ExportWriterTest, ParametersConfirmedWhileReceivingOpenTheNextSessionWithTheRunsBetween) {
    struct Case {
        const char* name;
        bool reopens;
    };
    const Case cases[] = {{"the file opens again", true}, {"the new file cannot be opened", false}};
    const std::string path = dir.file("receiver.log");
    const std::string trace = dir.file("trace.log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(path, "");
        test::WriteFile(trace, "");
        std::optional<test::TraceToFile> tracing(std::in_place, trace, kTraceGeneral);
        ASSERT_TRUE(tracing->Opened());
        std::function<void()> hook;
        ReceiverExportState exportState(
            traffic, *image, usedUnit,
            [&] {
                if (hook) {
                    std::exchange(hook, nullptr)();
                }
                return ExampleTime();
            },
            [] { return true; }, [] { return true; });
        ExportParameters& p = image->ReceiverExportParameters;
        CopyText(p.fileName, path);
        p.defined = p.enabled = 1;
        p.part = 1;
        p.connections[0] = 1;
        p.statistics[4] = 1;
        image->ReceiverCnx[0].protocol = kProtocolUdp;
        ASSERT_EQ(exportState.StartExport(), kStartReceiverExportOk);
        MarkRunStarted(traffic, RowPart::Receiver, 0, test::ExampleWallTime());
        exportState.Writer().WriteRunRows(0, *image);
        // While the close writes the open run's END row: that run ends, and another begins and ends.
        hook = [&] {
            MarkRunEnded(traffic, RowPart::Receiver, 0, test::ExampleWallTime());
            MarkRunStarted(traffic, RowPart::Receiver, 0, test::ExampleWallTime());
            MarkRunEnded(traffic, RowPart::Receiver, 0, test::ExampleWallTime());
        };
        if (!c.reopens) {
            CopyText(p.fileName, dir.file("missing/receiver.log"));
        }
        exportState.OnExportParametersConfirmed();
        EXPECT_EQ(exportState.ExportRunning(), c.reopens);
        if (!c.reopens) {
            // No session took the runs kept for it: the log holds only the newest again.
            EXPECT_EQ(traffic.receiverRuns[0].Queued(), 1u);
        }
        exportState.Writer().WriteRunRows(0, *image);
        exportState.StopExport();
        tracing.reset();
        const std::string text = test::ReadFile(path);
        const std::string traced = test::ReadFile(trace);
        std::vector<std::string> events;
        for (const test::ExportRow& row : test::ExportRows(text)) {
            events.push_back(row.event);
        }
        const std::string goesOn = "Ondr:The receiver export to " + path + " goes on with its new parameters";
        const std::string ends = "Ondr:The receiver export to " + path +
                                 " ends: " + dir.file("missing/receiver.log") +
                                 " cannot be opened with its new parameters (open failed)";
        if (c.reopens) {
            EXPECT_EQ(events, (std::vector<std::string>{"START", "END", "START", "END", "START", "END"}))
                << text;
            EXPECT_NE(text.rfind("Starting session"), text.find("Starting session")) << text;
            EXPECT_NE(traced.find(goesOn), std::string::npos) << traced;
            EXPECT_EQ(traced.find(ends), std::string::npos) << traced;
        } else {
            EXPECT_EQ(events, (std::vector<std::string>{"START", "END"})) << text;
            EXPECT_EQ(traced.find(goesOn), std::string::npos) << traced;
            EXPECT_NE(traced.find(ends), std::string::npos) << traced;
        }
        EXPECT_EQ(traced.find("lost"), std::string::npos) << traced;
    }
}

// The rows of connection #01 in each session of a file, one text a session: "EVENT value, ..." (the
// last field: the count of an event row, the text of an ERROR row).
std::vector<std::string> EventsBySession(const std::string& text) {
    std::vector<std::string> sessions;
    std::size_t at = text.find("Starting session");
    while (at != std::string::npos) {
        const std::size_t next = text.find("Starting session", at + 1);
        std::string rows;
        for (const test::ExportRow& row : test::EventRows(text.substr(at, next - at), 1)) {
            rows += (rows.empty() ? "" : ", ") + row.event + " " + test::TabFields(row.text).back();
        }
        sessions.push_back(rows);
        at = next;
    }
    return sessions;
}

// Controls that run a hook once, the first time the Parameters are enabled: between the close of
// a session ended by OK in the Parameters and the open of the next.
class HookedControls final : public ExportControls {
public:
    void EnableExportParameters(bool enable) override {
        if (enable && hook) {
            std::exchange(hook, nullptr)();
        }
    }
    std::function<void()> hook;
};

// Every run through a reopen after OK in the receiver export's Parameters keeps its own rows in the
// new session: a run the close cut (its END row there holds the values at the close) gets its START
// row again and the END row it ended with; runs that begin and end before the new session opens get
// theirs, with their ERROR rows and the failures outside a run between them; the trace tells of no
// loss. The close ends the runs of the connections its session exported, also of one the new
// parameters leave out.
TEST_F(ExportWriterTest, RunsThroughAReopenKeepTheirOwnRows) {
    struct Case {
        const char* name;
        bool goingAtTheClose;  // run 1 goes on when OK is pressed
        bool endsBeforeReopen; // ...and ends before the new session opens
        int runsBetween;       // runs that begin and end between the close and the reopen
        bool failureBetween;   // the first of them fails, and a start fails outside a run
        bool leftOut;          // the new parameters export connection #02 instead
        const char* closed;    // the rows of each session
        const char* reopened;
    };
    const Case cases[] = {
        {"two runs between", false, false, 2, false, false, "START 10, END 15",
         "START 20, END 25, START 30, END 35"},
        {"the run cut by the close ends, two more between", true, true, 2, false, false, "START 10, END 12",
         "START 10, END 15, START 20, END 25, START 30, END 35"},
        {"the run cut by the close goes on", true, false, 0, false, false, "START 10, END 12",
         "START 10, END 15"},
        {"failures between", false, false, 1, true, false, "START 10, END 15",
         "START 20, ERROR lost peer, END 25, ERROR refused"},
        {"the run cut by the close is left out", true, false, 0, false, true, "START 10, END 12", ""},
    };
    const std::string path = dir.file("receiver.log");
    const std::string trace = dir.file("trace.log");
    ReceiverCnxStatus& live = traffic.ReceiverStatus[0];
    const auto run = [&](int first, bool ends) {
        live.packetsReceived = static_cast<std::uint64_t>(first);
        MarkRunStarted(traffic, RowPart::Receiver, 0, test::ExampleWallTime());
        if (ends) {
            live.packetsReceived = static_cast<std::uint64_t>(first + 5);
            MarkRunEnded(traffic, RowPart::Receiver, 0, test::ExampleWallTime());
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(path, "");
        test::WriteFile(trace, "");
        std::optional<test::TraceToFile> tracing(std::in_place, trace, kTraceGeneral);
        ASSERT_TRUE(tracing->Opened());
        HookedControls controls;
        ReceiverExportState exportState(
            traffic, *image, usedUnit, ExampleTime, [] { return true; }, [] { return true; });
        exportState.SetControls(&controls);
        ExportParameters& p = image->ReceiverExportParameters;
        CopyText(p.fileName, path);
        p.defined = p.enabled = 1;
        p.part = 1;
        p.connections[0] = 1;
        p.statistics[7] = 1;
        image->ReceiverCnx[0].protocol = kProtocolUdp;
        ASSERT_EQ(exportState.StartExport(), kStartReceiverExportOk);
        run(10, !c.goingAtTheClose);
        exportState.Writer().WriteRunRows(0, *image);
        live.packetsReceived = 12; // the count as OK is pressed
        p.connections[0] = c.leftOut ? 0 : 1;
        p.connections[1] = c.leftOut ? 1 : 0;
        controls.hook = [&] {
            if (c.endsBeforeReopen) {
                live.packetsReceived = 15;
                MarkRunEnded(traffic, RowPart::Receiver, 0, test::ExampleWallTime());
            }
            for (int i = 0; i < c.runsBetween; ++i) {
                live.Clear();
                live.packetsReceived = static_cast<std::uint64_t>(20 + 10 * i);
                MarkRunStarted(traffic, RowPart::Receiver, 0, test::ExampleWallTime());
                if (c.failureBetween && i == 0) {
                    MarkRunFailed(traffic, RowPart::Receiver, 0, "lost peer", test::ExampleWallTime());
                }
                live.packetsReceived = static_cast<std::uint64_t>(25 + 10 * i);
                MarkRunEnded(traffic, RowPart::Receiver, 0, test::ExampleWallTime());
            }
            if (c.failureBetween) {
                live.Clear();
                MarkRunFailed(traffic, RowPart::Receiver, 0, "refused", test::ExampleWallTime());
            }
        };
        exportState.OnExportParametersConfirmed();
        EXPECT_EQ(controls.hook, nullptr) << "no pause between the close and the reopen";
        ASSERT_TRUE(exportState.ExportRunning());
        if (c.goingAtTheClose && !c.endsBeforeReopen) {
            live.packetsReceived = 15;
            MarkRunEnded(traffic, RowPart::Receiver, 0, test::ExampleWallTime());
        }
        exportState.Writer().WriteRunRows(0, *image);
        exportState.StopExport();
        exportState.SetControls(nullptr);
        tracing.reset();
        const std::string text = test::ReadFile(path);
        EXPECT_EQ(EventsBySession(text), (std::vector<std::string>{c.closed, c.reopened})) << text;
        const std::string traced = test::ReadFile(trace);
        EXPECT_NE(traced.find("Ondr:The receiver export to " + path + " goes on with its new parameters"),
                  std::string::npos)
            << traced;
        EXPECT_EQ(traced.find("lost"), std::string::npos) << traced;
    }
}

// More runs between the close and the reopen than a log keeps between two looks: the log holds no
// more than its bound meanwhile, the newest get their rows and the trace says how many were lost.
TEST_F(ExportWriterTest, PastTheRunsKeptAReopenLeavesOutTheOldestAndSaysSo) {
    constexpr std::size_t kKept = RunLog<ReceiverCnxStatus>::kKeptRuns;
    constexpr std::size_t kOver = 3;
    const std::string path = dir.file("receiver.log");
    const std::string trace = dir.file("trace.log");
    std::optional<test::TraceToFile> tracing(std::in_place, trace, kTraceGeneral);
    ASSERT_TRUE(tracing->Opened());
    HookedControls controls;
    ReceiverExportState exportState(
        traffic, *image, usedUnit, ExampleTime, [] { return true; }, [] { return true; });
    exportState.SetControls(&controls);
    ExportParameters& p = image->ReceiverExportParameters;
    CopyText(p.fileName, path);
    p.defined = p.enabled = 1;
    p.part = 1;
    p.connections[0] = 1;
    p.statistics[7] = 1;
    image->ReceiverCnx[0].protocol = kProtocolUdp;
    ASSERT_EQ(exportState.StartExport(), kStartReceiverExportOk);
    ReceiverCnxStatus& live = traffic.ReceiverStatus[0];
    std::size_t queuedMost = 0;
    controls.hook = [&] {
        for (std::size_t i = 0; i < kKept + kOver; ++i) {
            live.packetsReceived = i;
            MarkRunStarted(traffic, RowPart::Receiver, 0, test::ExampleWallTime());
            MarkRunEnded(traffic, RowPart::Receiver, 0, test::ExampleWallTime());
            queuedMost = std::max(queuedMost, traffic.receiverRuns[0].Queued());
        }
    };
    exportState.OnExportParametersConfirmed();
    ASSERT_TRUE(exportState.ExportRunning());
    EXPECT_LE(queuedMost, kKept + 1); // the bound, besides the newest run of the last look
    exportState.Writer().WriteRunRows(0, *image);
    exportState.StopExport();
    exportState.SetControls(nullptr);
    tracing.reset();
    const std::vector<test::ExportRow> rows = test::EventRows(test::ReadFile(path), 1);
    ASSERT_EQ(rows.size(), 2 * kKept);
    EXPECT_EQ(rows.front().text.substr(rows.front().text.rfind('\t')), "\t" + std::to_string(kOver));
    const std::string traced = test::ReadFile(trace);
    const std::string said = "Ondr:Export rows of 3 runs of receiver cnx 1 lost: more than " +
                             std::to_string(kKept) + " runs between two looks";
    EXPECT_NE(traced.find(said), std::string::npos) << traced;
}

// Turning the receiver export back on in its Parameters while receiving opens a session at once,
// and the trace says so, also when the file cannot be opened.
TEST_F(ExportWriterTest, ReEnablingTheReceiverExportWhileReceivingIsTraced) {
    struct Case {
        const char* name;
        bool opens;
    };
    const Case cases[] = {{"the file opens", true}, {"the file cannot be opened", false}};
    const std::string trace = dir.file("trace.log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.opens ? dir.file("receiver.log") : dir.file("missing/receiver.log");
        test::WriteFile(trace, "");
        std::optional<test::TraceToFile> tracing(std::in_place, trace, kTraceGeneral);
        ASSERT_TRUE(tracing->Opened());
        ReceiverExportState exportState(
            traffic, *image, usedUnit, ExampleTime, [] { return true; }, [] { return true; });
        ExportParameters& p = image->ReceiverExportParameters;
        CopyText(p.fileName, path);
        p.defined = 1;
        p.enabled = 0;
        p.part = 1;
        p.connections[0] = 1;
        p.statistics[7] = 1;
        // Off: OK opens nothing and says nothing.
        exportState.OnExportParametersConfirmed();
        ASSERT_FALSE(exportState.ExportRunning());
        p.enabled = 1;
        exportState.OnExportParametersConfirmed();
        EXPECT_EQ(exportState.ExportRunning(), c.opens);
        exportState.StopExport();
        tracing.reset();
        const std::string traced = test::ReadFile(trace);
        const std::string begins =
            "Ondr:The receiver export to " + path + " begins: its parameters enable it";
        const std::string fails = "Ondr:The receiver export does not begin: " + path +
                                  " cannot be opened with its new parameters (open failed)";
        EXPECT_EQ(traced.find(begins) != std::string::npos, c.opens) << traced;
        EXPECT_EQ(traced.find(fails) != std::string::npos, !c.opens) << traced;
        EXPECT_EQ(traced.find("Ondr:The receiver export to"), traced.rfind("Ondr:The receiver export to"))
            << traced;
    }
}

// However late the writer hears of a failure, its ERROR row stands inside its own run, after the
// run's START row and before its END row, although later runs have begun (and failed) since; a
// failure outside any run (a start that never got to run) stands between the runs around it.
TEST_F(ExportWriterTest, EveryErrorRowStaysInItsOwnRun) {
    using namespace std::chrono_literals;
    SenderCnxStatus& s = traffic.SenderStatus[0];
    const WallTime t = test::ExampleWallTime();
    struct Case {
        const char* name;
        int looksEvery; // the writer looks after every k-th mark of the engine; 0: only at the end
    };
    for (const Case c : {Case{"a look after every mark", 1}, Case{"a look after every third mark", 3},
                         Case{"one look after all runs", 0}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(writer.Open(TxPacketsOf(0)), kExportOpened);
        int marks = 0;
        const auto marked = [&] {
            if (c.looksEvery != 0 && ++marks % c.looksEvery == 0) {
                writer.WriteRunRows(0, *image);
            }
        };
        std::vector<std::string> expected;
        for (std::uint64_t run = 1; run <= 4; ++run) {
            const std::string number = std::to_string(run);
            s.Clear(); // the row's start
            if (run % 2 == 0) {
                MarkRunFailed(traffic, RowPart::Sender, 0, "refused before run " + number, t);
                marked();
                expected.push_back("ERROR refused before run " + number);
            }
            s.packetsSent = run;
            MarkRunStarted(traffic, RowPart::Sender, 0, t);
            marked();
            expected.push_back("START " + number);
            if (run != 3) {
                MarkRunFailed(traffic, RowPart::Sender, 0, "reset in run " + number, t);
                marked();
                MarkRunFailed(traffic, RowPart::Sender, 0, "second failure of run " + number, t);
                marked();
                expected.push_back("ERROR reset in run " + number);
            }
            MarkRunEnded(traffic, RowPart::Sender, 0, t);
            marked();
            expected.push_back("END " + number);
        }
        writer.WriteRunRows(0, *image);
        ASSERT_TRUE(writer.Close());
        std::vector<std::string> written;
        for (const test::ExportRow& row : test::EventRows(test::ReadFile(Path()), 1)) {
            written.push_back(row.event + " " + test::TabFields(row.text).back());
        }
        EXPECT_EQ(written, expected);
        test::WriteFile(Path(), "");
    }
}

// Each event row carries the time the engine marked its event, whatever the time of the writer's
// look (here 15:00): a run of 50 ms has its START and END rows 50 ms apart, its ERROR row between;
// a run going as the file opens has its START row from before the session's header; the END row
// that closes the session on a run still going, and the periodic rows, carry the time they are
// written.
TEST_F(ExportWriterTest, EventRowsCarryTheTimesTheEngineMarked) {
    using namespace std::chrono_literals;
    ExportWriter late{traffic, usedUnit, false, events, [] { return UtcTime{2010, 12, 10, 15, 0, 0, 0}; }};
    const WallTime t = test::ExampleWallTime();
    TxPacketsOf(0);
    ExportParameters& p = TxPacketsOf(1);
    SenderCnxStatus& going = traffic.SenderStatus[1];
    going.running = 1;
    going.packetsSent = 7;
    MarkRunStarted(traffic, RowPart::Sender, 1, t - 1h);
    TakeSenderSnapshots(traffic);
    ASSERT_EQ(late.Open(p), kExportOpened);
    MarkRunStarted(traffic, RowPart::Sender, 0, t);
    MarkRunFailed(traffic, RowPart::Sender, 0, "reset", t + 20ms);
    MarkRunEnded(traffic, RowPart::Sender, 0, t + 50ms);
    late.WritePeriodicRows(*image);
    EXPECT_TRUE(late.CloseWithEndRows(*image));
    EXPECT_EQ(test::ReadFile(Path()),
              "\r\nStarting session 12/10/2010 at 15:00:00.000 (UTC Time)\r\nOndara V2 Vareveze Sender\r\n"
              "Connection #i (Protocol)\tDate\tTime\tTx Packets (Pkts)\r\n"
              "Connection #01 (UDP) START\t12/10/2010\t14:05:09.250\t0\r\n"
              "Connection #01 (UDP) ERROR\t12/10/2010\t14:05:09.270\treset\r\n"
              "Connection #01 (UDP) END\t12/10/2010\t14:05:09.300\t0\r\n"
              "Connection #02 (UDP) START\t12/10/2010\t13:05:09.250\t7\r\n"
              "Connection #02 (UDP)\t12/10/2010\t15:00:00.000\t7\r\n"
              "Connection #02 (UDP) END\t12/10/2010\t15:00:00.000\t7\r\n");
}

TEST_F(ExportWriterTest, PacketsGeneratorHasNoVolumes) {
    ExportParameters& p = image->SenderExportParameters;
    p.statistics[8] = p.statistics[9] = 1;
    p.connections[0] = 1;
    image->SenderCnx[0].protocol = kProtocolUdp;
    image->SenderCnx[0].generator.generatorType = 1;
    ASSERT_EQ(writer.Open(p), kExportOpened);
    traffic.SenderStatus[0].running = 1;
    traffic.SenderStatus[0].volumeToSend = 5000;
    TakeSenderSnapshots(traffic);
    writer.WritePeriodicRows(*image);
    EXPECT_NE(test::ReadFile(Path()).find("Connection #01 (UDP)\t12/10/2010\t14:05:09.250\tN/A\tN/A\r\n"),
              std::string::npos);
}

// A failure while no file is open still counts as the row's report for its start: a later one of
// the same start gets no row once the file is open, nor does the first, which came before the
// session.
TEST_F(ExportWriterTest, ErrorWithoutFileStillMarksTheRun) {
    MarkRunFailed(traffic, RowPart::Sender, 0, "lost", test::ExampleWallTime());
    EXPECT_EQ(traffic.SenderStatus[0].errorReported.Load(), 1);
    EXPECT_FALSE(writer.IsOpen());
    ASSERT_EQ(writer.Open(TxPacketsOf(0)), kExportOpened);
    MarkRunFailed(traffic, RowPart::Sender, 0, "later", test::ExampleWallTime());
    writer.WriteRunRows(0, *image);
    EXPECT_EQ(test::ReadFile(Path()).find("ERROR"), std::string::npos);
}

struct SizeCase {
    bool binary;
    std::uint64_t bytes;
    int expected;
};

TEST_F(ExportWriterTest, SizeLimitAtOpenInBothUnitSystems) {
    const SizeCase cases[] = {
        {false, 10000000, kExportOpened},
        {false, 10000001, kExportTooLarge},
        {true, 10485760, kExportOpened},
        {true, 10485761, kExportTooLarge},
    };
    for (const SizeCase& c : cases) {
        usedUnit = c.binary ? 1 : 0;
        test::WriteFile(Path(), "");
        ASSERT_EQ(::truncate(Path().c_str(), static_cast<off_t>(c.bytes)), 0);
        prompt.Clear();
        EXPECT_EQ(writer.Open(image->SenderExportParameters), c.expected) << c.bytes;
        EXPECT_EQ(writer.IsOpen(), c.expected == kExportOpened);
        if (c.expected == kExportTooLarge) {
            ASSERT_EQ(prompt.Texts().size(), 1u);
            EXPECT_EQ(prompt.Texts()[0],
                      "The export stats file " + Path() + " has reached the maximum size defined.");
        }
        writer.Close();
    }
}

TEST_F(ExportWriterTest, OverLimitAtAPeriodicRefreshStopsTheExport) {
    ASSERT_EQ(writer.Open(image->SenderExportParameters), kExportOpened);
    const int fd = ::open(Path().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 10000001), 0);
    ::close(fd);
    writer.WritePeriodicRows(*image); // nothing runs: only the size check
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(events.stopped, 1);
    EXPECT_EQ(prompt.Texts().size(), 1u);
    EXPECT_TRUE(writer.Write("more")); // closed: nothing written, no failure
}

TEST_F(ExportWriterTest, CannotOpenBoxOncePerConfirmationNeverInAScenario) {
    ExportParameters& p = image->SenderExportParameters;
    const std::string bad = dir.file("missing/dir/x.log");
    CopyText(p.fileName, bad);
    EXPECT_EQ(writer.Open(p), kExportCannotOpen);
    EXPECT_EQ(p.defined, 0);
    EXPECT_EQ(writer.Open(p), kExportCannotOpen);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "Ondara V2 can't open the export statistics file '" + bad +
                                     "'. Export of Statistics has been aborted.");
    EXPECT_EQ(events.stopped, 2);
    p.defined = 1; // confirmed again
    EXPECT_EQ(writer.Open(p), kExportCannotOpen);
    EXPECT_EQ(prompt.Texts().size(), 2u);
    p.defined = 1;
    events.scenario = true;
    EXPECT_EQ(writer.Open(p), kExportCannotOpen);
    EXPECT_EQ(prompt.Texts().size(), 2u);
}

TEST_F(ExportWriterTest, SecondWriterOfTheSameFileIsRefused) {
    ASSERT_EQ(writer.Open(image->SenderExportParameters), kExportOpened);
    CountingEvents otherEvents;
    ExportWriter other(traffic, usedUnit, true, otherEvents, ExampleTime);
    CopyText(image->ReceiverExportParameters.fileName, Path());
    EXPECT_EQ(other.Open(image->ReceiverExportParameters), kExportCannotOpen);
    writer.Close();
    EXPECT_EQ(other.Open(image->ReceiverExportParameters), kExportOpened);
}

TEST_F(ExportWriterTest, FullDiskFailsTheWriteAndKeepsTheExport) {
    ASSERT_EQ(writer.Open(image->SenderExportParameters), kExportOpened);
    const std::string before = test::ReadFile(Path());
    // Not one more byte fits, as on a full disk.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = old;
    none.rlim_cur = before.size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    const bool written = writer.Write("row\r\n");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(written);
    EXPECT_TRUE(writer.IsOpen());
    EXPECT_EQ(events.stopped, 0);
    EXPECT_EQ(test::ReadFile(Path()), before);
}

TEST_F(ExportWriterTest, APartlyWrittenBlockIsCutBack) {
    ASSERT_EQ(writer.Open(image->SenderExportParameters), kExportOpened);
    const std::string before = test::ReadFile(Path());
    // The file may grow by 10 bytes only: the write stops half-way, as on a full disk.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = before.size() + 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writer.Write(std::string(100, 'x') + "\r\n");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(written);
    EXPECT_TRUE(writer.IsOpen());
    EXPECT_EQ(test::ReadFile(Path()), before);
    EXPECT_TRUE(writer.Write("next\r\n"));
    EXPECT_EQ(test::ReadFile(Path()), before + "next\r\n");
}

TEST_F(ExportWriterTest, ReceiverRows) {
    ExportWriter receiver(traffic, usedUnit, true, events, ExampleTime);
    ExportParameters& p = image->ReceiverExportParameters;
    p.statistics[8] = p.statistics[9] = p.statistics[11] = 1;
    p.connections[0] = p.connections[1] = 1;
    image->ReceiverCnx[0].protocol = kProtocolTcp;
    image->ReceiverCnx[0].receiverMode = kReceiverEchoer;
    image->ReceiverCnx[1].protocol = kProtocolUdp;
    image->ReceiverCnx[1].receiverMode = kReceiverGenerator;
    image->ReceiverCnx[1].generator.generatorType = 0;
    ASSERT_EQ(receiver.Open(p), kExportOpened);
    for (int n = 0; n < 2; ++n) {
        ReceiverCnxStatus& s = traffic.ReceiverStatus[static_cast<std::size_t>(n)];
        s.active = 1;
        s.notEchoed = 1500;
        s.remainingVolume = 3000;
        s.jitter = 4;
        s.firstRecordSeen = static_cast<std::uint8_t>(n);
    }
    TakeReceiverSnapshots(traffic);
    receiver.WritePeriodicRows(*image);
    MarkRunStarted(traffic, RowPart::Receiver, 1, test::ExampleWallTime());
    receiver.WriteRunRows(1, *image);
    receiver.WriteRunRows(1, *image);
    const std::string text = test::ReadFile(dir.file("receiver.log"));
    EXPECT_NE(
        text.find("Ondara V2 Vareveze Receiver\r\nConnection #i (Protocol)\tDate\tTime\tData Not Echoed (kB)"
                  "\tRemaining Volume (kB)\tJitter (ms)\r\n"
                  "Connection #01 (TCP)\t12/10/2010\t14:05:09.250\t1500\tN/A\tN/A\r\n"
                  "Connection #02 (UDP)\t12/10/2010\t14:05:09.250\tN/A\t3.00\t4\r\n"
                  "Connection #02 (UDP) START\t12/10/2010\t14:05:09.250\tN/A\t3.00\t4\r\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("START", text.find("START") + 1), std::string::npos) << text;
}

TEST_F(ExportWriterTest, ClosingWritesTheEndRowsStillOwedWithTheLiveCounts) {
    ExportParameters& p = image->SenderExportParameters;
    p.statistics[3] = 1;
    p.connections[0] = p.connections[1] = p.connections[2] = 1;
    for (int n = 0; n < 3; ++n) {
        image->SenderCnx[n].protocol = kProtocolUdp;
    }
    ASSERT_EQ(writer.Open(p), kExportOpened);
    const std::size_t opened = test::ReadFile(Path()).size();
    // #01 still sends, #02 has ended since its START row, #03 never began to send.
    for (int n = 0; n < 2; ++n) {
        traffic.SenderStatus[static_cast<std::size_t>(n)].state = kSenderSending;
        traffic.SenderStatus[static_cast<std::size_t>(n)].packetsSent = 5;
        MarkRunStarted(traffic, RowPart::Sender, n, test::ExampleWallTime());
    }
    writer.WriteRunRows(0, *image);
    writer.WriteRunRows(1, *image);
    traffic.SenderStatus[0].packetsSent = 7;
    traffic.SenderStatus[1].state = kSenderIdle;
    traffic.SenderStatus[1].packetsSent = 9;
    MarkRunEnded(traffic, RowPart::Sender, 1, test::ExampleWallTime());
    traffic.SenderStatus[2].state = kSenderPending;
    EXPECT_TRUE(writer.CloseWithEndRows(*image));
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(test::ReadFile(Path()).substr(opened),
              "Connection #01 (UDP) START\t12/10/2010\t14:05:09.250\t5\r\n"
              "Connection #02 (UDP) START\t12/10/2010\t14:05:09.250\t5\r\n"
              "Connection #01 (UDP) END\t12/10/2010\t14:05:09.250\t7\r\n"
              "Connection #02 (UDP) END\t12/10/2010\t14:05:09.250\t9\r\n");
    // A connection that goes on starts the next session of the file with its START row, with
    // the values it started with, as every START row; the runs that ended before get none.
    traffic.SenderStatus[0].packetsSent = 8;
    ASSERT_EQ(writer.Open(p), kExportOpened);
    const std::size_t reopened = test::ReadFile(Path()).size();
    writer.WriteRunRows(0, *image);
    writer.WriteRunRows(1, *image);
    EXPECT_EQ(test::ReadFile(Path()).substr(reopened),
              "Connection #01 (UDP) START\t12/10/2010\t14:05:09.250\t5\r\n");
    EXPECT_TRUE(writer.Close());
    EXPECT_FALSE(writer.CloseWithEndRows(*image)); // nothing open: nothing written
    // Its run ends while no file is open: the next session has no row of it.
    MarkRunEnded(traffic, RowPart::Sender, 0, test::ExampleWallTime());
    ASSERT_EQ(writer.Open(p), kExportOpened);
    const std::size_t third = test::ReadFile(Path()).size();
    writer.WriteRunRows(0, *image);
    EXPECT_TRUE(writer.CloseWithEndRows(*image));
    EXPECT_EQ(test::ReadFile(Path()).size(), third);
    EXPECT_EQ(events.stopped, 0);
}

TEST_F(ExportWriterTest, ClosingTheReceiverExportEndsItsActiveRows) {
    ExportWriter receiver(traffic, usedUnit, true, events, ExampleTime);
    ExportParameters& p = image->ReceiverExportParameters;
    p.statistics[11] = 1;
    p.connections[0] = p.connections[1] = 1;
    image->ReceiverCnx[0].protocol = kProtocolUdp;
    image->ReceiverCnx[1].protocol = kProtocolUdp;
    ASSERT_EQ(receiver.Open(p), kExportOpened);
    const std::size_t opened = test::ReadFile(dir.file("receiver.log")).size();
    traffic.ReceiverStatus[0].active = 1;
    traffic.ReceiverStatus[0].jitter = 3;
    traffic.ReceiverStatus[0].firstRecordSeen = 1;
    MarkRunStarted(traffic, RowPart::Receiver, 0, test::ExampleWallTime());
    receiver.WriteRunRows(0, *image);
    // Its run began after the last look: closing writes both of its rows.
    traffic.ReceiverStatus[1].active = 1;
    MarkRunStarted(traffic, RowPart::Receiver, 1, test::ExampleWallTime());
    EXPECT_TRUE(receiver.CloseWithEndRows(*image));
    EXPECT_EQ(test::ReadFile(dir.file("receiver.log")).substr(opened),
              "Connection #01 (UDP) START\t12/10/2010\t14:05:09.250\t3\r\n"
              "Connection #01 (UDP) END\t12/10/2010\t14:05:09.250\t3\r\n"
              "Connection #02 (UDP) START\t12/10/2010\t14:05:09.250\tN/A\r\n"
              "Connection #02 (UDP) END\t12/10/2010\t14:05:09.250\tN/A\r\n");
}

// Both parts' exports on a file system that fills while rows are written: the first failed write
// of a run is said once, with the file and the cause; the export stays open, writes again once
// there is room and traces the rows lost; the next run of failures is said again.
struct FillingCase {
    const char* name;
    bool receiverPart;
    bool scenario;
};

TEST(ExportOnAFillingFileSystem, AFailedWriteIsSaidOnceAndTheRowsLostAreCounted) {
    const FillingCase cases[] = {
        {"sender", false, false},
        {"receiver", true, false},
        {"sender in a scenario", false, true},
    };
    TempDir dir;
    test::SmallFileSystem small(dir.file("small"), 16 * test::SmallFileSystem::PageSize());
    if (!small.Refusal().empty()) {
        GTEST_SKIP() << small.Refusal();
    }
    const std::string trace = dir.file("trace.log");
    const test::TraceToFile tracing(trace, kTraceGeneral);
    ASSERT_TRUE(tracing.Opened());
    for (const FillingCase& c : cases) {
        SCOPED_TRACE(c.name);
        IdleTraffic idle;
        TrafficState& traffic = idle.traffic;
        RecordingPrompt prompt;
        CountingEvents events;
        events.scenario = c.scenario;
        std::unique_ptr<ContextImage> image = DefaultImage();
        std::atomic<std::uint32_t> usedUnit{0};
        ExportWriter writer(traffic, usedUnit, c.receiverPart, events, ExampleTime);
        const std::string path = small.File(std::string(c.name) + ".log");
        ExportParameters& p =
            c.receiverPart ? image->ReceiverExportParameters : image->SenderExportParameters;
        CopyText(p.fileName, path);
        p.maxSizeMB = 10;
        p.defined = 1;
        p.statistics[6] = p.statistics[7] = 1;
        p.connections[0] = p.connections[1] = 1;
        for (int n = 0; n < 2; ++n) {
            const auto index = static_cast<std::size_t>(n);
            (c.receiverPart ? image->ReceiverCnx[n] : image->SenderCnx[n]).protocol = kProtocolUdp;
            traffic.SenderStatus[index].running = 1;
            traffic.SenderStatus[index].bytesReceived = 12345;
            traffic.ReceiverStatus[index].active = 1;
            traffic.ReceiverStatus[index].bytesReceived = 12345;
            MarkRunStarted(traffic, c.receiverPart ? RowPart::Receiver : RowPart::Sender, n,
                           test::ExampleWallTime());
        }
        TakeSenderSnapshots(traffic);
        TakeReceiverSnapshots(traffic);
        ASSERT_EQ(writer.Open(p), kExportOpened);
        writer.WritePeriodicRows(*image);
        const std::string firstRows = test::ReadFile(path);

        // The disk fills during the run: each refresh's two rows fail once the file's last page
        // is full.
        ASSERT_TRUE(small.Fill());
        int failedRefreshes = 0;
        for (int refresh = 0; refresh < 200 && events.failed == 0; ++refresh) {
            writer.WritePeriodicRows(*image);
        }
        ASSERT_EQ(events.failed, 1);
        const std::string whole = test::ReadFile(path);
        for (failedRefreshes = 1; failedRefreshes < 4; ++failedRefreshes) {
            writer.WritePeriodicRows(*image);
        }
        EXPECT_EQ(events.failed, 1);
        EXPECT_EQ(events.stopped, 0);
        EXPECT_TRUE(writer.IsOpen());
        const std::string box =
            "Ondara V2 can't write the export statistics file '" + path +
            "' (No space left on device). Statistics are lost until the file can be written again.";
        EXPECT_EQ(prompt.Texts(), c.scenario ? std::vector<std::string>{} : std::vector<std::string>{box});
        // The file stops at its last whole block: #01 and #02, with every field.
        EXPECT_EQ(test::ReadFile(path), whole);
        EXPECT_EQ(whole.compare(0, firstRows.size(), firstRows), 0);
        const std::size_t lastRow = whole.rfind("\r\n", whole.size() - 3) + 2;
        EXPECT_EQ(whole.compare(lastRow, 22, "Connection #02 (UDP)\t1"), 0) << whole;
        EXPECT_EQ(whole.substr(whole.size() - 10), "\t12.00\t0\r\n") << whole;
        const std::optional<ExportWriteFailure> told = writer.TakeWriteFailure();
        ASSERT_TRUE(told.has_value());
        EXPECT_EQ(told->path, path);
        EXPECT_EQ(told->error, ENOSPC);
        EXPECT_FALSE(writer.TakeWriteFailure().has_value());

        // Every failed write is traced with its cause's text, also those no box tells.
        const std::string traced = test::ReadFile(trace);
        EXPECT_NE(traced.find("failed cause 28 (x1c): No space left on device\r\n"), std::string::npos)
            << traced;
        // Room again: the next refresh is written and the trace counts the rows lost meanwhile.
        small.Free();
        writer.WritePeriodicRows(*image);
        EXPECT_EQ(events.resumed, 1);
        const std::string after = test::ReadFile(path);
        EXPECT_EQ(std::count(after.begin() + static_cast<std::ptrdiff_t>(whole.size()), after.end(), '\n'), 2)
            << after;
        EXPECT_NE(test::ReadFile(trace).find("Ondr:The export stats file " + path + " is written again, " +
                                             std::to_string(2 * failedRefreshes) + " rows were lost"),
                  std::string::npos)
            << test::ReadFile(trace);

        // A new run of failures turns the status again, but the session says nothing more: no
        // box, nothing more for a remote caller.
        ASSERT_TRUE(small.Fill());
        for (int refresh = 0; refresh < 200 && events.failed == 1; ++refresh) {
            writer.WritePeriodicRows(*image);
        }
        EXPECT_EQ(events.failed, 2);
        EXPECT_EQ(prompt.Texts().size(), c.scenario ? 0u : 1u);
        EXPECT_FALSE(writer.TakeWriteFailure().has_value());
        EXPECT_TRUE(writer.IsOpen());

        // The next session says its own first failure.
        ASSERT_EQ(writer.Open(p), kExportOpened);
        for (int refresh = 0; refresh < 200 && events.failed == 2; ++refresh) {
            writer.WritePeriodicRows(*image);
        }
        EXPECT_EQ(events.failed, 3);
        EXPECT_EQ(prompt.Texts().size(), c.scenario ? 0u : 2u);
        EXPECT_TRUE(writer.TakeWriteFailure().has_value());
        writer.Close();
        small.Free();
    }
}

TEST(ExportOnAFillingFileSystem, ASessionHeaderThatCouldNotBeWrittenGoesBeforeTheNextRows) {
    TempDir dir;
    test::SmallFileSystem small(dir.file("small"), 16 * test::SmallFileSystem::PageSize());
    if (!small.Refusal().empty()) {
        GTEST_SKIP() << small.Refusal();
    }
    IdleTraffic idle;
    RecordingPrompt prompt;
    CountingEvents events;
    std::unique_ptr<ContextImage> image = DefaultImage();
    std::atomic<std::uint32_t> usedUnit{0};
    ExportWriter writer(idle.traffic, usedUnit, false, events, ExampleTime);
    ExportParameters& p = image->SenderExportParameters;
    const std::string path = small.File("sender.log");
    CopyText(p.fileName, path);
    p.maxSizeMB = 10;
    p.statistics[3] = 1;
    p.connections[0] = 1;
    image->SenderCnx[0].protocol = kProtocolUdp;
    idle.traffic.SenderStatus[0].running = 1;
    idle.traffic.SenderStatus[0].packetsSent = 7;
    // Its START row goes with the first refresh's block, which the full disk loses.
    MarkRunStarted(idle.traffic, RowPart::Sender, 0, test::ExampleWallTime());
    TakeSenderSnapshots(idle.traffic);
    ASSERT_TRUE(small.Fill());
    ASSERT_EQ(writer.Open(p), kExportOpened);
    EXPECT_EQ(events.failed, 1);
    writer.WritePeriodicRows(*image);
    EXPECT_EQ(test::ReadFile(path), "");
    small.Free();
    writer.WritePeriodicRows(*image);
    EXPECT_EQ(test::ReadFile(path), kSenderHeader +
                                        "Connection #i (Protocol)\tDate\tTime\tTx Packets (Pkts)\r\n"
                                        "Connection #01 (UDP)\t12/10/2010\t14:05:09.250\t7\r\n");
    EXPECT_EQ(events.resumed, 1);
    EXPECT_EQ(prompt.Count(), 1u);
}

} // namespace
} // namespace ondara
