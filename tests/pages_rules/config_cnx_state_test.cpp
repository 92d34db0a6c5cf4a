/*
 * Drives the source address dialog of one connection without a window: a test fills a connection
 * record, opens a ConfigCnxState on it, sends it the user's choices and reads the texts and
 * enabled flags from its view. Choices stay in the state until OnOK, which writes the interface
 * text, IP version and source port to the record and the chosen addresses to the row's binding.
 * Picking one of several addresses takes two calls, ApplyIpAddressPick on the selected entry and
 * then AfterPicker on the state. Interfaces and name resolution are supplied by the tests, so the
 * expected texts do not depend on the machine.
 */
#include "main_program/pages/config_cnx_state.h"

#include "common/text_field.h"
#include "tests/pages_rules/pages_fixture.h"

#include <gtest/gtest.h>

#include <atomic>

namespace ondara {
namespace {

using test::Address4;
using test::Address6;
using test::FakeInterfaces;
using test::MakeImage;
using test::NoDnsResolver;
using test::V4;
using test::V6;

// Text of list item 0 while the interface source has IPv6. It also serves as the summary text when
// no list could be read.
constexpr const char* kDefaultWithIPv6 = "Default: Interface chosen by the system (IPv4 and IPv6 available)";

// The loopback is not listed and item 0 is the system's choice, so eth0, eth1 and eth2 are items
// 1, 2 and 3, and an interface added by a test becomes item 4. These positions differ from the
// interface indices given to Add: eth1 is item 2 but has index 3.
class ConfigCnxTest : public testing::Test {
protected:
    ConfigCnxTest() {
        interfaces.Add("lo", 1, {Address4("127.0.0.1"), Address6("::1")}).loopback = true;
        interfaces.Add("eth0", 2, {Address4("192.168.10.5")});
        // The only interface here with two addresses of one family, which the address picker
        // needs; eth2 has one of each family and eth0 has IPv4 alone.
        interfaces.Add("eth1", 3, {Address4("10.0.0.1"), Address4("10.0.0.2"), Address6("fe80::1")});
        interfaces.Add("eth2", 4, {Address4("172.16.0.9"), Address6("fe80::9")});
        for (CnxParameters& record : image->SenderCnx) {
            record.sourcePort = 1024;
        }
    }

    // Counts from 0, so Sender(4) is the connection shown as #05.
    CnxParameters& Sender(int n) { return image->SenderCnx[n]; }

    // The row number is fixed at 4, so callers pass record 4 of the senders or the receivers. No
    // argument says which side it is: the state tells that from the record itself. The record must
    // outlive the returned state, because OnOK writes to it.
    std::unique_ptr<ConfigCnxState> Open(CnxParameters& record, bool addressInvalid = false,
                                         int osClass = 7) {
        auto state =
            std::make_unique<ConfigCnxState>(4, record, row, addressInvalid, interfaces, machineHasIPv6, osClass,
                                             NoDnsResolver());
        state->Open();
        return state;
    }

    FakeInterfaces interfaces;
    std::unique_ptr<ContextImage> image = MakeImage();
    // Shared by the dialogs a test opens through Open, so what one of them stores with OnOK is
    // there for the next.
    RowInterfaceValues row;
    std::atomic<bool> machineHasIPv6{true};
};

TEST_F(ConfigCnxTest, ASenderWithoutAddressShowsItsDefaults) {
    auto state = Open(Sender(4));
    const ConfigCnxView& v = state->View();
    EXPECT_EQ(v.caption,
              "Ondara V2 Vareveze - Source IP Address and IP Version selection for connection #05");
    EXPECT_EQ(v.interfaces,
              (std::vector<std::string>{kDefaultWithIPv6, "eth0 (IPv4 Address: 192.168.10.5)",
                                        "eth1 (IPv4 Address: 10.0.0.1 - IPv6 Address: fe80::1)",
                                        "eth2 (IPv4 Address: 172.16.0.9 - IPv6 Address: fe80::9)"}));
    // Without a stored interface the dialog starts on the system's choice, which has no address of
    // its own to pick; the address is therefore blank and its selection disabled.
    EXPECT_EQ(v.selected, 0);
    EXPECT_TRUE(v.interfaceListEnabled);
    EXPECT_EQ(v.ipVersion, IpVersionChoice::Automatic);
    EXPECT_TRUE(v.ipVersionEnabled);
    EXPECT_EQ(v.hostName, "NO_ADDRESS");
    EXPECT_EQ(v.resolvedAddress, "Unspecified");
    EXPECT_EQ(v.ipProtocol, "Unknown");
    EXPECT_EQ(v.selectedInterface, kDefaultWithIPv6);
    EXPECT_EQ(v.selectedAddress, " ");
    EXPECT_FALSE(v.addressSelectionEnabled);
    EXPECT_FALSE(v.sourcePortTicked);
    // The edit field keeps the stored port although the box is not ticked, while the summary value
    // below names the system's choice.
    EXPECT_EQ(v.sourcePortText, "1024");
    EXPECT_FALSE(v.sourcePortEditEnabled);
    EXPECT_TRUE(v.sourcePortEnabled);
    EXPECT_EQ(v.sourcePortValue, kSourcePortBySystem);
    EXPECT_EQ(state->HelpKey(), "HELP-PARAMCNX-SENDER");
}

TEST_F(ConfigCnxTest, AReceiverOnAnyAddressAndItsSourcePort) {
    CnxParameters& r = image->ReceiverCnx[4];
    r.ipVersion = kIpVersion6;
    r.useSourcePort = 1;
    r.sourcePort = 4000;
    auto state = Open(r);
    const ConfigCnxView& v = state->View();
    EXPECT_EQ(v.caption, "Ondara V2 Vareveze - Local IP Address and IP Version selection for connection #05");
    EXPECT_EQ(v.ipVersion, IpVersionChoice::IPv6Only);
    EXPECT_EQ(v.resolvedAddress, "::0 (IPv6)");
    EXPECT_EQ(v.ipProtocol, "IPv6");
    EXPECT_EQ(v.hostName, "ANY_ADDRESS");
    // Shown, but not a receiver's to change.
    EXPECT_TRUE(v.sourcePortTicked);
    EXPECT_EQ(v.sourcePortText, "4000");
    EXPECT_FALSE(v.sourcePortEditEnabled);
    EXPECT_FALSE(v.sourcePortEnabled);
    EXPECT_EQ(v.sourcePortValue, "");
    // Confirming must not clear what the disabled controls show: 1 and 4000 stay in the record. An
    // ICMP sender row differs, as its flag is reset by OnOK.
    state->OnOK();
    EXPECT_EQ(r.useSourcePort, 1);
    EXPECT_EQ(r.sourcePort, 4000);
    EXPECT_EQ(state->HelpKey(), "HELP-PARAMCNX-RECEIVER");

    r.ipVersion = kIpVersion4;
    // Each version is checked in a new dialog that is never confirmed, so the record keeps the
    // version the test wrote.
    EXPECT_EQ(Open(r)->View().resolvedAddress, "255.255.255.255 (IPv4)");
    r.ipVersion = kIpVersionEither;
    EXPECT_EQ(Open(r)->View().ipProtocol, "IPv4 automatically selected");
    // An address the row marks invalid is named so, whatever resolves.
    CopyText(r.address, "127.0.0.1");
    auto invalid = Open(r, true);
    EXPECT_EQ(invalid->View().hostName, "Invalid Source IP Address or Host Name");
    EXPECT_EQ(invalid->View().resolvedAddress, "Unspecified");
}

TEST_F(ConfigCnxTest, WithoutIPv6TheDefaultItemSaysSo) {
    // The test leaves machineHasIPv6 at true; the change in the interface source is enough to drop
    // IPv6 from the default item.
    interfaces.ipv6 = false;
    auto state = Open(Sender(4));
    EXPECT_EQ(state->View().interfaces[0], "Default: Interface chosen by the system (IPv4)");
    EXPECT_EQ(state->View().selectedInterface, "Default: Interface chosen by the system (IPv4)");
    // The default entry has no IPv6: the choice is forced to IPv4 and greyed.
    EXPECT_EQ(state->View().ipVersion, IpVersionChoice::IPv4Only);
    EXPECT_FALSE(state->View().ipVersionEnabled);
}

TEST_F(ConfigCnxTest, TheAddressPickerIsOfferedOnlyForSeveralAddressesOfTheFamily) {
    auto state = Open(Sender(4));
    // One IPv4 and one IPv6 address: nothing to pick.
    state->OnSelchangeInterface(3);
    EXPECT_EQ(state->View().selectedInterface, "eth2 (IPv4 Address: 172.16.0.9 - IPv6 Address: fe80::9)");
    EXPECT_FALSE(state->View().addressSelectionEnabled);
    EXPECT_EQ(state->View().selectedAddress, "172.16.0.9");
    EXPECT_TRUE(state->View().ipVersionEnabled);
    // Two IPv4 addresses with "Use IPv4 only".
    state->OnSelchangeInterface(2);
    // The picker is offered per family. eth1 has two IPv4 addresses and one IPv6 address, so
    // IPv4Only enables the selection and IPv6Only, further down, disables it again.
    state->OnIpVersion(IpVersionChoice::IPv4Only);
    EXPECT_TRUE(state->View().addressSelectionEnabled);
    EXPECT_EQ(state->View().addressLabel, "IPv4 Address selected:");
    EXPECT_EQ(state->View().selectedAddress, "10.0.0.1");
    const IpAddressPickerView picker =
        MakeIpAddressPicker(*state->SelectedEntry(), state->PickerInIPv6Mode());
    EXPECT_EQ(picker.caption, "Ondara V2 Vareveze - Select an IPv4 Address for this Multihomed Interface");
    EXPECT_EQ(picker.listLabel, "IPv4 Addresses:");
    EXPECT_EQ(picker.groupText, "Select an IPv4 Address");
    EXPECT_EQ(picker.addresses, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(picker.selected, 0);
    // IPv6 only: one IPv6 address, nothing to pick.
    state->OnIpVersion(IpVersionChoice::IPv6Only);
    EXPECT_EQ(state->View().addressLabel, "IPv6 Address selected:");
    EXPECT_EQ(state->View().selectedAddress, "fe80::1");
    EXPECT_FALSE(state->View().addressSelectionEnabled);
}

TEST_F(ConfigCnxTest, APickedAddressRenamesTheItemAndOkCopiesItIntoTheRow) {
    auto state = Open(Sender(4));
    state->OnSelchangeInterface(2);
    state->OnIpVersion(IpVersionChoice::IPv4Only);
    InterfaceEntry* entry = state->SelectedEntry();
    // Stops the test here on null, because the entry is dereferenced in the next step.
    ASSERT_NE(entry, nullptr);
    // Changes the entry itself: false selects the IPv4 list and position 1 is 10.0.0.2. The
    // state's texts are checked only after AfterPicker(true), which brings them in line with the
    // entry.
    ApplyIpAddressPick(*entry, false, 1);
    state->AfterPicker(true);
    const std::string text = "eth1 (IPv4 Address: 10.0.0.2 - IPv6 Address: fe80::1)";
    EXPECT_EQ(state->View().interfaces[2], text);
    EXPECT_EQ(state->View().selectedInterface, text);
    EXPECT_EQ(state->View().selectedAddress, "10.0.0.2");
    // The picker's other answer: nothing changes.
    ApplyIpAddressPick(*entry, false, -1);
    state->AfterPicker(false);
    EXPECT_EQ(state->View().interfaces[2], text);

    state->OnOK();
    EXPECT_EQ(TextOf(Sender(4).interfaceText), text);
    EXPECT_EQ(Sender(4).ipVersion, kIpVersion4);
    // The binding takes both families of the entry, although the version is IPv4 only.
    EXPECT_EQ(row.binding.ipv4Address, V4("10.0.0.2"));
    EXPECT_EQ(row.binding.ipv6Address, V6("fe80::1"));
    // A link-local address is only meaningful together with its interface, so eth1's index, 3, is
    // stored with fe80::1 and also as the link zone. It is the interface index, not the list
    // position 2.
    EXPECT_EQ(row.binding.ipv6IfIndex, 3u);
    EXPECT_EQ(row.binding.zoneIndices[kZoneLink], 3u);
    EXPECT_EQ(Sender(4).useSourcePort, 0);

    // The stored interface is found again at the next opening, with its picked address.
    auto again = Open(Sender(4));
    EXPECT_EQ(again->View().selected, 2);
    EXPECT_EQ(again->View().interfaces[2], text);
}

TEST_F(ConfigCnxTest, IPv6PickerListsTheLinkLocalAddresses) {
    // Two link-local addresses and a global one: the picker is expected to list only the first
    // two.
    interfaces.Add("eth3", 5, {Address6("fe80::a"), Address6("fe80::b"), Address6("2001:db8::1")});
    auto state = Open(Sender(4));
    state->OnSelchangeInterface(4);
    EXPECT_EQ(state->View().ipVersion, IpVersionChoice::IPv6Only); // an IPv6-only interface
    EXPECT_FALSE(state->View().ipVersionEnabled);
    // The address choice was decided before the version was forced: it follows at the next choice.
    EXPECT_FALSE(state->View().addressSelectionEnabled);
    // By this second call the version is already IPv6Only, so the two link-local addresses make
    // the selection available.
    state->OnSelchangeInterface(4);
    EXPECT_TRUE(state->View().addressSelectionEnabled);
    const IpAddressPickerView picker = MakeIpAddressPicker(*state->SelectedEntry(), true);
    EXPECT_EQ(picker.caption, "Ondara V2 Vareveze - Select an IPv6 Address for this Multihomed Interface");
    EXPECT_EQ(picker.addresses, (std::vector<std::string>{"fe80::a", "fe80::b"}));
    EXPECT_EQ(picker.selected, 0);
    // The position counts within the picker's own list, so 1 is fe80::b; true selects the IPv6
    // list.
    ApplyIpAddressPick(*state->SelectedEntry(), true, 1);
    state->AfterPicker(true);
    EXPECT_EQ(state->View().interfaces[4], "eth3 (IPv6 Address: fe80::b)");
    state->OnOK();
    EXPECT_EQ(row.binding.ipv6Address, V6("fe80::b"));
    // The version forced by the interface is stored as if the user had chosen it.
    EXPECT_EQ(Sender(4).ipVersion, kIpVersion6);
}

TEST_F(ConfigCnxTest, TheDefaultItemSwitchesToIPv4OnlyOnTheNewerSystemClasses) {
    Sender(4).ipVersion = kIpVersion6;
    auto state = Open(Sender(4));
    EXPECT_EQ(state->View().ipVersion, IpVersionChoice::IPv6Only);
    // Opening keeps the stored IPv6 only; it is the selection event that switches the version,
    // even though item 0 was already selected. The version controls stay enabled, unlike when the
    // interface lacks a family.
    state->OnSelchangeInterface(0);
    EXPECT_EQ(state->View().ipVersion, IpVersionChoice::IPv4Only);
    EXPECT_TRUE(state->View().ipVersionEnabled);

    Sender(4).ipVersion = kIpVersion6;
    // With system class 4 in place of the default 7, the same event leaves IPv6 only as it is.
    auto older = Open(Sender(4), false, 4);
    older->OnSelchangeInterface(0);
    EXPECT_EQ(older->View().ipVersion, IpVersionChoice::IPv6Only);
}

TEST_F(ConfigCnxTest, SourcePortOfASenderRow) {
    Sender(4).useSourcePort = 1;
    Sender(4).sourcePort = 5555;
    auto state = Open(Sender(4));
    EXPECT_TRUE(state->View().sourcePortTicked);
    EXPECT_TRUE(state->View().sourcePortEditEnabled);
    EXPECT_EQ(state->View().sourcePortValue, "5555");
    // Typing does not change the value shown; unticking shows the system's choice.
    state->OnSourcePortText("6000");
    EXPECT_EQ(state->View().sourcePortValue, "5555");
    state->OnSourcePortCheck(false);
    EXPECT_FALSE(state->View().sourcePortEditEnabled);
    EXPECT_EQ(state->View().sourcePortValue, kSourcePortBySystem);
    // With the box unticked, OnOK clears the flag and drops the typed 6000; the record keeps its
    // earlier port, 5555.
    state->OnOK();
    EXPECT_EQ(Sender(4).useSourcePort, 0);
    EXPECT_EQ(Sender(4).sourcePort, 5555);

    // Stored as typed: the engine refuses what is out of range.
    auto ticked = Open(Sender(4));
    ticked->OnSourcePortCheck(true);
    // 70000 exceeds the largest port, 65535, and must come back unchanged, so the record's field
    // has to be wider than 16 bits.
    ticked->OnSourcePortText("70000");
    ticked->OnOK();
    EXPECT_EQ(Sender(4).useSourcePort, 1);
    EXPECT_EQ(Sender(4).sourcePort, 70000);

    // An out-of-range port at opening is shown as the system's choice.
    Sender(4).sourcePort = 0;
    // The flag is still 1 from the dialog confirmed above, so it is the port 0, not an unticked
    // box, that brings up the system's choice.
    EXPECT_EQ(Open(Sender(4))->View().sourcePortValue, kSourcePortBySystem);
    // The range is 1 to 65535 inclusive, and the whole text has to be a number: "12a" is refused
    // although it starts with digits.
    EXPECT_TRUE(SourcePortInRange("1"));
    EXPECT_TRUE(SourcePortInRange("65535"));
    EXPECT_FALSE(SourcePortInRange("65536"));
    EXPECT_FALSE(SourcePortInRange(""));
    EXPECT_FALSE(SourcePortInRange("12a"));
}

TEST_F(ConfigCnxTest, AnIcmpRowHasNoSourcePort) {
    Sender(4).protocol = kProtocolIcmp;
    // Set beforehand so that the unticked box below must come from the protocol; OnOK then writes
    // that 0 back to the record.
    Sender(4).useSourcePort = 1;
    auto state = Open(Sender(4));
    EXPECT_FALSE(state->View().sourcePortEnabled);
    EXPECT_FALSE(state->View().sourcePortEditEnabled);
    EXPECT_FALSE(state->View().sourcePortTicked);
    EXPECT_EQ(state->View().sourcePortValue, "");
    state->OnOK();
    EXPECT_EQ(Sender(4).useSourcePort, 0);
}

TEST_F(ConfigCnxTest, NoInterfaceListLeavesTheDialogWithTheSystemsChoice) {
    interfaces.fail = true;
    // The record and the binding start with an earlier choice, so the checks after OnOK prove that
    // it was cleared and not merely absent.
    Sender(4).ipVersion = kIpVersion6;
    CopyText(Sender(4).interfaceText, "eth0 (IPv4 Address: 192.168.10.5)");
    row.binding.ipv4Address = V4("192.168.10.5");
    row.binding.ipv6IfIndex = 2;
    auto state = Open(Sender(4));
    const ConfigCnxView& v = state->View();
    EXPECT_TRUE(v.interfaces.empty());
    // -1 stands for no list at all, unlike the single default item of the next test, which is
    // selected as 0.
    EXPECT_EQ(v.selected, -1);
    EXPECT_FALSE(v.interfaceListEnabled);
    EXPECT_EQ(v.ipVersion, IpVersionChoice::Automatic);
    EXPECT_FALSE(v.ipVersionEnabled);
    EXPECT_FALSE(v.addressSelectionEnabled);
    EXPECT_EQ(v.selectedInterface, kDefaultWithIPv6);
    state->OnOK();
    // Confirming without a list replaces the stored IPv6 with the automatic choice, in line with
    // what the view shows.
    EXPECT_EQ(Sender(4).ipVersion, kIpVersionEither);
    EXPECT_EQ(TextOf(Sender(4).interfaceText), "Undefined");
    EXPECT_EQ(row.binding.ipv4Address, 0u);
    EXPECT_EQ(row.binding.ipv6IfIndex, 0u);
}

TEST_F(ConfigCnxTest, OnlyTheDefaultInterfaceIsListedDisabled) {
    // Relies on the loopback having been added first by the fixture; eth0, eth1 and eth2 are
    // dropped.
    interfaces.interfaces.resize(1);                  // the loopback only ...
    interfaces.Add("eth9", 9, {Address4("0.0.0.0")}); // ... and an interface still without its address
    auto state = Open(Sender(4));
    EXPECT_EQ(state->View().interfaces, std::vector<std::string>{kDefaultWithIPv6});
    EXPECT_EQ(state->View().selected, 0);
    // With a single item there is nothing to choose, so the list is disabled although the item is
    // selected.
    EXPECT_FALSE(state->View().interfaceListEnabled);
    // The choice follows the default entry, which has both families here.
    EXPECT_TRUE(state->View().ipVersionEnabled);
}

TEST_F(ConfigCnxTest, TheAddressIsResolvedOnceWhileTheDialogIsOpen) {
    std::atomic<int> calls{0};
    // Counts the lookups and forwards them to the usual test resolver, whose release function is
    // kept so that each result is freed by its counterpart. The counter is captured by reference
    // and is therefore declared before the states that use the resolver.
    const AddressResolver counting{
        [&](const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
            ++calls;
            return NoDnsResolver().resolve(host, service, hints, result);
        },
        NoDnsResolver().release};
    CopyText(Sender(4).address, "127.0.0.1");
    // Built directly because the fixture's Open passes its own resolver.
    ConfigCnxState state(4, Sender(4), row, false, interfaces, machineHasIPv6, 7, counting);
    state.Open();
    EXPECT_EQ(state.View().resolvedAddress, "127.0.0.1");
    EXPECT_EQ(state.View().ipProtocol, "IPv4 automatically selected");
    EXPECT_EQ(state.View().hostName, "127.0.0.1");
    const int afterOpening = calls.load();
    // How many lookups opening takes is left free; the later checks compare against this count.
    EXPECT_GE(afterOpening, 1);
    state.OnIpVersion(IpVersionChoice::IPv6Only);
    EXPECT_EQ(state.View().ipProtocol, "IPv6");
    // The new version changes the protocol text only: the address found at opening is reused,
    // without another lookup.
    EXPECT_EQ(state.View().resolvedAddress, "127.0.0.1");
    EXPECT_EQ(calls.load(), afterOpening);

    // A failure is tried again at the next refresh.
    CopyText(Sender(5).address, "no.such.host");
    ConfigCnxState failing(5, Sender(5), row, false, interfaces, machineHasIPv6, 7, counting);
    failing.Open();
    EXPECT_EQ(failing.View().resolvedAddress, "Unspecified");
    EXPECT_EQ(failing.View().ipProtocol, "Unknown");
    EXPECT_EQ(failing.View().addressLabel, "IPv4 Address selected:");
    const int before = calls.load();
    // Any change that refreshes the view will do; this one repeats the automatic choice and must
    // still lead to a new lookup, since no result was kept.
    failing.OnIpVersion(IpVersionChoice::Automatic);
    EXPECT_GT(calls.load(), before);
}

TEST_F(ConfigCnxTest, InvalidSenderAddressIsNamedSo) {
    CopyText(Sender(4).address, "no.such.host");
    auto state = Open(Sender(4), true);
    // The sender's wording has no "Source", whereas a receiver with the same flag reads "Invalid
    // Source IP Address or Host Name".
    EXPECT_EQ(state->View().hostName, "Invalid IP Address or Host Name");
    EXPECT_EQ(state->View().resolvedAddress, "Unspecified");
}

} // namespace
} // namespace ondara
