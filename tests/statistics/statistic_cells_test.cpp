/*
 * Checks how sender and receiver measurements become the texts, colours and separators of the
 * statistics lists. A cell text depends on the status, the connection's protocol and mode, and the
 * statistic's number; a row builder then decides from the state whether to show cells, a status
 * text or a blank row with separators. Building a sender row also writes to the traffic status, so
 * the order of builds matters when a run has failed.
 */
#include "main_program/statistics/statistic_cells.h"

#include "common/text_field.h"
#include "main_program/core/formatting.h"
#include "main_program/engine/traffic_state.h"
#include "tests/statistics/statistics_test_support.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

using test::DefaultImage;

// Up to 99999 a count is printed in full; 100000 becomes 1.0e+005 and loses the space before its
// p. Sequence errors keep two decimals, so 123456 gives 1.23e+005, and -1 means there is no value.
// Exponents are padded to three digits; -120 already has them.
TEST(StatisticCells, CountsSwitchToThreeDigitExponents) {
    EXPECT_EQ(PacketCountText(0), "0 p");
    EXPECT_EQ(PacketCountText(99999), "99999 p");
    EXPECT_EQ(PacketCountText(100000), "1.0e+005p");
    EXPECT_EQ(PacketCountText(5000000000ULL), "5.0e+009p");
    EXPECT_EQ(SequenceErrorText(99999), "99999");
    EXPECT_EQ(SequenceErrorText(123456), "1.23e+005");
    EXPECT_EQ(SequenceErrorText(-1), "N/A");
    EXPECT_EQ(ExponentText(1.5e-120, 1), "1.5e-120");
    EXPECT_TRUE(IsCentredCellText("N/A"));
    EXPECT_TRUE(IsCentredCellText("----"));
    EXPECT_FALSE(IsCentredCellText("12 p"));
}

struct SenderCase {
    std::int32_t protocol;
    int statistic;
    const char* expected; // nullptr: a formatted value, not "N/A"
};

TEST(StatisticCells, SenderNotApplicableByProtocol) {
    // The statistic number follows the order of the export titles, so 3 is packets sent and 7
    // packets received. 13 is one past the last statistic and gives an empty text.
    const SenderCase cases[] = {
        {kProtocolIcmp, 0, "N/A"},  {kProtocolIcmp, 1, "N/A"},   {kProtocolIcmp, 2, "N/A"},
        {kProtocolIcmp, 3, "7 p"},  {kProtocolIcmp, 4, "N/A"},   {kProtocolIcmp, 5, "N/A"},
        {kProtocolIcmp, 6, "N/A"},  {kProtocolIcmp, 7, "6 p"},   {kProtocolIcmp, 8, "N/A"},
        {kProtocolIcmp, 9, "N/A"},  {kProtocolIcmp, 11, "N/A"},  {kProtocolTcp, 1, "N/A"},
        {kProtocolTcp, 3, "N/A"},   {kProtocolTcp, 5, "N/A"},    {kProtocolTcp, 7, "N/A"},
        {kProtocolTcp, 0, nullptr}, {kProtocolSctp, 4, "N/A"},   {kProtocolSctp, 6, "N/A"},
        {kProtocolSctp, 7, "N/A"},  {kProtocolSctp, 10, "N/A"},  {kProtocolSctp, 12, "N/A"},
        {kProtocolUdp, 5, nullptr}, {kProtocolUdp, 12, "99999"}, {kProtocolUdp, 13, ""},
    };
    // The rates, counts and times below hold real values, so an N/A in the table comes from the
    // protocol and not from a missing measurement. Sent and received differ, 7 and 6, so that a
    // mix-up would show.
    SenderCnxStatus s;
    s.txThroughput = 2000.0;
    s.rxThroughput = 1000.0;
    s.txPacketRate = 10.0;
    s.rxPacketRate = 9.0;
    s.packetsSent = 7;
    s.packetsReceived = 6;
    s.echoed = 1;
    s.jitter = 3;
    s.rtt = 4;
    s.sequenceErrors = 99999;
    CnxParameters record{};
    for (const SenderCase& c : cases) {
        record.protocol = c.protocol;
        const std::string text = SenderCellText(s, record, c.statistic, 0);
        if (c.expected != nullptr) {
            EXPECT_EQ(text, c.expected) << "protocol " << c.protocol << " statistic " << c.statistic;
        } else {
            EXPECT_NE(text, "N/A") << "protocol " << c.protocol << " statistic " << c.statistic;
        }
    }
}

TEST(StatisticCells, NotMeasuredAndHeaderPrefix) {
    SenderCnxStatus s;
    s.SetNotMeasured();
    CnxParameters record{};
    record.protocol = kProtocolUdp;
    // The four rates and the jitter: with no measurement they read N/A even for UDP, which
    // supports them.
    for (int c : {0, 1, 4, 5, 11}) {
        EXPECT_EQ(SenderCellText(s, record, c, 0), "N/A") << c;
    }
    // With an echo counted, the RTT cell is still N/A because of the -1 in rtt.
    s.echoed = 1;
    EXPECT_EQ(SenderCellText(s, record, 10, 0), "N/A"); // rtt -1
    EXPECT_EQ(SenderCellText(s, record, 12, 0), "N/A"); // no receive rate
    s.volumeToSend = 1500;
    record.generator.rttHeader = 1;
    // With rttHeader set, the volume gets a plus-minus sign (two bytes in UTF-8) and a space in
    // front; the number itself is unchanged.
    EXPECT_EQ(SenderCellText(s, record, 9, 0), std::string("\xC2\xB1 ") + FormatVolume(1500, 0));
    record.generator.rttHeader = 0;
    EXPECT_EQ(SenderCellText(s, record, 9, 0), FormatVolume(1500, 0));
}

TEST(StatisticCells, ReceiverCells) {
    ReceiverCnxStatus s;
    s.SetNotMeasured();
    s.notEchoed = 2000;
    CnxParameters record{};
    record.protocol = kProtocolUdp;
    // Data not echoed (statistic 8) has no meaning for an absorber, so the 2000 stored above stays
    // hidden until the mode is an echoing one.
    record.receiverMode = kReceiverAbsorber;
    EXPECT_EQ(ReceiverCellText(s, record, 8, 0), "N/A");
    record.receiverMode = kReceiverEchoerFile;
    EXPECT_EQ(ReceiverCellText(s, record, 8, 0), FormatVolume(2000, 0));
    EXPECT_EQ(ReceiverCellText(s, record, 11, 0), "N/A"); // no record seen yet
    s.firstRecordSeen = 1;
    EXPECT_EQ(ReceiverCellText(s, record, 11, 0), "N/A"); // no sample in the window
    s.jitter = 5;
    EXPECT_EQ(ReceiverCellText(s, record, 11, 0), FormatDuration(5));
    // The protocol wins over stored values: notEchoed is still 2000, yet cell 8 turns to N/A. The
    // received volume remains and shows its 0.
    record.protocol = kProtocolSctp;
    for (int c : {0, 1, 2, 3, 8, 9, 10}) {
        EXPECT_EQ(ReceiverCellText(s, record, c, 0), "N/A") << c;
    }
    EXPECT_EQ(ReceiverCellText(s, record, 6, 0), FormatVolume(0, 0));
}

TEST(StatisticCells, SeparatorsSkipEmptyAndLastColumns) {
    // The index is a position and the value a statistic. A sender list shows seven positions and a
    // receiver list five, so position 4 holds a valid statistic and still gets no separator when
    // it ends the receiver list.
    std::int32_t columns[kStatisticCount] = {0, -1, 44, 4, 6, 7, 11, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(SeparatorAfterColumn(columns, 0, false));
    EXPECT_FALSE(SeparatorAfterColumn(columns, 1, false)); // empty
    EXPECT_FALSE(SeparatorAfterColumn(columns, 2, false)); // out of range counts as empty
    EXPECT_FALSE(SeparatorAfterColumn(columns, 6, false)); // last sender column
    EXPECT_FALSE(SeparatorAfterColumn(columns, 4, true));  // last receiver column
    EXPECT_TRUE(SeparatorAfterColumn(columns, 3, true));
}

struct RowCase {
    std::int32_t state;
    bool failed;
    bool clearOnStop;
    bool showsValues;
    // Compared with the value colour when the row shows values, and with the text colour
    // otherwise.
    ColorRef colour;
    bool separators;
};

TEST(StatisticCells, SenderRowFollowsState) {
    test::IdleTraffic idle;
    TrafficState& traffic = idle.traffic;
    auto image = DefaultImage();
    CopyText(image->SenderCnx[0].address, "127.0.0.1");
    image->SenderCnx[0].protocol = kProtocolUdp;
    // An idle row keeps its last values in grey, unless clearOnStop blanks it and leaves the
    // separators. A failed idle run shows its text instead. While sending, the failed flag is
    // ignored, and clearOnStop also blanks a row that is waiting for echoes.
    const RowCase cases[] = {
        {kSenderIdle, false, false, true, kCellIdleColour, false},
        {kSenderIdle, false, true, false, kCellIdleColour, true},
        {kSenderIdle, true, false, false, kCellIdleColour, false},
        {kSenderSending, true, false, true, kCellValueColour, false},
        {kSenderPending, false, false, false, kCellValueColour, false},
        {kSenderFailed, false, false, false, kCellFailureColour, false},
        {kSenderWaitingEchoes, false, false, true, kCellValueColour, false},
        {kSenderWaitingEchoes, false, true, false, kCellValueColour, true},
        {kSenderResetByPeer, false, false, false, kCellFailureColour, false},
    };
    for (const RowCase& c : cases) {
        SenderCnxStatus& s = traffic.SenderStatus[0];
        // The cases share one row, and building writes to it, so each starts from a cleared
        // status.
        s.Clear();
        s.SetNotMeasured();
        s.hasSent = 1;
        s.state = c.state;
        s.failed = c.failed ? 1 : 0;
        s.statusText.Set("status");
        image->clearOnStop = c.clearOnStop ? 1 : 0;
        const StatisticsRowView view = BuildSenderRow(traffic, 0, s, *image, true, 0);
        EXPECT_EQ(view.showsValues, c.showsValues) << "state " << c.state;
        EXPECT_EQ(view.showsValues ? view.valueColour : view.textColour, c.colour) << "state " << c.state;
        EXPECT_EQ(view.separators, c.separators) << "state " << c.state;
        // Here the builder speaks about the button just when it shows values; otherwise the
        // optional is empty and carries no order.
        EXPECT_EQ(view.enableRowButton.has_value(), c.showsValues) << "state " << c.state;
    }
    // A failed run keeps its text after the thread has ended, in grey.
    traffic.SenderStatus[0].state = kSenderFailed;
    // The result is dropped on purpose: building the row in the failed state stores that state in
    // failureState. Without this call the idle row built next would have no such failure to keep
    // showing.
    BuildSenderRow(traffic, 0, traffic.SenderStatus[0], *image, true, 0);
    traffic.SenderStatus[0].state = kSenderIdle;
    const StatisticsRowView after = BuildSenderRow(traffic, 0, traffic.SenderStatus[0], *image, true, 0);
    EXPECT_EQ(after.text, "status");
    EXPECT_EQ(after.textColour, kCellIdleColour);
    EXPECT_EQ(traffic.SenderStatus[0].failureState.Load(), kSenderFailed);
}

// The false argument says the row is not ready. In automatic mode a participating row then
// explains itself in red; in unitary mode it is just blank with separators.
TEST(StatisticCells, SenderRowNotReady) {
    test::IdleTraffic idle;
    TrafficState& traffic = idle.traffic;
    auto image = DefaultImage();
    image->unitaryMode = 0;
    image->SenderCnx[1].automaticParticipation = 1;
    const StatisticsRowView off = BuildSenderRow(traffic, 1, traffic.SenderStatus[1], *image, false, 0);
    EXPECT_EQ(off.text, "This connection has been disabled.");
    EXPECT_EQ(off.textColour, kCellFailureColour);
    // An empty optional is not equal to false, so this asks for an explicit order to disable the
    // button.
    EXPECT_EQ(off.enableRowButton, false);
    image->unitaryMode = 1;
    const StatisticsRowView blank = BuildSenderRow(traffic, 1, traffic.SenderStatus[1], *image, false, 0);
    EXPECT_TRUE(blank.separators);
    EXPECT_EQ(blank.textX, 0);
}

TEST(StatisticCells, ReceiverRowTexts) {
    test::IdleTraffic idle;
    TrafficState& traffic = idle.traffic;
    auto image = DefaultImage();
    CnxParameters& record = image->ReceiverCnx[0];
    ReceiverCnxStatus& s = traffic.ReceiverStatus[0];
    EXPECT_TRUE(BuildReceiverRow(s, record, *image, false, 0).separators);
    record.protocol = kProtocolTcp;
    s.problem = kProblemTcpInactivity;
    EXPECT_EQ(BuildReceiverRow(s, record, *image, true, 0).text,
              "Problem: disconnection due to TCP inactivity (cf registry).");
    // The TCP inactivity problem is still stored, but a UDP row doesn't show it. An unknown
    // problem number, 99, gives an empty text as well.
    record.protocol = kProtocolUdp;
    s.waiting = 0;
    EXPECT_EQ(BuildReceiverRow(s, record, *image, true, 0).text, "");
    s.problem = 99;
    EXPECT_EQ(BuildReceiverRow(s, record, *image, true, 0).text, "");
    // Once started and active, the row shows values although problem 99 is still set.
    s.started = 1;
    s.active = 1;
    const StatisticsRowView values = BuildReceiverRow(s, record, *image, true, 0);
    EXPECT_TRUE(values.showsValues);
    EXPECT_EQ(values.cells[4], "N/A"); // Jitter, no record seen yet
}

} // namespace
} // namespace ondara
