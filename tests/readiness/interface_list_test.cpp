/*
 * Checks how the machine's network interfaces become the list a user picks from, and how a
 * connection's saved choice is found in it again. Fakes supply the interfaces; building the list
 * returns the index of the matching entry, 0 for "Undefined" or -1 when there is no list. The same
 * call also updates the record's text and IP version and the row's binding, so tests look at all
 * of them. The saved text is matched first, then the interface name together with the bound
 * address. Later tests cover the size limits, switching the address an entry shows, and refreshing
 * one connection.
 */
#include "main_program/core/interface_list.h"

#include "common/text_field.h"
#include "main_program/core/address.h"
#include "main_program/core/context_state.h"
#include "tests/readiness/cnx_fixture.h"
#include "tests/support/fake_interfaces.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace ondara {
namespace {

SystemAddress V4(const char* text) {
    SystemAddress a;
    a.family = AF_INET;
    // The address is stored in network byte order, as inet_pton writes it; keys built with Addr4
    // therefore compare equal to it.
    inet_pton(AF_INET, text, &a.ipv4Address);
    return a;
}

IPv6Bytes Bytes6(const char* text) {
    IPv6Bytes b{};
    inet_pton(AF_INET6, text, b.data());
    return b;
}

SystemAddress V6(const char* text) {
    SystemAddress a;
    a.family = AF_INET6;
    a.ipv6Address = Bytes6(text);
    return a;
}

std::uint32_t Addr4(const char* text) {
    return V4(text).ipv4Address;
}

SystemInterface Interface(const char* name, std::uint32_t index, std::vector<SystemAddress> unicast,
                          bool loopback = false) {
    SystemInterface i;
    i.name = name;
    i.index = index;
    i.loopback = loopback;
    i.unicast = std::move(unicast);
    return i;
}

// A machine with loopback, a dual-stack card, a card with two IPv4 addresses, an IPv6-only card
// with a global and two link-local addresses, a card still without its address, and a card that
// holds nothing but a multicast membership.
void TypicalMachine(test::FakeInterfaces& source) {
    source.interfaces = {
        Interface("lo", 1, {V4("127.0.0.1"), V6("::1")}, true),
        Interface("eth0", 2, {V4("192.168.1.10"), V6("fe80::1")}),
        Interface("eth1", 3, {V4("10.0.0.6"), V4("10.0.0.5")}),
        Interface("wlan0", 4, {V6("2001:db8::5"), V6("fe80::2"), V6("fe80::3")}),
        Interface("dhcp0", 5, {V4("0.0.0.0"), V6("fe80::9")}),
        Interface("mcast0", 6, {}),
    };
    source.interfaces.back().ipv6Multicast = {Bytes6("ff02::1")};
}

// Builds a record with all fields zero except the two given, so the destination flags start
// cleared and tests set just what they need.
std::unique_ptr<CnxParameters> Record(const char* interfaceText, std::int32_t ipVersion = kIpVersion4) {
    auto r = std::make_unique<CnxParameters>();
    std::memset(r.get(), 0, sizeof(CnxParameters));
    CopyText(r->interfaceText, interfaceText);
    r->ipVersion = ipVersion;
    return r;
}

std::vector<std::string> Texts(const InterfaceTable& table) {
    std::vector<std::string> texts;
    // The table has a fixed size and its used part ends at the first empty text.
    for (const InterfaceEntry& e : table.entries) {
        if (TextOf(e.text).empty()) {
            break;
        }
        texts.emplace_back(TextOf(e.text));
    }
    return texts;
}

TEST(InterfaceList, ListsTheCardsAsTheUserSeesThem) {
    std::atomic<bool> ipv6Flag{false};
    test::FakeInterfaces source;
    TypicalMachine(source);
    auto record = Record("Undefined");
    InterfaceBinding binding;
    auto table = std::make_unique<InterfaceTable>();

    // The saved text is "Undefined", which is entry 0, so 0 here is a match and not a failure.
    EXPECT_EQ(BuildInterfaceList(source, *record, binding, table.get(), ipv6Flag), 0);
    EXPECT_EQ(Texts(*table), (std::vector<std::string>{
                                 "Undefined",
                                 "eth0 (IPv4 Address: 192.168.1.10 - IPv6 Address: fe80::1)",
                                 "eth1 (IPv4 Address: 10.0.0.6)",
                                 "wlan0 (IPv6 Address: 2001:db8::5)",
                                 "mcast0 (IPv6 Address: 0::0)",
                             }));
    EXPECT_TRUE(source.askedForIPv6);
    EXPECT_TRUE(ipv6Flag);

    const InterfaceEntry& undefined = table->entries[0];
    EXPECT_EQ(undefined.hasIPv4, 1);
    EXPECT_EQ(undefined.hasIPv6, 1);

    const InterfaceEntry& eth0 = table->entries[1];
    EXPECT_EQ(eth0.hasIPv4, 1);
    EXPECT_EQ(eth0.hasIPv6, 1);
    EXPECT_EQ(eth0.ipv6IfIndex, 2u);
    EXPECT_EQ(eth0.zoneIndices[kZoneLink], 2u);
    // Link and site zones both carry the interface's own index.
    EXPECT_EQ(eth0.zoneIndices[kZoneSite], 2u);
    EXPECT_EQ(eth0.severalIPv4, 0);

    const InterfaceEntry& eth1 = table->entries[2];
    EXPECT_EQ(eth1.hasIPv6, 0);
    EXPECT_EQ(eth1.ipv6IfIndex, 0u);
    EXPECT_EQ(eth1.severalIPv4, 1);
    ASSERT_EQ(eth1.ipv4Count, 2);
    EXPECT_EQ(TextOf(eth1.ipv4Texts[0]), "10.0.0.6");
    EXPECT_EQ(TextOf(eth1.ipv4Texts[1]), "10.0.0.5");

    // Global addresses are shown but cannot be picked; the link-local ones can.
    const InterfaceEntry& wlan0 = table->entries[3];
    ASSERT_EQ(wlan0.ipv6Count, 2);
    EXPECT_EQ(wlan0.ipv6Addresses[0], Bytes6("fe80::2"));
    EXPECT_EQ(wlan0.ipv6Addresses[1], Bytes6("fe80::3"));
    EXPECT_EQ(wlan0.severalIPv6, 1);

    EXPECT_EQ(table->entries[4].ipv6Multicast, Bytes6("ff02::1"));
    // An undefined interface puts no limit on the version, so the IPv4 in the record is widened to
    // either.
    EXPECT_EQ(record->ipVersion, kIpVersionEither);
    EXPECT_EQ(TextOf(record->interfaceText), "Undefined");
}

TEST(InterfaceList, WithoutIPv6ReadsIPv4Only) {
    std::atomic<bool> ipv6Flag{true};
    test::FakeInterfaces source;
    TypicalMachine(source);
    source.ipv6 = false;
    auto record = Record("Undefined");
    InterfaceBinding binding;
    auto table = std::make_unique<InterfaceTable>();
    BuildInterfaceList(source, *record, binding, table.get(), ipv6Flag);
    EXPECT_FALSE(source.askedForIPv6);
    // The flag started as true, so this shows it is cleared as well as set.
    EXPECT_FALSE(ipv6Flag);
    EXPECT_EQ(table->entries[0].hasIPv6, 0);
    // The cards with nothing but IPv6 disappear, and eth0 loses the IPv6 half of its text.
    EXPECT_EQ(Texts(*table), (std::vector<std::string>{"Undefined", "eth0 (IPv4 Address: 192.168.1.10)",
                                                       "eth1 (IPv4 Address: 10.0.0.6)"}));
}

TEST(InterfaceList, ExactTextBindsTheRow) {
    std::atomic<bool> ipv6Flag{false};
    test::FakeInterfaces source;
    TypicalMachine(source);
    auto record = Record("eth0 (IPv4 Address: 192.168.1.10 - IPv6 Address: fe80::1)", kIpVersion6);
    InterfaceBinding binding;
    // The table may be null when only the binding is wanted.
    EXPECT_EQ(BuildInterfaceList(source, *record, binding, nullptr, ipv6Flag), 1);
    EXPECT_EQ(binding.ipv4Address, Addr4("192.168.1.10"));
    EXPECT_EQ(binding.ipv6Address, Bytes6("fe80::1"));
    EXPECT_EQ(binding.ipv6IfIndex, 2u);
    EXPECT_EQ(binding.zoneIndices[kZoneLink], 2u);
    // The entry offers both versions, so the record's own choice of IPv6 is kept.
    EXPECT_EQ(record->ipVersion, kIpVersion6);
}

TEST(InterfaceList, MovedAddressIsFoundByNameWhileTheRowsAddressStays) {
    std::atomic<bool> ipv6Flag{false};
    test::FakeInterfaces source;
    TypicalMachine(source);
    auto table = std::make_unique<InterfaceTable>();

    // eth1 now shows 10.0.0.6 first, the row is bound to its other address.
    auto record = Record("eth1 (IPv4 Address: 10.0.0.5)", kIpVersionEither);
    InterfaceBinding binding;
    binding.ipv4Address = Addr4("10.0.0.5");
    EXPECT_EQ(BuildInterfaceList(source, *record, binding, table.get(), ipv6Flag), 2);
    // This card has no IPv6, so the open version narrows to IPv4.
    EXPECT_EQ(record->ipVersion, kIpVersion4);
    EXPECT_EQ(TextOf(record->interfaceText), "eth1 (IPv4 Address: 10.0.0.5)");
    EXPECT_EQ(binding.ipv6IfIndex, 0u);

    // The same row towards an IPv6 destination does not keep an IPv4-only card.
    record = Record("eth1 (IPv4 Address: 10.0.0.5)", kIpVersionEither);
    record->ipv6Destination = 1;
    EXPECT_EQ(BuildInterfaceList(source, *record, binding, nullptr, ipv6Flag), 0);
    EXPECT_EQ(TextOf(record->interfaceText), "Undefined");

    // Several link-local addresses: the row's one is kept for an IPv6 destination.
    record = Record("wlan0 (IPv6 Address: fe80::3)", kIpVersionEither);
    record->ipv6Destination = 1;
    binding = {};
    binding.ipv6Address = Bytes6("fe80::3");
    // The text of entry 3 shows the global 2001:db8::5, so this match too comes from the name and
    // the bound fe80::3.
    EXPECT_EQ(BuildInterfaceList(source, *record, binding, nullptr, ipv6Flag), 3);
    EXPECT_EQ(record->ipVersion, kIpVersion6);
    EXPECT_EQ(binding.ipv6IfIndex, 4u);
}

TEST(InterfaceList, AddressGoneMeansUndefined) {
    std::atomic<bool> ipv6Flag{false};
    test::FakeInterfaces source;
    source.interfaces = {Interface("lan", 2, {V4("10.0.0.6")})};
    auto record = Record("lan (IPv4 Address: 10.0.0.5)", kIpVersion4);
    InterfaceBinding binding;
    binding.ipv4Address = Addr4("10.0.0.5");
    EXPECT_EQ(BuildInterfaceList(source, *record, binding, nullptr, ipv6Flag), 0);
    EXPECT_EQ(TextOf(record->interfaceText), "Undefined");
    EXPECT_EQ(record->ipVersion, kIpVersionEither);
    // The lost address stays in the binding on this path, unlike the case without a list, where it
    // is zeroed.
    EXPECT_EQ(binding.ipv4Address, Addr4("10.0.0.5"));

    // An empty text is not compared either.
    record = Record("", kIpVersion4);
    EXPECT_EQ(BuildInterfaceList(source, *record, binding, nullptr, ipv6Flag), 0);
    EXPECT_EQ(TextOf(record->interfaceText), "Undefined");
}

TEST(InterfaceList, NoListFallsBackToTheSystemsChoice) {
    std::atomic<bool> ipv6Flag{false};
    for (bool onlyLoopback : {false, true}) {
        test::FakeInterfaces source;
        TypicalMachine(source);
        if (onlyLoopback) {
            // Keeps the first interface, which is loopback. As that is never listed, the outcome
            // equals a failed query.
            source.interfaces.resize(1); // "no card available"
        } else {
            source.fail = true;
        }
        auto record = Record("eth0 (IPv4 Address: 192.168.1.10 - IPv6 Address: fe80::1)", kIpVersionEither);
        InterfaceBinding binding;
        binding.ipv4Address = Addr4("192.168.1.10");
        binding.ipv6IfIndex = 2;
        binding.ipv6Address = Bytes6("fe80::1");
        auto table = std::make_unique<InterfaceTable>();
        CopyText(table->entries[0].text, "untouched");

        EXPECT_EQ(BuildInterfaceList(source, *record, binding, table.get(), ipv6Flag), -1);
        EXPECT_EQ(TextOf(record->interfaceText), "Undefined");
        // Without a list the version falls back to IPv4, not to either as with an undefined entry
        // in a list that could be built.
        EXPECT_EQ(record->ipVersion, kIpVersion4);
        EXPECT_EQ(binding.ipv4Address, 0u);
        EXPECT_EQ(binding.ipv6IfIndex, 0u);
        // The caller's table is not written on failure, so a list built earlier stays usable.
        EXPECT_EQ(TextOf(table->entries[0].text), "untouched");
    }
}

TEST(InterfaceList, ManyInterfacesAndAddressesAreCapped) {
    std::atomic<bool> ipv6Flag{false};
    test::FakeInterfaces source;
    SystemInterface crowded = Interface("crowded", 2, {});
    // Sixty IPv4 and twenty IPv6 addresses exceed what one entry holds; the surplus is dropped and
    // the card is still listed.
    for (int i = 1; i <= 60; ++i) {
        crowded.unicast.push_back(V4(("10.1.0." + std::to_string(i)).c_str()));
    }
    for (int i = 1; i <= 20; ++i) {
        crowded.unicast.push_back(V6(("fe80::" + std::to_string(i)).c_str()));
    }
    source.interfaces.push_back(crowded);
    for (std::uint32_t i = 0; i < 400; ++i) {
        source.interfaces.push_back(Interface(("if" + std::to_string(i)).c_str(), 10 + i, {V4("10.2.0.1")}));
    }
    auto record = Record("Undefined");
    InterfaceBinding binding;
    auto table = std::make_unique<InterfaceTable>();
    EXPECT_EQ(BuildInterfaceList(source, *record, binding, table.get(), ipv6Flag), 0);
    EXPECT_EQ(table->entries[1].ipv4Count, kMaxIPv4Texts);
    EXPECT_EQ(table->entries[1].ipv6Count, kMaxIPv6Addresses);
    // Entry 0 is "Undefined" and entry 1 the crowded card, so interface number n lands at n + 2.
    // The last entry, 299, is therefore if297, and the remaining interfaces are cut off.
    EXPECT_EQ(TextOf(table->entries[kInterfaceTableSize - 1].text), "if297 (IPv4 Address: 10.2.0.1)");
}

TEST(InterfaceList, FormatEntryFindsTheAddressAndShowsIt) {
    std::atomic<bool> ipv6Flag{false};
    test::FakeInterfaces source;
    TypicalMachine(source);
    auto record = Record("Undefined");
    InterfaceBinding binding;
    auto table = std::make_unique<InterfaceTable>();
    BuildInterfaceList(source, *record, binding, table.get(), ipv6Flag);

    InterfaceBinding key;
    key.ipv4Address = Addr4("10.0.0.5");
    std::int32_t choice = kIpVersionEither;
    // With the version left open, the IPv4 address finds the card and the choice is narrowed to
    // IPv4.
    EXPECT_EQ(FormatInterfaceEntry(*table, choice, key), 2);
    EXPECT_EQ(choice, kIpVersion4);
    // The entry's text is rewritten to show the address that was asked for instead of 10.0.0.6.
    EXPECT_EQ(TextOf(table->entries[2].text), "eth1 (IPv4 Address: 10.0.0.5)");

    key.ipv6Address = Bytes6("fe80::3");
    choice = kIpVersion6;
    EXPECT_EQ(FormatInterfaceEntry(*table, choice, key), 3);
    EXPECT_EQ(TextOf(table->entries[3].text), "wlan0 (IPv6 Address: fe80::3)");

    key.ipv6Address = Bytes6("fe80::1");
    EXPECT_EQ(FormatInterfaceEntry(*table, choice, key), 1);
    EXPECT_EQ(choice, kIpVersion6);

    key.ipv4Address = Addr4("10.9.9.9");
    choice = kIpVersion4;
    // An address no card has gives -1, not 0, since entry 0 is a valid choice.
    EXPECT_EQ(FormatInterfaceEntry(*table, choice, key), -1);
}

TEST(InterfaceList, RefreshRechecksTheRowOnlyWithAnInterface) {
    test::FakeInterfaces source;
    TypicalMachine(source);
    test::FakeCnxPageServices pages;
    test::FakeStatus status;
    auto context = std::make_unique<ContextState>();
    auto record = Record("Undefined");
    InterfaceBinding binding;
    RefreshCnxInterface(*context, pages, source, *record, binding, 4, status);
    // With no interface chosen there is nothing for the destination to be checked against again,
    // so the page is not called.
    EXPECT_TRUE(pages.senderChecks.empty());

    CopyText(record->interfaceText, "eth0 (IPv4 Address: 192.168.1.10 - IPv6 Address: fe80::1)");
    RefreshCnxInterface(*context, pages, source, *record, binding, 4, status);
    EXPECT_EQ(binding.ipv6IfIndex, 2u);
    ASSERT_EQ(pages.senderChecks.size(), 1u);
    // Once the text matches a card, row 4 is checked again and its statistics are refreshed, once
    // each.
    EXPECT_EQ(pages.senderChecks[0], std::make_pair(4, true));
    EXPECT_EQ(pages.statisticsRefreshes, std::vector<int>{4});
}

} // namespace
} // namespace ondara
