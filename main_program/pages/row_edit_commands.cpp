/*
 * Carries out the bulk edits of a connection page and the copy of one row onto another, working on
 * plain records and the row model. Menu ids become EditCommand values, and the port and protocol
 * commands then change the records in place and report the rows whose ports need a check. The
 * address and row copies write twice, to the saved record and to the AddressRow the page shows,
 * and both must agree. Two text helpers renumber a summary and read a port from typed text.
 */
#include "main_program/pages/row_edit_commands.h"

#include "common/text_field.h"
#include "main_program/core/context_state.h"
#include "main_program/core/ipv6_packet_size.h"
#include "main_program/resources/strings.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace ondara {

namespace {

// 64-bit like the port sums, because std::clamp needs its three arguments to be of one type.
constexpr std::int64_t kLowestPort = 1;
constexpr std::int64_t kHighestPort = 65535;

struct CommandInfo {
    EditCommand command;
    const char* text;
};

constexpr CommandInfo kCommandTexts[] = {
    {EditCommand::CopyAddressToAll, "Copy the IP Address from Connection #01 to all Connections"},
    {EditCommand::IncreaseAllPorts, "Increase all Ports (from Connection #01)"},
    {EditCommand::DecreaseAllPorts, "Decrease all Ports (from Connection #01)"},
    {EditCommand::IncreaseUdpPorts, "Increase UDP Ports only (from first UDP Connection)"},
    {EditCommand::DecreaseUdpPorts, "Decrease UDP Ports only (from first UDP Connection)"},
    {EditCommand::IncreaseTcpPorts, "Increase TCP Ports only (from first TCP Connection)"},
    {EditCommand::DecreaseTcpPorts, "Decrease TCP Ports only (from first TCP Connection)"},
    {EditCommand::IncreaseSctpPorts, "Increase SCTP Ports only (from first SCTP Connection)"},
    {EditCommand::DecreaseSctpPorts, "Decrease SCTP Ports only (from first SCTP Connection)"},
    {EditCommand::SelectSctpForAll, "Select SCTP for all Connections"},
    {EditCommand::SelectUdpForAll, "Select UDP for all Connections"},
    {EditCommand::SelectTcpForAll, "Select TCP for all Connections"},
};

// Sums outside the range stick to its ends: 65530 + 10 gives 65535, and 3 - 15 gives 1.
std::int32_t ClampPort(std::int64_t port) {
    return static_cast<std::int32_t>(std::clamp(port, kLowestPort, kHighestPort));
}

// The clamp makes the stored port valid, so an earlier invalid mark must not outlive it.
void StorePort(CnxParameters& record, std::int64_t port) {
    record.port = ClampPort(port);
    record.portInvalid = 0;
}

// From the first row of the protocol on: increasing gives the k-th later row of the protocol
// base + k; decreasing gives a later row base - its row index.
std::vector<int> PortsOfProtocol(CnxParameters (&records)[kCnxCount], std::int32_t protocol, bool increase) {
    std::vector<int> visited;
    int first = -1;
    std::int64_t base = 0;
    int rank = 0;
    for (int n = 0; n < kCnxCount; ++n) {
        CnxParameters& record = records[n];
        if (record.protocol != protocol) {
            continue;
        }
        // The first row of the protocol is reported as visited too, although its port stays as it
        // is.
        visited.push_back(n);
        if (first < 0) {
            first = n;
            base = record.port;
            continue;
        }
        ++rank;
        // With UDP in rows 2, 5 and 9 and port 5000 in row 2, increasing gives 5001 and 5002,
        // while decreasing gives 5000 - 5 = 4995 and 5000 - 9 = 4991. Rows of other protocols do
        // not raise the rank.
        StorePort(record, increase ? base + rank : base - n);
    }
    return visited;
}

} // namespace

// The ids are not contiguous, so a number is searched for in the list and not simply cast; the
// caller can pass any menu id.
std::optional<EditCommand> EditCommandOfId(int id) {
    for (EditCommand c : kEditCommands) {
        if (static_cast<int>(c) == id) {
            return c;
        }
    }
    return std::nullopt;
}

// A command without an entry in the table gives an empty string, never a null pointer.
const char* EditCommandText(EditCommand command) {
    for (const CommandInfo& info : kCommandTexts) {
        if (info.command == command) {
            return info.text;
        }
    }
    return "";
}

std::vector<std::optional<EditCommand>> HeaderMenuItems(HeaderMenu menu) {
    switch (menu) {
    case HeaderMenu::Addresses:
        return {EditCommand::CopyAddressToAll};
    case HeaderMenu::Port:
        // The nullopts split the pop-up into four pairs: SCTP, TCP, UDP and all ports.
        return {EditCommand::IncreaseSctpPorts, EditCommand::DecreaseSctpPorts, std::nullopt,
                EditCommand::IncreaseTcpPorts,  EditCommand::DecreaseTcpPorts,  std::nullopt,
                EditCommand::IncreaseUdpPorts,  EditCommand::DecreaseUdpPorts,  std::nullopt,
                EditCommand::IncreaseAllPorts,  EditCommand::DecreaseAllPorts};
    case HeaderMenu::Protocol:
        return {EditCommand::SelectTcpForAll, EditCommand::SelectUdpForAll, EditCommand::SelectSctpForAll};
    }
    return {};
}

std::string EditMenuTitle(HeaderMenu menu, bool receiverPage) {
    switch (menu) {
    case HeaderMenu::Addresses:
        return LoadString(receiverPage ? 211 : 206);
    case HeaderMenu::Port:
        return LoadString(receiverPage ? 210 : 207);
    case HeaderMenu::Protocol:
        return LoadString(receiverPage ? 209 : 208);
    }
    // Reached only with a value outside the three enumerators.
    return {};
}

std::vector<int> ApplyPortOrProtocolCommand(CnxParameters (&records)[kCnxCount], EditCommand command) {
    std::vector<int> visited;
    switch (command) {
    case EditCommand::IncreaseAllPorts:
    case EditCommand::DecreaseAllPorts: {
        // Row 0 supplies the base and is neither changed nor reported. From port 65530, increasing
        // gives row 5 port 65535, and rows 6 to 15 get 65535 as well through the clamp.
        const std::int64_t base = records[0].port;
        const bool increase = command == EditCommand::IncreaseAllPorts;
        for (int n = 1; n < kCnxCount; ++n) {
            StorePort(records[n], increase ? base + n : base - n);
            visited.push_back(n);
        }
        return visited;
    }
    case EditCommand::IncreaseUdpPorts:
        return PortsOfProtocol(records, kProtocolUdp, true);
    case EditCommand::DecreaseUdpPorts:
        return PortsOfProtocol(records, kProtocolUdp, false);
    case EditCommand::IncreaseTcpPorts:
        return PortsOfProtocol(records, kProtocolTcp, true);
    case EditCommand::DecreaseTcpPorts:
        return PortsOfProtocol(records, kProtocolTcp, false);
    case EditCommand::IncreaseSctpPorts:
        return PortsOfProtocol(records, kProtocolSctp, true);
    case EditCommand::DecreaseSctpPorts:
        return PortsOfProtocol(records, kProtocolSctp, false);
    case EditCommand::SelectSctpForAll:
    case EditCommand::SelectUdpForAll:
    case EditCommand::SelectTcpForAll: {
        const std::int32_t protocol = command == EditCommand::SelectSctpForAll  ? kProtocolSctp
                                      : command == EditCommand::SelectUdpForAll ? kProtocolUdp
                                                                                : kProtocolTcp;
        // Only the protocol changes; ports and their invalid flags stay, so no row is reported for
        // a port check.
        for (CnxParameters& record : records) {
            record.protocol = protocol;
        }
        return visited;
    }
    case EditCommand::CopyAddressToAll:
        break;
    }
    return visited;
}

// Row 0 is read once before the loop and serves as the source for all the others. For each target
// the record and the row model are updated before the packet-size adjustment runs on that record.
void CopyAddressToAll(bool receiver, ContextImage& image, CnxRows& rows, IPv6SizeAnswers& answers) {
    CnxParameters* records = receiver ? image.ReceiverCnx : image.SenderCnx;
    const std::string address = TextString(records[0].address);
    const std::string summary = receiver ? rows.Receiver(0).tooltipText : rows.Sender(0).tooltipText;
    const bool ipv6 = records[0].ipv6Destination != 0;
    // A copy onto several rows never starts from the last copy's "All" answer.
    ClearIPv6PacketSizeAnswers(answers);
    for (int n = 1; n < kCnxCount; ++n) {
        CopyText(records[n].address, address);
        // One edit serves both sides, since it touches only the AddressRow part of a row.
        const auto edit = [&](AddressRow& row) {
            row.addressText = address;
            row.tooltipText = summary;
        };
        if (receiver) {
            rows.UpdateReceiver(n, edit);
        } else {
            rows.UpdateSender(n, edit);
        }
        if (ipv6) {
            AdjustPacketSizeForIPv6(records[n], false, n, answers);
        }
    }
    // Cleared again, so an "All" answer given during this copy does not carry over to later users
    // of the same answers object.
    ClearIPv6PacketSizeAnswers(answers);
}

void CopyRowSettings(bool receiver, int from, int to, ContextImage& image, CnxRows& rows) {
    // Bad indexes leave everything untouched. Equal rows must stop here too, because memcpy may
    // not be given overlapping source and target.
    if (from < 0 || from >= kCnxCount || to < 0 || to >= kCnxCount || from == to) {
        return;
    }
    CnxParameters* records = receiver ? image.ReceiverCnx : image.SenderCnx;
    const CnxParameters& s = records[from];
    CnxParameters& t = records[to];
    std::memcpy(t.address, s.address, sizeof t.address);
    t.ipVersion = s.ipVersion;
    std::memcpy(t.interfaceText, s.interfaceText, sizeof t.interfaceText);
    t.port = s.port;
    t.protocol = s.protocol;
    std::memcpy(t.destinationFile, s.destinationFile, sizeof t.destinationFile);
    t.useSourcePort = s.useSourcePort;
    t.sourcePort = s.sourcePort;
    // A receiver row in another mode leaves the target's own generator block in place, even though
    // the target takes over that mode below.
    if (!receiver || s.receiverMode == kReceiverGenerator) {
        t.generator = s.generator;
    }
    t.ipv6Destination = s.ipv6Destination;
    t.multicastDestination = s.multicastDestination;
    t.broadcastDestination = s.broadcastDestination;
    t.automaticParticipation = s.automaticParticipation;
    t.receiverMode = s.receiverMode;
    t.ipv6MulticastDestination = s.ipv6MulticastDestination;

    // The interface index stays the target's own.
    const AddressRow source =
        receiver ? static_cast<AddressRow>(rows.Receiver(from)) : static_cast<AddressRow>(rows.Sender(from));
    // Read from the target after the record copy above, so it is already the source's address; the
    // port text in the edit relies on the same order.
    const std::string address = TextString(t.address);
    const auto edit = [&](AddressRow& row) {
        row.binding.ipv4Address = source.binding.ipv4Address;
        row.binding.ipv6Address = source.binding.ipv6Address;
        std::copy(std::begin(source.binding.zoneIndices), std::end(source.binding.zoneIndices),
                  std::begin(row.binding.zoneIndices));
        row.ipv6MulticastAddress = source.ipv6MulticastAddress;
        row.tooltipText = source.tooltipText;
        row.addressText = address;
        row.portText = std::to_string(t.port);
        row.unresolvedFlag = false;
        row.invalidMark = false;
    };
    if (receiver) {
        rows.UpdateReceiver(to, edit);
    } else {
        rows.UpdateSender(to, edit);
    }
}

// Copies the summary piece by piece, swapping each match. From row 0 to row 4, "Connection #01"
// becomes "Connection #05"; a summary without a match comes back unchanged.
std::string RenumberSummary(const std::string& summary, int from, int to) {
    const std::string old = FormatText("Connection #%2.2d", from + 1);
    const std::string replacement = FormatText("Connection #%2.2d", to + 1);
    std::string result;
    std::size_t pos = 0;
    for (std::size_t hit = summary.find(old); hit != std::string::npos; hit = summary.find(old, pos)) {
        result.append(summary, pos, hit - pos);
        result += replacement;
        // Continues behind the match in the original text, so inserted text is never searched,
        // even when from equals to.
        pos = hit + old.size();
    }
    result.append(summary, pos, std::string::npos);
    return result;
}

// Stops at the first character that is not a digit: "5004x" gives 5004, while " 80" gives 0
// because of the space. The result is not limited to the port range, so "70000" gives 70000.
std::int32_t LeadingPortNumber(const std::string& text) {
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        // Capped at every digit, so the 64-bit product cannot overflow however long the text is.
        value = std::min<std::int64_t>(value * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<std::int32_t>(value);
}

} // namespace ondara
