/*
 * Turns a connection's status record into what one row of a statistics list shows. The row
 * builders first choose between one text over the whole row and a set of value cells. For cells
 * they map the shown columns to statistic numbers and ask the cell function of their part, which
 * picks a formatter or N/A from the protocol and the measured values. The sender builder also
 * writes to the live record: it refreshes the rates and sets display marks that later calls read
 * back, so a row can depend on earlier refreshes. The receiver builder only reads.
 */
#include "main_program/statistics/statistic_cells.h"

#include "main_program/core/formatting.h"
#include "main_program/engine/second_ring.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"

#include <cstdio>
#include <cstring>

namespace ondara {

namespace {

constexpr int kStringConnectionDisabled = 114;
constexpr int kStringTcpInactivity = 249;

// A negative rate marks a missing measurement; 0.0 is a real rate and is shown as such.
bool NotMeasured(double rate) {
    return rate < 0.0;
}

std::string Volume(std::uint64_t bytes, const CnxParameters& record, std::uint32_t usedUnit) {
    std::string text = FormatVolume(bytes, usedUnit);
    return record.generator.rttHeader != 0 ? kPlusMinusPrefix + text : text;
}

// The sign is tested before the cast, because -1 converted to unsigned would show as an enormous
// duration.
std::string Duration(std::int64_t ms) {
    return ms < 0 ? kNotApplicable : FormatDuration(static_cast<std::uint64_t>(ms));
}

} // namespace

// With 123456 and 1 decimal, a runtime that writes two exponent digits gives "1.2e+05": the e is
// at 3, the digits begin at 5, and one zero inserted there makes "1.2e+005".
std::string ExponentText(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", decimals, value);
    std::string text(buffer);
    const std::size_t e = text.find('e');
    // Infinity and NaN print without an e and are returned as they are. The size test also keeps
    // the unsigned subtraction below from wrapping.
    if (e == std::string::npos || e + 2 > text.size()) {
        return text;
    }
    // Exponents are written with three digits at least, as spreadsheets and the manual show them.
    const std::size_t digits = text.size() - (e + 2);
    if (digits < 3) {
        text.insert(e + 2, 3 - digits, '0');
    }
    return text;
}

std::string PacketCountText(std::uint64_t count) {
    if (count <= 99999) {
        return std::to_string(count) + " p";
    }
    // The conversion to double may round very large counts, which is invisible with two
    // significant digits.
    return ExponentText(static_cast<double>(count), 1) + "p";
}

std::string SequenceErrorText(std::int64_t errors) {
    if (errors < 0) {
        return kNotApplicable;
    }
    if (errors <= 99999) {
        return std::to_string(errors);
    }
    return ExponentText(static_cast<double>(errors), 2);
}

bool IsCentredCellText(std::string_view text) {
    return text == kNotApplicable || text == "----";
}

// The protocol decides first which statistics exist. ICMP keeps only 3, 7, 10 and 12; SCTP keeps
// only 0 to 3, 8 and 9; TCP loses the packet rates and counts (1, 3, 5, 7). Whatever is left may
// still be N/A when its value has not been measured.
std::string SenderCellText(const SenderCnxStatus& s, const CnxParameters& record, int statistic,
                           std::uint32_t usedUnit) {
    const std::int32_t p = record.protocol;
    const bool tcp = p == kProtocolTcp;
    const bool icmp = p == kProtocolIcmp;
    const bool sctp = p == kProtocolSctp;
    switch (statistic) {
    case 0:
        return NotMeasured(s.txThroughput) || icmp ? kNotApplicable : FormatBitRate(s.txThroughput, usedUnit);
    case 1:
        return NotMeasured(s.txPacketRate) || tcp || icmp ? kNotApplicable : FormatPacketRate(s.txPacketRate);
    case 2:
        return icmp ? kNotApplicable : FormatVolume(s.bytesSent, usedUnit);
    case 3:
        return tcp ? kNotApplicable : PacketCountText(s.packetsSent);
    case 4:
        return NotMeasured(s.rxThroughput) || icmp || sctp ? kNotApplicable
                                                           : FormatBitRate(s.rxThroughput, usedUnit);
    case 5:
        return NotMeasured(s.rxPacketRate) || tcp || icmp || sctp ? kNotApplicable
                                                                  : FormatPacketRate(s.rxPacketRate);
    case 6:
        return icmp || sctp ? kNotApplicable : FormatVolume(s.bytesReceived, usedUnit);
    case 7:
        return tcp || sctp ? kNotApplicable : PacketCountText(s.packetsReceived);
    case 8:
        return icmp ? kNotApplicable : Volume(s.remainingVolume, record, usedUnit);
    case 9:
        return icmp ? kNotApplicable : Volume(s.volumeToSend, record, usedUnit);
    case 10:
        // Until echoed is set the cell stays N/A, whatever rtt holds, so an initial 0 is not shown
        // as a round trip.
        return sctp || s.echoed.Load() == 0 ? kNotApplicable : Duration(s.rtt);
    case 11:
        return sctp || icmp ? kNotApplicable : Duration(s.jitter);
    case 12:
        // The receive packet rate serves here only as a sign that reception has been measured; its
        // value is not shown.
        return sctp || s.echoed.Load() == 0 || NotMeasured(s.rxPacketRate)
                   ? kNotApplicable
                   : SequenceErrorText(s.sequenceErrors);
    default:
        return {};
    }
}

// The numbers match the sender's up to 7, then shift: 8 is the data not echoed, so remaining
// volume and volume to send move to 9 and 10. SCTP keeps 4 to 7, 11 and 12 here, the receiving
// side.
std::string ReceiverCellText(const ReceiverCnxStatus& s, const CnxParameters& record, int statistic,
                             std::uint32_t usedUnit) {
    const std::int32_t p = record.protocol;
    const bool tcp = p == kProtocolTcp;
    const bool sctp = p == kProtocolSctp;
    switch (statistic) {
    case 0:
        return NotMeasured(s.txThroughput) || sctp ? kNotApplicable : FormatBitRate(s.txThroughput, usedUnit);
    case 1:
        return NotMeasured(s.txPacketRate) || tcp || sctp ? kNotApplicable : FormatPacketRate(s.txPacketRate);
    case 2:
        return sctp ? kNotApplicable : FormatVolume(s.bytesSent, usedUnit);
    case 3:
        return tcp || sctp ? kNotApplicable : PacketCountText(s.packetsSent);
    case 4:
        return NotMeasured(s.rxThroughput) ? kNotApplicable : FormatBitRate(s.rxThroughput, usedUnit);
    case 5:
        return NotMeasured(s.rxPacketRate) || tcp ? kNotApplicable : FormatPacketRate(s.rxPacketRate);
    case 6:
        return FormatVolume(s.bytesReceived, usedUnit);
    case 7:
        return tcp ? kNotApplicable : PacketCountText(s.packetsReceived);
    case 8: {
        const bool echoer =
            record.receiverMode == kReceiverEchoer || record.receiverMode == kReceiverEchoerFile;
        // One copy serves both the test and the conversion. A negative count becomes 0 instead of
        // wrapping to a huge unsigned volume.
        const std::int32_t notEchoed = s.notEchoed;
        return sctp || !echoer
                   ? kNotApplicable
                   : FormatVolume(notEchoed > 0 ? static_cast<std::uint64_t>(notEchoed) : 0, usedUnit);
    }
    case 9:
        return sctp ? kNotApplicable : Volume(s.remainingVolume, record, usedUnit);
    case 10:
        return sctp ? kNotApplicable : Volume(s.volumeToSend, record, usedUnit);
    case 11:
        return s.firstRecordSeen.Load() == 0 ? kNotApplicable : Duration(s.jitter);
    case 12:
        return NotMeasured(s.rxPacketRate) ? kNotApplicable : SequenceErrorText(s.sequenceErrors);
    default:
        return {};
    }
}

// The last column is 6 for the sender part and 4 for the receiver part, so the same k can be last
// in one and not in the other.
bool SeparatorAfterColumn(const std::int32_t (&columns)[kStatisticCount], int k, bool receiverPart) {
    const int last = (receiverPart ? kReceiverShownColumns : kSenderShownColumns) - 1;
    return k >= 0 && k < last && ShownStatistic(columns, k, receiverPart) != -1;
}

// Works in a fixed order: readiness, rates, state, then text or cells. The rates must be refreshed
// before the cells are formatted, and the switch must update the failure mark before the colours
// are chosen from it. An index outside the rows gives a default view and touches nothing.
StatisticsRowView BuildSenderRow(const TrafficState& traffic, int n, SenderCnxStatus& s,
                                 const ContextImage& image, bool ready, std::uint32_t usedUnit) {
    StatisticsRowView view;
    if (n < 0 || n >= kCnxCount) {
        return view;
    }
    const CnxParameters& record = image.SenderCnx[n];
    const bool clearOnStop = image.clearOnStop != 0;
    // A row that is not ready returns before any rate or mark in the record is written.
    if (!ready) {
        view.enableRowButton = false;
        // Outside unitary mode this text takes precedence over a stored failure text.
        if (image.unitaryMode == 0 && record.automaticParticipation == 1) {
            view.text = LoadString(kStringConnectionDisabled);
            view.textColour = kCellFailureColour;
            view.textX = 5;
        } else if (s.failed.Load() != 0) {
            view.text = s.statusText.Get();
            view.textColour = kCellIdleColour;
            view.textX = 5;
        } else {
            view.text = " ";
            view.separators = true;
        }
        return view;
    }

    // Copied once so that the rate gate, the switch and the colours all work on the same state.
    const std::int32_t state = s.state;
    if (s.running.Load() != 0) {
        // The rates move only while the connection sends (its state is the gate).
        const CnxTrafficHistory& h = traffic.SenderHistories[static_cast<std::size_t>(n)];
        // When no average comes back, the previous rates stay in the record and are shown again.
        if (const auto tx = AverageThroughput(traffic.clock, h.txRing, state)) {
            s.txThroughput = tx->bits;
            s.txPacketRate = tx->packets;
        }
        if (const auto rx = AverageThroughput(traffic.clock, h.rxRing, state)) {
            s.rxThroughput = rx->bits;
            s.rxPacketRate = rx->packets;
        }
    }

    // These defaults also serve a state the switch does not know: a blank text row.
    bool showValues = false;
    std::string rowText = " ";
    switch (state) {
    case kSenderIdle:
        if (s.failed.Load() != 0) {
            rowText = s.statusText.Get();
        }
        // After a failure the message replaces the values; otherwise the last values stay visible
        // unless Clear on Stop is set.
        showValues = s.failed.Load() == 0 && !clearOnStop;
        break;
    case kSenderSending:
        // Sending wipes the failure of an earlier run, and hasSent lets the waiting state below
        // show values.
        s.failed = 0;
        s.hasSent = 1;
        showValues = true;
        break;
    case kSenderPending:
        rowText = s.statusText.Get();
        break;
    case kSenderFailed:
    case kSenderResetByPeer:
        // The mark outlives this state: if the next refresh finds the connection idle, failed is
        // still 1 and the same status text appears, now in grey instead of the failure colour.
        s.failed = 1;
        s.failureState = state;
        rowText = s.statusText.Get();
        break;
    case kSenderWaitingEchoes:
        if (s.failed.Load() != 0) {
            rowText = s.statusText.Get();
        }
        // Without hasSent there is nothing to show yet, so the row stays text. When values are
        // shown, the text chosen above is unused.
        showValues = s.hasSent.Load() != 0 && !clearOnStop;
        break;
    default:
        break;
    }

    // This path leaves enableRowButton unset, so a pending or failed row does not change its
    // button.
    if (!showValues) {
        const bool failed = s.failed.Load() != 0;
        view.text = rowText;
        view.textX = 5;
        if (state == kSenderIdle) {
            view.textColour = kCellIdleColour;
        } else {
            view.textColour = failed ? kCellFailureColour : kCellValueColour;
        }
        // Separators belong to a row that is blank because nothing has been sent or Clear on Stop
        // emptied it; a failure message runs across the columns and gets none.
        view.separators = !failed && (state == kSenderWaitingEchoes || (state == kSenderIdle && clearOnStop));
        return view;
    }

    view.showsValues = true;
    view.valueColour = state == kSenderIdle ? kCellIdleColour : kCellValueColour;
    for (int k = 0; k < kSenderShownColumns; ++k) {
        const std::int32_t c = ShownStatistic(image.SenderStatsColumns, k, false);
        // An empty column still takes its place in the array, so the cells after it keep their
        // positions.
        view.cells[static_cast<std::size_t>(k)] =
            c == -1 ? std::string() : SenderCellText(s, record, c, usedUnit);
    }
    view.enableRowButton = true;
    return view;
}

// Values need both started and active; otherwise a problem text is tried, and a row without one is
// blank with separators.
StatisticsRowView BuildReceiverRow(const ReceiverCnxStatus& s, const CnxParameters& record,
                                   const ContextImage& image, bool receiving, std::uint32_t usedUnit) {
    StatisticsRowView view;
    if (!receiving) {
        view.text = " ";
        view.separators = true;
        return view;
    }
    if (s.started.Load() != 0 && s.active.Load() != 0) {
        view.showsValues = true;
        // Fills the first five cells only; the array is sized for the sender's seven, and the
        // other two stay empty.
        for (int k = 0; k < kReceiverShownColumns; ++k) {
            const std::int32_t c = ShownStatistic(image.ReceiverStatsColumns, k, true);
            view.cells[static_cast<std::size_t>(k)] =
                c == -1 ? std::string() : ReceiverCellText(s, record, c, usedUnit);
        }
        return view;
    }
    const std::int32_t problem = s.problem;
    const bool tcp = record.protocol == kProtocolTcp;
    // For TCP, inactivity is reported even while the connection is waiting; other problems show
    // only once waiting is 0.
    if (problem == kProblemTcpInactivity && tcp) {
        view.text = LoadString(kStringTcpInactivity);
    } else if (s.waiting.Load() == 0 && problem != kProblemNone) {
        // Inactivity only applies to TCP; an unknown code has no text.
        view.text = problem == kProblemTcpInactivity ? "" : LoadString(ReceiverProblemStringId(problem));
    } else {
        view.separators = true;
        return view;
    }
    view.textColour = kCellFailureColour;
    view.textX = 5;
    return view;
}

} // namespace ondara
