// The round trip of a scenario line: made only through the Insert/Modify Command dialog with key
// and mouse events, carried in the automation interface's wire form, and run by the main
// program's command handlers. The records and rows of the main program then hold what the page
// showed, so every arm the pages write is read at the offsets, widths and values they wrote it.

#include "automation_interface/command_marshal.h"
#include "common/text_field.h"
#include "main_program/core/context_file.h"
#include "main_program/core/default_context.h"
#include "main_program/core/interface_list.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_state.h"
#include "tests/dialog_handlers/dialog_lines.h"
#include "tests/remote_commands/remote_commands_support.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>

namespace ondara {
namespace {
// Takes connection numbers counted from 1 and sets the flag one place lower: {1, 5, 16} sets flags
// 0, 4 and 15. The index is not checked, so each number must lie in 1..kCnxCount.
std::array<std::uint8_t, kCnxCount> Connections(std::initializer_list<int> listed) {
    std::array<std::uint8_t, kCnxCount> flags{};
    for (int n : listed) {
        flags[static_cast<std::size_t>(n - 1)] = 1;
    }
    return flags;
}

// Unlike Connections, takes indices counted from 0 and does not shift them: {2, 10, 12} sets flags
// 2, 10 and 12. Each must be below kStatisticCount.
std::array<std::uint8_t, kStatisticCount> Statistics(std::initializer_list<int> listed) {
    std::array<std::uint8_t, kStatisticCount> flags{};
    for (int i : listed) {
        flags[static_cast<std::size_t>(i)] = 1;
    }
    return flags;
}

// Copies a raw array field of a record into a std::array, which EXPECT_EQ can compare as a whole.
// N is taken from the field, so an expected list of another length does not compile instead of
// being compared in part.
template <std::size_t N> std::array<std::uint8_t, N> Bytes(const std::uint8_t (&field)[N]) {
    std::array<std::uint8_t, N> copy{};
    std::copy(std::begin(field), std::end(field), copy.begin());
    return copy;
}

// What the main program answers a line and holds afterwards.
struct HandlerCase {
    // Serves twice: Run compares the names with the dialog's own list, and looks up the line to
    // make by it. A changed name has to change in both places.
    const char* name; // of the dialog's line
    std::string severity;
    std::string text;
    std::function<void()> check;
    std::function<void()> prepare = [] {};
};

// One fixture object serves a whole table of lines. Run puts the live records, the rows and the
// program's state back before each case, while the temporary directory and the context file
// written by the constructor stay for all of them.
class DialogHandlers : public test::CommandsTest {
protected:
    // The paths have to be filled in before Run, which passes them to DialogLine for the lines
    // that name a file. Only the context file is written here; the export files do not exist until
    // a line makes them.
    DialogHandlers() {
        paths.contextFile = dir.file("part.ctx");
        paths.senderExport = dir.file("sender export.txt");
        paths.receiverExport = dir.file("receiver export.txt");
        paths.dataFile = dir.file("in.bin");
        auto file = std::make_unique<ContextImage>();
        FillDefaultContext(*file, 0);
        // The same record gets a different address in each part, so that loading one part alone
        // can be told from loading both or the wrong one. The image is filled with defaults first,
        // which would otherwise overwrite these two.
        CopyText(file->SenderCnx[2].address, "10.1.2.3");
        CopyText(file->ReceiverCnx[2].address, "10.9.9.9");
        EXPECT_TRUE(SaveContextFile(paths.contextFile, *file));
    }

    // Takes an index from 0, while the program's messages count connections from 1:
    // SenderRecord(6) is the connection a warning calls #07.
    const CnxParameters& SenderRecord(int n) const { return live.SenderCnx[n]; }
    const CnxParameters& ReceiverRecord(int n) const { return live.ReceiverCnx[n]; }
    // The status record the program's sender statistics start and stop.
    const SenderCnxStatus& SenderRun(int n) {
        return program.statistics.Traffic().SenderStatus[static_cast<std::size_t>(n)];
    }

    // The message as the main program receives it.
    static CommandMessage OverTheWire(const CommandMessage& sent) {
        platform::rpc::NdrWriter writer;
        WriteCommandMessage(writer, sent);
        platform::rpc::NdrReader reader(writer.Buffer());
        // Starts as an empty message and not as a copy of the one sent, so a value the wire form
        // loses is missing for the handler too and shows up in the checks.
        CommandMessage received{};
        // An EXPECT and not an ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE(ReadCommandMessage(reader, received));
        return received;
    }

    // Every line of the part's table, each on a fresh configuration.
    void Run(bool sender, const std::vector<HandlerCase>& cases) {
        std::vector<std::string> names;
        for (const HandlerCase& c : cases) {
            names.push_back(c.name);
        }
        // The lists must agree in order as well as in content. A line added to the dialog's table
        // without a case here fails, and so does a case whose line is gone; the cases are still
        // run after that.
        EXPECT_EQ(names, test::DialogLineNames(sender)) << "no dialog line goes untried";
        for (const HandlerCase& c : cases) {
            SCOPED_TRACE(c.name);
            // The reset comes before the preparation, which it would otherwise undo: the senders
            // started for "stop connections" would be stopped again before the line is run.
            Reset();
            c.prepare();
            const std::optional<CommandMessage> line = test::DialogLine(c.name, paths);
            // Fatal, as the line is dereferenced next: a line the dialog could not make ends the
            // run of the table. The checks on the answer below are not fatal, so a wrong answer
            // still lets the state be checked and the next case run.
            ASSERT_TRUE(line.has_value());
            const CommandMessage message = OverTheWire(*line);
            // The command code alone chooses the handler: codes below kReceiverEndRepeat go to the
            // sender's, that code and those above it to the receiver's.
            const test::Answer answer =
                message.code < kReceiverEndRepeat ? Sender(message) : Receiver(message);
            EXPECT_EQ(answer.severity, c.severity) << answer.text;
            EXPECT_EQ(answer.text, c.text);
            // Runs after the handler has answered, and for refused lines as well, since some of
            // them must leave the records unchanged and others still set part of them.
            c.check();
        }
        // Stops what the last case left running before the fixture is taken down.
        Reset();
    }

    // A fresh default configuration, nothing running.
    void Reset() {
        // Traffic is stopped first and the status records are cleared afterwards, so that no
        // record is cleared while its connection is still running.
        program.statistics.OnStopAll();
        program.statistics.StopExport();
        program.receiverExport.Writer().Close();
        ClearSenderStatus(program.statistics.Traffic());
        InitDefaultContext(live, 0, program.context, runTimeReset);
        // The rows are loaded after the records are back at their defaults, once for each part.
        // Loaded earlier, they would still show the texts of the case before.
        program.context.LoadRows(false);
        program.context.LoadRows(true);
    }

    test::TempDir dir;
    test::LinePaths paths;
};
// Each entry gives the line's name, the severity and text expected, the check and, where the line
// needs something to act on, a preparation. In this table "0" comes with an empty text, "1" with a
// warning and "2" with an error.
TEST_F(DialogHandlers, SenderLinesSetWhatTheirPagesShowed) {
    Run(true,
        {
            {"load a context file", "0", "",
             [this] {
                 EXPECT_EQ(TextOf(SenderRecord(2).address), "10.1.2.3");
                 EXPECT_EQ(TextOf(ReceiverRecord(2).address), "ANY_ADDRESS") << "the sender part only";
             }},
            {"load a new context", "0", "", [this] { EXPECT_EQ(TextOf(SenderRecord(2).address), "NO_ADDRESS"); },
             [this] { CopyText(live.SenderCnx[2].address, "10.1.2.3"); }},
            {"register statistics", "0", "",
             [this] {
                 const ExportParameters& e = live.SenderExportParameters;
                 EXPECT_EQ(e.defined, 1);
                 EXPECT_EQ(e.part, 0);
                 // The two lists count differently: connections from 1, statistics from 0.
                 EXPECT_EQ(Bytes(e.connections), Connections({1, 5, 16}));
                 EXPECT_EQ(Bytes(e.statistics), Statistics({2, 10, 12}));
                 EXPECT_EQ(TextOf(e.fileName), paths.senderExport);
                 EXPECT_EQ(e.maxSizeMB, 20);
                 // The constructor only names this file, so finding it shows that registering
                 // creates it at once, before any connection is started.
                 EXPECT_TRUE(std::filesystem::is_regular_file(paths.senderExport));
             }},
            {"select columns", "0", "",
             [this] {
                 // Columns are an ordered list and not flags: 10 stays ahead of 0 as it was
                 // chosen. Places after the last chosen column hold -1, because 0 is itself a
                 // column.
                 const std::int32_t* c = live.SenderStatsColumns;
                 EXPECT_EQ(std::vector<std::int32_t>(c, c + 7),
                           (std::vector<std::int32_t>{10, 0, 12, -1, -1, -1, -1}));
             }},
            {"select an IPv4 interface", "0", "",
             [this] {
                 // inet_pton writes the address in network byte order, and the binding is compared
                 // with it as it stands, without conversion.
                 in_addr expected{};
                 inet_pton(AF_INET, "10.9.8.7", &expected);
                 for (int n : {0, 1}) {
                     EXPECT_EQ(SenderRecord(n).ipVersion, kIpVersion4);
                     EXPECT_NE(TextOf(SenderRecord(n).interfaceText).find("eth9"), std::string_view::npos);
                     EXPECT_EQ(rows.Binding(false, n).ipv4Address, expected.s_addr);
                 }
                 // A row that was not listed keeps its default text.
                 EXPECT_EQ(TextOf(SenderRecord(2).interfaceText), "Undefined");
             }},
            {"select an IPv6 interface", "0", "",
             [this] {
                 std::array<std::uint8_t, 16> expected{};
                 inet_pton(AF_INET6, "fe80::9", expected.data());
                 EXPECT_EQ(SenderRecord(2).ipVersion, kIpVersion6);
                 EXPECT_EQ(rows.Binding(false, 2).ipv6Address, expected);
             }},
            {"select an IPv6 address no card carries", "2",
             "Error: The Local IPv6 address you specified was not found",
             [this] { EXPECT_EQ(SenderRecord(3).ipVersion, kIpVersion6); }},
            {"sampling period", "0", "",
             [this] {
                 // The line carries one of the two periods. The other must stay at its default, 5
                 // for sampling and 2 for refresh, and not become zero because it was left out.
                 EXPECT_EQ(live.samplingPeriod, 20);
                 EXPECT_EQ(live.refreshPeriod, 2) << "not given";
             }},
            {"refresh time", "0", "",
             [this] {
                 EXPECT_EQ(live.refreshPeriod, 7);
                 EXPECT_EQ(live.samplingPeriod, 5) << "not given";
             }},
            {"set and start a volume in MB", "0", "",
             [this] {
                 for (int n : {0, 1}) {
                     const CnxParameters& r = SenderRecord(n);
                     EXPECT_EQ(TextOf(r.address), "127.0.0.1");
                     // The row is checked beside the record: a line has to change what the window
                     // shows as well as what the program uses.
                     EXPECT_EQ(rows.Sender(n).addressText, "127.0.0.1");
                     EXPECT_EQ(r.port, 5001);
                     EXPECT_EQ(rows.Sender(n).portText, "5001");
                     EXPECT_EQ(r.protocol, kProtocolUdp);
                     EXPECT_EQ(r.generator.dscp, 0x2E);
                     EXPECT_EQ(r.generator.generatorType, 1);
                     // The volume is held as a count of packets: 100000 packets of 1000 bytes make
                     // 100,000,000 bytes.
                     EXPECT_EQ(r.generator.packetCount, 100000);
                     EXPECT_EQ(r.generator.sizeFixed, 1000);
                     EXPECT_EQ(r.generator.delayFixed, 10);
                     EXPECT_EQ(r.generator.useBitRate, 0);
                     EXPECT_NE(SenderRun(n).running.Load(), 0);
                 }
                 // The row after the two listed ones must not have been started with them.
                 EXPECT_EQ(SenderRun(2).running.Load(), 0);
             }},
            {"set and start a count of packets", "0", "",
             [this] {
                 EXPECT_EQ(SenderRecord(0).generator.packetCount, 40);
                 EXPECT_EQ(SenderRecord(0).generator.sizeFixed, 1460);
                 EXPECT_EQ(SenderRecord(0).generator.dscp, 0) << "no DSCP given";
                 EXPECT_EQ(SenderRecord(0).port, 2009) << "no port given";
                 EXPECT_EQ(SenderRecord(0).protocol, kProtocolTcp) << "no protocol given";
             }},
            {"set and start a volume below one packet", "0", "",
             [this] {
                 // A volume smaller than one 500-byte packet becomes one packet and not zero. Zero
                 // is what the ping for a duration holds below, where a time limit ends the run
                 // instead of a count.
                 EXPECT_EQ(SenderRecord(0).generator.packetCount, 1);
                 EXPECT_EQ(SenderRecord(0).generator.sizeFixed, 500);
             }},
            {"set and start SCTP with a volume", "0", "",
             [this] {
                 // The volume covers the zero after the four letters: still SCTP.
                 EXPECT_EQ(SenderRecord(4).protocol, kProtocolSctp);
                 EXPECT_EQ(SenderRecord(4).port, 6000);
                 // 100 packets of 100 bytes, a volume of 10,000 bytes.
                 EXPECT_EQ(SenderRecord(4).generator.packetCount, 100);
                 EXPECT_EQ(SenderRecord(4).generator.sizeFixed, 100);
             }},
            {"set and start a ping for a duration", "0", "",
             [this] {
                 EXPECT_EQ(TextOf(SenderRecord(2).address), "127.0.0.3");
                 EXPECT_EQ(SenderRecord(2).protocol, kProtocolIcmp);
                 EXPECT_EQ(SenderRecord(2).port, 2009) << "a ping has no port";
                 EXPECT_EQ(SenderRecord(2).generator.packetCount, 0);
                 EXPECT_EQ(SenderRecord(2).generator.delayFixed, 500);
                 // The duration is not in the connection's record but kept by the statistics under
                 // the same index, so it is read from there.
                 EXPECT_EQ(program.statistics.DurationLimit(2), 90);
             }},
            {"set and start a throughput with its delay kept", "0", "",
             [this] {
                 const TrafficGeneratorParameters& g = SenderRecord(3).generator;
                 EXPECT_EQ(g.useBitRate, 1);
                 EXPECT_EQ(g.bitRate, 2000);
                 // Tells which value gives way to reach the throughput. With 0 the delay of 5 is
                 // kept; with 1, as in the next case, the size of 800 is kept and the delay is
                 // recorded as 0.
                 EXPECT_EQ(g.adjustDelay, 0);
                 EXPECT_EQ(g.delayFixed, 5);
                 EXPECT_EQ(g.sizeFixed, 1460);
             }},
            {"set and start a throughput with its size kept", "0", "",
             [this] {
                 const TrafficGeneratorParameters& g = SenderRecord(3).generator;
                 EXPECT_EQ(g.useBitRate, 1);
                 EXPECT_EQ(g.bitRate, 3000);
                 EXPECT_EQ(g.adjustDelay, 1);
                 EXPECT_EQ(g.sizeFixed, 800);
                 EXPECT_EQ(g.delayFixed, 0);
             }},
            {"set and start a row without a destination", "1",
             "Warning: Connection(s) #07: invalid IP Address",
             [this] {
                 // The port is taken over although the start is refused: the warning concerns the
                 // start, and the values given stay in the record.
                 EXPECT_EQ(SenderRecord(6).port, 7007);
                 EXPECT_EQ(SenderRun(6).running.Load(), 0);
             }},
            // The edit takes 90 characters, the program's record 89: refused whole, never cut.
            {"set and start a 90-character destination", "1",
             "Warning: Connection(s) #01: invalid IP Address",
             [this] {
                 EXPECT_EQ(TextOf(SenderRecord(0).address), "NO_ADDRESS");
                 EXPECT_EQ(SenderRun(0).running.Load(), 0);
             }},
            {"stop connections", "1", "Warning: Connection(s) #03 is already stopped",
             [this] {
                 // A connection that is already stopped does not end the command: #03 draws the
                 // warning, while #02 before it and #16 after it are both stopped.
                 EXPECT_EQ(SenderRun(1).running.Load(), 0);
                 EXPECT_EQ(SenderRun(15).running.Load(), 0);
                 EXPECT_NE(SenderRun(0).running.Load(), 0) << "not listed";
             },
             [this] {
                 // Starts #01, #02 and #16. #03 is left out so that the line finds it stopped, and
                 // #01 runs without being listed, to show that it is left alone.
                 for (int n : {0, 1, 15}) {
                     // A default row has no destination and would be refused, so it is made ready
                     // before it is toggled on.
                     ReadySender(n);
                     ASSERT_EQ(program.statistics.ToggleCnx(n), 0);
                 }
             }},
            {"stop all", "1", "Warning: Connections are already stopped", [this] {}},
        });
}

// The receiver's lines go through the same run. Their checks read the receiver's records and rows,
// and the mode decides which of the generator's values a line may set.
TEST_F(DialogHandlers, ReceiverLinesSetWhatTheirPagesShowed) {
    Run(false, {
                   {"receiver load a context file", "0", "",
                    [this] {
                        EXPECT_EQ(TextOf(ReceiverRecord(2).address), "10.9.9.9");
                        EXPECT_EQ(TextOf(SenderRecord(2).address), "NO_ADDRESS") << "the receiver part only";
                    }},
                   {"receiver register statistics", "0", "",
                    [this] {
                        const ExportParameters& e = live.ReceiverExportParameters;
                        EXPECT_EQ(e.defined, 1);
                        // Part 1 marks the receiver's export, where the sender's has 0.
                        EXPECT_EQ(e.part, 1);
                        EXPECT_EQ(Bytes(e.connections), Connections({1, 9}));
                        EXPECT_EQ(Bytes(e.statistics), Statistics({8, 11, 12}));
                        EXPECT_EQ(TextOf(e.fileName), paths.receiverExport);
                        EXPECT_EQ(e.maxSizeMB, 5);
                    }},
                   {"receiver select columns", "0", "",
                    [this] {
                        const std::int32_t* c = live.ReceiverStatsColumns;
                        EXPECT_EQ(std::vector<std::int32_t>(c, c + 5),
                                  (std::vector<std::int32_t>{4, 8, -1, -1, -1}));
                    }},
                   {"receiver select an interface", "0", "",
                    [this] {
                        in_addr expected{};
                        inet_pton(AF_INET, "10.9.8.7", &expected);
                        EXPECT_EQ(ReceiverRecord(1).ipVersion, kIpVersion4);
                        EXPECT_NE(TextOf(ReceiverRecord(1).interfaceText).find("eth9"),
                                  std::string_view::npos);
                        // The first argument picks the part: true for the receiver's bindings,
                        // false for the sender's.
                        EXPECT_EQ(rows.Binding(true, 1).ipv4Address, expected.s_addr);
                    }},
                   {"set an echoer", "0", "",
                    [this] {
                        const CnxParameters& r = ReceiverRecord(0);
                        EXPECT_EQ(TextOf(r.address), "127.0.0.1");
                        EXPECT_EQ(r.port, 5001);
                        EXPECT_EQ(r.protocol, kProtocolUdp);
                        EXPECT_EQ(r.receiverMode, kReceiverEchoer);
                        const ReceiverRow row = rows.Receiver(0);
                        EXPECT_EQ(row.addressText, "127.0.0.1");
                        EXPECT_EQ(row.portText, "5001");
                        // The row has its own constants for the protocol, apart from those of the
                        // record, so both are checked. The mode is compared with the same constant
                        // in both places.
                        EXPECT_EQ(row.protocolSelection, kRowUdp);
                        EXPECT_EQ(row.modeSelection, kReceiverEchoer);
                        EXPECT_EQ(r.generator.sizeFixed, 1460) << "no generator values outside Generator";
                        EXPECT_EQ(r.generator.delayFixed, 0);
                    }},
                   {"set a generator with a throughput", "0", "",
                    [this] {
                        const CnxParameters& r = ReceiverRecord(1);
                        EXPECT_EQ(r.protocol, kProtocolTcp);
                        EXPECT_EQ(r.receiverMode, kReceiverGenerator);
                        EXPECT_EQ(r.generator.sizeFixed, 1000);
                        EXPECT_EQ(r.generator.useBitRate, 1);
                        EXPECT_EQ(r.generator.bitRate, 500);
                        // The size of 1000 is kept and the delay gives way to reach 500, so no
                        // fixed delay is recorded.
                        EXPECT_EQ(r.generator.adjustDelay, 1);
                        EXPECT_EQ(r.generator.delayFixed, 0) << "the delay adapts";
                        EXPECT_EQ(r.port, 2009) << "no port given";
                    }},
                   {"set a generator with its size and delay", "0", "",
                    [this] {
                        const CnxParameters& r = ReceiverRecord(2);
                        EXPECT_EQ(r.protocol, kProtocolUdp);
                        EXPECT_EQ(r.receiverMode, kReceiverGenerator);
                        EXPECT_EQ(r.generator.sizeFixed, 700);
                        EXPECT_EQ(r.generator.delayFixed, 25);
                        // With both size and delay given there is no throughput to reach, and the
                        // two values stand as they are.
                        EXPECT_EQ(r.generator.useBitRate, 0);
                    }},
                   {"set an absorber file over SCTP", "0", "",
                    [this] {
                        const CnxParameters& r = ReceiverRecord(2);
                        EXPECT_EQ(r.port, 6000);
                        EXPECT_EQ(r.protocol, kProtocolSctp);
                        EXPECT_EQ(rows.Receiver(2).protocolSelection, kRowSctp);
                        EXPECT_EQ(r.receiverMode, kReceiverAbsorberFile);
                        EXPECT_EQ(TextOf(r.destinationFile), paths.dataFile);
                    }},
                   {"disable the other rows", "0", "",
                    [this] {
                        EXPECT_EQ(ReceiverRecord(0).receiverMode, kReceiverAbsorber);
                        // The loop covers every row but the first, up to the last one, as the line
                        // must disable all that it does not set itself.
                        for (int n = 1; n < kCnxCount; ++n) {
                            EXPECT_EQ(ReceiverRecord(n).receiverMode, kReceiverDisable) << n;
                            EXPECT_EQ(ReceiverRecord(n).protocol, kProtocolTcp) << "no protocol given";
                        }
                    }},
                   {"set an address that does not resolve", "1",
                    "Warning: Connection(s) #04 #06: invalid IP Address",
                    [this] { EXPECT_EQ(TextOf(ReceiverRecord(5).address), "1::2::3"); }},
                   {"set a 90-character address", "1", "Warning: Connection(s) #02: invalid IP Address",
                    [this] { EXPECT_EQ(TextOf(ReceiverRecord(1).address), "ANY_ADDRESS"); }},
                   {"receiver refresh time", "0", "", [this] { EXPECT_EQ(live.refreshPeriod, 5); }},
                   {"stop the receiver", "1", "Warning: The receiver is already stopped.", [this] {}},
               });
}

} // namespace
} // namespace ondara
