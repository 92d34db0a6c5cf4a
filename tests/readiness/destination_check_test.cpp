/*
 * Drives the address check of sender and receiver rows from typed text to stored result. Each test
 * puts text in a row, runs the check against an image and fakes, then looks at both sides: the
 * record gets the address and the kind flags, the row gets its marks and tooltips. An unforced
 * check works only on rows marked as modified, which is why some tests set that mark and others
 * pass true to force it. Row 0 additionally drives the first-row-usable flags. The address history
 * and the loading of a row from its record are covered at the end.
 */
#include "main_program/core/destination_check.h"

#include "main_program/resources/strings.h"
#include "tests/readiness/cnx_fixture.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

using test::FakeCnxPageServices;
using test::FakeStatus;
using test::MakeImage;
using test::NoDnsResolver;

constexpr const char* kSystemInterface = "Interface chosen by the system (IPv4 and IPv6 available)";

struct Flags {
    int multicast;
    int broadcast;
    int ipv6;
};

// Gathers the three kind flags in the order the case table lists them: multicast, broadcast, IPv6.
Flags FlagsOf(const CnxParameters& c) {
    return {c.multicastDestination, c.broadcastDestination, c.ipv6Destination};
}

struct KindCase {
    const char* address;
    std::int32_t ipVersion;
    Flags flags;
};

class SenderDestinationKinds : public testing::TestWithParam<KindCase> {};

TEST_P(SenderDestinationKinds, AreClassifiedIntoTheRecord) {
    const KindCase& c = GetParam();
    FakeStatus status;
    auto image = MakeImage();
    CnxRows rows;
    FakeCnxPageServices pages;
    image->SenderCnx[2].ipVersion = c.ipVersion;
    // The modified mark is not set here although the check below is unforced: a new row already
    // starts out as modified.
    rows.UpdateSender(2, [&](SenderRow& r) { r.addressText = c.address; });

    EXPECT_TRUE(CheckDestination(2, false, *image, rows, true, pages, status, NoDnsResolver()));
    const Flags f = FlagsOf(image->SenderCnx[2]);
    EXPECT_EQ(f.multicast, c.flags.multicast);
    EXPECT_EQ(f.broadcast, c.flags.broadcast);
    EXPECT_EQ(f.ipv6, c.flags.ipv6);
    // The record keeps the text as typed, so "localhost" stays a name and is not replaced by the
    // address it resolved to.
    EXPECT_EQ(TextOf(image->SenderCnx[2].address), c.address);
    const SenderRow row = rows.Sender(2);
    EXPECT_FALSE(row.unresolvedFlag);
    EXPECT_FALSE(row.invalidMark);
    // A successful check clears the mark, so the next unforced check skips the row.
    EXPECT_FALSE(row.modifiedFlag);
}

INSTANTIATE_TEST_SUITE_P(Addresses, SenderDestinationKinds,
                         testing::Values(KindCase{"127.0.0.1", kIpVersionEither, {0, 0, 0}},
                                         KindCase{"224.0.0.1", kIpVersionEither, {1, 0, 0}},
                                         KindCase{"239.255.255.255", kIpVersion4, {1, 1, 0}},
                                         KindCase{"240.0.0.1", kIpVersionEither, {0, 0, 0}},
                                         KindCase{"192.168.1.255", kIpVersionEither, {0, 1, 0}},
                                         KindCase{"10.255.255.255", kIpVersion4, {0, 1, 0}},
                                         KindCase{"255.255.255.255", kIpVersionEither, {0, 1, 0}},
                                         KindCase{"::1", kIpVersionEither, {0, 0, 1}},
                                         KindCase{"ff02::1", kIpVersion6, {1, 0, 1}},
                                         KindCase{"localhost", kIpVersion4, {0, 0, 0}}));

TEST(SenderDestination, SummaryOfAResolvedAddress) {
    FakeStatus status;
    FakeCnxPageServices pages;
    auto image = MakeImage();
    CnxRows rows;
    rows.UpdateSender(0, [](SenderRow& r) {
        r.addressText = "127.0.0.1";
        r.portText = "2009";
    });

    EXPECT_TRUE(CheckDestination(0, true, *image, rows, true, pages, status, NoDnsResolver()));
    const SenderRow row = rows.Sender(0);
    // Row numbers are shown from one, so row 0 reads #01. The words "automatically selected"
    // appear because the record leaves the version open and the resolved address decided it.
    EXPECT_EQ(row.tooltipText, std::string("Connection #01\nIP Address or Host Name: 127.0.0.1\n"
                                           "IP Address after resolution: 127.0.0.1 (IPv4)\n"
                                           "IP Version: IPv4 automatically selected \nSelected Interface: ") +
                                   kSystemInterface);
    // Idle connection: the interface button invites to pick an interface first.
    EXPECT_EQ(row.interfaceTooltip, FormatText(LoadString(213), 1) + row.tooltipText);
    // The expectation above takes its wording from the same string resource as the code; this one
    // pins the literal text, so a changed resource is noticed too.
    EXPECT_EQ(
        row.interfaceTooltip.rfind(
            "Click to select the network interface and IP Version to use with the connection #01\n____", 0),
        0u);
    EXPECT_TRUE(rows.senderFirstRowUsable);
    ASSERT_EQ(pages.senderChecks.size(), 1u);
    // The page was told exactly once, with the row's number.
    EXPECT_EQ(pages.senderChecks[0], std::make_pair(0, true));

    // A busy connection shows the summary alone, with the chosen interface.
    status.states[0].state = kSenderSending;
    CopyText(image->SenderCnx[0].interfaceText, "eth0 (IPv4 Address: 192.0.2.7)");
    // With a fixed version the summary drops "automatically selected", as the text expected below
    // shows.
    image->SenderCnx[0].ipVersion = kIpVersion4;
    // The check must be forced: the previous one cleared the modified mark and the address text
    // has not changed since.
    CheckDestination(0, true, *image, rows, true, pages, status, NoDnsResolver());
    EXPECT_EQ(rows.Sender(0).interfaceTooltip, rows.Sender(0).tooltipText);
    EXPECT_NE(rows.Sender(0).tooltipText.find(
                  "IP Version: IPv4 \nSelected Interface: eth0 (IPv4 Address: 192.0.2.7)"),
              std::string::npos);
}

TEST(SenderDestination, EmptyFieldBecomesNoAddress) {
    FakeStatus status;
    auto image = MakeImage();
    CnxRows rows;
    FakeCnxPageServices pages;
    CnxParameters& c = image->SenderCnx[5];
    // The record starts with an old IPv6 destination, so the test can tell what an emptied field
    // resets from what it leaves alone.
    CopyText(c.address, "::1");
    c.ipv6Destination = 1;
    c.multicastDestination = 1;
    rows.UpdateSender(5, [](SenderRow& r) {
        r.addressText = "";
        r.invalidMark = true;
    });

    EXPECT_FALSE(CheckDestination(5, false, *image, rows, true, pages, status, NoDnsResolver()));
    EXPECT_EQ(TextOf(c.address), "NO_ADDRESS");
    EXPECT_EQ(c.ipv6Destination, 0);
    // Only the IPv6 flag is reset on this path; the multicast flag of the old address stays.
    EXPECT_EQ(c.multicastDestination, 1);
    const SenderRow row = rows.Sender(5);
    EXPECT_EQ(row.addressText, "NO_ADDRESS");
    EXPECT_TRUE(row.unresolvedFlag);
    // No address counts as unresolved but not as invalid: the mark left from an earlier bad entry
    // is removed.
    EXPECT_FALSE(row.invalidMark);
    // This summary has no connection number line, unlike the one for a resolved address.
    EXPECT_EQ(row.tooltipText,
              std::string("IP Address or Host Name: NO_ADDRESS\nIP Address after resolution: "
                          "Unspecified\nIP Version: Automatically\nSelected Interface: ") +
                  kSystemInterface);
}

TEST(SenderDestination, TypedNoAddressKeepsTheKindFlags) {
    FakeStatus status;
    auto image = MakeImage();
    CnxRows rows;
    FakeCnxPageServices pages;
    CnxParameters& c = image->SenderCnx[1];
    c.ipv6Destination = 1;
    c.broadcastDestination = 1;
    rows.UpdateSender(1, [](SenderRow& r) { r.addressText = "NO_ADDRESS"; });

    EXPECT_FALSE(CheckDestination(1, false, *image, rows, true, pages, status, NoDnsResolver()));
    // Typing the placeholder leaves even the IPv6 flag as it was, whereas an empty field clears
    // it.
    EXPECT_EQ(c.ipv6Destination, 1);
    EXPECT_EQ(c.broadcastDestination, 1);
    EXPECT_TRUE(rows.Sender(1).unresolvedFlag);
    // The version reads "Unknown" here and "Automatically" after an empty field, although both
    // records leave the version open.
    EXPECT_NE(rows.Sender(1).tooltipText.find("IP Version: Unknown\nSelected Interface: "),
              std::string::npos);
}

TEST(SenderDestination, UnresolvedNameIsMarkedAndKept) {
    FakeStatus status;
    auto image = MakeImage();
    CnxRows rows;
    FakeCnxPageServices pages;
    CnxParameters& c = image->SenderCnx[0];
    c.multicastDestination = 1;
    c.ipVersion = kIpVersion6;
    rows.UpdateSender(0, [](SenderRow& r) { r.addressText = "no-such-host"; });

    EXPECT_FALSE(CheckDestination(0, true, *image, rows, true, pages, status, NoDnsResolver()));
    EXPECT_EQ(TextOf(c.address), "no-such-host");
    // Kind flags are written only once an address is known, so a failed lookup leaves the previous
    // ones in place.
    EXPECT_EQ(c.multicastDestination, 1);
    const SenderRow row = rows.Sender(0);
    EXPECT_TRUE(row.unresolvedFlag);
    EXPECT_TRUE(row.invalidMark);
    EXPECT_FALSE(rows.senderFirstRowUsable);
    // The summary replaces the typed name by an error text, while the record above still holds the
    // name itself.
    EXPECT_EQ(row.tooltipText, std::string("IP Address or Host Name: Invalid IP Address or Host Name\n"
                                           "IP Address after resolution: Undefined\nIP Version: IPv6 \n"
                                           "Selected Interface: ") +
                                   kSystemInterface);
    // The row is never ready while unresolved.
    rows.senderPageExists = true;
    c.protocol = kProtocolUdp;
    EXPECT_FALSE(IsSenderCnxReady(0, *image, rows, status));

    // Corrected text: resolved, usable again.
    rows.UpdateSender(0, [](SenderRow& r) {
        r.addressText = "::1";
        // Changing the text does not mark the row by itself; without this line the unforced check
        // below could pass over it.
        r.modifiedFlag = true;
    });
    EXPECT_TRUE(CheckDestination(0, false, *image, rows, true, pages, status, NoDnsResolver()));
    EXPECT_FALSE(rows.Sender(0).invalidMark);
    EXPECT_TRUE(rows.senderFirstRowUsable);
}

TEST(SenderDestination, InvalidTextAndSctpResolveAsTheyShould) {
    FakeStatus status;
    auto image = MakeImage();
    CnxRows rows;
    FakeCnxPageServices pages;
    // The first octet exceeds 255, so this is no IPv4 literal. The resolver accepts just numeric
    // text apart from "localhost", so it fails without a query.
    rows.UpdateSender(0, [](SenderRow& r) { r.addressText = "300.1.2.3"; });
    EXPECT_FALSE(CheckDestination(0, true, *image, rows, true, pages, status, NoDnsResolver()));
    EXPECT_TRUE(rows.Sender(0).invalidMark);

    // SCTP resolves as IPv4 whatever the row's version, so an IPv6 literal fails.
    CnxParameters& c = image->SenderCnx[6];
    c.protocol = kProtocolSctp;
    c.ipVersion = kIpVersion6;
    rows.UpdateSender(6, [](SenderRow& r) { r.addressText = "::1"; });
    EXPECT_FALSE(CheckDestination(6, true, *image, rows, true, pages, status, NoDnsResolver()));
    // The summary names IPv4 although the record asks for IPv6, since it shows the version used
    // for resolving.
    EXPECT_NE(rows.Sender(6).tooltipText.find("IP Version: IPv4 \n"), std::string::npos);
}

TEST(SenderDestination, PortOutOfRangeDoesNotSpoilTheAddress) {
    FakeStatus status;
    auto image = MakeImage();
    CnxRows rows;
    FakeCnxPageServices pages;
    rows.UpdateSender(0, [](SenderRow& r) {
        r.addressText = "127.0.0.1";
        // Ports end at 65535. The result of the address check depends on the address alone, so
        // this row still passes.
        r.portText = "70000";
    });
    EXPECT_TRUE(CheckDestination(0, true, *image, rows, true, pages, status, NoDnsResolver()));
}

TEST(SenderDestination, UnchangedRowIsNotCheckedAgain) {
    FakeStatus status;
    FakeCnxPageServices pages;
    auto image = MakeImage();
    CnxRows rows;
    rows.UpdateSender(3, [](SenderRow& r) {
        r.addressText = "127.0.0.1";
        r.modifiedFlag = false;
    });
    CheckDestination(3, false, *image, rows, true, pages, status, NoDnsResolver());
    // The record still holds the default from the fixture, proving that the row's text was never
    // copied.
    EXPECT_EQ(TextOf(image->SenderCnx[3].address), "NO_ADDRESS");
    EXPECT_TRUE(pages.senderChecks.empty());
    // Forcing overrides the cleared mark and the same text now reaches the record.
    CheckDestination(3, true, *image, rows, true, pages, status, NoDnsResolver());
    EXPECT_EQ(TextOf(image->SenderCnx[3].address), "127.0.0.1");
}

TEST(SenderDestination, LongTextIsCutToWhatTheRecordHolds) {
    FakeStatus status;
    auto image = MakeImage();
    CnxRows rows;
    FakeCnxPageServices pages;
    const std::string text = "127.0.0.1" + std::string(200, ' ');
    rows.UpdateSender(0, [&](SenderRow& r) { r.addressText = text; });
    CheckDestination(0, true, *image, rows, true, pages, status, NoDnsResolver());
    // The cut text is written back to the row as well, so what the user sees equals what is
    // stored: 209 characters typed, 89 kept.
    EXPECT_EQ(rows.Sender(0).addressText, std::string(TextOf(image->SenderCnx[0].address)));
    EXPECT_EQ(rows.Sender(0).addressText.size(), 89u);
}

TEST(AddressHistory, KeepsThirtyEntries) {
    std::vector<std::string> history;
    RecordAddressHistory(history, "10.0.0.1");
    // A repeated text, an empty one and a blank one are all dropped while the list has room.
    RecordAddressHistory(history, "10.0.0.1");
    RecordAddressHistory(history, "");
    RecordAddressHistory(history, " ");
    EXPECT_EQ(history, std::vector<std::string>{"10.0.0.1"});

    // Adds 29 more texts to the one already there, which fills the list exactly.
    for (int i = 2; i <= 30; ++i) {
        RecordAddressHistory(history, "10.0.0." + std::to_string(i));
    }
    ASSERT_EQ(history.size(), 30u);
    // Full: the oldest goes, even for a text already listed.
    RecordAddressHistory(history, "10.0.0.5");
    ASSERT_EQ(history.size(), 30u);
    EXPECT_EQ(history.front(), "10.0.0.2");
    EXPECT_EQ(history.back(), "10.0.0.5");
}

TEST(AddressHistory, FollowsAutoComplete) {
    FakeStatus status;
    auto image = MakeImage();
    CnxRows rows;
    FakeCnxPageServices pages;
    rows.UpdateSender(0, [](SenderRow& r) { r.addressText = "127.0.0.1"; });
    CheckDestination(0, true, *image, rows, true, pages, status, NoDnsResolver());
    EXPECT_EQ(rows.History(false), std::vector<std::string>{"127.0.0.1"});

    rows.UpdateSender(1, [](SenderRow& r) { r.addressText = "::1"; });
    // The false after the rows switches auto-complete off: the address is still checked, but not
    // remembered.
    CheckDestination(1, true, *image, rows, false, pages, status, NoDnsResolver());
    EXPECT_EQ(rows.History(false).size(), 1u);
    // Senders and receivers keep separate histories; true selects the receivers' one.
    EXPECT_TRUE(rows.History(true).empty());
}

// Types a text into a receiver row and checks it as an edit would, returning a copy of the row
// afterwards. The mark is set each time because the check is unforced, and the pages' fake is
// thrown away since these tests look only at the row and the record.
ReceiverRow CheckedReceiver(ContextImage& image, CnxRows& rows, int n, const std::string& text) {
    FakeCnxPageServices pages;
    rows.UpdateReceiver(n, [&](ReceiverRow& r) {
        r.addressText = text;
        r.modifiedFlag = true;
    });
    CheckRowAddress(n, false, image, rows, true, pages, NoDnsResolver());
    return rows.Receiver(n);
}

TEST(ReceiverAddress, EmptyFieldIsRefusedUntilCheckedAgain) {
    FakeStatus status;
    auto image = MakeImage();
    CnxRows rows;
    rows.receiverPageExists = true;
    image->ReceiverCnx[0].ipv6Destination = 1;
    // The first check fills in the placeholder but still leaves the row unresolved; accepting it
    // takes a second check with the placeholder as text.
    ReceiverRow row = CheckedReceiver(*image, rows, 0, "");
    EXPECT_EQ(row.addressText, "ANY_ADDRESS");
    EXPECT_EQ(TextOf(image->ReceiverCnx[0].address), "ANY_ADDRESS");
    EXPECT_EQ(image->ReceiverCnx[0].ipv6Destination, 0);
    EXPECT_TRUE(row.unresolvedFlag);
    EXPECT_FALSE(row.invalidMark);
    // The summary says NO_ADDRESS although the row and the record already read ANY_ADDRESS,
    // because it describes the empty entry.
    EXPECT_EQ(row.tooltipText,
              std::string("Connection #01\nIP Address or Host Name: NO_ADDRESS\nIP Address after "
                          "resolution: Unspecified\nIP Version: Unknown\nSelected Interface: ") +
                  kSystemInterface);
    std::int32_t code = 0;
    EXPECT_FALSE(CheckReceiverCnx(0, &code, *image, rows, status));
    // A broadcast source over UDP is refused with this same code further down.
    EXPECT_EQ(code, 6);

    // Feeds back the text the first check put in the row, as if the user had confirmed it.
    row = CheckedReceiver(*image, rows, 0, row.addressText);
    EXPECT_FALSE(row.unresolvedFlag);
    EXPECT_TRUE(CheckReceiverCnx(0, &code, *image, rows, status));
}

TEST(ReceiverAddress, AnyAddressSummaryByVersion) {
    auto image = MakeImage();
    CnxRows rows;
    const std::pair<std::int32_t, const char*> cases[] = {
        {kIpVersion6, "IP Address after resolution: ::0 (IPv6)\nIP Version: IPv6 \n"},
        {kIpVersion4, "IP Address after resolution: 255.255.255.255 (IPv4)\nIP Version: IPv4 \n"},
        {kIpVersionEither,
         "IP Address after resolution: 255.255.255.255 (IPv4)\nIP Version: IPv4 automatically "
         "selected \n"},
    };
    for (const auto& [version, text] : cases) {
        image->ReceiverCnx[7].ipVersion = version;
        image->ReceiverCnx[7].broadcastDestination = 1;
        const ReceiverRow row = CheckedReceiver(*image, rows, 7, "ANY_ADDRESS");
        EXPECT_NE(row.tooltipText.find(
                      std::string("Connection #08\nIP Address or Host Name: ANY_ADDRESS \n") + text),
                  std::string::npos)
            << row.tooltipText;
        EXPECT_EQ(image->ReceiverCnx[7].ipv6Destination, version == kIpVersion6 ? 1 : 0);
        // Just the IPv6 flag follows the version here; the broadcast flag set beforehand is left
        // alone, even though the summary shows 255.255.255.255.
        EXPECT_EQ(image->ReceiverCnx[7].broadcastDestination, 1);
        EXPECT_FALSE(row.unresolvedFlag);
    }
}

TEST(ReceiverAddress, KindsAndFailures) {
    FakeStatus status;
    auto image = MakeImage();
    CnxRows rows;
    rows.receiverPageExists = true;
    std::int32_t code = 0;

    CheckedReceiver(*image, rows, 2, "10.1.2.255");
    EXPECT_EQ(FlagsOf(image->ReceiverCnx[2]).broadcast, 1);
    // The protocol is held twice, as the row's selection and in the record, so both are set to UDP
    // before the readiness check.
    rows.UpdateReceiver(2, [](ReceiverRow& r) { r.protocolSelection = kRowUdp; });
    image->ReceiverCnx[2].protocol = kProtocolUdp;
    EXPECT_FALSE(CheckReceiverCnx(2, &code, *image, rows, status));
    EXPECT_EQ(code, 6);

    CheckedReceiver(*image, rows, 2, "224.1.1.1");
    EXPECT_EQ(FlagsOf(image->ReceiverCnx[2]).multicast, 1);
    EXPECT_EQ(FlagsOf(image->ReceiverCnx[2]).broadcast, 0);
    EXPECT_TRUE(CheckReceiverCnx(2, &code, *image, rows, status));
    image->ReceiverCnx[2].protocol = kProtocolTcp;
    // The same multicast source is refused once the record is back on TCP; the row's selection
    // still says UDP.
    EXPECT_FALSE(CheckReceiverCnx(2, &code, *image, rows, status));

    const ReceiverRow failed = CheckedReceiver(*image, rows, 0, "no-such-host");
    EXPECT_TRUE(failed.unresolvedFlag);
    EXPECT_TRUE(failed.invalidMark);
    EXPECT_FALSE(rows.receiverFirstRowUsable);
    EXPECT_EQ(TextOf(image->ReceiverCnx[0].address), "no-such-host");
    // The receiver's error text speaks of a source address, unlike the sender's.
    EXPECT_NE(failed.tooltipText.find("IP Address or Host Name: Invalid Source IP Address or Host Name\n"
                                      "IP Address after resolution: Undefined\nIP Version: Unknown \n"),
              std::string::npos);

    const ReceiverRow v6 = CheckedReceiver(*image, rows, 0, "::1");
    EXPECT_FALSE(v6.unresolvedFlag);
    // Row 0 becomes usable again as soon as a valid address replaces the bad one.
    EXPECT_TRUE(rows.receiverFirstRowUsable);
    EXPECT_EQ(FlagsOf(image->ReceiverCnx[0]).ipv6, 1);

    // While receiving, the interface button shows the summary alone.
    rows.receivingStarted = true;
    const ReceiverRow started = CheckedReceiver(*image, rows, 0, "127.0.0.1");
    EXPECT_EQ(started.interfaceTooltip, started.tooltipText);
}

TEST(RowLoading, CopiesTheRecordIntoTheRow) {
    auto image = MakeImage();
    CnxRows rows;
    image->ReceiverCnx[1].protocol = kProtocolSctp;
    image->ReceiverCnx[1].receiverMode = 9;
    image->ReceiverCnx[1].port = 4000;
    LoadRowFromRecord(true, 1, *image, rows);
    const ReceiverRow r = rows.Receiver(1);
    EXPECT_EQ(r.addressText, "ANY_ADDRESS");
    EXPECT_EQ(r.portText, "4000");
    EXPECT_EQ(r.protocolSelection, kRowSctp);
    // The mode 9 in the record matches no choice in the list, so nothing is selected.
    EXPECT_EQ(r.modeSelection, -1);
    // Loading marks the row as modified, so the next unforced check resolves the loaded address.
    EXPECT_TRUE(r.modifiedFlag);

    LoadRowFromRecord(false, 15, *image, rows);
    EXPECT_EQ(rows.Sender(15).addressText, "NO_ADDRESS");
}

} // namespace
} // namespace ondara
