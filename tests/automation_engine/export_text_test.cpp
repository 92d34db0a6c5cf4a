/*
 * Checks the plain-text export of a scenario part, first line by line with GetExportLineText and
 * then as a whole with ExportPartText and ExportPartAsText. The whole export is a header with the
 * scenario's file name and part, an empty line, and then each record indented with tabs and ended
 * with CR LF. The expected line texts are exact down to their spacing, and in places they differ
 * from what the editor's list shows for the same record.
 */
#include "automation/engine/export_text.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace ondara {
namespace {

using test::Record;

// Chooses connection 1 and statistics 0 and 1. Both parts get the same data, yet the sender's
// export puts the statistic names in quotes and the receiver's does not.
CommandRecord Statistics(std::uint8_t part) {
    CommandRecord r = Record(part, part == kSenderPart ? 3 : 19);
    auto& arm = r.message.params.registerStatistics;
    test::SetFlags(arm.cnxFlags, {1});
    arm.statisticFlags[0] = 1;
    arm.statisticFlags[1] = 1;
    CopyText(arm.file, "s.csv");
    arm.maxSizeMB = 5;
    return r;
}

TEST(ExportText, LineTexts) {
    CommandRecord load = Record(kSenderPart, 2);
    CopyText(load.message.params.loadContext.path, "/ctx/a.ctx");
    CommandRecord loadNew = Record(kSenderPart, 2);
    loadNew.message.params.loadContext.newContext = 1;
    CommandRecord loadOdd = Record(kSenderPart, 2);
    // Only the value 1 writes NEW. With 2 and no path, the keyword stands alone.
    loadOdd.message.params.loadContext.newContext = 2;
    CommandRecord iface = Record(kSenderPart, 6);
    test::SetFlags(iface.message.params.selectInterface.cnxFlags, {3});
    CopyText(iface.message.params.selectInterface.ipVersion, "IPv4");
    // Copied from iface before the address is set, so the two cases differ only in the LOCAL
    // IPADDRESS part, which is left out when the address is empty.
    CommandRecord ifaceAddress = iface;
    CopyText(ifaceAddress.message.params.selectInterface.address, "10.0.0.1");
    CommandRecord repeat = Record(kSenderPart, 4);
    repeat.message.params.repeat.count = 12;
    CommandRecord refresh = Record(kReceiverPart, 24);
    // The first number is the refresh time and the second the sampling period, both in seconds.
    // The one that is not zero decides the text.
    refresh.message.params.specific = {2, 0};
    CommandRecord sampling = Record(kSenderPart, 7);
    sampling.message.params.specific = {0, 4};
    CommandRecord launch = Record(kSenderPart, 15, "tool");
    CopyText(launch.message.params.launch.commandLine, "/usr/bin/env");
    CommandRecord columns = Record(kSenderPart, 5);
    // -1 marks a column slot as unused. Zero would not do, because 0 is the number of a real
    // column and each slot left at 0 would add its name.
    for (std::int32_t& c : columns.message.params.selectColumns.columns) {
        c = -1;
    }
    columns.message.params.selectColumns.columns[1] = 2;
    columns.message.params.selectColumns.columns[4] = 10;
    CommandRecord start = test::StartLine({1, 2});
    CopyText(start.message.params.startCnx.host, "10.0.0.2");
    start.message.params.startCnx.port = 2000;
    // The protocol name starts at byte 328 of the record and runs over two fields, so it is
    // written through the record's address. Four bytes are "UDP" with its terminator, or all of
    // "ICMP" without one. The offset has to follow any change of the record's layout.
    std::memcpy(reinterpret_cast<char*>(&start) + 328, "UDP", 4);
    start.message.params.startCnx.volume = 10;
    CopyText(start.message.params.startCnx.unit, "MB");
    CommandRecord paced = test::StartLine({});
    std::memcpy(reinterpret_cast<char*>(&paced) + 328, "ICMP", 4);
    // Throughput, packet size and delay are all set, and the export writes all three. The list in
    // the editor shows only one of the last two next to a throughput.
    paced.message.params.startCnx.meanThroughput = 100;
    paced.message.params.startCnx.packetSize = 1000;
    paced.message.params.startCnx.interPacketDelay = 10;
    // The DSCP is written in hexadecimal: 46 = 2 * 16 + 14 gives 2E.
    paced.message.params.startCnx.dscp = 46;
    paced.message.params.startCnx.duration = 59;
    CommandRecord generator = test::SetCnxLine({2});
    CopyText(generator.message.params.setCnx.peer, "h");
    generator.message.params.setCnx.port = 7;
    generator.message.params.setCnx.mode = 4;
    generator.message.params.setCnx.meanThroughput = 64;
    generator.message.params.setCnx.dataSize = 100;
    generator.message.params.setCnx.interPacketDelay = 3;
    // With the adjustable flag set, the generator's text has the packet size of 100 bytes and
    // leaves out the delay of 3 ms.
    generator.message.params.setCnx.dataSizeAdjustable = 1;
    CommandRecord absorberFile = test::SetCnxLine({});
    // Mode 1 is one of the file modes, so the file name is written. With no connections and no
    // peer, those parts of the text are missing.
    absorberFile.message.params.setCnx.mode = 1;
    CopyText(absorberFile.message.params.setCnx.destinationFile, "/tmp/in");

    // The first setting chooses Kib/s over kb/s, and the second labels times as local instead of
    // UTC. A comment follows the text directly after "--" with no space before it, as in "STOP ALL
    // CONNECTIONS-- end".
    const struct {
        const char* name;
        CommandRecord record;
        LineTextSettings settings;
        const char* text;
    } cases[] = {
        {"comment", Record(kReceiverPart, 16, "note"), {}, "-- note"},
        {"no parameters with comment", Record(kSenderPart, 10, "end"), {}, "STOP ALL CONNECTIONS-- end"},
        {"load file", load, {}, "LOAD CONTEXT:/ctx/a.ctx"},
        {"load new", loadNew, {}, "LOAD CONTEXT: NEW"},
        {"load other flag", loadOdd, {}, "LOAD CONTEXT:"},
        {"sender statistics",
         Statistics(kSenderPart),
         {},
         "REGISTER STATISTICS FOR CONNECTION(S) #01 DATA \"Tx Throughput\" \"Tx Pkts Throughput\" FILENAME "
         "s.csv "
         "MAXSIZE(in MB) 5"},
        {"receiver statistics",
         Statistics(kReceiverPart),
         {},
         "REGISTER STATISTICS FOR CONNECTION(S) #01 DATA Tx Throughput Tx Pkts Throughput FILENAME s.csv "
         "MAXSIZE(in MB) "
         "5"},
        {"repeat", repeat, {}, "REPEAT 12 TIME(S)"},
        {"columns", columns, {}, "SELECT STATISTICS COLUMNS \"Tx Volume\"  \"RTT\" "},
        {"interface", iface, {}, "SELECT INTERFACE FOR CONNECTION(S)#03  IPVERSION IPv4"},
        {"interface with address",
         ifaceAddress,
         {},
         "SELECT INTERFACE FOR CONNECTION(S)#03  IPVERSION IPv4 LOCAL IPADDRESS 10.0.0.1"},
        {"refresh", refresh, {}, "SET SPECIFIC PARAMETERS:REFRESH TIME 2 second(s)"},
        {"sampling", sampling, {}, "SET SPECIFIC PARAMETERS:THROUGHPUT SAMPLING PERIOD 4 second(s)"},
        {"launch", launch, {}, "LAUNCH EXTERNAL APPLICATION USING COMMANDLINE/usr/bin/env-- tool"},
        {"start",
         start,
         {},
         "SET AND START CONNECTION(S)#01 #02 GOING TO 10.0.0.2 PORT 2000 PROTOCOL UDP VOLUME 10 MB"},
        {"start paced",
         paced,
         {true, false},
         "SET AND START CONNECTION(S) PROTOCOL ICMP MEAN THROUGHPUT 100 Kib/s PACKET SIZE 1000 bytes "
         "INTERPACKETDELAY "
         "10 ms DSCP 2E DURATION 00:00:59"},
        {"generator",
         generator,
         {},
         "SET CONNECTION(S)#02 COMING FROM h PORT 7 MODE Generator MEAN THROUGHPUT 64 kb/s PACKET SIZE 100 "
         "bytes"},
        {"absorber file", absorberFile, {}, "SET CONNECTION(S) MODE Absorber File FILENAME /tmp/in"},
        {"wait date",
         test::WaitLine(kSenderPart, 28, 12, 2010, 31, 8, 5, 0),
         {},
         "WAIT 12/31/2010  08:05:00 (UTC Time)"},
        {"wait time local",
         test::WaitLine(kReceiverPart, 30, 0, 0, 0, 7, 0, 0),
         {false, true},
         "WAIT 07:00:00 (Local Time)"},
        {"wait period", test::WaitLine(kSenderPart, 29, 0, 0, 2, 1, 2, 3), {}, "WAIT 2 Day(s) 01:02:03 "},
        {"wait duration", test::WaitLine(kSenderPart, 16, 0, 0, 0, 0, 1, 0), {}, "WAIT 00:01:00 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetExportLineText(&c.record, c.settings), c.text) << c.name;
    }
    // A missing record gives an empty text, which becomes an empty line in a whole export.
    EXPECT_EQ(GetExportLineText(nullptr, {}), "");
}

TEST(ExportText, WholePartFile) {
    test::TempDir dir;
    const CommandRecord comment = Record(kReceiverPart, 16, "deep", 2);
    const CommandRecord start = Record(kReceiverPart, 25, "", 1);
    const std::string path = dir.file("export.txt");
    // The old content is longer than the new, so a write that did not shorten the file would leave
    // a tail behind.
    test::WriteFile(path, "old content that is longer than the export");
    // The header takes only the last component of the scenario path. The null record at the end
    // must give a bare CR LF, not end the export early.
    ASSERT_TRUE(ExportPartAsText(path, "/tests/Night run.scn", false, {&comment, &start, nullptr}, {}));
    EXPECT_EQ(test::ReadFile(path), "Scenario File: Night run.scn - Receiver Part\r\n\r\n"
                                    "\t\t-- deep\r\n"
                                    "\tSTART RECEIVER\r\n"
                                    "\r\n");
    // A name without the extension gets ".scn" added. An empty part still has its header.
    EXPECT_EQ(ExportPartText("Scenario4", true, {}, {}),
              "Scenario File: Scenario4.scn - Sender Part\r\n\r\n");
    // A link keeps pointing at the file that now holds the export.
    ASSERT_EQ(symlink(path.c_str(), dir.file("link.txt").c_str()), 0);
    // The export goes through the link into its target. Replacing the link by a new file would
    // leave the old text in the file that is read here.
    ASSERT_TRUE(ExportPartAsText(dir.file("link.txt"), "b.scn", true, {}, {}));
    EXPECT_EQ(test::ReadFile(path), "Scenario File: b.scn - Sender Part\r\n\r\n");
    int error = 0;
    // The directory does not exist, so the call returns false and passes the system's error number
    // out. That last argument may be omitted, as in the calls above.
    EXPECT_FALSE(ExportPartAsText(dir.file("missing/export.txt"), "a.scn", true, {}, {}, &error));
    EXPECT_EQ(error, ENOENT);
}

TEST(ExportText, DamagedIndentLevelIsBounded) {
    // A file may hold any level; the export must not grow by gigabytes.
    const CommandRecord deep = Record(kReceiverPart, 16, "deep", INT32_MAX);
    // The level is cut to kMaxExportIndent tabs, and the text after them is still written in full.
    EXPECT_EQ(ExportPartText("a.scn", false, {&deep}, {}), "Scenario File: a.scn - Receiver Part\r\n\r\n" +
                                                               std::string(kMaxExportIndent, '\t') +
                                                               "-- deep\r\n");
}

} // namespace
} // namespace ondara
