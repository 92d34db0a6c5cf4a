/*
 * Checks that scenario files are written with exact bytes, read back, converted from older
 * versions and refused when damaged. A file is a 792-byte header followed by a sender section and
 * a receiver section, each with a version, a tag, a record count and the records. Small helpers
 * build such files as strings, so tests can place a value at a chosen offset, and ReadBytes stores
 * one in a temporary folder and reads it. Expected output is built the same way and compared as a
 * whole, so a shift of one byte shows.
 */
#include "automation/engine/automation_strings.h"
#include "automation/engine/scenario_file.h"
#include "common/trace.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/support/test_env.h"
#include "tests/support/trace_to_file.h"

#include <csignal>
#include <cstdint>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace ondara {
namespace {

using test::Bytes;
using test::ReadFile;
using test::Record;
using test::TempDir;
using test::WriteFile;

// The bytes come out in the machine's own order. The length is given because zero bytes are common
// here and would otherwise end the string.
std::string Word(std::uint32_t value) {
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

// Keeps the length, and with it the later offsets, as long as the value fits before the end; a
// longer one would make the string grow.
std::string Put(std::string bytes, std::size_t offset, std::string_view value) {
    bytes.replace(offset, value.size(), value);
    return bytes;
}

// The magic is at 0, the period at 4, the on byte at 8, the one-file byte at 9 and the three file
// names at 10, 270 and 530. A name has 260 bytes, so the last ends at 790 and two zero bytes fill
// up to 792.
std::string Header(std::uint32_t magic) {
    return Put(std::string(792, '\0'), 0, Word(magic));
}

// The count is independent of the records passed, so a test can claim more records than it
// supplies. Without records a section is 12 bytes long.
std::string Section(std::uint32_t version, std::uint32_t tag, std::int32_t count,
                    const std::string& records = "") {
    return Word(version) + Word(tag) + Word(static_cast<std::uint32_t>(count)) + records;
}

std::vector<const CommandRecord*> Pointers(const std::vector<CommandRecord>& records) {
    std::vector<const CommandRecord*> list;
    for (const CommandRecord& record : records) {
        list.push_back(&record);
    }
    return list;
}

// Names starting with a dot are left out, which drops the entries for the folder itself and its
// parent.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            if (entry->d_name[0] != '.') {
                names.push_back(entry->d_name);
            }
        }
        closedir(d);
    }
    return names;
}

TEST(ScenarioFile, EmptyScenarioBytes) {
    TempDir dir;
    AutoSaveSettings settings;
    // These settings are filled in while automatic save stays off, and the expected header holds
    // nothing but the magic: the writer drops them.
    settings.period = 12;
    settings.resultsFile = "entered before automatic save was switched off";
    ScenarioFileError error;
    ASSERT_TRUE(WriteScenarioFile(dir.file("empty.scn"), settings, {}, {}, error));
    const std::string expected =
        Header(0x10000003) + Section(0x10000003, 0x20031106, 0) + Section(0x10000003, 0x20031105, 0);
    ASSERT_EQ(expected.size(), 816u);
    EXPECT_EQ(ReadFile(dir.file("empty.scn")), expected);
}

TEST(ScenarioFile, SmallScenarioBytes) {
    TempDir dir;
    AutoSaveSettings settings{true, 10, true, "all.txt", "sender.txt", "receiver.txt"};
    std::vector<CommandRecord> sender{test::StartLine({1, 2})};
    std::vector<CommandRecord> receiver{Record(kReceiverPart, 16, "note", 1), Record(kReceiverPart, 25)};
    ScenarioFileError error;
    ASSERT_TRUE(
        WriteScenarioFile(dir.file("small.scn"), settings, Pointers(sender), Pointers(receiver), error));

    std::string header = Header(0x10000003);
    header = Put(header, 4, Word(10));
    // The on byte and the one-file byte. All three names are expected in the file even though
    // one-file mode uses only the first.
    header[8] = 1;
    header[9] = 1;
    header = Put(header, 10, "all.txt");
    header = Put(header, 270, "sender.txt");
    header = Put(header, 530, "receiver.txt");
    const std::string expected = header + Section(0x10000003, 0x20031106, 1, Bytes(sender[0])) +
                                 Section(0x10000003, 0x20031105, 2, Bytes(receiver[0]) + Bytes(receiver[1]));
    EXPECT_EQ(ReadFile(dir.file("small.scn")), expected);
}

TEST(ScenarioFile, RoundTripIsByteIdentical) {
    TempDir dir;
    AutoSaveSettings settings{true, 60, false, "", "s.txt", "r.txt"};
    CommandRecord odd = Record(kSenderPart, 3, "padding and unknown bytes are kept", 2);
    // A byte in the padding here and, in the next line, a type 99 with the receiver's part in the
    // sender list: neither may be corrected on the way, since records are stored as they are.
    odd.padding[1] = 7;
    std::vector<CommandRecord> sender{test::StartLine({16}), odd, Record(kReceiverPart, 99)};
    std::vector<CommandRecord> receiver{test::SetCnxLine({3})};
    ScenarioFileError error;
    ASSERT_TRUE(WriteScenarioFile(dir.file("a.scn"), settings, Pointers(sender), Pointers(receiver), error));

    ScenarioContent content;
    ASSERT_TRUE(ReadScenarioFile(dir.file("a.scn"), content, error)) << error.text;
    EXPECT_EQ(content.autoSave, settings);
    ASSERT_EQ(content.sender.size(), 3u);
    EXPECT_EQ(Bytes(*content.sender[1]), Bytes(odd));

    std::vector<const CommandRecord*> readSender, readReceiver;
    for (auto& r : content.sender) {
        readSender.push_back(r.get());
    }
    for (auto& r : content.receiver) {
        readReceiver.push_back(r.get());
    }
    ASSERT_TRUE(WriteScenarioFile(dir.file("b.scn"), content.autoSave, readSender, readReceiver, error));
    EXPECT_EQ(ReadFile(dir.file("b.scn")), ReadFile(dir.file("a.scn")));
}

TEST(ScenarioFile, HeaderSettingsAreReadWhateverTheOnByte) {
    TempDir dir;
    std::string header = Put(Header(0x10000003), 4, Word(30));
    // Byte 8 stays 0, so automatic save is off, yet the other settings must still be loaded.
    // Saving with it off writes zeros instead, as the empty scenario test shows.
    header[9] = 1;
    header = Put(header, 270, "kept.txt");
    WriteFile(dir.file("x.scn"),
              header + Section(0x10000003, 0x20031106, 0) + Section(0x10000003, 0x20031105, 0));
    ScenarioContent content;
    ScenarioFileError error;
    ASSERT_TRUE(ReadScenarioFile(dir.file("x.scn"), content, error));
    EXPECT_FALSE(content.autoSave.on);
    EXPECT_EQ(content.autoSave.period, 30);
    EXPECT_TRUE(content.autoSave.oneFile);
    EXPECT_EQ(content.autoSave.senderResultsFile, "kept.txt");
}

TEST(ScenarioFile, SaveFailureKeepsThePreviousFile) {
    TempDir dir;
    const std::string path = dir.file("keep.scn");
    WriteFile(path, "previous");
    ScenarioFileError error;

    // A name field has 260 bytes including the terminator, so 259 characters is the longest name
    // that fits.
    AutoSaveSettings tooLong{true, 5, true, std::string(260, 'n'), "", ""};
    EXPECT_FALSE(WriteScenarioFile(path, tooLong, {}, {}, error));
    EXPECT_EQ(error.messageId, 61229);
    EXPECT_EQ(error.text, "Error: can't create the scenario file.");
    EXPECT_EQ(ReadFile(path), "previous");
    const CommandRecord line = Record(kReceiverPart, 25);
    // One line repeated 5000 times is one more than the longest list that the last test loads.
    EXPECT_FALSE(WriteScenarioFile(path, {}, {}, std::vector<const CommandRecord*>(5000, &line), error));
    EXPECT_EQ(error.messageId, 61229);
    EXPECT_EQ(ReadFile(path), "previous");

    // A write the system refuses half-way (file size limit) must not reach the target either.
    std::vector<CommandRecord> lines(4, Record(kSenderPart, 10));
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error the writer can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // 2000 bytes let the 792-byte header through but not four records, whose comments alone start
    // at byte 612 of each.
    small.rlim_cur = 2000;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = WriteScenarioFile(path, {}, Pointers(lines), {}, error);
    // Only the soft limit was lowered, so it can be raised again. This comes before the checks,
    // because their output could hit the limit too.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(error.messageId, 61229);
    EXPECT_EQ(ReadFile(path), "previous");
    // Nothing but the old file may remain, so any helper file used for the write has to be gone
    // after a failure.
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"keep.scn"});

    EXPECT_FALSE(WriteScenarioFile(dir.file("missing/folder.scn"), {}, {}, {}, error));
    EXPECT_EQ(error.messageId, 61229);
}

// Old records, laid out as the older versions wrote them.
std::string OldRecordV12(std::int32_t type, std::uint8_t part, std::string_view comment) {
    return Bytes(Record(part, type, comment, 1));
}

// A version 1.1 record has 624 bytes: the type at 0, parameters from 4, the part at 360, the
// indent at 364 and a 256-byte comment from 368 to the end.
std::string OldRecordV11(std::int32_t type, std::uint8_t part, std::string_view comment) {
    std::string bytes(624, '\0');
    bytes = Put(bytes, 0, Word(static_cast<std::uint32_t>(type)));
    bytes[360] = static_cast<char>(part);
    bytes = Put(bytes, 364, Word(2));
    return Put(bytes, 368, comment);
}

std::string Int32s(std::initializer_list<std::int32_t> values) {
    std::string bytes;
    for (std::int32_t v : values) {
        bytes += Word(static_cast<std::uint32_t>(v));
    }
    return bytes;
}

// ASSERT macros can't be used in a function that returns a value, so a failed read is only
// recorded and the caller goes on with an empty content.
ScenarioContent ReadBytes(const std::string& bytes) {
    TempDir dir;
    WriteFile(dir.file("old.scn"), bytes);
    ScenarioContent content;
    ScenarioFileError error;
    EXPECT_TRUE(ReadScenarioFile(dir.file("old.scn"), content, error)) << error.text;
    return content;
}

TEST(ScenarioFile, Version12RecordsAreConverted) {
    const std::string wait = Put(OldRecordV12(29, 0, "wait"), 4, Int32s({16, 0, 0, 0, 1, 2, 3}));
    const std::string comment = OldRecordV12(15, 0, "receiver comment");
    std::string setCnx = Put(OldRecordV12(22, 0, ""), 4, Int32s({0, 1}));
    setCnx = Put(setCnx, 68, "10.0.0.9");
    setCnx = Put(setCnx, 324, Int32s({2500}) + "ICMP" + Int32s({77, 5, 64}));
    const std::string specific = Put(OldRecordV12(23, 0, ""), 4, Int32s({5, 9}));
    // This layout has room for 13 statistics flags from 4, so the connection flags start at 56,
    // the file name at 120 and the size limit at 376. The old record sets just the first seven
    // flags.
    std::string stats = Put(OldRecordV12(3, 1, ""), 4, Int32s({1, 1, 1, 1, 1, 1, 1}));
    stats = Put(stats, 56, Int32s({1}));
    stats = Put(stats, 120, "stats.csv");
    stats = Put(stats, 376, Int32s({7}));
    const std::string senderWait = Put(OldRecordV12(14, 1, ""), 4, Int32s({30, 0, 0, 0, 8, 0, 0}));

    const ScenarioContent content =
        ReadBytes(Header(0x10000002) + Section(0x10000002, 0x20031106, 2, stats + senderWait) +
                  Section(0x10000002, 0x20031105, 4, wait + comment + setCnx + specific));
    ASSERT_EQ(content.sender.size(), 2u);
    ASSERT_EQ(content.receiver.size(), 4u);

    const CommandRecord& s = *content.sender[0];
    EXPECT_EQ(TypeOf(s), 3);
    // All seven old flags are set, and each must reach its own new position: 0, 2, 6, 7, 8, 10 and
    // 12 are 1 and the rest stay 0.
    const std::int32_t senderFlags[13] = {1, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 0, 1};
    for (int n = 0; n < 13; ++n) {
        EXPECT_EQ(s.message.params.registerStatistics.statisticFlags[n], senderFlags[n]) << n;
    }
    EXPECT_EQ(s.message.params.registerStatistics.cnxFlags[0], 1);
    EXPECT_EQ(TextOf(s.message.params.registerStatistics.file), "stats.csv");
    EXPECT_EQ(s.message.params.registerStatistics.maxSizeMB, 7);
    // Type 14 stays as it is, while 15, 22, 23 and 29 in the receiver section each move up by one.
    EXPECT_EQ(TypeOf(*content.sender[1]), 14);
    EXPECT_EQ(content.sender[1]->message.params.wait.kind, 30);

    const CommandRecord& w = *content.receiver[0];
    EXPECT_EQ(TypeOf(w), 30);
    EXPECT_EQ(w.part, kReceiverPart);
    EXPECT_EQ(w.indent, 1);
    EXPECT_EQ(CommentOf(w), "wait");
    EXPECT_EQ(w.message.params.wait.kind, 16);
    EXPECT_EQ(w.message.params.wait.second, 3);
    EXPECT_EQ(TypeOf(*content.receiver[1]), 16);
    EXPECT_EQ(CommentOf(*content.receiver[1]), "receiver comment");

    const CommandRecord& c = *content.receiver[2];
    EXPECT_EQ(TypeOf(c), 23);
    EXPECT_EQ(c.message.params.setCnx.cnxFlags[1], 1);
    EXPECT_EQ(TextOf(c.message.params.setCnx.peer), "10.0.0.9");
    EXPECT_EQ(c.message.params.setCnx.port, 2500);
    // The four letters are followed directly by the number 77 with no terminator between, so
    // exactly four bytes are compared.
    EXPECT_EQ(TextOf(BytesOf(c) + 328, 4), "ICMP");
    // Fields the old record did not carry stay zero.
    EXPECT_EQ(c.message.params.setCnx.dataSize, 0);
    EXPECT_EQ(c.message.params.setCnx.interPacketDelay, 0);
    EXPECT_EQ(c.message.params.setCnx.mode, 0);

    EXPECT_EQ(TypeOf(*content.receiver[3]), 24);
    EXPECT_EQ(content.receiver[3]->message.params.specific.refreshPeriod, 5);
    EXPECT_EQ(content.receiver[3]->message.params.specific.averagingPeriod, 9);
}

// Types 0 and 4 stay, 5 to 13 gain one, 14 to 18 gain two and 19 to 27 gain three, so 18 becomes
// 20 but 19 becomes 22. The values on both sides of each step are listed because a wrong bound
// shows there.
TEST(ScenarioFile, Version11TypesAreRenumbered) {
    const struct {
        std::int32_t oldType;
        std::uint8_t part;
        std::int32_t newType;
    } cases[] = {
        {0, 1, 0},   {4, 1, 4},   {5, 1, 6},   {7, 1, 8},   {13, 1, 14}, {14, 0, 16},
        {17, 0, 19}, {18, 0, 20}, {19, 0, 22}, {20, 0, 23}, {21, 0, 24}, {27, 0, 30},
    };
    std::string records;
    for (const auto& c : cases) {
        records += OldRecordV11(c.oldType, c.part, "c");
    }
    const auto count = static_cast<std::int32_t>(std::size(cases));
    const ScenarioContent content =
        ReadBytes(Header(0x10000001) + Section(0x10000001, 0x20031106, count, records) +
                  Section(0x10000001, 0x20031105, 0));
    ASSERT_EQ(content.sender.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(TypeOf(*content.sender[i]), cases[i].newType) << cases[i].oldType;
        EXPECT_EQ(content.sender[i]->part, cases[i].part);
        EXPECT_EQ(content.sender[i]->indent, 2);
        EXPECT_EQ(CommentOf(*content.sender[i]), "c");
    }
}

// Adding to INT32_MAX in signed arithmetic is undefined in C++, so the conversion has to wrap.
// Version 1.2 adds one and gives INT32_MIN; version 1.1 adds three and gives INT32_MIN + 2.
TEST(ScenarioFile, DamagedOldTypesWrapInsteadOfOverflowing) {
    const struct {
        std::uint32_t version;
        std::string record;
        std::int32_t newType;
    } cases[] = {
        {0x10000002, OldRecordV12(INT32_MAX, 1, "x"), INT32_MIN},
        {0x10000001, OldRecordV11(INT32_MAX, 1, "x"), INT32_MIN + 2},
    };
    for (const auto& c : cases) {
        const ScenarioContent content =
            ReadBytes(Header(c.version) + Section(c.version, 0x20031106, 1, c.record) +
                      Section(c.version, 0x20031105, 0));
        ASSERT_EQ(content.sender.size(), 1u);
        EXPECT_EQ(TypeOf(*content.sender[0]), c.newType) << std::hex << c.version;
    }
}

TEST(ScenarioFile, Version11ParametersMove) {
    // Version 1.1 has room for seven statistics flags only, so what follows lies 24 bytes earlier
    // than in version 1.2: connection flags at 32, file name at 96, size limit at 352. Six missing
    // flags of 4 bytes make the 24.
    std::string stats = Put(OldRecordV11(17, 0, ""), 4, Int32s({1, 0, 1, 1, 0, 0, 1}));
    stats = Put(stats, 32, Int32s({0, 0, 1}));
    stats = Put(stats, 96, "receiver.csv");
    stats = Put(stats, 352, Int32s({3}));
    std::string setCnx = Put(OldRecordV11(20, 0, ""), 4, Int32s({1}));
    setCnx = Put(setCnx, 68, "peer");
    setCnx = Put(setCnx, 324, Int32s({9000}) + "UDP");
    const std::string wait = Put(OldRecordV11(27, 0, ""), 4, Int32s({28, 12, 2010, 31, 23, 59, 58}));
    std::string start = Put(OldRecordV11(7, 1, ""), 4, Int32s({1}));
    start = Put(start, 68, "10.1.1.1");
    // The explicit lengths keep the zero bytes inside these literals, which would otherwise end
    // them. They put the unit at 356, just before the part byte at 360.
    start = Put(start, 324,
                Int32s({2000}) + std::string("TCP\0", 4) + Int32s({10, 0, 1000, -1, 0}) +
                    std::string("\0\0\xff\xff", 4) + "MB");

    // The header says 1.3; the sections' own version decides the record size.
    const ScenarioContent content = ReadBytes(Header(0x10000003) + Section(0x10000001, 0x20031106, 1, start) +
                                              Section(0x10000001, 0x20031105, 3, stats + setCnx + wait));
    const auto& r = content.receiver[0]->message.params.registerStatistics;
    EXPECT_EQ(TypeOf(*content.receiver[0]), 19);
    // Receiver: old flag 3 goes to 12, then old flag 5 (0) overwrites it.
    const std::int32_t receiverFlags[13] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0};
    // Old flags 0, 2, 3 and 6 are set, but just three ones remain, at 4, 6 and 10.
    for (int n = 0; n < 13; ++n) {
        EXPECT_EQ(r.statisticFlags[n], receiverFlags[n]) << n;
    }
    EXPECT_EQ(r.cnxFlags[2], 1);
    EXPECT_EQ(TextOf(r.file), "receiver.csv");
    EXPECT_EQ(r.maxSizeMB, 3);

    const auto& c = content.receiver[1]->message.params.setCnx;
    EXPECT_EQ(TypeOf(*content.receiver[1]), 23);
    EXPECT_EQ(c.cnxFlags[0], 1);
    EXPECT_EQ(TextOf(c.peer), "peer");
    EXPECT_EQ(c.port, 9000);
    EXPECT_EQ(TextOf(c.protocol), "UDP");

    const auto& w = content.receiver[2]->message.params.wait;
    EXPECT_EQ(TypeOf(*content.receiver[2]), 30);
    EXPECT_EQ(w.kind, 28);
    EXPECT_EQ(w.year, 2010);
    EXPECT_EQ(w.second, 58);

    const CommandRecord& s = *content.sender[0];
    EXPECT_EQ(TypeOf(s), 8);
    EXPECT_EQ(TextOf(s.message.params.startCnx.host), "10.1.1.1");
    EXPECT_EQ(s.message.params.startCnx.volume, 10);
    EXPECT_EQ(s.message.params.startCnx.packetSize, 1000);
    EXPECT_EQ(s.message.params.startCnx.dscp, -1);
    EXPECT_EQ(TextOf(s.message.params.startCnx.unit), "MB");
}

TEST(ScenarioFile, OpenedOldFileSavesAsCurrentVersion) {
    TempDir dir;
    WriteFile(dir.file("old.scn"), Header(0x10000001) +
                                       Section(0x10000001, 0x20031106, 1, OldRecordV11(13, 1, "w")) +
                                       Section(0x10000001, 0x20031105, 1, OldRecordV11(14, 0, "c")));
    ScenarioContent content;
    ScenarioFileError error;
    ASSERT_TRUE(ReadScenarioFile(dir.file("old.scn"), content, error));
    // The file is replaced by its own converted content, which works because the content holds the
    // records itself. Types 13 and 14 become 14 and 16, and the indent of 2 is kept.
    ASSERT_TRUE(WriteScenarioFile(dir.file("old.scn"), content.autoSave, {content.sender[0].get()},
                                  {content.receiver[0].get()}, error));
    const std::string expected = Header(0x10000003) +
                                 Section(0x10000003, 0x20031106, 1, Bytes(Record(kSenderPart, 14, "w", 2))) +
                                 Section(0x10000003, 0x20031105, 1, Bytes(Record(kReceiverPart, 16, "c", 2)));
    EXPECT_EQ(ReadFile(dir.file("old.scn")), expected);
}

TEST(ScenarioFile, EachConvertedRecordIsTraced) {
    TempDir dir;
    const std::string trace = dir.file("trace.txt");
    {
        const test::TraceToFile tracing(trace, kTraceGeneral);
        ASSERT_TRUE(tracing.Opened());
        // The header names version 1.3 but the sender section is 1.2, so its two records are
        // converted and traced. The current record in the receiver section adds no line.
        ReadBytes(Header(0x10000003) +
                  Section(0x10000002, 0x20031106, 2, OldRecordV12(1, 1, "") + OldRecordV12(9, 1, "")) +
                  Section(0x10000003, 0x20031105, 1, Bytes(Record(kReceiverPart, 25))));
        ReadBytes(Header(0x10000001) + Section(0x10000001, 0x20031106, 0) +
                  Section(0x10000001, 0x20031105, 1, OldRecordV11(22, 0, "")));
    }
    const std::string text = ReadFile(trace);
    auto count = [&](const std::string& line) {
        int n = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("Conversion of old scenario (from v1.2)"), 2);
    EXPECT_EQ(count("Conversion of old scenario (from v1.1)"), 1);
}

TEST(ScenarioFile, PipesAreRefusedWithoutWaiting) {
    TempDir dir;
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
    // here, so a plain open would hang the test.
    ASSERT_EQ(mkfifo(dir.file("pipe.scn").c_str(), 0600), 0);
    ScenarioContent content;
    ScenarioFileError error;
    EXPECT_FALSE(ReadScenarioFile(dir.file("pipe.scn"), content, error));
    EXPECT_EQ(error.messageId, 61230); // cannot open
}

TEST(ScenarioFile, BadFilesAreRefusedAndTheDocumentKept) {
    const std::string good = Bytes(Record(kSenderPart, 9, "ok"));
    const std::string tail = Section(0x10000003, 0x20031105, 0);
    // 256 characters fill the whole comment from 612 and leave no place for the terminator; the
    // indent sits just before it at 608.
    const std::string unterminated = Put(good, 612, std::string(256, 'x'));
    const std::string negativeIndent = Put(good, 608, Word(0xFFFFFFFF));
    const std::string badName = Put(Header(0x10000003), 270, std::string(260, 'n'));
    // The length of a file has to match its counts exactly: too few bytes and even one extra byte
    // at the end are both refused. The two sections must also come in fixed order, sender first.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"truncated header", Header(0x10000003).substr(0, 500)},
        {"unknown magic", Header(0x10000004) + Section(0x10000003, 0x20031106, 0) + tail},
        {"no sections", Header(0x10000003)},
        {"truncated section header", Header(0x10000003) + Section(0x10000003, 0x20031106, 0).substr(0, 8)},
        {"missing receiver section", Header(0x10000003) + Section(0x10000003, 0x20031106, 0)},
        {"truncated records",
         Header(0x10000003) + Section(0x10000003, 0x20031106, 2, good + good.substr(0, 400)) + tail},
        {"negative count", Header(0x10000003) + Section(0x10000003, 0x20031106, -1, good) + tail},
        {"oversized count", Header(0x10000003) + Section(0x10000003, 0x20031106, 5000, good) + tail},
        {"receiver tag first", Header(0x10000003) + Section(0x10000003, 0x20031105, 0) + tail},
        {"unknown section version", Header(0x10000003) + Section(0x10000004, 0x20031106, 0) + tail},
        {"comment without terminator",
         Header(0x10000003) + Section(0x10000003, 0x20031106, 1, unterminated) + tail},
        {"v1.1 comment without terminator",
         Header(0x10000001) +
             Section(0x10000001, 0x20031106, 1, Put(OldRecordV11(1, 1, ""), 368, std::string(256, 'y'))) +
             Section(0x10000001, 0x20031105, 0)},
        {"negative indent", Header(0x10000003) + Section(0x10000003, 0x20031106, 1, negativeIndent) + tail},
        {"name without terminator", badName + Section(0x10000003, 0x20031106, 0) + tail},
        {"trailing bytes", Header(0x10000003) + Section(0x10000003, 0x20031106, 0) + tail + "x"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file("bad.scn");
        WriteFile(path, c.bytes);
        ScenarioContent content;
        // The content is filled like an open document first. The checks below expect it unchanged,
        // so the reader must not store anything in it until the whole file has passed, wherever
        // the damage lies.
        content.autoSave.resultsFile = "open document";
        content.sender.push_back(CopyCommandRecord(Record(kSenderPart, 10, "kept")));
        ScenarioFileError error;
        EXPECT_FALSE(ReadScenarioFile(path, content, error)) << c.name;
        EXPECT_EQ(error.messageId, 61232) << c.name;
        EXPECT_EQ(error.text,
                  "The file '" + path +
                      "' is not a valid scenario file usable by the Automation Tool for Ondara V2.")
            << c.name;
        EXPECT_EQ(content.autoSave.resultsFile, "open document") << c.name;
        ASSERT_EQ(content.sender.size(), 1u) << c.name;
        EXPECT_EQ(CommentOf(*content.sender[0]), "kept") << c.name;
    }
}

TEST(ScenarioFile, UnreadablePathsGiveTheOpenError) {
    TempDir dir;
    ScenarioContent content;
    ScenarioFileError error;
    EXPECT_FALSE(ReadScenarioFile(dir.file("missing.scn"), content, error));
    EXPECT_EQ(error.messageId, 61230);
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(error.text, "Error: can't open the scenario file. \nReturned error code: " +
                              std::to_string(ENOENT) + ". \nReturned error text:" + std::strerror(ENOENT));
    // A folder can be opened read-only on POSIX systems and fails only when it is read, yet it
    // must be reported as an open error with EISDIR.
    EXPECT_FALSE(ReadScenarioFile(dir.path(), content, error));
    EXPECT_EQ(error.messageId, 61230);
    EXPECT_EQ(error.code, EISDIR);
}

TEST(ScenarioFile, FullListsAreAccepted) {
    std::string records;
    const std::string one = Bytes(Record(kReceiverPart, 25));
    // 4999 records must load, while a list of 5000 is refused when saving, so this pins the upper
    // bound from below.
    for (int i = 0; i < 4999; ++i) {
        records += one;
    }
    const ScenarioContent content = ReadBytes(Header(0x10000003) + Section(0x10000003, 0x20031106, 0) +
                                              Section(0x10000003, 0x20031105, 4999, records));
    EXPECT_EQ(content.receiver.size(), 4999u);
}

} // namespace
} // namespace ondara
