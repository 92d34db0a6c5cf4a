#pragma once

// The connection interface dialog and its multihomed-address picker without their widgets: the
// interface list, the IP-version choice, the address of a multihomed interface, the source port
// and the summary of the connection's address parameters, for one sender or receiver row. OK
// writes the record and the row's interface values. Both sides open it.

#include "main_program/core/address.h"
#include "main_program/core/context_image.h"
#include "main_program/core/interface_list.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondara {

inline constexpr const char* kSourcePortBySystem = "assigned by system TCP/IP stack";

enum class IpVersionChoice : std::int32_t { IPv4Only = 0, IPv6Only = 1, Automatic = 2 };

// What the dialog's controls show.
struct ConfigCnxView {
    std::string caption;

    std::vector<std::string> interfaces; // item i shows entry i
    int selected = -1;
    bool interfaceListEnabled = true; // the list and its group box

    IpVersionChoice ipVersion = IpVersionChoice::Automatic;
    bool ipVersionEnabled = true; // the group box, its three radios and its two explanations

    std::string addressLabel = "IPv4 Address selected: ";
    std::string selectedAddress;
    bool addressSelectionEnabled = false; // "Select IP Address", the label, the value, the group

    bool sourcePortTicked = false;
    std::string sourcePortText;
    bool sourcePortEditEnabled = false;
    bool sourcePortEnabled = true; // the check box, the label, the value and the group box
    std::string sourcePortValue = kSourcePortBySystem;

    // "Current Parameters of this Connection".
    std::string hostName;
    std::string resolvedAddress;
    std::string ipProtocol;
    std::string selectedInterface;
};

// The row state the dialog reads at opening and writes at OK.
struct RowInterfaceValues {
    InterfaceBinding binding;
    IPv6Bytes ipv6Multicast{};
};

class ConfigCnxState final {
public:
    // cnx: 0..15. addressInvalid: the row's address is unusable (its unresolved flag). interfaces:
    // where the list comes from. ipv6Available: the program's switch, which the interface list
    // brings up to date. osClass: the system class the default-interface rule asks for (7 here).
    ConfigCnxState(int cnx, CnxParameters& record, RowInterfaceValues& row, bool addressInvalid,
                   InterfaceSource& interfaces, std::atomic<bool>& ipv6Available, int osClass = 7,
                   const AddressResolver& resolver = SystemResolver());
    ConfigCnxState(const ConfigCnxState&) = delete;
    ConfigCnxState& operator=(const ConfigCnxState&) = delete;
    ~ConfigCnxState();

    void Open();
    const ConfigCnxView& View() const { return m_view; }
    bool IsReceiver() const { return m_record.isReceiverRecord != 0; }

    void OnSelchangeInterface(int index);
    void OnIpVersion(IpVersionChoice choice);
    void OnSourcePortCheck(bool ticked);
    // Typing in the source-port edit; the value shown beside it does not follow.
    void OnSourcePortText(const std::string& text) { m_view.sourcePortText = text; }

    // "Select IP Address": the picker works on the selected entry of the dialog's own table.
    InterfaceEntry* SelectedEntry();
    bool PickerInIPv6Mode() const { return m_view.ipVersion == IpVersionChoice::IPv6Only; }
    // The picker closed; after OK the list item shows the entry's new address.
    void AfterPicker(bool accepted);

    // Writes the record and the row; the caller ends the dialog.
    void OnOK();
    std::string HelpKey() const;

    // The text of the default item.
    static std::string DefaultInterfaceText(bool ipv6Available);

private:
    void ShowCurrentParameters();
    void UpdateAddressSelection();
    void ShowSelectedAddress(bool enable, int s);
    void EnableIPVersionChoice(bool enable, bool forceIPv6 = false, bool forceIPv4 = false);
    void EnableSourcePort(bool enable);
    void SetSourcePortChecked(bool ticked);
    void ShowSourcePort();
    std::string VersionText() const;
    const InterfaceEntry* Entry(int s) const;

    int m_cnx;
    CnxParameters& m_record;
    RowInterfaceValues& m_row;
    bool m_addressInvalid;
    InterfaceSource& m_interfaces;
    std::atomic<bool>& m_ipv6Available;
    int m_osClass;
    const AddressResolver& m_resolver;
    std::unique_ptr<InterfaceTable> m_table;
    std::optional<ResolvedAddress> m_resolution;
    std::string m_defaultText;
    ConfigCnxView m_view;
};

// The source-port value the edit's range accepts: 1..65535.
bool SourcePortInRange(const std::string& text);

// The multihomed-address picker.
struct IpAddressPickerView {
    std::string caption;
    std::string listLabel;
    std::string groupText;
    std::vector<std::string> addresses;
    int selected = -1; // the entry's current address, -1 when none matches
};
IpAddressPickerView MakeIpAddressPicker(const InterfaceEntry& entry, bool ipv6Mode);
// OK with item `index` selected (-1: none, nothing changes).
void ApplyIpAddressPick(InterfaceEntry& entry, bool ipv6Mode, int index);

} // namespace ondara
