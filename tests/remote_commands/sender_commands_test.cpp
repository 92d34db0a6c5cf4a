/*
 * Sends sender commands through the automation server to the fake program and checks three things:
 * the answer's code, severity and text, the configuration records and rows, and the runs started
 * or stopped. Connections are put into a known state by preparing a record and toggling it
 * directly; the command under test then meets them idle, active or unable to start. Messages and
 * answer texts number connections from 1, while records, rows and the toggle count from 0. The
 * larger tests loop over case tables and reset the shared fixture between cases, because one
 * fixture serves the whole loop.
 */
#include "common/text_field.h"
#include "main_program/core/context_file.h"
#include "main_program/core/default_context.h"
#include "main_program/core/interface_list.h"
#include "main_program/core/readiness.h"
#include "main_program/core/units.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_state.h"
#include "tests/remote_commands/remote_commands_support.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>

namespace ondara {
namespace {

using test::Answer;
using test::StartMessage;

class SenderCommands : public test::CommandsTest {
protected:
    // The index counts from 0, so Generator(0) belongs to the connection that StartMessage({1})
    // selects.
    const TrafficGeneratorParameters& Generator(int n) const { return live.SenderCnx[n].generator; }
};

// Copies from the start of the struct, not through the field, because the name with its terminator
// is longer than the field. "UDP" writes 4 bytes and ends in the padding; "ICMP" writes 5, so its
// zero lands on the first byte of volume. A volume set before an ICMP name would therefore lose
// that byte.
void SetProtocol(StartCnxParams& p, const char* name) {
    // The name runs on past its 3 bytes into the padding byte and, for ICMP, into `volume`.
    std::memcpy(reinterpret_cast<char*>(&p) + offsetof(StartCnxParams, protocol), name,
                std::strlen(name) + 1);
}

// One row of the table: set edits a start message whose optional fields are unchanged, usedUnit
// picks decimal (0) or binary (1) units, and check looks at the record afterwards.
struct FieldCase {
    const char* name;
    std::function<void(StartCnxParams&)> set;
    std::uint32_t usedUnit;
    std::function<void()> check;
};

TEST_F(SenderCommands, SetAndStartWritesTheRecordAsItsFieldsSay) {
    const FieldCase cases[] = {
        {"10 MB of 1000-byte packets",
         [](StartCnxParams& p) {
             // Decimal units make this 10,000,000 bytes, and at 1000 bytes a packet that is 10,000
             // packets.
             p.volume = 10;
             CopyText(p.unit, "MB");
             p.packetSize = 1000;
         },
         0,
         [this] {
             EXPECT_EQ(Generator(0).packetCount, 10000);
             EXPECT_EQ(Generator(0).sizeFixed, 1000);
             EXPECT_EQ(Generator(0).generatorType, 1);
             EXPECT_EQ(Generator(0).sizeMode, 0);
             EXPECT_EQ(Generator(0).adjustDelay, 1);
         }},
        {"500 B below the packet size: one packet of 500 bytes",
         [](StartCnxParams& p) {
             // No packet size is given, so the volume is compared with the size the default record
             // already has. Less than one packet is left to send, and the size shrinks to the
             // volume instead of the count dropping to 0.
             p.volume = 500;
             CopyText(p.unit, "B");
         },
         0,
         [this] {
             EXPECT_EQ(Generator(0).packetCount, 1);
             EXPECT_EQ(Generator(0).sizeFixed, 500);
         }},
        {"40 packets",
         [](StartCnxParams& p) {
             // With this unit the volume is the packet count itself and no size enters into it.
             p.volume = 40;
             CopyText(p.unit, "Pkt");
         },
         0, [this] { EXPECT_EQ(Generator(0).packetCount, 40); }},
        {"2 GB in binary units, counted in 64 bits",
         [](StartCnxParams& p) {
             // 2 x 1024 x 1024 x 1024 is 2,147,483,648 bytes, one more than a signed 32-bit value
             // holds. Divided by 1000 it gives 2,147,483 with the remainder dropped, so the byte
             // total has to be computed in a wider type.
             p.volume = 2;
             CopyText(p.unit, "GB");
             p.packetSize = 1000;
         },
         1, [this] { EXPECT_EQ(Generator(0).packetCount, 2147483); }},
        {"a volume beyond the count field is as many packets as it holds",
         [](StartCnxParams& p) {
             // 3,000,000,000 one-byte packets exceed the largest 32-bit count, 2,147,483,647, so
             // the count stops there instead of wrapping.
             p.volume = 3;
             CopyText(p.unit, "GB");
             p.packetSize = 1;
         },
         0, [this] { EXPECT_EQ(Generator(0).packetCount, std::numeric_limits<std::int32_t>::max()); }},
        {"a duration means no packet limit",
         [](StartCnxParams& p) {
             // Same volume as the 40-packet case above; the duration alone turns the count into 0,
             // which stands for no limit.
             p.volume = 40;
             CopyText(p.unit, "Pkt");
             p.duration = 30;
         },
         0, [this] { EXPECT_EQ(Generator(0).packetCount, 0); }},
        {"throughput with the size kept",
         [](StartCnxParams& p) {
             // Size and delay are both sent, but with dataSizeAdjustable at 1 only the size is
             // taken: the 7 is ignored, the default delay stays, and adjustDelay is 1.
             p.meanThroughput = 2000;
             p.dataSizeAdjustable = 1;
             p.packetSize = 800;
             p.interPacketDelay = 7;
         },
         0,
         [this] {
             EXPECT_EQ(Generator(0).sizeFixed, 800);
             EXPECT_EQ(Generator(0).delayFixed, DefaultGeneratorParameters().delayFixed);
             EXPECT_EQ(Generator(0).useBitRate, 1);
             EXPECT_EQ(Generator(0).bitRate, 2000);
             EXPECT_EQ(Generator(0).adjustDelay, 1);
         }},
        {"throughput with the delay kept",
         [](StartCnxParams& p) {
             // The mirror of the case before: with dataSizeAdjustable at 0 the delay of 7 is taken
             // and the 800 is ignored, so the size stays at its default.
             p.meanThroughput = 2000;
             p.dataSizeAdjustable = 0;
             p.packetSize = 800;
             p.interPacketDelay = 7;
         },
         0,
         [this] {
             EXPECT_EQ(Generator(0).sizeFixed, DefaultGeneratorParameters().sizeFixed);
             EXPECT_EQ(Generator(0).delayFixed, 7);
             EXPECT_EQ(Generator(0).delayMode, 0);
             EXPECT_EQ(Generator(0).usePacketRate, 0);
             EXPECT_EQ(Generator(0).adjustDelay, 0);
         }},
        {"no throughput: size and delay both",
         [](StartCnxParams& p) {
             p.packetSize = 900;
             // Zero is written as a real delay here; only -1 leaves the delay as it was.
             p.interPacketDelay = 0;
         },
         0,
         [this] {
             EXPECT_EQ(Generator(0).sizeFixed, 900);
             EXPECT_EQ(Generator(0).delayFixed, 0);
             EXPECT_EQ(Generator(0).useBitRate, 0);
         }},
        {"DSCP, port and UDP",
         [](StartCnxParams& p) {
             p.dscp = 46;
             p.port = 7000;
             SetProtocol(p, "UDP");
         },
         0,
         [this] {
             EXPECT_EQ(Generator(0).dscp, 46);
             EXPECT_EQ(live.SenderCnx[0].port, 7000);
             // The page row has to follow the record, so the port is checked in both places.
             EXPECT_EQ(rows.Sender(0).portText, "7000");
             EXPECT_EQ(live.SenderCnx[0].protocol, kProtocolUdp);
         }},
        {"ICMP arrives whole, its zero byte in the volume", [](StartCnxParams& p) { SetProtocol(p, "ICMP"); },
         0, [this] { EXPECT_EQ(live.SenderCnx[0].protocol, kProtocolIcmp); }},
        {"any other name is SCTP", [](StartCnxParams& p) { SetProtocol(p, "XYZ"); }, 0,
         [this] { EXPECT_EQ(live.SenderCnx[0].protocol, kProtocolSctp); }},
        {"TCP", [](StartCnxParams& p) { SetProtocol(p, "TCP"); }, 0,
         [this] { EXPECT_EQ(live.SenderCnx[0].protocol, kProtocolTcp); }},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearSenderStatus(traffic);
        // Fresh defaults keep one case's values out of the next. They must come before
        // ReadySender, which puts a usable address, protocol and port on top of them.
        InitDefaultContext(live, 0, program.context, runTimeReset);
        ReadySender(0);
        program.state.usedUnit = c.usedUnit;
        CommandMessage message = StartMessage({1});
        c.set(message.params.startCnx);
        const Answer answer = Sender(message);
        EXPECT_EQ(answer.severity, "0") << answer.text;
        c.check();
        // Each case leaves connection #01 sending; ending the run lets the next case start it
        // again.
        program.statistics.OnStopAll();
    }
}

// Neither connection is prepared beforehand, so address, port and protocol all have to come from
// the message and reach both the records and the rows.
TEST_F(SenderCommands, SetAndStartStartsThroughTheToggleAndWaits) {
    CommandMessage message = StartMessage({1, 2});
    auto& p = message.params.startCnx;
    CopyText(p.host, "127.0.0.1");
    p.port = 5002;
    SetProtocol(p, "UDP");
    p.duration = 30;
    live.unitaryMode = 0; // nothing runs: the command selects the unitary mode
    const Answer answer = Sender(message);
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(answer.severity, "0");
    EXPECT_EQ(answer.text, "");
    // The mode is selected once for the command, not once for each of its two connections.
    EXPECT_EQ(program.unitarySelections.load(), 1);
    EXPECT_EQ(program.launcher.starts.load(), 2);
    EXPECT_EQ(traffic.SenderStatus[0].running.Load(), 1);
    EXPECT_EQ(traffic.SenderStatus[1].running.Load(), 1);
    EXPECT_EQ(TextOf(live.SenderCnx[1].address), "127.0.0.1");
    EXPECT_EQ(rows.Sender(1).addressText, "127.0.0.1");
    // The 30 seconds are handed to the statistics state, which keeps a limit for each connection.
    EXPECT_EQ(program.statistics.DurationLimit(0), 30);
    // The flag would be set had the mode been selected on a thread other than the program's.
    EXPECT_FALSE(program.workOffProgramThread.load());
}

// arrange brings the program into the wanted state and fills the message; the rest is the exact
// answer expected, text included.
struct ResultCase {
    const char* name;
    std::function<void(test::FakeProgram&, CommandMessage&)> arrange;
    std::int32_t code;
    const char* severity;
    const char* text;
};

TEST_F(SenderCommands, SetAndStartReportsEveryConnectionTruthfully) {
    const ResultCase cases[] = {
        {"invalid destinations are listed and not started",
         [this](test::FakeProgram&, CommandMessage& m) {
             // Two numbers, one of them with two digits, show the list format: #03 is padded and
             // #11 is not.
             m = StartMessage({3, 11});
             CopyText(m.params.startCnx.host, "NO_ADDRESS");
         },
         20, "1", "Warning: Connection(s) #03 #11: invalid IP Address"},
        {"a host too long for the record is refused as invalid",
         [this](test::FakeProgram&, CommandMessage& m) {
             m = StartMessage({2});
             CopyText(m.params.startCnx.host, std::string(100, 'a'));
         },
         20, "1", "Warning: Connection(s) #02: invalid IP Address"},
        {"a connection that may not start",
         [this](test::FakeProgram&, CommandMessage& m) {
             // The record alone could start, as it is UDP to the loopback address. The message
             // then replaces both host and protocol, and the combination is what gets refused.
             CommandsTest::ReadySender(1);
             m = StartMessage({2, 3});
             CopyText(m.params.startCnx.host, "224.1.2.3"); // multicast needs UDP
             const char tcp[] = "TCP";
             // Copies 4 bytes, the three letters and the terminator, which falls just behind the
             // 3-byte field as in SetProtocol.
             std::memcpy(m.params.startCnx.protocol, tcp, sizeof tcp);
         },
         27, "1", "Warning: Connection #02 #03: can't be started."},
        {"a failed start is not hidden behind a later success",
         [this](test::FakeProgram& program, CommandMessage& m) {
             // The launcher is still called and counts the start, but it leaves the record
             // cleared, so the connection must be reported as not started.
             program.launcher.result = kToggleNotAcknowledged;
             CommandsTest::ReadySender(0);
             m = StartMessage({1});
         },
         27, "1", "Warning: Connection #01: can't be started."},
        {"no thread for the connection",
         [this](test::FakeProgram& program, CommandMessage& m) {
             // The lack of a thread has its own code and is an error, severity 2, where a start
             // that was not acknowledged is a warning.
             program.launcher.result = kToggleNoThread;
             CommandsTest::ReadySender(3);
             CommandsTest::ReadySender(5);
             m = StartMessage({4, 6});
         },
         28, "2", "Error: Connection #04 #06: no resource available to start the connection."},
        {"only connections already active",
         [this](test::FakeProgram& program, CommandMessage& m) {
             CommandsTest::ReadySender(4);
             // Started directly, not by a command, so that the message finds #05 already running.
             program.statistics.ToggleCnx(4);
             m = StartMessage({5});
         },
         30, "1", "Warning on the connection(s) #05: (connection(s) already active)."},
        {"an active connection does not spoil a good start",
         [this](test::FakeProgram& program, CommandMessage& m) {
             CommandsTest::ReadySender(4);
             // #05 runs but is not named in the message, so it must not appear in the answer for
             // #01.
             program.statistics.ToggleCnx(4);
             CommandsTest::ReadySender(0);
             m = StartMessage({1});
         },
         0, "0", ""},
        {"the automatic mode does not start anything: reported as not started",
         [this](test::FakeProgram& program, CommandMessage& m) {
             CommandsTest::ReadySender(7);
             // #08 is started before the mode is changed. Once it runs, the command leaves the
             // mode at 0 and #01 does not start; with nothing running, as in the test before, the
             // command would have switched the mode itself.
             program.statistics.ToggleCnx(7);
             live.unitaryMode = 0; // a connection runs: the mode stays
             CommandsTest::ReadySender(0);
             m = StartMessage({1});
         },
         27, "1", "Warning: Connection #01: can't be started."},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearSenderStatus(traffic);
        InitDefaultContext(live, 0, program.context, runTimeReset);
        // Some cases prepare no connection of their own, so the sender rows are reloaded to drop
        // what the case before left in them.
        program.context.LoadRows(true);
        // Must come before arrange: earlier cases leave a failure here, and some cases need a
        // working launcher to start a connection.
        program.launcher.result = kToggleOk;
        CommandMessage message{};
        c.arrange(program, message);
        // Taken after arrange, because arrange may start connections itself and the counter is
        // never reset.
        const int startsBefore = program.launcher.starts.load();
        const Answer answer = Sender(message);
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.severity, c.severity);
        EXPECT_EQ(answer.text, c.text);
        // Code 20 means the destination was refused before the launcher was asked. Code 27 allows
        // no such check, since a start that is not acknowledged also counts.
        if (c.code == 20) {
            EXPECT_EQ(program.launcher.starts.load(), startsBefore);
        }
        // One case leaves the mode at 0; it is put back before the remaining runs are stopped.
        live.unitaryMode = 1;
        program.statistics.OnStopAll();
    }
}

TEST_F(SenderCommands, StopConnectionsWaitsForTheEndAndListsTheStoppedOnes) {
    ReadySender(5);
    ASSERT_EQ(program.statistics.ToggleCnx(5), 0);
    // Must be set before the command is sent; otherwise the fake would end the run at once and
    // there would be nothing to wait for.
    program.launcher.holdEnds = true;
    CommandMessage message = test::Message(kSenderStopCnx);
    // #04 never ran and #06 is sending, so one command covers both outcomes.
    test::SetFlags(message.params.stopCnx.cnxFlags, {4, 6});
    // Runs on another thread because the command blocks. Until EndHeldRuns only EXPECT is used: an
    // ASSERT returning early would leave the future's destructor waiting for a run whose end is
    // still held back.
    auto answer = std::async(std::launch::async, [&] { return Sender(message); });
    // The stop waits for the send thread's last act (state 0).
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(700)), std::future_status::timeout);
    // Running is already clear while the command still waits, which shows that it waits for the
    // state and not for this field.
    EXPECT_EQ(traffic.SenderStatus[5].running.Load(), 0);
    program.launcher.EndHeldRuns();
    const Answer a = answer.get();
    // #06 was stopped as asked and is not mentioned; the warning is about #04 alone, hence "is"
    // and, further down, "are" for two.
    EXPECT_EQ(a.code, 32);
    EXPECT_EQ(a.severity, "1");
    EXPECT_EQ(a.text, "Warning: Connection(s) #04 is already stopped");

    // The message is captured by reference above, so it may be reused only now that get has
    // returned.
    message = test::Message(kSenderStopCnx);
    test::SetFlags(message.params.stopCnx.cnxFlags, {5, 6});
    // The end is still held back, but neither connection runs, so this call has nothing to wait
    // for.
    const Answer b = Sender(message);
    EXPECT_EQ(b.text, "Warning: Connection(s) #05 #06 are already stopped");
}

// First with nothing running, which is a warning, then with three runs spread over the table,
// including connection #10.
TEST_F(SenderCommands, StopAllStopsEveryConnectionOrSaysNothingRuns) {
    Answer a = Sender(test::Message(kSenderStopAll));
    EXPECT_EQ(a.code, 26);
    EXPECT_EQ(a.severity, "1");
    EXPECT_EQ(a.text, "Warning: Connections are already stopped");
    for (int n : {0, 3, 9}) {
        ReadySender(n);
        ASSERT_EQ(program.statistics.ToggleCnx(n), 0);
    }
    a = Sender(test::Message(kSenderStopAll));
    EXPECT_EQ(a.code, 0);
    EXPECT_FALSE(IsAnySenderCnxActive(traffic.senderAccess));
}

TEST_F(SenderCommands, ExportCommandsFollowTheExportState) {
    test::TempDir dir;
    CommandMessage reg = test::Message(kSenderRegisterStatistics);
    // A reference into the message, so changing r.file further down also changes what the later
    // registration sends.
    auto& r = reg.params.registerStatistics;
    test::SetFlags(r.cnxFlags, {1, 3});
    r.statisticFlags[0] = 1;
    r.statisticFlags[12] = 1;
    r.statisticFlags[5] = 2; // only the value 1 selects
    CopyText(r.file, dir.file("sender.txt"));
    r.maxSizeMB = 10;
    Answer a = Sender(reg);
    EXPECT_EQ(a.code, 0);
    // Registering already creates the file, although the export itself stays disabled until it is
    // enabled by its own command.
    EXPECT_TRUE(std::filesystem::exists(dir.file("sender.txt")));
    // Refers to the live parameters, so the later checks through e see what each following command
    // wrote.
    const ExportParameters& e = live.SenderExportParameters;
    EXPECT_EQ(e.defined, 1);
    EXPECT_EQ(e.part, 0);
    EXPECT_EQ(e.maxSizeMB, 10);
    EXPECT_EQ(e.enabled, 0);
    // The sum can reach 2 only if both selected connections carry 1, given flags of 0 or 1.
    EXPECT_EQ(e.connections[0] + e.connections[2], 2);
    EXPECT_EQ(e.connections[1], 0);
    EXPECT_EQ(e.statistics[0] + e.statistics[12], 2);
    EXPECT_EQ(e.statistics[5], 0);

    // Nothing has been enabled yet, so disabling is a warning that changes nothing.
    a = Sender(test::Message(kSenderDisableExport));
    EXPECT_EQ(a.text, "Warning: The export process for statistics is already stopped.");
    a = Sender(test::Message(kSenderEnableExport));
    EXPECT_EQ(a.code, 0);
    EXPECT_TRUE(program.statistics.ExportRunning());
    EXPECT_EQ(program.statistics.ExportStatus(), kExportEnabled);
    a = Sender(test::Message(kSenderEnableExport));
    EXPECT_EQ(a.severity, "1");
    EXPECT_EQ(a.text, "Warning: The statistics export is already activated.");

    // A running connection blocks both disabling the export and registering new parameters, and
    // both answers are errors.
    ReadySender(0);
    ASSERT_EQ(program.statistics.ToggleCnx(0), 0);
    a = Sender(test::Message(kSenderDisableExport));
    EXPECT_EQ(a.severity, "2");
    EXPECT_EQ(a.text, "Error: All connections must be stopped to disable the statistics export.");
    a = Sender(reg);
    EXPECT_EQ(a.text, "Error: can't set the export statistics parameters for the Sender part (at least one "
                      "connection is running).");
    program.statistics.OnStopAll();
    // The same command that was refused above succeeds once the run has ended.
    a = Sender(test::Message(kSenderDisableExport));
    EXPECT_EQ(a.code, 0);
    EXPECT_FALSE(program.statistics.ExportRunning());
    EXPECT_EQ(program.statistics.ExportStatus(), kExportDisabled);
    EXPECT_EQ(e.enabled, 0);

    // A folder that does not exist: the new choices stay, without size and disabled.
    live.SenderExportParameters.enabled = 1;
    CopyText(r.file, dir.file("missing/sender.txt"));
    a = Sender(reg);
    EXPECT_EQ(a.code, 16);
    EXPECT_EQ(a.text, "Error: can't create/open the Sender statistics file.");
    EXPECT_EQ(e.defined, 1);
    EXPECT_EQ(e.maxSizeMB, 0);
    // The flag was set to 1 by hand before the command, so the 0 shows that the failed
    // registration cleared it.
    EXPECT_EQ(e.enabled, 0);
    EXPECT_EQ(TextOf(e.fileName), dir.file("missing/sender.txt"));
    a = Sender(test::Message(kSenderEnableExport));
    // Enabling tries to open the file as well and answers with the same code as the registration.
    EXPECT_EQ(a.code, 16);
    EXPECT_EQ(e.enabled, 1); // stays set: the same command then answers 8
    EXPECT_EQ(Sender(test::Message(kSenderEnableExport)).code, 8);
}

TEST_F(SenderCommands, ColumnsOutsideTheStatisticsAreRefused) {
    CommandMessage m = test::Message(kSenderSelectColumns);
    // Holds both ends of the accepted range, 12 as the highest statistic and -1 as the lowest
    // value.
    const std::int32_t good[7] = {12, -1, 0, 3, 4, 5, 6};
    std::memcpy(m.params.selectColumns.columns, good, sizeof good);
    EXPECT_EQ(Sender(m).code, 0);
    EXPECT_EQ(live.SenderStatsColumns[0], 12);
    EXPECT_EQ(live.SenderStatsColumns[1], -1);
    EXPECT_EQ(program.senderSetups.load(), 1);
    // 13 and -2 lie just outside the two ends; the third value is far beyond them.
    for (const std::int32_t bad : {13, -2, 1000000}) {
        m.params.selectColumns.columns[6] = bad;
        const Answer a = Sender(m);
        EXPECT_EQ(a.code, 12) << bad;
        EXPECT_EQ(a.severity, "2");
        EXPECT_EQ(a.text, "Error: The statistics parameters are not defined.");
        // The column still has the 6 from the accepted message, so a refused selection does not
        // reach the record.
        EXPECT_EQ(live.SenderStatsColumns[6], 6);
    }
}

TEST_F(SenderCommands, SpecificParametersSetBothPeriodsWhenGiven) {
    CommandMessage m = test::Message(kSenderSpecificParameters);
    m.params.specific = {5, 0};
    EXPECT_EQ(Sender(m).code, 0);
    EXPECT_EQ(live.refreshPeriod, 5);
    // Read after the first command, so the comparison below shows what the second command alone
    // changed.
    const std::int32_t averaging = live.samplingPeriod;
    // A refresh period of -1 leaves the 5 from before in place while the other period is set.
    m.params.specific = {-1, 120};
    // Sends a copy of the message with the receiver's code. Both parts write the same two live
    // fields, which is why the sender's 5 is checked again afterwards.
    EXPECT_EQ(Receiver([&] {
                  CommandMessage r = m;
                  r.code = kReceiverSpecificParameters;
                  return r;
              }())
                  .code,
              0);
    EXPECT_EQ(live.refreshPeriod, 5);
    EXPECT_NE(live.samplingPeriod, averaging);
    EXPECT_EQ(live.samplingPeriod, 120);
}

TEST_F(SenderCommands, LoadContextTakesTheSenderPartOrResetsIt) {
    test::TempDir dir;
    auto file = std::make_unique<ContextImage>();
    // The file differs from the defaults in one address of each part, so it can be seen which part
    // was taken over.
    FillDefaultContext(*file, 0);
    CopyText(file->SenderCnx[2].address, "10.1.2.3");
    CopyText(file->ReceiverCnx[2].address, "10.9.9.9");
    ASSERT_TRUE(SaveContextFile(dir.file("part.ctx"), *file));

    CommandMessage m = test::Message(kSenderLoadContext);
    CopyText(m.params.loadContext.path, dir.file("part.ctx"));
    EXPECT_EQ(Sender(m).code, 0);
    EXPECT_EQ(TextOf(live.SenderCnx[2].address), "10.1.2.3");
    EXPECT_EQ(TextOf(live.ReceiverCnx[2].address), "ANY_ADDRESS");

    CopyText(m.params.loadContext.path, dir.file("missing.ctx"));
    Answer a = Sender(m);
    EXPECT_EQ(a.code, 4);
    EXPECT_EQ(a.severity, "2");
    EXPECT_NE(a.text.find(dir.file("missing.ctx")), std::string::npos) << a.text;
    EXPECT_EQ(program.context.TakeError(true), ""); // taken by the result

    // The path still names the file that could not be loaded, yet the command succeeds: with
    // newContext set, the sender part goes back to its defaults without needing the file.
    m.params.loadContext.newContext = 1;
    EXPECT_EQ(Sender(m).code, 0);
    EXPECT_EQ(TextOf(live.SenderCnx[2].address), "NO_ADDRESS");

    ReadySender(0);
    ASSERT_EQ(program.statistics.ToggleCnx(0), 0);
    // Still the newContext message, so a reset is refused during a run just as a load would be.
    a = Sender(m);
    EXPECT_EQ(a.code, 29);
    EXPECT_EQ(a.text, "Error: can't load the context file (at least one connection is running).");
}

// The connection numbers count from 1, and the version is given as text, "IPv4" or "IPv6".
CommandMessage InterfaceMessage(std::int32_t code, std::initializer_list<int> cnx, const char* version,
                                const char* address) {
    CommandMessage m = test::Message(code);
    test::SetFlags(m.params.selectInterface.cnxFlags, cnx);
    CopyText(m.params.selectInterface.ipVersion, version);
    CopyText(m.params.selectInterface.address, address);
    return m;
}

TEST_F(SenderCommands, SelectInterfaceBindsIdleRowsAndNamesTheActiveOnes) {
    ReadySender(0);
    ASSERT_EQ(program.statistics.ToggleCnx(0), 0);
    // #01 is sending and keeps its interface, while #02 is bound by the same command; the warning
    // names only the active one.
    Answer a = Sender(InterfaceMessage(kSenderSelectInterface, {1, 2}, "IPv4", "10.9.8.7"));
    EXPECT_EQ(a.code, 30);
    EXPECT_EQ(a.text, "Warning on the connection(s) #01: (connection(s) already active).");
    EXPECT_NE(TextOf(live.SenderCnx[1].interfaceText).find("eth9"), std::string_view::npos);
    EXPECT_EQ(TextOf(live.SenderCnx[0].interfaceText), "Undefined");
    in_addr expected{};
    // Gives the address in network byte order, the order in which the row's binding keeps it.
    inet_pton(AF_INET, "10.9.8.7", &expected);
    EXPECT_EQ(rows.Binding(false, 1).ipv4Address, expected.s_addr);
    program.statistics.OnStopAll();

    // The blanks around the address are deliberate: they must not keep it from being found.
    a = Sender(InterfaceMessage(kSenderSelectInterface, {3}, "IPv6", " fe80::9 "));
    EXPECT_EQ(a.code, 0) << a.text;
    EXPECT_EQ(live.SenderCnx[2].ipVersion, kIpVersion6);

    // Starts from "either" so that the change to version 6 shows even though the address is not
    // found.
    live.SenderCnx[3].ipVersion = kIpVersionEither;
    a = Sender(InterfaceMessage(kSenderSelectInterface, {4}, "IPv6", "2001:db8::1"));
    EXPECT_EQ(a.text, "Error: The Local IPv6 address you specified was not found");
    EXPECT_EQ(live.SenderCnx[3].ipVersion, kIpVersion6); // the version is changed anyway
    // Text that cannot be read as an address gets a code of its own, 2.
    a = Sender(InterfaceMessage(kSenderSelectInterface, {4}, "IPv6", "not an address"));
    EXPECT_EQ(a.code, 2);
    a = Sender(InterfaceMessage(kSenderSelectInterface, {5}, "IPv4", "192.0.2.1"));
    EXPECT_EQ(a.text, "Error: The Local IPv4 address you specified was not found");

    // A failed selection stays an error even beside an active connection.
    ASSERT_EQ(program.statistics.ToggleCnx(0), 0);
    // #01 is active and the address for #06 does not exist. The answer is the error code 1, not
    // the 30 that an active connection alone would give.
    a = Sender(InterfaceMessage(kSenderSelectInterface, {1, 6}, "IPv4", "192.0.2.1"));
    EXPECT_EQ(a.code, 1);
}

TEST_F(SenderCommands, ProgramThatDoesNotTakeTheCommandAnswersNotAvailable) {
    // The fake now refuses work before queuing it, so the command cannot reach the program thread
    // and has to answer by itself.
    program.takesWork = false;
    const Answer a = Sender(test::Message(kSenderStopAll));
    EXPECT_EQ(a.severity, "2");
    EXPECT_EQ(a.text, "Error: command not available");
}

TEST_F(SenderCommands, ConcurrentCommandsOfBothPartsKeepTheRecordsWhole) {
    // Several clients at once: sender and receiver commands write their records on the program's
    // thread, one command of a part after the other.
    std::vector<std::future<void>> clients;
    // Each client has its own rows, sender #01 to #04 and receiver #05 to #08, so the final value
    // of a row depends on one client only.
    for (int t = 0; t < 4; ++t) {
        clients.push_back(std::async(std::launch::async, [this, t] {
            for (int i = 0; i < 20; ++i) {
                CommandMessage m = StartMessage({});
                test::SetFlags(m.params.startCnx.cnxFlags, {t + 1});
                // Neither host is a valid destination, as "::" may appear only once in an IPv6
                // address. The ports are written without any sender being started.
                CopyText(m.params.startCnx.host, t % 2 == 0 ? "NO_ADDRESS" : "1::2::3");
                m.params.startCnx.port = 1000 + i;
                Sender(m);
                CommandMessage r = test::SetCnxMessage({t + 5});
                CopyText(r.params.setCnx.peer, "127.0.0.1");
                r.params.setCnx.port = 2000 + i;
                Receiver(r);
            }
        }));
    }
    for (auto& c : clients) {
        // Waits for the client and passes on an exception it threw; the records are read only
        // after all four have finished.
        c.get();
    }
    for (int t = 0; t < 4; ++t) {
        // The last round has i = 19, so the ports end at 1000 + 19 and 2000 + 19. Another value
        // would mean a lost or misplaced write.
        EXPECT_EQ(live.SenderCnx[t].port, 1019);
        EXPECT_EQ(live.ReceiverCnx[t + 4].port, 2019);
    }
    EXPECT_FALSE(program.workOffProgramThread.load());
}

} // namespace
} // namespace ondara
