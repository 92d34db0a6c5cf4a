/*
 * Checks the address typed in a sender or receiver row and spreads the result over the connection
 * record, the row and, on request, the history. Both checks work on a copy of the row, return the
 * earlier result if nothing was modified and no check is forced, and handle empty text and the
 * reserved word without resolving. They then publish texts and flags in one row update and notify
 * the page. LoadRowFromRecord goes the other way, from record to row, and marks the row modified
 * so that the next check does its work.
 */
#include "main_program/core/destination_check.h"

#include "common/text_field.h"
#include "main_program/core/readiness.h"
#include "main_program/resources/strings.h"

#include <netinet/in.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ondara {
namespace {

constexpr int kStringInterfaceInvitation = 213;
// 90 bytes less the terminator leaves 89 characters.
constexpr std::size_t kAddressTextLimit = sizeof(CnxParameters::address) - 1;
constexpr const char* kSystemInterfaceText = "Interface chosen by the system (IPv4 and IPv6 available)";

// Only the resolution's socket address takes the port; an out-of-range port is the port field's
// own mark and must not make the address look unresolvable.
std::uint32_t PortForResolution(const std::string& text) {
    // strtol reports overflow through errno but never clears it, so an old error would otherwise
    // reject a good port.
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // "80" gives 80, while "70000", "-1" and text without leading digits give 0.
    return errno == 0 && value >= 0 && value <= 65535 ? static_cast<std::uint32_t>(value) : 0;
}

std::string InterfacePart(const CnxParameters& record) {
    return IsInterfaceChosen(record) ? std::string(TextOf(record.interfaceText)) : kSystemInterfaceText;
}

// The caller supplies the word for a version that is neither 4 nor 6, since the tooltips word that
// case differently.
const char* VersionWord(std::int32_t v, const char* either) {
    return v == kIpVersion6 ? "IPv6" : v == kIpVersion4 ? "IPv4" : either;
}

// Tooltips hold at most 499 bytes; never cut inside a UTF-8 sequence.
std::string LimitTooltip(std::string text) {
    if (text.size() <= kTooltipTextLimit) {
        return text;
    }
    std::size_t cut = kTooltipTextLimit;
    // text[cut] is the first byte to be dropped. If it has the form 10xxxxxx, its character began
    // earlier, so the cut moves back to the lead byte: a three-byte character at 498 to 500 with a
    // limit of 499 leaves 498 bytes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    text.resize(cut);
    return text;
}

std::string RowNumberLine(int n) {
    // Rows count from 0 but are shown from 1 with two digits: n = 4 gives "Connection #05".
    return FormatText("Connection #%2.2d\n", n + 1);
}

// Overwrites all three flags, so nothing of the previous address's kind survives a successful
// resolution.
void ApplyKind(CnxParameters& record, const DestinationKind& kind) {
    record.multicastDestination = kind.multicast ? 1 : 0;
    record.broadcastDestination = kind.broadcast ? 1 : 0;
    record.ipv6Destination = kind.ipv6 ? 1 : 0;
}

} // namespace

DestinationKind ClassifyDestination(const ResolvedAddress& address) {
    DestinationKind kind;
    if (address.family == AF_INET6) {
        sockaddr_in6 in6;
        // Copies the bytes into the concrete type instead of casting, which avoids alignment and
        // aliasing trouble.
        std::memcpy(&in6, &address.address, sizeof in6);
        // IPv6 multicast is ff00::/8, so the first byte decides.
        kind.multicast = in6.sin6_addr.s6_addr[0] == 0xFF;
        kind.ipv6 = true;
    } else if (address.family == AF_INET) {
        sockaddr_in in4;
        std::memcpy(&in4, &address.address, sizeof in4);
        const std::uint32_t a = ntohl(in4.sin_addr.s_addr);
        kind.multicast = (a >> 28) == 0xE;
        kind.broadcast = (a & 0xFF) == 0xFF;
    }
    return kind;
}

std::string InterfaceButtonTooltip(int n, const std::string& summary) {
    return FormatText(LoadString(kStringInterfaceInvitation), n + 1) + summary;
}

bool CheckDestination(int n, bool force, ContextImage& image, CnxRows& rows, bool recordHistory,
                      CnxPageServices& pages, const SenderStatusAccess& senders,
                      const AddressResolver& resolver) {
    if (n < 0 || n >= kCnxCount) {
        return false;
    }
    SenderRow row = rows.Sender(n);
    // An unmodified row answers from its last result, without resolving again or notifying the
    // page.
    if (!row.modifiedFlag && !force) {
        return !row.unresolvedFlag;
    }
    CnxParameters& record = image.SenderCnx[n];
    // Applies to this check and its tooltip only; the version stored in the record stays as
    // chosen.
    const std::int32_t v = record.protocol == kProtocolSctp ? kIpVersion4 : record.ipVersion;
    // The record holds 89 characters: resolve what it will keep.
    std::string text = row.addressText.substr(0, kAddressTextLimit);
    std::string summary;
    bool resolved = false;
    if (text.empty()) {
        // The row and the history receive this word too, in place of the empty text.
        text = "NO_ADDRESS";
        CopyText(record.address, text);
        summary =
            std::string("IP Address or Host Name: NO_ADDRESS\nIP Address after resolution: Unspecified\n"
                        "IP Version: ") +
            VersionWord(v, "Automatically") + "\nSelected Interface: " + InterfacePart(record);
        record.ipv6Destination = 0;
        // A missing address is refused as a destination, but it isn't a wrong entry and gets no
        // invalid mark.
        row.unresolvedFlag = true;
        row.invalidMark = false;
    } else if (text == "NO_ADDRESS") {
        CopyText(record.address, text);
        summary =
            std::string("IP Address or Host Name: NO_ADDRESS\nIP Address after resolution: Unspecified\n"
                        "IP Version: ") +
            VersionWord(v, "Unknown") + "\nSelected Interface: " + InterfacePart(record);
        row.unresolvedFlag = true;
        row.invalidMark = false;
    } else {
        ResolvedAddress address;
        std::string resolution;
        resolved =
            ResolveAddress(text, PortForResolution(row.portText), true, &address, &resolution, v, resolver);
        // Stored before the result is looked at, so a name that fails to resolve still stays in
        // the record.
        CopyText(record.address, text);
        if (resolved) {
            summary = RowNumberLine(n) + "IP Address or Host Name: " + text + "\n" + resolution +
                      " \nSelected Interface: " + InterfacePart(record);
            ApplyKind(record, ClassifyDestination(address));
            row.unresolvedFlag = false;
            row.invalidMark = false;
        } else {
            summary = std::string("IP Address or Host Name: Invalid IP Address or Host Name\n"
                                  "IP Address after resolution: Undefined\nIP Version: ") +
                      VersionWord(v, "Unknown") + " \nSelected Interface: " + InterfacePart(record);
            row.unresolvedFlag = true;
            row.invalidMark = true;
        }
    }
    if (n == 0) {
        // Depends on the invalid mark, not on the return value: with NO_ADDRESS the check returns
        // false, yet the first row stays usable.
        rows.senderFirstRowUsable = !row.invalidMark;
    }
    summary = LimitTooltip(summary);
    // Only an idle connection gets the invitation text in front of its interface tooltip.
    const bool idle = senders.RunState(n).state == kSenderIdle;
    const std::string interfaceTooltip = idle ? InterfaceButtonTooltip(n, summary) : summary;
    // Writes just the fields this check decides, not the whole copy taken at the start, so other
    // row fields changed during a slow resolution are kept.
    rows.UpdateSender(n, [&](SenderRow& r) {
        r.addressText = text;
        r.tooltipText = summary;
        r.interfaceTooltip = interfaceTooltip;
        r.unresolvedFlag = row.unresolvedFlag;
        r.invalidMark = row.invalidMark;
        r.modifiedFlag = false;
    });
    if (recordHistory) {
        rows.RecordHistory(false, text);
    }
    // Follows the row update so that the page finds the new texts and flags.
    pages.SenderRowChecked(n, force);
    return !row.unresolvedFlag;
}

bool CheckRowAddress(int n, bool forced, ContextImage& image, CnxRows& rows, bool recordHistory,
                     CnxPageServices& pages, const AddressResolver& resolver) {
    if (n < 0 || n >= kCnxCount) {
        return false;
    }
    ReceiverRow row = rows.Receiver(n);
    if (!row.modifiedFlag && !forced) {
        return !row.unresolvedFlag;
    }
    CnxParameters& record = image.ReceiverCnx[n];
    CopyText(record.address, "");
    const std::int32_t v = record.protocol == kProtocolSctp ? kIpVersion4 : record.ipVersion;
    std::string text = row.addressText.substr(0, kAddressTextLimit);
    std::string summary = RowNumberLine(n);
    const char* interfaceLead = " \nSelected Interface: ";
    if (text.empty()) {
        // The row now holds the reserved word, so a later forced check takes the next branch and
        // accepts it, although this one returns false.
        text = "ANY_ADDRESS";
        CopyText(record.address, text);
        summary +=
            std::string("IP Address or Host Name: NO_ADDRESS\nIP Address after resolution: Unspecified\n"
                        "IP Version: ") +
            VersionWord(v, "Unknown");
        interfaceLead = "\nSelected Interface: ";
        record.ipv6Destination = 0;
        // Stays refused until the address is checked again.
        row.unresolvedFlag = true;
        row.invalidMark = false;
        if (n == 0) {
            rows.receiverFirstRowUsable = true;
        }
    } else if (text == "ANY_ADDRESS") {
        CopyText(record.address, text);
        record.ipv6Destination = 0;
        // Only an explicit version 6 listens on IPv6; IPv4 and "either" both end up as IPv4 in the
        // tooltip, with ipv6Destination at 0.
        if (v == kIpVersion6) {
            summary += "IP Address or Host Name: ANY_ADDRESS \nIP Address after resolution: ::0 (IPv6)\n"
                       "IP Version: IPv6";
            record.ipv6Destination = 1;
        } else {
            summary += std::string("IP Address or Host Name: ANY_ADDRESS \nIP Address after resolution: "
                                   "255.255.255.255 (IPv4)\nIP Version: ") +
                       (v == kIpVersion4 ? "IPv4" : "IPv4 automatically selected");
        }
        row.unresolvedFlag = false;
        row.invalidMark = false;
        if (n == 0) {
            rows.receiverFirstRowUsable = true;
        }
    } else {
        ResolvedAddress address;
        std::string resolution;
        const bool resolved =
            ResolveAddress(text, PortForResolution(row.portText), true, &address, &resolution, v, resolver);
        // The typed text is kept either way, so a failed check loses nothing.
        CopyText(record.address, text);
        if (resolved) {
            summary += "IP Address or Host Name: " + text + "\n" + resolution;
            ApplyKind(record, ClassifyDestination(address));
            row.unresolvedFlag = false;
            row.invalidMark = false;
        } else {
            summary += std::string("IP Address or Host Name: Invalid Source IP Address or Host Name\n"
                                   "IP Address after resolution: Undefined\nIP Version: ") +
                       VersionWord(v, "Unknown");
            row.unresolvedFlag = true;
            row.invalidMark = true;
        }
        if (n == 0) {
            // Here an address that fails to resolve makes the first row unusable, while the two
            // branches above leave it usable.
            rows.receiverFirstRowUsable = resolved;
        }
    }
    // The interface goes in before the limit is applied, so an overlong tooltip loses its end, the
    // interface text, first.
    summary = LimitTooltip(summary + interfaceLead + InterfacePart(record));
    // One flag covers all receiver rows, unlike the sender side, which asks for the state of the
    // single connection.
    const std::string interfaceTooltip = rows.receivingStarted ? summary : InterfaceButtonTooltip(n, summary);
    rows.UpdateReceiver(n, [&](ReceiverRow& r) {
        r.addressText = text;
        r.tooltipText = summary;
        r.interfaceTooltip = interfaceTooltip;
        r.unresolvedFlag = row.unresolvedFlag;
        r.invalidMark = row.invalidMark;
        r.modifiedFlag = false;
    });
    if (recordHistory) {
        rows.RecordHistory(true, text);
    }
    pages.ReceiverRowChecked(n, forced);
    return !row.unresolvedFlag;
}

void LoadRowFromRecord(bool receiver, int n, const ContextImage& image, CnxRows& rows) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    if (!receiver) {
        const CnxParameters& record = image.SenderCnx[n];
        rows.UpdateSender(n, [&](SenderRow& r) {
            r.suppressCompletion = true;
            r.addressText = TextString(record.address);
            r.portText = std::to_string(record.port);
            // Without this an unforced check would return the result of the previous address.
            r.modifiedFlag = true;
        });
        return;
    }
    const CnxParameters& record = image.ReceiverCnx[n];
    rows.UpdateReceiver(n, [&](ReceiverRow& r) {
        r.suppressCompletion = true;
        r.addressText = TextString(record.address);
        r.portText = std::to_string(record.port);
        // A protocol or mode the lists do not offer leaves them without a selection.
        r.protocolSelection = record.protocol == kProtocolTcp    ? kRowTcp
                              : record.protocol == kProtocolUdp  ? kRowUdp
                              : record.protocol == kProtocolSctp ? kRowSctp
                                                                 : -1;
        // The mode number doubles as the list position, which works because the modes run from 0
        // to 5 without gaps.
        r.modeSelection = record.receiverMode >= kReceiverAbsorber && record.receiverMode <= kReceiverDisable
                              ? record.receiverMode
                              : -1;
        // The unresolved and invalid flags still describe the old address until the next check
        // replaces them.
        r.modifiedFlag = true;
    });
}

} // namespace ondara
