/*
 * Turns a connection row into the texts and the colour that the scenario pages display. Each row
 * function checks n, takes one copy of the page's row and a reference to the context record, and
 * builds its result from both. Nothing is stored between calls, and an n out of range gives a
 * default row.
 */
#include "main_program/statistics/scenario_rows.h"

#include "common/text_field.h"

#include <array>

namespace ondara {

namespace {

// The position is the mode value, so the order must match the numbers that ReceiverModeText is
// given.
constexpr std::array<const char*, 6> kReceiverModes = {"Absorber",    "Absorber File", "Echoer",
                                                       "Echoer File", "Generator",     "Disable"};

bool Valid(int n) {
    return n >= 0 && n < kCnxCount;
}

ColorRef DestinationColour(const SenderRow& row, const CnxParameters& record) {
    // An unusable row is red when it failed to resolve or holds a real address; the placeholder
    // "NO_ADDRESS" stays navy.
    const bool red = row.unresolvedFlag && (row.invalidMark || TextOf(record.address) != "NO_ADDRESS");
    return red ? 0x0000FF : kCellValueColour;
}

} // namespace

std::string ScenarioProtocolText(std::int32_t protocol, bool senderSide) {
    switch (protocol) {
    case kProtocolTcp:
        return "TCP";
    case kProtocolUdp:
        return "UDP";
    case kProtocolIcmp:
        return senderSide ? "ICMP" : "";
    case kProtocolSctp:
        return "SCTP";
    default:
        return {};
    }
}

std::optional<std::string> ScenarioTrafficSourceText(std::int32_t generatorType) {
    switch (generatorType) {
    case 0:
        return "Law";
    case 1:
        return "Generator";
    case 2:
        return "File";
    default:
        return std::nullopt;
    }
}

// The range is tested before the cast, since -1 would become a huge index: 5 gives "Disable", 6
// and -1 give an empty text.
std::string ReceiverModeText(int mode) {
    return mode >= 0 && mode < static_cast<int>(kReceiverModes.size())
               ? kReceiverModes[static_cast<std::size_t>(mode)]
               : "";
}

ScenarioSenderRow FillScenarioSenderRow(int n, const ContextImage& image, const CnxRows& rows) {
    ScenarioSenderRow out;
    if (!Valid(n)) {
        return out;
    }
    const SenderRow row = rows.Sender(n);
    const CnxParameters& record = image.SenderCnx[n];
    out.destination = row.addressText;
    // ICMP has no ports, so the record's number is not shown for it.
    out.port = record.protocol == kProtocolIcmp ? std::string(kNotApplicable) : std::to_string(record.port);
    out.protocol = ScenarioProtocolText(record.protocol, true);
    out.trafficSource = ScenarioTrafficSourceText(record.generator.generatorType);
    out.tooltip = row.tooltipText;
    out.destinationColour = DestinationColour(row, record);
    return out;
}

// Protocol and tooltip stay empty and the traffic source unset, so a caller must take only the
// destination, its colour and the port from this result.
ScenarioSenderRow RefreshScenarioSenderRow(int n, const ContextImage& image, const CnxRows& rows) {
    ScenarioSenderRow out;
    if (!Valid(n)) {
        return out;
    }
    const SenderRow row = rows.Sender(n);
    const CnxParameters& record = image.SenderCnx[n];
    out.destination = row.addressText;
    // The port is the page's text here, whereas the fill converts the number in the record.
    out.port = record.protocol == kProtocolIcmp ? std::string(kNotApplicable) : row.portText;
    out.destinationColour = DestinationColour(row, record);
    return out;
}

ScenarioReceiverRow FillScenarioReceiverRow(int n, const ContextImage& image, const CnxRows& rows) {
    ScenarioReceiverRow out;
    if (!Valid(n)) {
        return out;
    }
    const ReceiverRow row = rows.Receiver(n);
    const CnxParameters& record = image.ReceiverCnx[n];
    out.remoteAddress = TextString(record.address);
    out.port = std::to_string(record.port);
    // The mode comes from the page's selection; address, port and protocol come from the record.
    out.mode = ReceiverModeText(row.modeSelection);
    out.protocol = ScenarioProtocolText(record.protocol, false);
    out.tooltip = row.tooltipText;
    return out;
}

bool ScenarioReceiverFieldsEnabled(const CnxRows& rows) {
    return !rows.receivingFlag.load();
}

} // namespace ondara
