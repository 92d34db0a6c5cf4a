#pragma once

// The twelve commands that change all rows of a connection page at once, and the copy of one
// row onto another, on the records and the row model only: both connection pages run them and
// then reload their rows. No widgets here.

#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/core/ipv6_packet_size.h"

#include <optional>
#include <string>
#include <vector>

namespace ondara {

enum class EditCommand : int {
    CopyAddressToAll = 32807,
    IncreaseAllPorts = 158,
    DecreaseAllPorts = 159,
    IncreaseUdpPorts = 160,
    DecreaseUdpPorts = 161,
    IncreaseTcpPorts = 32801,
    DecreaseTcpPorts = 32802,
    IncreaseSctpPorts = 32803,
    DecreaseSctpPorts = 32805,
    SelectSctpForAll = 32804,
    SelectUdpForAll = 163,
    SelectTcpForAll = 162,
};

// The commands in the order of the pages' operations.
inline constexpr EditCommand kEditCommands[] = {
    EditCommand::CopyAddressToAll, EditCommand::IncreaseAllPorts,  EditCommand::DecreaseAllPorts,
    EditCommand::IncreaseUdpPorts, EditCommand::DecreaseUdpPorts,  EditCommand::IncreaseTcpPorts,
    EditCommand::DecreaseTcpPorts, EditCommand::IncreaseSctpPorts, EditCommand::DecreaseSctpPorts,
    EditCommand::SelectSctpForAll, EditCommand::SelectUdpForAll,   EditCommand::SelectTcpForAll,
};

// A command id of the menus; nullopt for any other id.
std::optional<EditCommand> EditCommandOfId(int id);
// The menu text of a command.
const char* EditCommandText(EditCommand command);

// The three pop-up menus of the column headers, also the sub-menus of the Edit menu.
enum class HeaderMenu : int { Addresses = 0, Port = 1, Protocol = 2 };
inline constexpr const char* kHeaderMenuTitles[] = {"Addresses", "Port", "Protocol"};
// The items of one pop-up in their order; nullopt stands for a separator.
std::vector<std::optional<EditCommand>> HeaderMenuItems(HeaderMenu menu);
// The Edit menu holds the pop-ups in this order.
inline constexpr HeaderMenu kEditMenuOrder[] = {HeaderMenu::Addresses, HeaderMenu::Protocol,
                                                HeaderMenu::Port};
// While the receiver page's tab is shown the address and port pop-ups change places.
inline constexpr HeaderMenu kReceiverEditMenuOrder[] = {HeaderMenu::Port, HeaderMenu::Protocol,
                                                        HeaderMenu::Addresses};
// The Edit menu's title of a pop-up for the sender page ("Destination Parameters: ...") or the
// receiver page ("Listening To: Port", "Listening To: Protocol", "Coming From: ...").
std::string EditMenuTitle(HeaderMenu menu, bool receiverPage);

// The port and protocol commands on the 16 records of one side. Ports are clamped to 1..65535
// and a written port clears the record's port-invalid flag. Returns the rows the command visited
// (their port edits run their leave-the-field check); empty for the protocol commands and for
// EditCommand::CopyAddressToAll, which this function does not run.
std::vector<int> ApplyPortOrProtocolCommand(CnxParameters (&records)[kCnxCount], EditCommand command);

// Rows #02..#16 take row #01's address and summary text; an IPv6 destination offers each of them
// the packet-size reduction, one question for the remaining rows with "Yes All" and "No All".
void CopyAddressToAll(bool receiver, ContextImage& image, CnxRows& rows, IPv6SizeAnswers& answers);

// Copies the record fields and the row state of row `from` onto row `to` of one side, as the
// label drag-copy does; the target's unresolved flag and invalid mark are cleared. The sender
// copies the generator block always, the receiver only from a row in Generator mode.
void CopyRowSettings(bool receiver, int from, int to, ContextImage& image, CnxRows& rows);

// Every "Connection #<from>" of a summary becomes "Connection #<to>" (numbers shown from 1).
std::string RenumberSummary(const std::string& summary, int from, int to);

// The port text's leading decimal number, 0 when there is none; saturated to the int range.
std::int32_t LeadingPortNumber(const std::string& text);

} // namespace ondara
