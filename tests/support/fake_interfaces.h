#pragma once

// An interface source that lists the interfaces a test gives it, in place of the system's.

#include "main_program/core/interface_list.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace ondara::test {

inline constexpr char kLongInterfaceName[] = "wlx00c0ca9a1b2c";

class FakeInterfaces final : public InterfaceSource {
public:
    bool IPv6Available() override { return ipv6; }
    bool List(bool withIPv6, std::vector<SystemInterface>& out) override {
        askedForIPv6 = withIPv6;
        if (fail) {
            return false;
        }
        out = interfaces;
        if (!withIPv6) {
            for (SystemInterface& i : out) {
                std::erase_if(i.unicast, [](const SystemAddress& a) { return a.family == AF_INET6; });
            }
        }
        return true;
    }
    SystemInterface& Add(const char* name, std::uint32_t index, std::vector<SystemAddress> addresses) {
        SystemInterface i;
        i.name = name;
        i.index = index;
        i.unicast = std::move(addresses);
        interfaces.push_back(i);
        return interfaces.back();
    }

    bool ipv6 = true;
    bool fail = false; // the list cannot be read
    bool askedForIPv6 = false;
    std::vector<SystemInterface> interfaces;
};

// A machine with one card: eth9 with 10.9.8.7 and fe80::9.
inline FakeInterfaces OneCard() {
    SystemAddress v4;
    v4.family = AF_INET;
    ::inet_pton(AF_INET, "10.9.8.7", &v4.ipv4Address);
    SystemAddress v6;
    v6.family = AF_INET6;
    ::inet_pton(AF_INET6, "fe80::9", v6.ipv6Address.data());
    FakeInterfaces card;
    card.Add("eth9", 9, {v4, v6});
    return card;
}

// An address of the family from its text.
inline SystemAddress Address(int family, const char* text) {
    SystemAddress a;
    a.family = family;
    if (family == AF_INET) {
        ::inet_pton(AF_INET, text, &a.ipv4Address);
    } else {
        ::inet_pton(AF_INET6, text, a.ipv6Address.data());
    }
    return a;
}

// lo; eth0 with an IPv4 and an IPv6 address; eth1 with three IPv4 addresses.
inline FakeInterfaces ThreeInterfaces() {
    FakeInterfaces interfaces;
    interfaces.Add("lo", 1, {Address(AF_INET, "127.0.0.1")}).loopback = true;
    interfaces.Add("eth0", 2, {Address(AF_INET, "192.168.10.5"), Address(AF_INET6, "fe80::5")});
    interfaces.Add(
        "eth1", 3,
        {Address(AF_INET, "10.0.0.1"), Address(AF_INET, "10.0.0.2"), Address(AF_INET, "10.0.0.3")});
    return interfaces;
}

// lo, and a USB wireless card with the longest name the system gives, an IPv4 address and a global
// IPv6 address: its text in the lists is as long as a usual laptop's can be.
inline FakeInterfaces LaptopWithLongInterfaceName() {
    FakeInterfaces interfaces;
    interfaces.Add("lo", 1, {Address(AF_INET, "127.0.0.1")}).loopback = true;
    interfaces.Add(
        kLongInterfaceName, 3,
        {Address(AF_INET, "192.168.178.254"), Address(AF_INET6, "2a02:8109:9d40:1a00:21c:c0ff:fe24:e44e")});
    return interfaces;
}

} // namespace ondara::test
