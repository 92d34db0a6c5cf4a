/*
 * Holds the logic of the connection dialog without any widgets: a view of texts, flags and choices
 * that the dialog displays. Open fills an interface table and derives the view from it and from
 * the connection's record. The handlers change the view and recompute what depends on it, and OnOK
 * writes the result back to record and row. A row of the displayed list and a slot of the table
 * share one index, with row 0 for the default interface, and most methods rely on that. The free
 * functions at the end serve the address picker and the port check.
 */
#include "main_program/pages/config_cnx_state.h"
#include "main_program/core/context_state.h"

#include "common/text_field.h"
#include "main_program/pages/row_edit_commands.h"
#include "main_program/resources/strings.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace ondara {

namespace {

constexpr const char* kIPv4Selected = "IPv4 Address selected:";
constexpr const char* kIPv6Selected = "IPv6 Address selected:";

// Keeps a stored count within its fixed array: -3 becomes 0, and a count above the limit becomes
// the limit. Listing and applying an address use the same bound, so their indices agree.
int Bounded(std::int32_t count, int limit) {
    return std::clamp<std::int32_t>(count, 0, limit);
}

} // namespace

ConfigCnxState::ConfigCnxState(int cnx, CnxParameters& record, RowInterfaceValues& row, bool addressInvalid,
                               InterfaceSource& interfaces, std::atomic<bool>& ipv6Available, int osClass,
                               const AddressResolver& resolver)
    : m_cnx(cnx), m_record(record), m_row(row), m_addressInvalid(addressInvalid), m_interfaces(interfaces),
      m_ipv6Available(ipv6Available),
      m_osClass(osClass), m_resolver(resolver), m_table(std::make_unique<InterfaceTable>()) {
    // Zeroed slots have an empty text, which Open takes as the end of the list. Clearing by memset
    // requires that InterfaceTable stays a plain data type.
    std::memset(m_table.get(), 0, sizeof(InterfaceTable));
}

ConfigCnxState::~ConfigCnxState() = default;

// The dialog measures the text for true to set the width of its interface field, so that text
// should remain the longer of the two.
std::string ConfigCnxState::DefaultInterfaceText(bool ipv6) {
    return ipv6 ? "Default: Interface chosen by the system (IPv4 and IPv6 available)"
                : "Default: Interface chosen by the system (IPv4)";
}

// Gives null for -1 (nothing selected) and for an index past the table, so callers test the
// pointer instead of the index.
const InterfaceEntry* ConfigCnxState::Entry(int s) const {
    return s >= 0 && s < kInterfaceTableSize ? &m_table->entries[s] : nullptr;
}

InterfaceEntry* ConfigCnxState::SelectedEntry() {
    const int s = m_view.selected;
    return s >= 0 && s < kInterfaceTableSize ? &m_table->entries[s] : nullptr;
}

// Must run before the handlers, which need the table and the list it fills. The order inside
// counts as well: version and selected row come first, because the summary, the address and the
// version lock are derived from them.
void ConfigCnxState::Open() {
    switch (m_record.ipVersion) {
    case kIpVersion6:
        m_view.ipVersion = IpVersionChoice::IPv6Only;
        break;
    case kIpVersion4:
        m_view.ipVersion = IpVersionChoice::IPv4Only;
        break;
    default:
        m_view.ipVersion = IpVersionChoice::Automatic;
        break;
    }
    int found = BuildInterfaceList(m_interfaces, m_record, m_row.binding, m_table.get(), m_ipv6Available);
    // Read after BuildInterfaceList, which is handed the same flag, so that a change made there
    // shows in the text.
    m_defaultText = DefaultInterfaceText(m_ipv6Available.load());
    m_view.interfaces.clear();
    int listed = 0;
    // Exactly one text is added per slot until the first empty one, which keeps list rows and
    // table slots aligned. A result of -1 skips the loop and leaves the list empty.
    for (int i = 0; i < kInterfaceTableSize && found != -1; ++i) {
        const std::string_view text = TextOf(m_table->entries[i].text);
        if (text == kUndefinedInterface) {
            m_view.interfaces.push_back(m_defaultText);
        } else if (text.empty()) {
            // An index at or past the end falls back to the default row. With slots 0 to 2 filled,
            // the loop stops at i = 3, so a found of 5 becomes 0 while 2 is kept.
            if (found >= i) {
                found = 0;
            }
            break;
        } else {
            m_view.interfaces.emplace_back(text);
            ++listed;
        }
    }
    // The default row is not counted in listed. A table that holds nothing else therefore leaves
    // no choice, and the list is shown disabled.
    if (listed == 0) {
        found = -1;
    }
    if (found == -1) {
        m_view.selected = m_view.interfaces.empty() ? -1 : 0;
        m_view.interfaceListEnabled = false;
        // Replaces the version taken from the record by Automatic. If row 0 exists,
        // UpdateAddressSelection below may still set another one from that slot's address
        // families.
        EnableIPVersionChoice(false);
    } else {
        m_view.selected = found;
        m_view.interfaceListEnabled = true;
    }
    // Connections are counted from 0 inside and from 1 on screen, with two digits: m_cnx 0 is
    // shown as 01.
    m_view.caption =
        FormatText(IsReceiver() ? "Ondara V2 Vareveze - Local IP Address and IP Version selection for "
                                  "connection #%2.2d"
                                : "Ondara V2 Vareveze - Source IP Address and IP Version selection for "
                                  "connection #%2.2d",
                   m_cnx + 1);
    m_resolution.reset();
    ShowCurrentParameters();
    UpdateAddressSelection();
    // ICMP has no ports, so the port controls are switched off and the stored port is not loaded.
    if (m_record.protocol == kProtocolIcmp) {
        EnableSourcePort(false);
    } else {
        // The text has to be in the view before the box is ticked, because SetSourcePortChecked
        // copies it into the summary. It is loaded for an unticked box too, so ticking it later
        // offers the stored port.
        m_view.sourcePortText = std::to_string(m_record.sourcePort);
        EnableSourcePort(true);
        if (m_record.useSourcePort != 0) {
            SetSourcePortChecked(true);
            ShowSourcePort();
        } else {
            SetSourcePortChecked(false);
        }
    }
    // A receiver has no source port.
    if (IsReceiver()) {
        // Comes last so that it overrides whatever the protocol and the stored port set above.
        EnableSourcePort(false);
    }
}

// A fixed choice is named without any lookup. Automatic depends on the family of the resolved
// address and reads Unknown while there is none.
std::string ConfigCnxState::VersionText() const {
    switch (m_view.ipVersion) {
    case IpVersionChoice::IPv6Only:
        return "IPv6";
    case IpVersionChoice::IPv4Only:
        return "IPv4";
    case IpVersionChoice::Automatic:
        break;
    }
    if (!m_resolution) {
        return "Unknown";
    }
    return m_resolution->family == AF_INET6 ? "IPv6 automatically selected" : "IPv4 automatically selected";
}

// Fills the summary from the selected row, the version choice and the record's address. Two
// special words are handled without a lookup; another address is resolved right here, and the
// caller waits for the answer.
void ConfigCnxState::ShowCurrentParameters() {
    const int s = m_view.selected;
    m_view.selectedInterface = s >= 0 && s < static_cast<int>(m_view.interfaces.size())
                                   ? m_view.interfaces[static_cast<std::size_t>(s)]
                                   : m_defaultText;
    const std::string address = TextString(m_record.address);
    const std::string invalidText =
        IsReceiver() ? "Invalid Source IP Address or Host Name" : "Invalid IP Address or Host Name";
    if (address == "NO_ADDRESS") {
        m_view.resolvedAddress = "Unspecified";
        m_view.ipProtocol = VersionText();
        m_view.hostName = address;
        return;
    }
    if (address == "ANY_ADDRESS") {
        // No lookup can decide the family here, so an automatic choice counts as IPv4.
        if (m_view.ipVersion == IpVersionChoice::IPv6Only) {
            m_view.ipProtocol = "IPv6";
            m_view.resolvedAddress = "::0 (IPv6)";
        } else {
            m_view.ipProtocol =
                m_view.ipVersion == IpVersionChoice::IPv4Only ? "IPv4" : "IPv4 automatically selected";
            m_view.resolvedAddress = "255.255.255.255 (IPv4)";
        }
    } else {
        // Resolved once while the dialog is open; a failure is tried again at the next refresh.
        if (!m_resolution) {
            ResolvedAddress resolved;
            if (ResolveAddress(address, 2009, m_record.protocol == kProtocolTcp, &resolved, nullptr,
                               static_cast<std::int32_t>(m_view.ipVersion), m_resolver)) {
                m_resolution = resolved;
            }
        }
        // An address flagged invalid when the dialog opened is shown as Unspecified even if the
        // lookup now succeeds.
        if (!m_addressInvalid && m_resolution) {
            if (m_resolution->family == AF_INET6) {
                // Copied into a properly typed structure, as the generic address storage should
                // not be read through a pointer to another type.
                sockaddr_in6 in6;
                std::memcpy(&in6, &m_resolution->address, sizeof in6);
                m_view.resolvedAddress = FormatIPv6(in6.sin6_addr.s6_addr);
            } else {
                sockaddr_in in4;
                std::memcpy(&in4, &m_resolution->address, sizeof in4);
                m_view.resolvedAddress = FormatIPv4(in4.sin_addr.s_addr);
            }
        } else {
            m_view.resolvedAddress = "Unspecified";
        }
        m_view.ipProtocol = VersionText();
    }
    m_view.hostName = m_addressInvalid ? invalidText : address;
}

void ConfigCnxState::UpdateAddressSelection() {
    const int s = m_view.selected;
    // Has to come first: with an automatic version, the family used below is known only once the
    // address has been resolved.
    ShowCurrentParameters();
    const InterfaceEntry* entry = Entry(s);
    bool several = false;
    bool ipv6Label = false;
    switch (m_view.ipVersion) {
    case IpVersionChoice::IPv6Only:
        ipv6Label = true;
        break;
    case IpVersionChoice::IPv4Only:
        break;
    case IpVersionChoice::Automatic:
        ipv6Label = m_resolution && m_resolution->family == AF_INET6;
        break;
    }
    m_view.addressLabel = ipv6Label ? kIPv6Selected : kIPv4Selected;
    if (entry != nullptr) {
        // The picker is offered when the interface has several addresses of the family named by
        // the label; several of the other family do not count.
        several = (ipv6Label ? entry->severalIPv6 : entry->severalIPv4) != 0;
    }
    ShowSelectedAddress(several, s);
    if (entry == nullptr) {
        return; // no list: the choice stays as the opening left it
    }
    // The interface's families limit the choice: no IPv6 locks it to IPv4, both leave it to the
    // user, and IPv6 alone locks it to IPv6.
    if (entry->hasIPv6 == 0) {
        EnableIPVersionChoice(false, false, true);
    } else if (entry->hasIPv4 != 0) {
        EnableIPVersionChoice(true);
    } else {
        EnableIPVersionChoice(false, true, false);
    }
}

void ConfigCnxState::ShowSelectedAddress(bool enable, int s) {
    const InterfaceEntry* entry = Entry(s);
    // Row 0 leaves the interface to the system, so it has no address to show or to pick from.
    if (s <= 0 || entry == nullptr) {
        m_view.selectedAddress = " ";
        m_view.addressSelectionEnabled = false;
        return;
    }
    if (m_view.ipVersion == IpVersionChoice::IPv6Only || m_record.ipv6Destination != 0) {
        m_view.selectedAddress = FormatIPv6(entry->ipv6Address);
    } else {
        m_view.selectedAddress = FormatIPv4(entry->ipv4Address);
    }
    m_view.addressSelectionEnabled = enable;
}

// Enabling keeps the current version; disabling also overwrites it. IPv6 wins if both force flags
// are set, and Automatic is taken if neither is.
void ConfigCnxState::EnableIPVersionChoice(bool enable, bool forceIPv6, bool forceIPv4) {
    if (!enable) {
        m_view.ipVersion = forceIPv6   ? IpVersionChoice::IPv6Only
                           : forceIPv4 ? IpVersionChoice::IPv4Only
                                       : IpVersionChoice::Automatic;
    }
    m_view.ipVersionEnabled = enable;
}

void ConfigCnxState::OnSelchangeInterface(int index) {
    // Also drops the -1 of a list without a selection.
    if (index < 0 || index >= static_cast<int>(m_view.interfaces.size())) {
        return;
    }
    m_view.selected = index;
    if (index == 0 && (m_osClass == 6 || m_osClass == 7)) {
        m_view.ipVersion = IpVersionChoice::IPv4Only;
    }
    UpdateAddressSelection();
}

// The choice is not final: UpdateAddressSelection replaces it when the selected interface lacks
// one of the families.
void ConfigCnxState::OnIpVersion(IpVersionChoice choice) {
    m_view.ipVersion = choice;
    UpdateAddressSelection();
}

void ConfigCnxState::AfterPicker(bool accepted) {
    const int s = m_view.selected;
    InterfaceEntry* entry = SelectedEntry();
    if (accepted && entry != nullptr && s < static_cast<int>(m_view.interfaces.size())) {
        // The name part is copied out of the entry and joined with the new address, so the entry's
        // text can be overwritten below without reading from itself.
        const std::string text =
            InterfaceEntryText(InterfaceNamePart(std::string(TextOf(entry->text))), *entry);
        m_view.interfaces[static_cast<std::size_t>(s)] = text;
        ShowSelectedAddress(true, s);
        // The table's text is updated along with the list's because OnOK stores the table's text
        // in the record.
        CopyText(entry->text, text);
    }
    ShowCurrentParameters();
}

// Switching off also clears the summary value. Switching on leaves the value alone, so
// SetSourcePortChecked has to follow to fill it and to match the field to the tick.
void ConfigCnxState::EnableSourcePort(bool enable) {
    m_view.sourcePortEditEnabled = enable;
    m_view.sourcePortEnabled = enable;
    if (!enable) {
        m_view.sourcePortValue.clear();
    }
}

// Takes the text as it stands; the range test is left to ShowSourcePort.
void ConfigCnxState::SetSourcePortChecked(bool ticked) {
    m_view.sourcePortTicked = ticked;
    m_view.sourcePortEditEnabled = ticked;
    m_view.sourcePortValue = ticked ? m_view.sourcePortText : kSourcePortBySystem;
}

// With the box ticked, 8080 is shown as typed, while 70000 or an empty text shows that the system
// chooses the port. Unticked, nothing changes.
void ConfigCnxState::ShowSourcePort() {
    if (m_view.sourcePortTicked) {
        m_view.sourcePortValue =
            SourcePortInRange(m_view.sourcePortText) ? m_view.sourcePortText : kSourcePortBySystem;
    }
}

void ConfigCnxState::OnSourcePortCheck(bool ticked) {
    SetSourcePortChecked(ticked);
}

void ConfigCnxState::OnOK() {
    // The enumeration value is stored as it is, so it must equal the kIpVersion codes that Open
    // reads back.
    m_record.ipVersion = static_cast<std::int32_t>(m_view.ipVersion);
    const int s = m_view.selected;
    const InterfaceEntry* entry = Entry(s);
    if (entry != nullptr) {
        m_row.binding.ipv6IfIndex = entry->ipv6IfIndex;
        CopyText(m_record.interfaceText, TextOf(entry->text));
    } else {
        m_row.binding.ipv6IfIndex = 0;
        CopyText(m_record.interfaceText, kUndefinedInterface);
    }
    if (s <= 0 || entry == nullptr) {
        // An address of 0 binds to no particular interface, which matches the default row.
        m_row.binding.ipv4Address = 0;
    } else {
        // Just the families the interface has are written; the IPv6 address goes together with its
        // zone indices and multicast data.
        if (entry->hasIPv4 != 0) {
            m_row.binding.ipv4Address = entry->ipv4Address;
        }
        if (entry->hasIPv6 != 0) {
            std::copy(std::begin(entry->zoneIndices), std::end(entry->zoneIndices),
                      std::begin(m_row.binding.zoneIndices));
            m_row.ipv6Multicast = entry->ipv6Multicast;
            m_row.binding.ipv6Address = entry->ipv6Address;
        }
    }
    // A receiver row's source-port values stay as they are.
    if (!IsReceiver()) {
        // Unticking clears the flag but leaves the port number in the record, so the next opening
        // can offer it again.
        if (m_view.sourcePortTicked) {
            m_record.useSourcePort = 1;
            m_record.sourcePort = LeadingPortNumber(m_view.sourcePortText);
        } else {
            m_record.useSourcePort = 0;
        }
    }
}

std::string ConfigCnxState::HelpKey() const {
    return IsReceiver() ? "HELP-PARAMCNX-RECEIVER" : "HELP-PARAMCNX-SENDER";
}

// Requires digits throughout, so an empty text, a sign, a blank or a trailing letter fails before
// the number is read. Both limits are included: 1 and 65535 pass, 0 does not.
bool SourcePortInRange(const std::string& text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const std::int32_t value = LeadingPortNumber(text);
    return value >= 1 && value <= 65535;
}

// Lists the addresses in the order of the entry's array, because the chosen row is later used as
// an index into it. The first address equal to the current one is preselected; without a match,
// selected keeps its initial value.
IpAddressPickerView MakeIpAddressPicker(const InterfaceEntry& entry, bool ipv6Mode) {
    IpAddressPickerView view;
    if (ipv6Mode) {
        view.caption = "Ondara V2 Vareveze - Select an IPv6 Address for this Multihomed Interface";
        view.listLabel = "IPv6 Addresses:";
        view.groupText = "Select an IPv6 Address";
        const int count = Bounded(entry.ipv6Count, kMaxIPv6Addresses);
        for (int i = 0; i < count; ++i) {
            view.addresses.push_back(FormatIPv6(entry.ipv6Addresses[i]));
            if (view.selected < 0 && entry.ipv6Addresses[i] == entry.ipv6Address) {
                view.selected = i;
            }
        }
        return view;
    }
    view.caption = "Ondara V2 Vareveze - Select an IPv4 Address for this Multihomed Interface";
    view.listLabel = "IPv4 Addresses:";
    view.groupText = "Select an IPv4 Address";
    const int count = Bounded(entry.ipv4Count, kMaxIPv4Texts);
    for (int i = 0; i < count; ++i) {
        const std::string text(TextOf(entry.ipv4Texts[i]));
        view.addresses.push_back(text);
        // IPv4 addresses are listed as texts but the current one is a number, so the text is
        // parsed for the comparison.
        if (view.selected < 0 && ParseIPv4(text) == entry.ipv4Address) {
            view.selected = i;
        }
    }
    return view;
}

// Takes an index from the list made by MakeIpAddressPicker, in the same mode. An index outside
// that list changes nothing. The entry's text still shows the former address afterwards, until
// AfterPicker rebuilds it.
void ApplyIpAddressPick(InterfaceEntry& entry, bool ipv6Mode, int index) {
    if (index < 0) {
        return;
    }
    if (ipv6Mode) {
        if (index < Bounded(entry.ipv6Count, kMaxIPv6Addresses)) {
            entry.ipv6Address = entry.ipv6Addresses[index];
        }
    } else if (index < Bounded(entry.ipv4Count, kMaxIPv4Texts)) {
        entry.ipv4Address = ParseIPv4(TextOf(entry.ipv4Texts[index]));
    }
}

} // namespace ondara
