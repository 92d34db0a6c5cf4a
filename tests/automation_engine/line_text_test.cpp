/*
 * Checks how the editor shows a command line, as a row of segments that are each a keyword, a
 * value or a comment and are coloured by that kind. Small builders fill in records,
 * CommandLineSegments or FormatCommandLine turns them into segments, and Tagged flattens those
 * into strings so that one comparison covers kind, text and order. The remaining tests cover the
 * countdown shown while a wait runs, the colours and left edge of a line, the wording of durations
 * and the program's string table.
 */
#include "automation/engine/automation_strings.h"
#include "automation/engine/command_line_text.h"
#include "automation/engine/wait_time_text.h"
#include "tests/automation_engine/record_builders.h"

#include <gtest/gtest.h>

#include <regex>

namespace ondara {
namespace {

using test::Record;

// Segments written as "K:" keyword, "V:" value, "C:" comment.
std::vector<std::string> Tagged(const std::vector<LineSegment>& segments) {
    std::vector<std::string> tagged;
    for (const LineSegment& s : segments) {
        // The tag is put before the text without a space, so a value that itself begins with
        // colons, such as "::1", reads "V:::1".
        const char* tag = s.kind == SegmentKind::kKeyword ? "K:"
                          : s.kind == SegmentKind::kValue ? "V:"
                                                          : "C:";
        tagged.push_back(tag + s.text);
    }
    return tagged;
}

// Chooses connections 1 and 5 and statistics 2 and 10. The names depend on the part: number 10 is
// "RTT" for the sender and "Volume To Send" for the receiver.
CommandRecord RegisterStatistics(std::uint8_t part) {
    CommandRecord r = Record(part, part == kSenderPart ? 3 : 19);
    auto& arm = r.message.params.registerStatistics;
    test::SetFlags(arm.cnxFlags, {1, 5});
    arm.statisticFlags[2] = 1;
    arm.statisticFlags[10] = 1;
    CopyText(arm.file, "stats.csv");
    arm.maxSizeMB = 20;
    return r;
}

CommandRecord FullStart(bool adjustable, std::int32_t mean) {
    CommandRecord r = test::StartLine({2});
    auto& arm = r.message.params.startCnx;
    CopyText(arm.host, "10.0.0.2");
    arm.port = 2000;
    // The name takes three bytes of protocol and one in protocolEnd, so "ICMP" fills both and
    // leaves no room for a terminator. The code that reads it has to join the two fields.
    std::memcpy(arm.protocol, "ICMP", 3);
    arm.protocolEnd = 'P';
    arm.meanThroughput = mean;
    arm.packetSize = 1000;
    arm.interPacketDelay = 10;
    arm.dataSizeAdjustable = adjustable ? 1 : 0;
    arm.dscp = 46;
    // 3661 seconds are 3600 + 60 + 1, shown as 01:01:01.
    arm.duration = 3661;
    return r;
}

// Fills every optional field whatever the mode is, so the cases show which of them each mode lets
// through. The file name, for example, appears for mode 3 but not for 0 or 4.
CommandRecord Generator(std::int32_t mode, std::int32_t mean, bool adjustable) {
    CommandRecord r = test::SetCnxLine({1});
    auto& arm = r.message.params.setCnx;
    CopyText(arm.peer, "::1");
    CopyText(arm.protocol, "UD");
    arm.mode = mode;
    arm.meanThroughput = mean;
    arm.dataSize = 512;
    // A delay of zero is still a value to show: the generator case expects "0 ms".
    arm.interPacketDelay = 0;
    arm.dataSizeAdjustable = adjustable ? 1 : 0;
    CopyText(arm.destinationFile, "in.bin");
    return r;
}

// Fills the slots from the first one on and leaves the rest as Record made them. The caller must
// not pass more numbers than the record has slots, since nothing checks the index.
CommandRecord Columns(std::uint8_t part, std::int32_t type, std::initializer_list<std::int32_t> columns) {
    CommandRecord r = Record(part, type);
    int i = 0;
    for (std::int32_t c : columns) {
        r.message.params.selectColumns.columns[i++] = c;
    }
    return r;
}

TEST(CommandLineText, SegmentsPerCommand) {
    CommandRecord load = Record(kSenderPart, 2);
    CopyText(load.message.params.loadContext.path, "/ctx/a.ctx");
    CommandRecord loadNew = Record(kReceiverPart, 18);
    loadNew.message.params.loadContext.newContext = 1;
    CommandRecord repeat = Record(kReceiverPart, 20, "loop");
    repeat.message.params.repeat.count = 3;
    CommandRecord iface = Record(kSenderPart, 6);
    test::SetFlags(iface.message.params.selectInterface.cnxFlags, {3});
    CopyText(iface.message.params.selectInterface.ipVersion, "IPv6");
    CopyText(iface.message.params.selectInterface.address, "fe80::1");
    CommandRecord refresh = Record(kSenderPart, 7);
    // Both numbers are set here, and the refresh time of 5 wins. The sampling period is shown only
    // when the first number is 0, as in the record below.
    refresh.message.params.specific = {5, 9};
    CommandRecord sampling = Record(kReceiverPart, 24);
    sampling.message.params.specific = {0, 9};
    CommandRecord stop = Record(kSenderPart, 11);
    test::SetFlags(stop.message.params.stopCnx.cnxFlags, {16});
    CommandRecord launch = Record(kReceiverPart, 31);
    CopyText(launch.message.params.launch.commandLine, "/bin/true -x");
    // Nothing is filled in, to show that the fixed keywords remain and that the values between
    // them are kept as empty segments.
    CommandRecord noStats = Record(kSenderPart, 3);

    // A start line with a mean throughput shows either the packet size or the delay, as the
    // adjustable flag decides. With a throughput of 0 it shows both. A receiver uses five column
    // slots, so the 0 in its sixth is ignored although it names a column. A mode outside the table
    // keeps its keyword with an empty value.
    const struct {
        const char* name;
        CommandRecord record;
        std::vector<std::string> segments;
    } cases[] = {
        {"load file", load, {"K:LOAD CONTEXT:", "V:/ctx/a.ctx"}},
        {"load new", loadNew, {"K:LOAD CONTEXT:", "K:NEW"}},
        {"sender statistics",
         RegisterStatistics(kSenderPart),
         {"K:REGISTER STATISTICS", "K:FOR CONNECTION(S) ", "V:#01 #05 ", "K:DATA", "V:\"Tx Volume\" \"RTT\" ",
          "K:FILENAME", "V:stats.csv", "K:MAXSIZE(in MB) ", "V:20"}},
        {"receiver statistics",
         RegisterStatistics(kReceiverPart),
         {"K:REGISTER STATISTICS", "K:FOR CONNECTION(S) ", "V:#01 #05 ", "K:DATA",
          "V:\"Tx Volume\" \"Volume To Send\" ", "K:FILENAME", "V:stats.csv", "K:MAXSIZE(in MB) ", "V:20"}},
        {"statistics with nothing chosen",
         noStats,
         {"K:REGISTER STATISTICS", "K:FOR CONNECTION(S) ", "V:", "K:DATA", "V:", "K:FILENAME",
          "V:", "K:MAXSIZE(in MB) ", "V:0"}},
        {"repeat with comment", repeat, {"K:REPEAT", "V:3", "K:TIME(S)", "C:-- loop"}},
        {"sender columns",
         Columns(kSenderPart, 5, {0, -1, 11, 13, -1, -1, 12}),
         {"K:SELECT STATISTICS COLUMNS", "V: \"Tx Throughput\"  \"Jitter\"  \"Seq. Num. Errors\" "}},
        {"receiver columns use five",
         Columns(kReceiverPart, 21, {8, -1, -1, -1, -1, 0}),
         {"K:SELECT STATISTICS COLUMNS", "V: \"Data Not Echoed\" "}},
        {"interface",
         iface,
         {"K:SELECT INTERFACE FOR CONNECTION(S)", "V:#03 ", "K:IPVERSION", "V:IPv6", "K:LOCAL IPADDRESS",
          "V:fe80::1"}},
        {"refresh", refresh, {"K:SET SPECIFIC PARAMETERS:", "K:REFRESH TIME", "V:5 second(s)"}},
        {"sampling",
         sampling,
         {"K:SET SPECIFIC PARAMETERS:", "K:THROUGHPUT SAMPLING PERIOD", "V:9 second(s)"}},
        {"stop connections", stop, {"K:STOP CONNECTION(S)", "V:#16 "}},
        {"launch", launch, {"K:LAUNCH EXTERNAL APPLICATION", "K: USING COMMANDLINE", "V:/bin/true -x"}},
        {"no parameters", Record(kSenderPart, 10, "end"), {"K:STOP ALL CONNECTIONS", "C:-- end"}},
        {"comment line", Record(kReceiverPart, 16, "note", 2), {"C:-- note"}},
        {"placeholder", Record(kSenderPart, -1, "Double click"), {"C:-- Double click"}},
        {"type of the other part", Columns(kReceiverPart, 5, {-1, -1, -1, -1, -1, -1, -1}), {"K:", "V:"}},
        {"start, throughput with adjustable size",
         FullStart(true, 800),
         {"K:SET AND START CONNECTION(S)", "V:#02 ", "K:GOING TO", "V:10.0.0.2", "K:PORT", "V:2000",
          "K:PROTOCOL", "V:ICMP", "K:MEAN THROUGHPUT", "V:800 kb/s", "K:PACKET SIZE", "V:1000 bytes",
          "K:DSCP", "V:2E", "K:DURATION", "V:01:01:01"}},
        {"start, throughput with adjustable delay",
         FullStart(false, 800),
         {"K:SET AND START CONNECTION(S)", "V:#02 ", "K:GOING TO", "V:10.0.0.2", "K:PORT", "V:2000",
          "K:PROTOCOL", "V:ICMP", "K:MEAN THROUGHPUT", "V:800 kb/s", "K:INTERPACKETDELAY", "V:10 ms",
          "K:DSCP", "V:2E", "K:DURATION", "V:01:01:01"}},
        {"start without throughput",
         FullStart(true, 0),
         {"K:SET AND START CONNECTION(S)", "V:#02 ", "K:GOING TO", "V:10.0.0.2", "K:PORT", "V:2000",
          "K:PROTOCOL", "V:ICMP", "K:PACKET SIZE", "V:1000 bytes", "K:INTERPACKETDELAY", "V:10 ms", "K:DSCP",
          "V:2E", "K:DURATION", "V:01:01:01"}},
        {"set connections unchanged mode", test::SetCnxLine({4}), {"K:SET CONNECTION(S)", "V:#04 "}},
        {"absorber shows no generator fields",
         Generator(0, 100, true),
         {"K:SET CONNECTION(S)", "V:#01 ", "K:COMING FROM", "V:::1", "K:PROTOCOL", "V:UD", "K:MODE",
          "V:Absorber"}},
        {"generator",
         Generator(4, 100, false),
         {"K:SET CONNECTION(S)", "V:#01 ", "K:COMING FROM", "V:::1", "K:PROTOCOL", "V:UD", "K:MODE",
          "V:Generator", "K:MEAN THROUGHPUT", "V:100 kb/s", "K: INTERPACKETDELAY", "V:0 ms"}},
        {"echoer file",
         Generator(3, 0, false),
         {"K:SET CONNECTION(S)", "V:#01 ", "K:COMING FROM", "V:::1", "K:PROTOCOL", "V:UD", "K:MODE",
          "V:Echoer File", "K:FILENAME", "V:in.bin"}},
        {"mode outside the table",
         Generator(9, 0, false),
         {"K:SET CONNECTION(S)", "V:#01 ", "K:COMING FROM", "V:::1", "K:PROTOCOL", "V:UD", "K:MODE", "V:"}},
    };
    for (const auto& c : cases) {
        // Default settings, no highlight and no countdown: only the record decides the outcome
        // here.
        EXPECT_EQ(Tagged(CommandLineSegments(c.record, {}, false, {})), c.segments) << c.name;
    }
}

TEST(CommandLineText, ThroughputUnitAndVolume) {
    CommandRecord r = test::StartLine({});
    r.message.params.startCnx.meanThroughput = 64;
    r.message.params.startCnx.volume = 10;
    CopyText(r.message.params.startCnx.unit, "MB");
    // Written from the start of the record because the four bytes run from protocol into
    // protocolEnd.
    std::memcpy(reinterpret_cast<char*>(&r) + 328, "UDP", 4); // with its terminator
    // Zero is a DSCP like any other and is shown as "00", not left out.
    r.message.params.startCnx.dscp = 0;
    // FormatCommandLine gives the parameters only. The row starts with the empty connection list,
    // where CommandLineSegments would put the command's keyword first.
    EXPECT_EQ(Tagged(FormatCommandLine(r, {true, false}, false, {})),
              (std::vector<std::string>{"V:", "K:PROTOCOL", "V:UDP", "K:MEAN THROUGHPUT", "V:64 Kib/s",
                                        "K:DSCP", "V:00", "K:VOLUME", "V:10 MB"}));
}

TEST(CommandLineText, WaitKinds) {
    // The countdown holds a running flag, then the elapsed and the remaining milliseconds. 10000
    // and 50000 add up to the one minute of the wait it is used with.
    const WaitCountdown running{true, 10000, 50000};
    // The kinds are 28 for a date, 30 for a time of day, 29 for a period and 16 for a duration.
    // The local setting changes only the label: 08:05:00 stays the same under UTC and local time.
    // The countdown needs both a running wait and the highlighted line, and it is added to the
    // last value.
    const struct {
        const char* name;
        CommandRecord record;
        LineTextSettings settings;
        bool highlighted;
        WaitCountdown countdown;
        std::vector<std::string> segments;
    } cases[] = {
        {"date",
         test::WaitLine(kSenderPart, 28, 12, 2010, 31, 8, 5, 0),
         {},
         false,
         {},
         {"V:12/31/2010 ", "V:08:05:00 (UTC Time)"}},
        {"date local",
         test::WaitLine(kSenderPart, 28, 1, 2011, 2, 8, 5, 0),
         {false, true},
         false,
         {},
         {"V:01/02/2011 ", "V:08:05:00 (Local Time)"}},
        {"time of day",
         test::WaitLine(kReceiverPart, 30, 0, 0, 0, 23, 0, 1),
         {},
         false,
         {},
         {"V:23:00:01 (UTC Time)"}},
        {"period",
         test::WaitLine(kReceiverPart, 29, 0, 0, 3, 1, 0, 0),
         {},
         false,
         {},
         {"V:3 Day(s)", "V:01:00:00 "}},
        {"duration", test::WaitLine(kSenderPart, 16, 0, 0, 0, 0, 1, 0), {}, false, {}, {"V:00:01:00 "}},
        {"running duration",
         test::WaitLine(kSenderPart, 16, 0, 0, 0, 0, 1, 0),
         {},
         true,
         running,
         {"V:00:01:00 (Elapsed: 10 s / Remaining: 50 s)"}},
        {"countdown only on the highlighted line",
         test::WaitLine(kSenderPart, 16, 0, 0, 0, 0, 1, 0),
         {},
         false,
         running,
         {"V:00:01:00 "}},
        {"running period",
         test::WaitLine(kSenderPart, 29, 0, 0, 1, 0, 0, 0),
         {},
         true,
         {true, 0, 86400000},
         {"V:1 Day(s)", "V:00:00:00 (Elapsed: 0 ms / Remaining: 24 h 00 mn)"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tagged(FormatCommandLine(c.record, c.settings, c.highlighted, c.countdown)), c.segments)
            << c.name;
    }
}

TEST(CommandLineText, ColoursAndPlacement) {
    EXPECT_EQ(SegmentColour(SegmentKind::kKeyword, false), 0x800000u);
    EXPECT_EQ(SegmentColour(SegmentKind::kValue, false), 0x000000u);
    EXPECT_EQ(SegmentColour(SegmentKind::kComment, false), 0x00C000u);
    // The highlight overrides the comment's own colour with white.
    EXPECT_EQ(SegmentColour(SegmentKind::kComment, true), 0xFFFFFFu);
    EXPECT_EQ(LineLeftEdge(0), 50);
    // Each indent level moves the text 40 to the right: 50 + 3 * 40 = 170.
    EXPECT_EQ(LineLeftEdge(3), 170);
}

// Units are cut off, not rounded, so 59999 ms is still "59 s". From one hour on the seconds are
// dropped: 7620000 ms is 2 h and 420 s, which gives "2 h 07 mn". Hours count up through 24 h 59
// mn, and ">24 h" begins at 25 hours. The value 1e300 fits no integer type, so the upper bound has
// to be tested before any conversion.
TEST(FormatWaitTimeTest, Table) {
    const struct {
        double ms;
        const char* text;
    } cases[] = {
        {0, "0 ms"},
        {999, "999 ms"},
        {1000, "1 s"},
        {59999, "59 s"},
        {60000, "1 mn 00 s"},
        {3599000, "59 mn 59 s"},
        {3600000, "1 h 00 mn"},
        {7620000, "2 h 07 mn"},
        {86400000, "24 h 00 mn"},
        {89999000, "24 h 59 mn"},
        {90000000, ">24 h"},
        {1e300, ">24 h"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatWaitTime(c.ms), c.text) << c.ms;
    }
}

// The tool runs on Linux: a text that names Windows as the running system says "system" instead.
TEST(AutomationStrings, NoTextNamesWindowsAsTheRunningSystem) {
    // The lookahead lets "Windows-1252" pass, since that names a character set. The word
    // boundaries keep "XP" from matching inside a longer word such as "EXPORT".
    const std::regex windows(R"(\b(Windows(?!-1252)|XP|Vista)\b)");
    // Goes through all 16-bit ids, because the table has gaps and gives a null pointer for an id
    // without a text.
    for (int id = 0; id <= 0xFFFF; ++id) {
        const char* text = AutomationString(id);
        // The null test must come before the search. The message prints text only on a failure,
        // when it cannot be null.
        EXPECT_FALSE(text != nullptr && std::regex_search(text, windows)) << id << ": " << text;
    }
}

} // namespace
} // namespace ondara
