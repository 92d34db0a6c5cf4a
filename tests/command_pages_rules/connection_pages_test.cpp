/*
 * Checks the rules behind the connection command pages without any window. A page struct holds
 * what the user typed; the Store functions write it into a CommandRecord, the Load functions read
 * it back, the Validate functions return message ids, and StatesOf tells which controls are open.
 * Stored records are read at fixed byte offsets, so a change in the record layout fails here even
 * if storing and loading still agree with each other. Most tests start from a valid page and
 * change a few fields.
 */
#include "automation/engine/automation_strings.h"
#include "automation/engine/command_page_connection_rules.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/command_pages_rules/record_bytes.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

using test::ByteAt;
using test::Int16At;
using test::Int32At;
using test::TextAt;
using Messages = std::vector<int>;

// Connections count from 1 and boxes from 0, so {1, 5} sets elements 0 and 4. The index is not
// checked, so 0 must not be passed: it would wrap to a huge index.
ConnectionBoxes Boxes(std::initializer_list<int> connections) {
    ConnectionBoxes boxes{};
    for (int n : connections) {
        boxes[static_cast<std::size_t>(n - 1)] = true;
    }
    return boxes;
}

// A page that passes validation, which the tests below rely on when they break one field. The
// delay is left empty, and the DSCP is in lower case to show what loading does to it.
StartCnxPage FullStart() {
    StartCnxPage page;
    page.connections = Boxes({1, 5});
    page.destination = "10.0.0.2";
    page.port = "2000";
    page.protocol = kStartUdp;
    page.dscp = "2e";
    page.volumeChecked = true;
    page.volume = "100";
    page.unit = 1;
    page.dataSize = "1000";
    page.meanChecked = true;
    page.meanThroughput = "500";
    page.dataSizeAdjustable = true;
    return page;
}

// Starts from a zeroed record so that tests can tell which bytes the store left alone. The code
// has to be set here because LoadStartCnx ignores records with another one.
CommandRecord Stored(const StartCnxPage& page) {
    CommandRecord record = test::Zeroed();
    record.message.code = kSenderSetAndStart;
    record.part = kSenderPart;
    StoreStartCnx(page, record);
    return record;
}

TEST(StartCnxPage, ArmAtItsOffsets) {
    const CommandRecord record = Stored(FullStart());
    // Flags are four bytes each from offset 4, so connection 5 is at 4 + 4 * 4 = 20. Sixteen of
    // them end at 68, where the destination begins.
    EXPECT_EQ(Int32At(record, 4), 1);
    EXPECT_EQ(Int32At(record, 4 + 4 * 4), 1);
    EXPECT_EQ(Int32At(record, 4 + 4 * 1), 0);
    EXPECT_EQ(TextAt(record, 68), "10.0.0.2");
    EXPECT_EQ(Int32At(record, 324), 2000);
    EXPECT_EQ(TextAt(record, 328), "UDP");
    // "UDP" takes bytes 328 to 330 and its zero byte 331, which fills the field exactly; the
    // volume follows at 332.
    EXPECT_EQ(ByteAt(record, 331), 0);
    EXPECT_EQ(Int32At(record, 332), 100);
    EXPECT_EQ(Int32At(record, 336), 0);
    EXPECT_EQ(Int32At(record, 340), 1000);
    EXPECT_EQ(Int32At(record, 344), -1) << "an empty delay edit";
    EXPECT_EQ(Int32At(record, 348), 500);
    EXPECT_EQ(ByteAt(record, 352), 1);
    // DSCP is typed in hex: 2e is 2 * 16 + 14 = 46. Byte 353, between the flag and this 16-bit
    // value, is padding.
    EXPECT_EQ(Int16At(record, 354), 46);
    EXPECT_EQ(TextAt(record, 356), "KB");
    EXPECT_TRUE(test::ZeroFrom(record, 360));

    StartCnxPage loaded;
    LoadStartCnx(record, loaded);
    StartCnxPage expected = FullStart();
    // Loading formats the number again, so the hex digits come back in upper case; everything else
    // must match what was stored.
    expected.dscp = "2E";
    EXPECT_EQ(loaded, expected);
}

TEST(StartCnxPage, IcmpStoresNoPortVolumeOrThroughputButChecksThem) {
    StartCnxPage page = FullStart();
    page.protocol = kStartIcmp;
    page.delay = "500";
    page.port = "70000";
    // Validation doesn't look at the protocol here, so a bad port blocks the page even though ICMP
    // would store 0 for it.
    EXPECT_EQ(ValidateStartCnx(page), Messages{kStrPortRange}) << "the disabled port is still checked";
    page.port = "2000";
    ASSERT_EQ(ValidateStartCnx(page), Messages{});
    const CommandRecord record = Stored(page);
    EXPECT_EQ(Int32At(record, 324), 0);
    EXPECT_EQ(std::string(BytesOf(record) + 328, 4), "ICMP");
    // The four letters fill the name field, so the zero that ends them is the first byte of the
    // volume. It stays zero because ICMP stores no volume.
    EXPECT_EQ(ByteAt(record, 332), 0);
    EXPECT_EQ(Int32At(record, 332), 0);
    EXPECT_EQ(Int32At(record, 348), 0);
    EXPECT_EQ(ByteAt(record, 352), 0);
    EXPECT_EQ(TextAt(record, 356), "");
    EXPECT_EQ(Int32At(record, 344), 500) << "the reply timeout";

    StartCnxPage loaded;
    LoadStartCnx(record, loaded);
    EXPECT_EQ(loaded.protocol, kStartIcmp);
}

TEST(StartCnxPage, FourLetterProtocolsRunIntoTheVolume) {
    StartCnxPage page = FullStart();
    page.protocol = kStartSctp;
    page.volume = "7";
    CommandRecord record = Stored(page);
    EXPECT_EQ(std::string(BytesOf(record) + 328, 4), "SCTP");
    // A volume of 7 puts 7 in byte 332, so the name has no end of its own. That is why the check
    // above compares exactly four letters and doesn't use TextAt.
    EXPECT_EQ(Int32At(record, 332), 7) << "the volume takes the byte of the name's zero";
    StartCnxPage loaded;
    LoadStartCnx(record, loaded);
    EXPECT_EQ(loaded.protocol, kStartSctp);

    // Without a volume, bytes 332 to 335 are zero and the name can be read as ordinary text again.
    page.volumeChecked = false;
    record = Stored(page);
    EXPECT_EQ(TextAt(record, 328), "SCTP");
    // "ICMP" is only read back as such with its zero: a damaged line reads as SCTP.
    CommandRecord icmp = Stored(FullStart());
    // The volume of 100 is kept, so byte 332 is not zero after the copied letters. "ICMP" is then
    // not recognised, and the load falls to SCTP.
    std::memcpy(reinterpret_cast<char*>(&icmp) + 328, "ICMP", 4);
    LoadStartCnx(icmp, loaded);
    EXPECT_EQ(loaded.protocol, kStartSctp);
}

TEST(StartCnxPage, DurationInsteadOfVolume) {
    StartCnxPage page = FullStart();
    // Volume and duration exclude each other: switching one on clears the other. The new duration
    // is still 0 seconds, which validation refuses until it is set.
    ToggleDuration(page);
    EXPECT_TRUE(page.durationChecked);
    EXPECT_FALSE(page.volumeChecked);
    EXPECT_EQ(ValidateStartCnx(page), Messages{kStrDurationAboveZero});
    page.durationSeconds = 3661;
    const CommandRecord record = Stored(page);
    EXPECT_EQ(Int32At(record, 332), 0);
    EXPECT_EQ(Int32At(record, 336), 3661);
    EXPECT_EQ(TextAt(record, 356), "");

    // A loaded duration of a day or more shows its time of day.
    CommandRecord long_ = record;
    // 90000 seconds are one day and one hour; the picker holds just a time of day, so 90000 -
    // 86400 = 3600 is what remains.
    long_.message.params.startCnx.duration = 86400 + 3600;
    StartCnxPage loaded;
    LoadStartCnx(long_, loaded);
    EXPECT_TRUE(loaded.durationChecked);
    EXPECT_EQ(loaded.durationSeconds, 3600);

    // Switching the duration off doesn't bring the volume back, so neither is checked afterwards.
    ToggleDuration(page);
    EXPECT_FALSE(page.durationChecked);
    EXPECT_FALSE(page.volumeChecked);
    ToggleVolume(page);
    EXPECT_TRUE(page.volumeChecked);
    // Sets both by hand, a state the toggles don't produce. Switching the volume off then clears
    // the duration as well.
    page.durationChecked = true;
    ToggleVolume(page);
    EXPECT_FALSE(page.volumeChecked);
    EXPECT_FALSE(page.durationChecked);
}

TEST(StartCnxPage, UnitsByPosition) {
    StartCnxPage page = FullStart();
    const char* tokens[] = {"B", "KB", "MB", "GB", "Pkt"};
    for (int unit = 0; unit < 5; ++unit) {
        page.unit = unit;
        const CommandRecord record = Stored(page);
        EXPECT_EQ(TextAt(record, 356), tokens[unit]);
        StartCnxPage loaded;
        LoadStartCnx(record, loaded);
        EXPECT_EQ(loaded.unit, unit);
    }
    struct Row {
        const char* token;
        int unit;
    };
    // Other spellings found in a record map to the same positions, and an unknown token falls back
    // to 0, bytes.
    for (const Row& row : {Row{"KiB", 1}, Row{"MiB", 2}, Row{"GiB", 3}, Row{"Pkts", 4}, Row{"xyz", 0}}) {
        CommandRecord record = Stored(page);
        // The field has four bytes. "KiB" is copied with its zero, 3 + 1 bytes, while "Pkts" fills
        // the field and has no zero, so the load must not count on one.
        std::memcpy(record.message.params.startCnx.unit, row.token,
                    std::strlen(row.token) < 4 ? std::strlen(row.token) + 1 : 4);
        StartCnxPage loaded;
        LoadStartCnx(record, loaded);
        EXPECT_EQ(loaded.unit, row.unit) << row.token;
    }
}

TEST(StartCnxPage, ChecksInOrder) {
    struct Row {
        const char* what;
        std::function<void(StartCnxPage&)> change;
        Messages expected;
    };
    // An empty port passes while "0" fails, whereas an empty volume or throughput is refused with
    // a message of its own. The checks stop at the first failure: port 0 together with an empty
    // volume reports the port alone.
    const Row rows[] = {
        {"valid", [](StartCnxPage&) {}, {}},
        {"no connection", [](StartCnxPage& p) { p.connections = {}; }, {kStrSelectOneConnection}},
        {"port 0", [](StartCnxPage& p) { p.port = "0"; }, {kStrPortRange}},
        {"port 65536", [](StartCnxPage& p) { p.port = "65536"; }, {kStrPortRange}},
        {"empty port", [](StartCnxPage& p) { p.port = ""; }, {}},
        {"empty volume", [](StartCnxPage& p) { p.volume = ""; }, {kStrVolumeMissing}},
        {"volume 0", [](StartCnxPage& p) { p.volume = "0"; }, {kStrVolumeAboveZero}},
        {"empty throughput", [](StartCnxPage& p) { p.meanThroughput = ""; }, {kStrMeanThroughputMissing}},
        {"throughput 0", [](StartCnxPage& p) { p.meanThroughput = "0"; }, {kStrMeanThroughputAboveZero}},
        {"packet size 0", [](StartCnxPage& p) { p.dataSize = "0"; }, {kStrPacketSizeRange}},
        {"packet size 70000", [](StartCnxPage& p) { p.dataSize = "70000"; }, {kStrPacketSizeRange}},
        {"negative delay", [](StartCnxPage& p) { p.delay = "-1"; }, {kStrInterPacketDelayRange}},
        {"first failure only",
         [](StartCnxPage& p) {
             p.port = "0";
             p.volume = "";
         },
         {kStrPortRange}},
        {"unchecked volume not checked",
         [](StartCnxPage& p) {
             p.volumeChecked = false;
             p.volume = "";
         },
         {}},
    };
    for (const Row& row : rows) {
        StartCnxPage page = FullStart();
        row.change(page);
        EXPECT_EQ(ValidateStartCnx(page), row.expected) << row.what;
    }
}

TEST(StartCnxPage, LoadedDelayFollowsTheAdjustedValue) {
    StartCnxPage page = FullStart();
    page.delay = "10";
    // With a mean throughput, this flag picks the value the user sets: true leaves the size
    // editable and the delay is worked out, false the other way round. A worked-out delay is not
    // shown after loading.
    page.dataSizeAdjustable = true;
    StartCnxPage loaded;
    LoadStartCnx(Stored(page), loaded);
    EXPECT_EQ(loaded.delay, "") << "the delay is adjusted to the throughput";
    page.dataSizeAdjustable = false;
    // Emptied before each load so that values from the previous one can't make a check pass.
    loaded = {};
    LoadStartCnx(Stored(page), loaded);
    EXPECT_EQ(loaded.delay, "10");
    EXPECT_FALSE(loaded.dataSizeAdjustable);
    page.meanChecked = false;
    loaded = {};
    LoadStartCnx(Stored(page), loaded);
    EXPECT_EQ(loaded.delay, "10");
    EXPECT_FALSE(loaded.meanChecked);

    // Only SET AND START lines are loaded.
    CommandRecord other = Stored(FullStart());
    // For another command the load returns without touching the page, so its defaults must still
    // be there.
    other.message.code = kSenderStopCnx;
    StartCnxPage untouched;
    LoadStartCnx(other, untouched);
    EXPECT_EQ(untouched, StartCnxPage{});
}

TEST(StartCnxPage, ControlStates) {
    StartCnxPage page;
    StartCnxStates states = StatesOf(page);
    EXPECT_EQ(states, StartCnxStates{});
    EXPECT_STREQ(states.delayLabel, "IPD (in ms):");

    // A checked mean opens its controls and leaves one of size and delay open, chosen by
    // dataSizeAdjustable.
    page.meanChecked = true;
    states = StatesOf(page);
    EXPECT_TRUE(states.meanControls);
    EXPECT_TRUE(states.dataSize);
    EXPECT_FALSE(states.delay);
    page.dataSizeAdjustable = false;
    states = StatesOf(page);
    EXPECT_FALSE(states.dataSize);
    EXPECT_TRUE(states.delay);

    page.volumeChecked = true;
    EXPECT_TRUE(StatesOf(page).volumeControls);
    // ICMP closes port, throughput and volume although their boxes are still checked in the page.
    // Size and delay keep following the mean setting, so the delay stays open and the size closed.
    page.protocol = kStartIcmp;
    states = StatesOf(page);
    EXPECT_FALSE(states.port);
    EXPECT_FALSE(states.meanBox);
    EXPECT_FALSE(states.meanControls);
    EXPECT_FALSE(states.volumeBox);
    EXPECT_FALSE(states.volumeControls);
    EXPECT_TRUE(states.delay) << "the delay keeps its state";
    EXPECT_FALSE(states.dataSize);
    EXPECT_STREQ(states.delayLabel, "RT (in ms):");
    EXPECT_STREQ(states.sizeGroupCaption, "Data Size and Reply Timeout(RT)");
    page.volumeChecked = false;
    page.durationChecked = true;
    EXPECT_TRUE(StatesOf(page).durationPicker);
    page.protocol = kStartNone;
    states = StatesOf(page);
    EXPECT_TRUE(states.port);
    EXPECT_STREQ(states.sizeGroupCaption, "Data Size and Inter Packet Delay (IPD)");
}

// The valid starting page for SET CONNECTION(S), in the Generator mode because that is the mode
// whose size, delay and throughput are stored.
SetCnxPage GeneratorLine() {
    SetCnxPage page;
    page.connections = Boxes({3});
    page.address = "192.168.1.20";
    page.port = "5001";
    page.protocol = kSetUdp;
    page.mode = kModeGenerator;
    page.meanChecked = true;
    page.meanThroughput = "500";
    page.dataSizeAdjustable = true;
    page.dataSize = "1000";
    return page;
}

CommandRecord Stored(const SetCnxPage& page) {
    CommandRecord record = test::Zeroed();
    record.message.code = kReceiverSetCnx;
    StoreSetCnx(page, record);
    return record;
}

TEST(SetCnxPage, GeneratorArm) {
    SetCnxPage page = GeneratorLine();
    page.delay = "5";
    const CommandRecord record = Stored(page);
    // Connection 3 is at 4 + 2 * 4 = 12. Up to the protocol the offsets match the start command;
    // from 332 on the order is size, delay, throughput, mode, adjustable flag and file.
    EXPECT_EQ(Int32At(record, 4 + 2 * 4), 1);
    EXPECT_EQ(TextAt(record, 68), "192.168.1.20");
    EXPECT_EQ(Int32At(record, 324), 5001);
    EXPECT_EQ(TextAt(record, 328), "UDP");
    EXPECT_EQ(Int32At(record, 332), 1000);
    EXPECT_EQ(Int32At(record, 336), 5);
    EXPECT_EQ(Int32At(record, 340), 500);
    EXPECT_EQ(Int32At(record, 344), kModeGenerator);
    EXPECT_EQ(ByteAt(record, 348), 1);
    EXPECT_EQ(TextAt(record, 349), "");

    SetCnxPage loaded;
    LoadSetCnx(record, loaded);
    SetCnxPage expected = page;
    expected.delay = "";
    EXPECT_EQ(loaded, expected) << "the delay adjusted to the throughput is not shown";

    // An empty delay is stored as -1, which keeps it apart from a typed 0. The unchecked
    // throughput is stored as 0 even though the page still holds "500".
    page.meanChecked = false;
    page.delay = "";
    const CommandRecord noMean = Stored(page);
    EXPECT_EQ(Int32At(noMean, 336), -1);
    EXPECT_EQ(Int32At(noMean, 340), 0);
    EXPECT_EQ(ByteAt(noMean, 348), 0);
}

TEST(SetCnxPage, FileModesAndTheOthers) {
    // The page keeps its generator values while the mode changes, so the zeros below show that the
    // store goes by the mode and not by what is filled in.
    SetCnxPage page = GeneratorLine();
    page.mode = kModeEchoerFile;
    page.file = "/data/in.bin";
    CommandRecord record = Stored(page);
    EXPECT_EQ(Int32At(record, 344), kModeEchoerFile);
    EXPECT_EQ(TextAt(record, 349), "/data/in.bin");
    EXPECT_EQ(Int32At(record, 332), 0) << "no generator values outside the Generator mode";
    EXPECT_EQ(Int32At(record, 336), 0);
    EXPECT_EQ(Int32At(record, 340), 0);
    SetCnxPage loaded;
    LoadSetCnx(record, loaded);
    EXPECT_EQ(loaded.file, "/data/in.bin");
    EXPECT_EQ(loaded.mode, kModeEchoerFile);
    EXPECT_FALSE(loaded.meanChecked);

    // The file name is still in the page, but a mode without a file must not write it.
    page.mode = 0;
    record = Stored(page);
    EXPECT_EQ(TextAt(record, 349), "");
    page.mode = kModeCurrent;
    record = Stored(page);
    EXPECT_EQ(Int32At(record, 344), -1);

    // The file takes at most 254 characters and its zero.
    page.mode = kModeAbsorberFile;
    // 300 characters are cut to 254. The name begins at 349, so its last character is at 602 and
    // the zero at 603.
    page.file = std::string(300, 'f');
    record = Stored(page);
    EXPECT_EQ(TextAt(record, 349).size(), 254u);
    EXPECT_TRUE(test::ZeroFrom(record, 349 + 254));

    // A mode outside the list reads as "Current".
    record.message.params.setCnx.mode = 9;
    LoadSetCnx(record, loaded);
    EXPECT_EQ(loaded.mode, kModeCurrent);
}

TEST(SetCnxPage, SctpModes) {
    SetCnxPage page = GeneratorLine();
    page.mode = kModeDisable;
    ChangeSetCnxProtocol(page, kSetSctp);
    EXPECT_EQ(page.mode, kModeDisable);
    const CommandRecord record = Stored(page);
    EXPECT_EQ(std::string(BytesOf(record) + 328, 4), "SCTP");
    // Here the size follows the protocol name at 332. Disable stores no size, so the name keeps
    // its zero.
    EXPECT_EQ(ByteAt(record, 332), 0);
    EXPECT_EQ(Int32At(record, 344), 5);
    SetCnxPage loaded;
    LoadSetCnx(record, loaded);
    EXPECT_EQ(loaded.protocol, kSetSctp);
    EXPECT_EQ(loaded.mode, kModeDisable);

    // These modes are missing from the SCTP list checked below, so the change puts the page on
    // Current. The protocol is set back to TCP in each turn to make it a real change.
    for (int mode : {2, kModeEchoerFile, kModeGenerator}) {
        page.protocol = kSetTcp;
        page.mode = mode;
        ChangeSetCnxProtocol(page, kSetSctp);
        EXPECT_EQ(page.mode, kModeCurrent) << mode;
    }
    page.mode = kModeAbsorberFile;
    ChangeSetCnxProtocol(page, kSetSctp);
    EXPECT_EQ(page.mode, kModeAbsorberFile);
    // Leaving SCTP only widens the list, so the chosen mode stays.
    ChangeSetCnxProtocol(page, kSetUdp);
    EXPECT_EQ(page.mode, kModeAbsorberFile);
    EXPECT_EQ(ModeListOf(kSetSctp), (std::vector<int>{-1, 0, 1, 5}));
    EXPECT_EQ(ModeListOf(kSetNone), (std::vector<int>{-1, 0, 1, 2, 3, 4, 5}));
    EXPECT_STREQ(ModeText(-1), "Current");
    EXPECT_STREQ(ModeText(3), "Echoer File");
}

TEST(SetCnxPage, ChecksGoOnThenStop) {
    SetCnxPage empty;
    // Unlike the start page, a missing connection or a bad port doesn't end the checks, so several
    // messages can come back in order.
    EXPECT_EQ(ValidateSetCnx(empty), (Messages{kStrSelectOneConnection, kStrSetCnxNeedsParameter}));
    SetCnxPage page = GeneratorLine();
    EXPECT_EQ(ValidateSetCnx(page), Messages{});
    page.connections = {};
    page.port = "0";
    EXPECT_EQ(ValidateSetCnx(page), (Messages{kStrSelectOneConnection, kStrPortRange}));
    // A throughput failure does end them: the size of 0 set on the next line is not reported.
    page.meanThroughput = "";
    page.dataSize = "0";
    EXPECT_EQ(ValidateSetCnx(page),
              (Messages{kStrSelectOneConnection, kStrPortRange, kStrMeanThroughputMissing}));
    page = GeneratorLine();
    page.meanThroughput = "0";
    EXPECT_EQ(ValidateSetCnx(page), Messages{kStrMeanThroughputAboveZero});
    page = GeneratorLine();
    page.dataSize = "70000";
    // Size is checked before delay and stops there, so the bad delay shows up only once the size
    // is emptied.
    page.delay = "-2";
    EXPECT_EQ(ValidateSetCnx(page), Messages{kStrPacketSizeRange});
    page.dataSize = "";
    EXPECT_EQ(ValidateSetCnx(page), Messages{kStrInterPacketDelayRange});
    // A mode alone is a parameter.
    SetCnxPage modeOnly;
    modeOnly.connections = Boxes({1});
    modeOnly.mode = 0;
    EXPECT_EQ(ValidateSetCnx(modeOnly), Messages{});
}

TEST(SetCnxPage, ControlStates) {
    SetCnxPage page;
    SetCnxStates states = StatesOf(page);
    EXPECT_FALSE(states.generatorShown);
    EXPECT_FALSE(states.fileShown);
    page.mode = kModeGenerator;
    EXPECT_TRUE(StatesOf(page).generatorShown);
    page.mode = kModeAbsorberFile;
    states = StatesOf(page);
    EXPECT_TRUE(states.fileShown);
    EXPECT_EQ(states.fileGroupCaption, "Specify the Absorber File");
    page.mode = kModeEchoerFile;
    EXPECT_EQ(StatesOf(page).fileGroupCaption, "Specify the Echoer File");
    // The generator controls are worked out from the mean settings alone; they come out the same
    // in Echoer File mode, where the group isn't shown.
    page.meanChecked = true;
    page.dataSizeAdjustable = false;
    states = StatesOf(page);
    EXPECT_TRUE(states.meanControls);
    EXPECT_FALSE(states.dataSize);
    EXPECT_TRUE(states.delay);
}

TEST(StopCnxPage, Connections) {
    StopCnxPage page;
    EXPECT_EQ(ValidateStopCnx(page), Messages{kStrSelectOneConnection});
    page.connections = Boxes({4, 16});
    EXPECT_EQ(ValidateStopCnx(page), Messages{});
    CommandRecord record = test::Zeroed();
    StoreStopCnx(page, record);
    EXPECT_EQ(Int32At(record, 4 + 3 * 4), 1);
    // Connection 16 is the last flag, at 4 + 15 * 4 = 64, and the command stores nothing from 68
    // on.
    EXPECT_EQ(Int32At(record, 4 + 15 * 4), 1);
    EXPECT_TRUE(test::ZeroFrom(record, 68));
    // Only a flag of exactly 1 checks its box.
    record.message.params.stopCnx.cnxFlags[0] = 2;
    StopCnxPage loaded;
    LoadStopCnx(record, loaded);
    EXPECT_EQ(loaded, page);
}

TEST(SelectInterfacePage, VersionAndAddress) {
    SelectInterfacePage page;
    page.connections = Boxes({2});
    CommandRecord record = test::Zeroed();
    StoreSelectInterface(page, record);
    EXPECT_EQ(Int32At(record, 8), 1);
    // The length is given so that the closing zero is compared too: "IPv4" and its zero take bytes
    // 68 to 72, and the address begins at 73.
    EXPECT_EQ(std::string(BytesOf(record) + 68, 5), std::string("IPv4\0", 5));
    EXPECT_TRUE(test::ZeroFrom(record, 73)) << "an empty address stores nothing more";

    page.ipv6 = true;
    page.address = "fe80::1";
    // Zeroed again so that nothing from the first store can be taken for part of the second.
    record = test::Zeroed();
    StoreSelectInterface(page, record);
    EXPECT_EQ(TextAt(record, 68), "IPv6");
    EXPECT_EQ(TextAt(record, 73), "fe80::1");
    SelectInterfacePage loaded;
    LoadSelectInterface(record, loaded);
    EXPECT_EQ(loaded, page);
    EXPECT_EQ(ValidateSelectInterface(SelectInterfacePage{}), Messages{kStrSelectOneConnection});
}

} // namespace
} // namespace ondara
