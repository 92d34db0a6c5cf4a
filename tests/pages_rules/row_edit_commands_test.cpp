/*
 * Runs the row edit commands straight on the records and the row model, with no page around them.
 * The port commands go through one table-driven test that checks the new ports, the rows reported
 * as visited and the rows left alone. The copy tests fill a source row, run the copy and compare
 * the target field by field, with differing values planted where a field must not be copied.
 * Records live in the context image and summaries in the row model, so a copy has to update both.
 */
#include "main_program/pages/row_edit_commands.h"

#include "common/text_field.h"
#include "main_program/core/ipv6_packet_size.h"
#include "main_program/resources/strings.h"
#include "tests/pages_rules/pages_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ondara {
namespace {

using test::MakeImage;
using test::RecordingPrompt;
using Otherwise = RecordingPrompt::Otherwise;

// One row of the table: the ports set before the command, the ports expected after it, and the
// rows the command must report in order. For a command on one protocol the report includes the
// base row, although its port is not written. For a command on all rows it starts at row 1.
struct PortCase {
    const char* name;
    EditCommand command;
    std::vector<std::pair<int, std::int32_t>> setup; // rows of the command's protocol and their ports
    std::int32_t protocol;
    std::vector<std::pair<int, std::int32_t>> expected; // row -> port after the command
    std::vector<int> visited;
};

class PortCommands : public testing::TestWithParam<PortCase> {};

TEST_P(PortCommands, GiveTheRowsTheirPorts) {
    const PortCase& c = GetParam();
    auto image = MakeImage();
    // A reference to the array keeps its length in the type, so the command receives exactly
    // kCnxCount records.
    CnxParameters(&records)[kCnxCount] = image->SenderCnx;
    // The background makes every effect visible. ICMP belongs to none of the commands tested here,
    // each port is different, and the invalid mark is set so that a written row shows by its 0.
    for (int n = 0; n < kCnxCount; ++n) {
        records[n].port = 7000 + n;
        records[n].portInvalid = 1;
        records[n].protocol = kProtocolIcmp;
    }
    // Comes after the background, because it turns some of those rows into rows of the command's
    // protocol.
    for (const auto& [row, port] : c.setup) {
        records[row].protocol = c.protocol;
        records[row].port = port;
    }
    const std::vector<int> visited = ApplyPortOrProtocolCommand(records, c.command);
    EXPECT_EQ(visited, c.visited);
    for (const auto& [row, port] : c.expected) {
        EXPECT_EQ(records[row].port, port) << "row " << row;
    }
    // Rows the command does not write keep their values, the first row of the protocol included.
    for (int n = 0; n < kCnxCount; ++n) {
        // A row counts as written if the table expects a port for it. The base row is not in that
        // list, so its mark must still be 1.
        const bool written =
            std::any_of(c.expected.begin(), c.expected.end(), [&](const auto& e) { return e.first == n; });
        EXPECT_EQ(records[n].portInvalid, written ? 0 : 1) << "row " << n;
    }
}

// Builds the expected ports of a command on all rows, leaving out row 0 because it is the base.
// From 65530 with step 1, row 5 gives 65535 and row 6 would give 65536, which is held at 65535.
// From 5 with step -1, row 4 gives 1 and row 5 would give 0, held at 1.
std::vector<std::pair<int, std::int32_t>> AllFrom(std::int32_t first, int step, std::int32_t low,
                                                  std::int32_t high) {
    std::vector<std::pair<int, std::int32_t>> out;
    for (int n = 1; n < kCnxCount; ++n) {
        out.emplace_back(n, std::clamp(first + step * n, low, high));
    }
    return out;
}

// Both ends are included, so 1 and 15 give fifteen rows.
std::vector<int> Rows(int from, int to) {
    std::vector<int> out;
    for (int n = from; n <= to; ++n) {
        out.push_back(n);
    }
    return out;
}

// The cases fix a difference between the directions. Increasing adds a row's rank among the rows
// of its protocol: base 5000 in row 0 gives 5001 in row 3 and 5002 in row 5. Decreasing subtracts
// the row index, even if the base is not row 0: base 3000 in row 4 gives row 5 the port 3000 - 5 =
// 2995. Results stay within 1 to 65535. The last argument makes the case name part of the test
// name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Examples, PortCommands,
    testing::Values(
        PortCase{"IncreaseAllStopsAtTheTop",
                 EditCommand::IncreaseAllPorts,
                 {{0, 65530}},
                 kProtocolTcp,
                 AllFrom(65530, 1, 1, 65535),
                 Rows(1, 15)},
        PortCase{"DecreaseAllStopsAtOne",
                 EditCommand::DecreaseAllPorts,
                 {{0, 5}},
                 kProtocolTcp,
                 AllFrom(5, -1, 1, 65535),
                 Rows(1, 15)},
        PortCase{"IncreaseUdpByRank",
                 EditCommand::IncreaseUdpPorts,
                 {{0, 5000}, {3, 1}, {5, 1}},
                 kProtocolUdp,
                 {{3, 5001}, {5, 5002}},
                 {0, 3, 5}},
        PortCase{"DecreaseUdpByRowIndex",
                 EditCommand::DecreaseUdpPorts,
                 {{0, 5000}, {3, 1}, {5, 1}},
                 kProtocolUdp,
                 {{3, 4997}, {5, 4995}},
                 {0, 3, 5}},
        PortCase{"DecreaseUdpOfRows1And3And4",
                 EditCommand::DecreaseUdpPorts,
                 {{0, 5000}, {2, 1}, {3, 1}},
                 kProtocolUdp,
                 {{2, 4998}, {3, 4997}},
                 {0, 2, 3}},
        PortCase{"FirstTcpRowIsNotRowOne",
                 EditCommand::IncreaseTcpPorts,
                 {{2, 65534}, {7, 1}, {9, 1}},
                 kProtocolTcp,
                 {{7, 65535}, {9, 65535}},
                 {2, 7, 9}},
        PortCase{"DecreaseTcpNeverBelowOne",
                 EditCommand::DecreaseTcpPorts,
                 {{2, 8}, {7, 1}, {9, 1}},
                 kProtocolTcp,
                 {{7, 1}, {9, 1}},
                 {2, 7, 9}},
        PortCase{"SctpRows",
                 EditCommand::IncreaseSctpPorts,
                 {{4, 3000}, {5, 1}},
                 kProtocolSctp,
                 {{5, 3001}},
                 {4, 5}},
        PortCase{"DecreaseSctpRows",
                 EditCommand::DecreaseSctpPorts,
                 {{4, 3000}, {5, 1}},
                 kProtocolSctp,
                 {{5, 2995}},
                 {4, 5}},
        PortCase{
            "NoRowOfTheProtocolChangesNothing", EditCommand::IncreaseSctpPorts, {}, kProtocolSctp, {}, {}}),
    [](const testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

TEST(PortCommands, OutOfRangeBaseFromAFileStillGivesValidPorts) {
    auto image = MakeImage();
    image->SenderCnx[0].port = -40;
    // Row 1 would get -39 and row 15 would get -25, and both are raised to 1. The limit applies to
    // the result, whatever the file held as the base.
    ApplyPortOrProtocolCommand(image->SenderCnx, EditCommand::IncreaseAllPorts);
    EXPECT_EQ(image->SenderCnx[1].port, 1);
    EXPECT_EQ(image->SenderCnx[15].port, 1);
    image->SenderCnx[0].port = 2147483647;
    // Adding 15 to the largest 32-bit value would overflow, so the sum must not be formed in 32
    // bits.
    ApplyPortOrProtocolCommand(image->SenderCnx, EditCommand::IncreaseAllPorts);
    EXPECT_EQ(image->SenderCnx[15].port, 65535);
    ApplyPortOrProtocolCommand(image->SenderCnx, EditCommand::DecreaseAllPorts);
    // 2147483647 - 15 is still above the range and ends at 65535. A base limited first would have
    // given 65520, so the limit has to come after the subtraction.
    EXPECT_EQ(image->SenderCnx[15].port, 65535);
}

TEST(ProtocolCommands, SelectOneProtocolForAllRecords) {
    auto image = MakeImage();
    // One record starts with another protocol, to show that the command sets all records and not
    // just those that already agree.
    image->SenderCnx[3].protocol = kProtocolIcmp;
    for (const auto& [command, protocol] : {std::pair{EditCommand::SelectSctpForAll, kProtocolSctp},
                                            std::pair{EditCommand::SelectUdpForAll, kProtocolUdp},
                                            std::pair{EditCommand::SelectTcpForAll, kProtocolTcp}}) {
        // The returned list names rows whose port was handled. A protocol command touches no port
        // and returns an empty list.
        EXPECT_TRUE(ApplyPortOrProtocolCommand(image->SenderCnx, command).empty());
        for (const CnxParameters& record : image->SenderCnx) {
            EXPECT_EQ(record.protocol, protocol);
        }
    }
}

TEST(EditCommands, IdsTextsAndMenus) {
    EXPECT_EQ(EditCommandOfId(32807), EditCommand::CopyAddressToAll);
    EXPECT_EQ(EditCommandOfId(161), EditCommand::DecreaseUdpPorts);
    // An id that belongs to no command gives no value, so a caller can tell foreign menu ids
    // apart.
    EXPECT_FALSE(EditCommandOfId(164).has_value());
    EXPECT_STREQ(EditCommandText(EditCommand::CopyAddressToAll),
                 "Copy the IP Address from Connection #01 to all Connections");
    EXPECT_STREQ(EditCommandText(EditCommand::DecreaseSctpPorts),
                 "Decrease SCTP Ports only (from first SCTP Connection)");
    const auto port = HeaderMenuItems(HeaderMenu::Port);
    // Eight commands, increase and decrease for three protocols and for all rows, plus three
    // separators make 11 entries. A separator is an entry without a value, as at index 2.
    ASSERT_EQ(port.size(), 11u);
    EXPECT_EQ(port[0], EditCommand::IncreaseSctpPorts);
    EXPECT_FALSE(port[2].has_value());
    EXPECT_EQ(port[6], EditCommand::IncreaseUdpPorts);
    EXPECT_EQ(port[10], EditCommand::DecreaseAllPorts);
    const auto protocol = HeaderMenuItems(HeaderMenu::Protocol);
    EXPECT_EQ(protocol, (std::vector<std::optional<EditCommand>>{EditCommand::SelectTcpForAll,
                                                                 EditCommand::SelectUdpForAll,
                                                                 EditCommand::SelectSctpForAll}));
}

// Prepares everything that leads to the packet size question. The IPv6 flag is set by hand because
// no address check runs here, and all records get a fixed size of 1460 so that each row qualifies.
std::unique_ptr<ContextImage> ImageWithIPv6FirstRow() {
    auto image = MakeImage();
    CopyText(image->SenderCnx[0].address, "::1");
    image->SenderCnx[0].ipv6Destination = 1;
    for (CnxParameters& record : image->SenderCnx) {
        record.generator.adjustDelay = 1;
        record.generator.sizeMode = 0;
        record.generator.sizeFixed = 1460;
    }
    return image;
}

TEST(CopyAddressToAll, CopiesAddressAndSummaryAndOffersTheIPv6SizeWithAllAnswers) {
    auto image = ImageWithIPv6FirstRow();
    CnxRows rows;
    IPv6SizeAnswers answers;
    // The summary is planted in row 0 of the model, since the copy takes it from there and not
    // from the record.
    rows.UpdateSender(0, [](SenderRow& r) { r.tooltipText = "Connection #01\nsummary"; });
    {
        // Row #02: Yes; row #03: Yes All, which holds for the remaining rows without a question.
        RecordingPrompt prompt(Otherwise::Fail, {PromptAnswer::Yes, PromptAnswer::YesAll});
        CopyAddressToAll(false, *image, rows, answers);
        EXPECT_EQ(prompt.Requests().size(), 2u);
        EXPECT_EQ(prompt.Requests()[1].title, "Ondara V2 Vareveze - Connection #03");
        EXPECT_EQ(prompt.Requests()[0].buttons, PromptButtons::YesNoYesAllNoAll);
    }
    for (int n = 1; n < kCnxCount; ++n) {
        EXPECT_EQ(TextOf(image->SenderCnx[n].address), "::1");
        // Rows 3 to 15 were never asked about, yet they change from 1460 to 1440 like the others,
        // which shows that Yes All was carried along.
        EXPECT_EQ(image->SenderCnx[n].generator.sizeFixed, 1440);
        EXPECT_EQ(rows.Sender(n).tooltipText, "Connection #01\nsummary");
        EXPECT_EQ(rows.Sender(n).addressText, "::1");
    }
    // Row 0 is the source and keeps its size, although its own address is IPv6.
    EXPECT_EQ(image->SenderCnx[0].generator.sizeFixed, 1460);
    // The answer is forgotten after the command: the next copy asks again.
    auto again = ImageWithIPv6FirstRow();
    // The prompt is not passed to the command, so the first one was confined to its block and is
    // gone before this one is made. No All settles the fifteen rows with one question and leaves
    // their sizes at 1460.
    RecordingPrompt prompt(Otherwise::Fail, {PromptAnswer::NoAll});
    CopyAddressToAll(false, *again, rows, answers);
    EXPECT_EQ(prompt.Requests().size(), 1u);
    EXPECT_EQ(again->SenderCnx[15].generator.sizeFixed, 1460);
}

TEST(CopyAddressToAll, AnIPv4FirstRowAsksNothingAndReceiversUseTheirOwnRows) {
    auto image = MakeImage();
    CopyText(image->ReceiverCnx[0].address, "127.0.0.1");
    CnxRows rows;
    IPv6SizeAnswers answers;
    rows.UpdateReceiver(0, [](ReceiverRow& r) { r.tooltipText = "receiver summary"; });
    // No answers are supplied, because an IPv4 address must not lead to a question.
    RecordingPrompt prompt(Otherwise::Fail);
    CopyAddressToAll(true, *image, rows, answers);
    EXPECT_EQ(TextOf(image->ReceiverCnx[9].address), "127.0.0.1");
    EXPECT_EQ(rows.Receiver(9).tooltipText, "receiver summary");
    // The sender record with the same index keeps its NO_ADDRESS, so the flag has to select both
    // the records and the rows of one side.
    EXPECT_EQ(TextOf(image->SenderCnx[9].address), "NO_ADDRESS");
}

TEST(CopyRowSettings, SenderCopiesTheRecordAndTheRowButNotTheInterfaceIndex) {
    auto image = MakeImage();
    CnxParameters& s = image->SenderCnx[1];
    CopyText(s.address, "ff02::1");
    CopyText(s.interfaceText, "eth0 (IPv6 Address: fe80::1)");
    CopyText(s.destinationFile, "/tmp/back.bin");
    s.ipVersion = kIpVersion6;
    s.port = 4321;
    s.protocol = kProtocolUdp;
    s.useSourcePort = 1;
    s.sourcePort = 3333;
    s.generator.generatorType = 2;
    s.generator.sizeFixed = 999;
    s.ipv6Destination = 1;
    s.multicastDestination = 1;
    s.automaticParticipation = 1;
    s.receiverMode = 3;
    s.ipv6MulticastDestination = 1;
    s.portInvalid = 0;
    // Set to the opposite of the source, so that copying this field by mistake would show. The
    // interface index 3 in the target row serves the same purpose.
    image->SenderCnx[8].portInvalid = 1;
    CnxRows rows;
    rows.UpdateSender(1, [](SenderRow& r) {
        r.binding.ipv6IfIndex = 7;
        r.binding.ipv4Address = 0x0100007F;
        r.binding.ipv6Address = test::V6("fe80::1");
        r.binding.zoneIndices[2] = 7;
        r.ipv6MulticastAddress = test::V6("ff02::2");
        r.tooltipText = "Connection #02\nsource";
    });
    // Both warning marks are set in the target beforehand. They must be off after the copy,
    // because they described the address that has just been replaced.
    rows.UpdateSender(8, [](SenderRow& r) {
        r.binding.ipv6IfIndex = 3;
        r.unresolvedFlag = true;
        r.invalidMark = true;
    });

    CopyRowSettings(false, 1, 8, *image, rows);
    const CnxParameters& t = image->SenderCnx[8];
    EXPECT_EQ(TextOf(t.address), "ff02::1");
    EXPECT_EQ(TextOf(t.interfaceText), "eth0 (IPv6 Address: fe80::1)");
    EXPECT_EQ(TextOf(t.destinationFile), "/tmp/back.bin");
    EXPECT_EQ(t.ipVersion, kIpVersion6);
    EXPECT_EQ(t.port, 4321);
    EXPECT_EQ(t.protocol, kProtocolUdp);
    EXPECT_EQ(t.useSourcePort, 1);
    EXPECT_EQ(t.sourcePort, 3333);
    // Compares the generator block byte by byte, which covers all its fields without naming them.
    EXPECT_EQ(std::memcmp(&t.generator, &s.generator, sizeof t.generator), 0);
    EXPECT_EQ(t.ipv6Destination, 1);
    EXPECT_EQ(t.multicastDestination, 1);
    EXPECT_EQ(t.automaticParticipation, 1);
    EXPECT_EQ(t.receiverMode, 3);
    EXPECT_EQ(t.ipv6MulticastDestination, 1);
    EXPECT_EQ(t.portInvalid, 1); // not a copied field
    const SenderRow row = rows.Sender(8);
    // The target keeps its own interface index 3, while the rest of the binding, including the
    // zone index 7, comes from the source.
    EXPECT_EQ(row.binding.ipv6IfIndex, 3u);
    EXPECT_EQ(row.binding.ipv4Address, 0x0100007Fu);
    EXPECT_EQ(row.binding.ipv6Address, test::V6("fe80::1"));
    EXPECT_EQ(row.binding.zoneIndices[2], 7u);
    EXPECT_EQ(row.ipv6MulticastAddress, test::V6("ff02::2"));
    // The summary is copied word for word and still names #02. Giving it the target's number is a
    // separate step, tested below with RenumberSummary.
    EXPECT_EQ(row.tooltipText, "Connection #02\nsource");
    EXPECT_FALSE(row.unresolvedFlag);
    EXPECT_FALSE(row.invalidMark);
}

TEST(CopyRowSettings, ReceiverCopiesTheGeneratorOnlyFromAGeneratorRow) {
    auto image = MakeImage();
    CnxRows rows;
    // The mode is copied in either case, but the generator block goes along only if the source is
    // in generator mode. An echoer source therefore leaves the target's 2222 in place, and the
    // second copy replaces it with 1111.
    image->ReceiverCnx[1].receiverMode = kReceiverEchoer;
    image->ReceiverCnx[1].generator.sizeFixed = 1111;
    image->ReceiverCnx[8].generator.sizeFixed = 2222;
    CopyRowSettings(true, 1, 8, *image, rows);
    EXPECT_EQ(image->ReceiverCnx[8].receiverMode, kReceiverEchoer);
    EXPECT_EQ(image->ReceiverCnx[8].generator.sizeFixed, 2222);
    image->ReceiverCnx[1].receiverMode = kReceiverGenerator;
    CopyRowSettings(true, 1, 8, *image, rows);
    EXPECT_EQ(image->ReceiverCnx[8].generator.sizeFixed, 1111);
    // Nothing for the same row or rows outside 0..15.
    CopyRowSettings(true, 3, 3, *image, rows);
    CopyRowSettings(true, -1, 3, *image, rows);
    // Index 16 is one past the last row, so the range must be checked before any record or row is
    // read.
    CopyRowSettings(true, 3, 16, *image, rows);
}

TEST(RenumberSummary, EveryMentionOfTheSourceRowNamesTheTarget) {
    // Row indexes count from 0 and the text from 1, so 1 and 8 turn #02 into #09. The match takes
    // both digits, which is why #12 stays as it is.
    EXPECT_EQ(RenumberSummary("Connection #02\nIP Address: x (Connection #02) Connection #12", 1, 8),
              "Connection #09\nIP Address: x (Connection #09) Connection #12");
    EXPECT_EQ(RenumberSummary("no number", 1, 8), "no number");
}

TEST(LeadingPortNumber, DigitsUntilTheFirstOtherCharacter) {
    EXPECT_EQ(LeadingPortNumber(""), 0);
    EXPECT_EQ(LeadingPortNumber("2009"), 2009);
    // Reading stops at the first character that is not a digit. If that is the first character, as
    // in "x80", the result is 0, the same as for an empty text.
    EXPECT_EQ(LeadingPortNumber("80ab"), 80);
    EXPECT_EQ(LeadingPortNumber("x80"), 0);
    // A number too large for the type is held at its maximum and does not wrap round, so it cannot
    // turn into a small value that looks like a usable port.
    EXPECT_EQ(LeadingPortNumber("99999999999999"), 2147483647);
}

} // namespace
} // namespace ondara
