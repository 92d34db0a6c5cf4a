/*
 * Checks the rules that decide whether a sender or receiver connection may start. Two tables drive
 * most of it: each case begins from a connection that is ready, changes a few fields, and states
 * the expected verdict. The sender side explains a refusal through the row's status text and a
 * recorded refusal, the receiver side through a numeric code. The other tests cover how run states
 * are counted, when SCTP is free for one side given what the other does, and the parsing of hex
 * bytes.
 */
#include "main_program/core/readiness.h"

#include "main_program/resources/strings.h"
#include "tests/readiness/cnx_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace ondara {
namespace {

using test::FakeStatus;
using test::MakeImage;

// Put in the row before each sender case, so that a status text left alone can be told from one
// that was written.
constexpr const char* kPrevious = "previous text";

// One change to a ready connection and its expected outcome. The name becomes part of the test's
// name, so it must be unique in the table and hold only letters, digits and underscores.
struct SenderCase {
    const char* name;
    std::function<void(ContextImage&, CnxRows&)> setUp;
    bool ready;
    int stringId; // 0: the status text is left alone
};

// Connection 3 starts ready: UDP to 127.0.0.1, IPv4, unitary mode, no interface.
void ReadySender(ContextImage& image, CnxRows& rows) {
    CnxParameters& c = image.SenderCnx[3];
    CopyText(c.address, "127.0.0.1");
    c.protocol = kProtocolUdp;
    // An unresolved row blocks the start only while the sender page exists; without the page
    // RowUnresolved would have nothing to show.
    rows.senderPageExists = true;
    rows.UpdateSender(3, [](SenderRow& r) { r.unresolvedFlag = false; });
}

CnxParameters& Cnx(ContextImage& image) {
    return image.SenderCnx[3];
}

// Automatic Mode is simply unitaryMode at 0; there is no separate flag for it.
void Automatic(ContextImage& image) {
    image.unitaryMode = 0;
}

// Leaves the interface as it was, which is none for a ready sender. Called alone it therefore
// leads to refusal 61271, and a case that should pass has to choose an interface too.
void IPv6Unicast(CnxParameters& c) {
    CopyText(c.address, "::1");
    c.ipv6Destination = 1;
}

// A refusal with stringId 0 is silent: the connection is not ready, yet no text is written. Cases
// that break two rules at once pin down which rule is checked first.
const SenderCase kSenderCases[] = {
    {"Ready", [](ContextImage&, CnxRows&) {}, true, 0},
    {"PortZero", [](ContextImage& i, CnxRows&) { Cnx(i).port = 0; }, false, 0},
    {"PortAbove65535", [](ContextImage& i, CnxRows&) { Cnx(i).port = 65536; }, false, 0},
    {"NegativePort", [](ContextImage& i, CnxRows&) { Cnx(i).port = -1; }, false, 0},
    {"AutomaticOff",
     [](ContextImage& i, CnxRows&) {
         Automatic(i);
         // A value of 1 takes the row out of Automatic Mode. AutomaticOn switches the mode without
         // setting it and stays ready.
         Cnx(i).automaticParticipation = 1;
     },
     false, 0},
    {"AutomaticOn", [](ContextImage& i, CnxRows&) { Automatic(i); }, true, 0},
    {"OffBeforeSctpText",
     [](ContextImage& i, CnxRows&) {
         // Breaks two rules. The silent refusal of a row set off comes first, so the SCTP text
         // 61283 must not appear.
         Automatic(i);
         Cnx(i).automaticParticipation = 1;
         Cnx(i).protocol = kProtocolSctp;
     },
     false, 0},
    {"RowUnresolved",
     [](ContextImage&, CnxRows& r) { r.UpdateSender(3, [](SenderRow& s) { s.unresolvedFlag = true; }); },
     false, 0},
    {"RowUnresolvedWithoutPage",
     [](ContextImage&, CnxRows& r) {
         // The same flag as in RowUnresolved, but without the page it is ignored and the
         // connection is ready.
         r.senderPageExists = false;
         r.UpdateSender(3, [](SenderRow& s) { s.unresolvedFlag = true; });
     },
     true, 0},
    {"PortInvalid", [](ContextImage& i, CnxRows&) { Cnx(i).portInvalid = 1; }, false, 0},
    {"SctpAutomatic",
     [](ContextImage& i, CnxRows&) {
         Automatic(i);
         Cnx(i).protocol = kProtocolSctp;
     },
     false, 61283},
    {"SctpAutomaticBeforeAddress",
     [](ContextImage& i, CnxRows&) {
         // Also breaks two rules, with the opposite outcome: the SCTP text wins over the missing
         // address, which on its own is refused silently.
         Automatic(i);
         Cnx(i).protocol = kProtocolSctp;
         CopyText(Cnx(i).address, "NO_ADDRESS");
     },
     false, 61283},
    {"IcmpAutomatic",
     [](ContextImage& i, CnxRows&) {
         Automatic(i);
         Cnx(i).protocol = kProtocolIcmp;
     },
     false, 61284},
    {"SctpWhileReceiverUsesSctp",
     [](ContextImage& i, CnxRows& r) {
         // All three conditions are needed: SCTP on this sender, SCTP on some receiver connection,
         // and receiving in progress. SctpWhileReceiverIdle leaves out the last one and is ready.
         Cnx(i).protocol = kProtocolSctp;
         i.ReceiverCnx[9].protocol = kProtocolSctp;
         r.receivingFlag = true;
     },
     false, 61282},
    {"SctpWhileReceiverIdle",
     [](ContextImage& i, CnxRows&) {
         Cnx(i).protocol = kProtocolSctp;
         i.ReceiverCnx[9].protocol = kProtocolSctp;
     },
     true, 0},
    {"NoAddress", [](ContextImage& i, CnxRows&) { CopyText(Cnx(i).address, "NO_ADDRESS"); }, false, 0},
    {"EmptyAddress", [](ContextImage& i, CnxRows&) { CopyText(Cnx(i).address, ""); }, false, 0},
    {"MulticastTcp",
     [](ContextImage& i, CnxRows&) {
         Cnx(i).multicastDestination = 1;
         Cnx(i).protocol = kProtocolTcp;
     },
     false, 61273},
    {"MulticastUdp", [](ContextImage& i, CnxRows&) { Cnx(i).multicastDestination = 1; }, true, 0},
    {"BroadcastTcp",
     [](ContextImage& i, CnxRows&) {
         Cnx(i).broadcastDestination = 1;
         Cnx(i).protocol = kProtocolTcp;
     },
     false, 61274},
    {"BroadcastIcmp",
     [](ContextImage& i, CnxRows&) {
         Cnx(i).broadcastDestination = 1;
         Cnx(i).protocol = kProtocolIcmp;
     },
     false, 61274},
    {"IPv6UnicastWithInterface",
     [](ContextImage& i, CnxRows&) {
         IPv6Unicast(Cnx(i));
         CopyText(Cnx(i).interfaceText, "eth0 (IPv6 Address: fe80::1)");
     },
     true, 0},
    {"IPv6Multicast",
     [](ContextImage& i, CnxRows&) {
         // The interface is demanded for IPv6 unicast only, so a multicast destination passes
         // without one. The protocol is still UDP, which the multicast rule asks for.
         IPv6Unicast(Cnx(i));
         Cnx(i).multicastDestination = 1;
     },
     true, 0},
    {"IPv6UnicastWithoutInterface", [](ContextImage& i, CnxRows&) { IPv6Unicast(Cnx(i)); }, false, 61271},
    {"IPv6UnicastEmptyInterfaceText",
     [](ContextImage& i, CnxRows&) {
         // An empty interface text counts as no interface, with the same refusal as an untouched
         // one.
         IPv6Unicast(Cnx(i));
         CopyText(Cnx(i).interfaceText, "");
     },
     false, 61271},
};

class SenderReadiness : public testing::TestWithParam<SenderCase> {};

// Runs one case on connection 3. The ready state and the marker text go in first and setUp last,
// so that nothing overwrites what the case changed.
TEST_P(SenderReadiness, FollowsTheRulesInOrder) {
    const SenderCase& c = GetParam();
    FakeStatus status;
    auto image = MakeImage();
    CnxRows rows;
    ReadySender(*image, rows);
    rows.SetSenderStatus(3, kPrevious, false);
    c.setUp(*image, rows);

    EXPECT_EQ(IsSenderCnxReady(3, *image, rows, status), c.ready);

    const SenderRow row = rows.Sender(3);
    // Covers ready connections and silent refusals alike: in both, the text, the failed flag and
    // the list of refusals must be untouched.
    if (c.stringId == 0) {
        EXPECT_EQ(row.statusText, kPrevious);
        EXPECT_FALSE(row.failed);
        EXPECT_TRUE(status.refusals.empty());
    } else {
        EXPECT_EQ(row.statusText, LoadString(c.stringId));
        // Two empty strings would pass the comparison above, so the text is also required to hold
        // something.
        EXPECT_FALSE(row.statusText.empty());
        EXPECT_TRUE(row.failed);
        // The refusal is reported once, with the connection's index and the very text the row
        // shows.
        ASSERT_EQ(status.refusals.size(), 1u);
        EXPECT_EQ(status.refusals[0].first, 3);
        EXPECT_EQ(status.refusals[0].second, row.statusText);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, SenderReadiness, testing::ValuesIn(kSenderCases),
                         [](const testing::TestParamInfo<SenderCase>& info) { return info.param.name; });

// The table compares the row with LoadString and would follow any change of wording. Here the
// wording itself is pinned.
TEST(SenderReadinessTexts, AreTheProgramsOwn) {
    EXPECT_STREQ(LoadString(61271), "Please, select an interface to use an IPv6 unicast connection.");
    EXPECT_STREQ(LoadString(61273), "You must use the UDP protocol with a multicast address.");
    EXPECT_STREQ(LoadString(61274), "You must use the UDP protocol with a broadcast address.");
    EXPECT_STREQ(LoadString(61282), "You can't use SCTP on both Sender and Receiver Parts at the same time.");
    EXPECT_STREQ(LoadString(61283), "You can't use SCTP with the Automatic Mode.");
    EXPECT_STREQ(LoadString(61284), "You can't use ICMP with the Automatic Mode.");
}

// Walks one status object through a series of run states and compares the counters at each step.
// The steps build on each other: the SCTP protocol given to connection 3 and the switch to
// Automatic Mode both stay in force for the lines after them.
TEST(SenderCounters, FollowTheRunStates) {
    FakeStatus status;
    auto image = MakeImage();
    CnxRows rows;
    ReadySender(*image, rows);

    EXPECT_TRUE(IsAnySenderCnxStartable(*image, rows, status));
    // Only connection 3 was made ready, so the count is 1.
    EXPECT_EQ(CountReadySenderCnx(*image, rows, status), 1);
    EXPECT_FALSE(IsAnySenderCnxActive(status));
    EXPECT_FALSE(IsAnySenderCnxRunning(*image, status));
    EXPECT_EQ(CountRunningSenderCnx(status), 0);

    // Waiting for late echoes: active and counted as running, but neither startable nor "running".
    status.states[3] = {true, kSenderWaitingEchoes, false, false, false};
    EXPECT_FALSE(IsAnySenderCnxStartable(*image, rows, status));
    EXPECT_EQ(CountReadySenderCnx(*image, rows, status), 0);
    EXPECT_TRUE(IsAnySenderCnxActive(status));
    EXPECT_FALSE(IsAnySenderCnxRunning(*image, status));
    EXPECT_EQ(CountRunningSenderCnx(status), 1);

    status.states[3] = {true, kSenderSending, false, false, false};
    EXPECT_TRUE(IsAnySenderCnxRunning(*image, status));

    // Pending counts as running for SCTP only.
    status.states[3] = {true, kSenderPending, false, false, false};
    EXPECT_FALSE(IsAnySenderCnxRunning(*image, status));
    image->SenderCnx[3].protocol = kProtocolSctp;
    EXPECT_TRUE(IsAnySenderCnxRunning(*image, status));

    status.states[3] = {};
    // A pending start on connection 7 does not count as running in unitary mode, but does once
    // Automatic Mode is on.
    status.states[7].pendingStart = true;
    EXPECT_FALSE(IsAnySenderCnxRunning(*image, status));
    Automatic(*image);
    EXPECT_TRUE(IsAnySenderCnxRunning(*image, status));

    status.states[7] = {};
    // With every other flag cleared, sctpStarted alone is enough to make a connection active.
    status.states[12].sctpStarted = true;
    EXPECT_TRUE(IsAnySenderCnxActive(status));
}

// The connection is ready in every other respect, so its participation flag alone brings both
// results down to none.
TEST(SenderCounters, AutomaticModeIgnoresRowsSetOff) {
    FakeStatus status;
    auto image = MakeImage();
    CnxRows rows;
    ReadySender(*image, rows);
    Automatic(*image);
    image->SenderCnx[3].automaticParticipation = 1;
    EXPECT_FALSE(IsAnySenderCnxStartable(*image, rows, status));
    EXPECT_EQ(CountReadySenderCnx(*image, rows, status), 0);
}

// In unitary mode sctpBusy on an SCTP connection decides. In Automatic Mode either
// automaticRunning or a connection's sctpStarted is enough to withhold SCTP.
TEST(SctpUse, SenderSideDependsOnTheMode) {
    FakeStatus status;
    auto image = MakeImage();
    image->SenderCnx[5].protocol = kProtocolSctp;
    EXPECT_TRUE(CanUseSCTPOnSender(*image, status));

    status.states[5].running = true;
    EXPECT_TRUE(CanUseSCTPOnSender(*image, status)); // unitary mode looks at sctpBusy only
    status.states[5].sctpBusy = true;
    EXPECT_FALSE(CanUseSCTPOnSender(*image, status));

    status.states[5] = {};
    Automatic(*image);
    EXPECT_TRUE(CanUseSCTPOnSender(*image, status));
    // Connection 5 has just been reset, so the refusal comes from the automatic run as a whole and
    // not from a connection's own state.
    image->automaticRunning = 1;
    EXPECT_FALSE(CanUseSCTPOnSender(*image, status));
    image->automaticRunning = 0;
    status.states[5].sctpStarted = true;
    EXPECT_FALSE(CanUseSCTPOnSender(*image, status));

    // Only SCTP connections count.
    status.states[5] = {};
    status.states[6].sctpBusy = true;
    EXPECT_TRUE(CanUseSCTPOnSender(*image, status));
}

// Like SenderCase, but setUp changes the saved record and the row on the page separately, because
// the check reads some settings from one and some from the other. The code is what
// CheckReceiverCnx must store, 0 when it gives no reason.
struct ReceiverCase {
    const char* name;
    std::function<void(ContextImage&, ReceiverRow&)> setUp;
    bool ready;
    int code;
};

CnxParameters& Rcv(ContextImage& image) {
    return image.ReceiverCnx[4];
}

const ReceiverCase kReceiverCases[] = {
    {"AnyAddress", [](ContextImage&, ReceiverRow&) {}, true, 0},
    {"EmptyField", [](ContextImage&, ReceiverRow& r) { r.addressText.clear(); }, false, 5},
    {"SctpWhileSenderUsesIt",
     [](ContextImage& i, ReceiverRow&) {
         Rcv(i).protocol = kProtocolSctp;
         i.SenderCnx[0].protocol = kProtocolSctp;
         // The sender side holds SCTP only through the automatic run here, so both
         // automaticRunning and unitaryMode at 0 are needed to reach code 18.
         i.automaticRunning = 1;
         i.unitaryMode = 0;
     },
     false, 18},
    {"Unresolved", [](ContextImage&, ReceiverRow& r) { r.unresolvedFlag = true; }, false, 6},
    {"PortZero", [](ContextImage& i, ReceiverRow&) { Rcv(i).port = 0; }, false, 4},
    {"PortAbove65535", [](ContextImage& i, ReceiverRow&) { Rcv(i).port = 65536; }, false, 4},
    {"TcpOnFileTransferPort", [](ContextImage& i, ReceiverRow&) { Rcv(i).port = 2500; }, false, 3},
    {"UdpOnFileTransferPort",
     [](ContextImage& i, ReceiverRow& r) {
         Rcv(i).port = 2500;
         // Port 2500 is closed to TCP only. TcpOnFileTransferPort gets code 3 with the same port,
         // and choosing UDP in the row lifts it.
         r.protocolSelection = kRowUdp;
     },
     true, 0},
    {"Disabled", [](ContextImage&, ReceiverRow& r) { r.modeSelection = kReceiverDisable; }, false, 1},
    {"EchoerWithSctp",
     [](ContextImage&, ReceiverRow& r) {
         r.protocolSelection = kRowSctp;
         r.modeSelection = kReceiverEchoer;
     },
     false, 15},
    {"SctpWithIPv6",
     [](ContextImage& i, ReceiverRow& r) {
         r.protocolSelection = kRowSctp;
         Rcv(i).ipv6Destination = 1;
     },
     false, 17},
    {"FileMissing", [](ContextImage&, ReceiverRow& r) { r.modeSelection = kReceiverAbsorberFile; }, false, 7},
    {"FileBlank",
     [](ContextImage& i, ReceiverRow& r) {
         r.modeSelection = kReceiverEchoerFile;
         // A name made of a single space counts as missing, with the same code 7 as no name at
         // all.
         CopyText(Rcv(i).destinationFile, " ");
     },
     false, 7},
    {"FileGiven",
     [](ContextImage& i, ReceiverRow& r) {
         r.modeSelection = kReceiverAbsorberFile;
         CopyText(Rcv(i).destinationFile, "/tmp/received.bin");
     },
     true, 0},
    {"NoAddressRecord", [](ContextImage& i, ReceiverRow&) { CopyText(Rcv(i).address, "NO_ADDRESS"); }, false,
     0},
    {"EmptyRecordAddress", [](ContextImage& i, ReceiverRow&) { CopyText(Rcv(i).address, ""); }, false, 0},
    {"SpecificAddress", [](ContextImage& i, ReceiverRow&) { CopyText(Rcv(i).address, "127.0.0.1"); }, true,
     0},
    {"MulticastTcp",
     [](ContextImage& i, ReceiverRow&) {
         CopyText(Rcv(i).address, "224.1.1.1");
         Rcv(i).multicastDestination = 1;
     },
     false, 6},
    {"MulticastUdp",
     [](ContextImage& i, ReceiverRow& r) {
         CopyText(Rcv(i).address, "224.1.1.1");
         Rcv(i).multicastDestination = 1;
         Rcv(i).protocol = kProtocolUdp;
         r.protocolSelection = kRowUdp;
     },
     true, 0},
    {"BroadcastUdp",
     [](ContextImage& i, ReceiverRow& r) {
         // Broadcast is refused even over UDP, whereas multicast over UDP is ready. The code is 6,
         // shared with an unresolved row and with multicast over TCP.
         CopyText(Rcv(i).address, "10.1.2.255");
         Rcv(i).broadcastDestination = 1;
         Rcv(i).protocol = kProtocolUdp;
         r.protocolSelection = kRowUdp;
     },
     false, 6},
};

class ReceiverReadiness : public testing::TestWithParam<ReceiverCase> {};

TEST_P(ReceiverReadiness, FollowsTheRulesInOrder) {
    const ReceiverCase& c = GetParam();
    FakeStatus status;
    auto image = MakeImage();
    CnxRows rows;
    rows.receiverPageExists = true;
    // The case edits this local row, which is then copied whole into connection 4, since rows are
    // changed through UpdateReceiver.
    ReceiverRow row;
    row.addressText = "ANY_ADDRESS";
    c.setUp(*image, row);
    rows.UpdateReceiver(4, [&](ReceiverRow& r) { r = row; });

    // No case expects -99, so a check that forgot to store a code would show. Even a refusal
    // without a reason, such as NoAddressRecord, has to store 0.
    std::int32_t code = -99;
    EXPECT_EQ(CheckReceiverCnx(4, &code, *image, rows, status), c.ready);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(IsAnyReceiverCnxReady(*image, rows, status), c.ready); // the other rows have no address
}

INSTANTIATE_TEST_SUITE_P(Rules, ReceiverReadiness, testing::ValuesIn(kReceiverCases),
                         [](const testing::TestParamInfo<ReceiverCase>& info) { return info.param.name; });

// Three calls on one row that could start. Without the page the check fails and leaves 42 in
// place; with the page but no place for the code it still fails; with both it succeeds and stores
// 0.
TEST(ReceiverReadinessWithoutPage, LeavesTheCodeAlone) {
    FakeStatus status;
    auto image = MakeImage();
    CnxRows rows;
    rows.UpdateReceiver(0, [](ReceiverRow& r) { r.addressText = "ANY_ADDRESS"; });
    std::int32_t code = 42;
    EXPECT_FALSE(CheckReceiverCnx(0, &code, *image, rows, status));
    EXPECT_EQ(code, 42);
    rows.receiverPageExists = true;
    EXPECT_FALSE(CheckReceiverCnx(0, nullptr, *image, rows, status));
    EXPECT_TRUE(CheckReceiverCnx(0, &code, *image, rows, status));
    EXPECT_EQ(code, 0);
}

TEST(SctpUse, ReceiverSideCountsOnlyWhileReceiving) {
    auto image = MakeImage();
    CnxRows rows;
    // A high index, so that a scan ending early would miss the connection. Protocol and receiving
    // flag must both apply before SCTP is withheld.
    image->ReceiverCnx[15].protocol = kProtocolSctp;
    EXPECT_TRUE(CanUseSCTPOnReceiver(*image, rows));
    rows.receivingFlag = true;
    EXPECT_FALSE(CanUseSCTPOnReceiver(*image, rows));
    image->ReceiverCnx[15].protocol = kProtocolUdp;
    EXPECT_TRUE(CanUseSCTPOnReceiver(*image, rows));
}

// Two digits combine as 2 * 16 + 14 = 46 for "2e", in either case of letter. Failure is -1, which
// no byte can equal. Signs and leading spaces, which strtol would accept, are refused, and so is a
// third digit.
TEST(ParseHexByte, TakesOneOrTwoHexDigits) {
    const std::pair<const char*, int> cases[] = {
        {"2e", 46}, {"2E", 46},  {"FF", 255}, {"ff", 255}, {"0", 0},   {"a", 10},  {"09", 9},
        {"", -1},   {"100", -1}, {"g1", -1},  {"1g", -1},  {" 1", -1}, {"-1", -1}, {"+f", -1},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(ParseHexByte(text), value) << '"' << text << '"';
    }
}

} // namespace
} // namespace ondara
