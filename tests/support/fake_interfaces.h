#pragma once

// An interface source that lists the interfaces a test gives it, in place of the system's.

#include "main_program/core/interface_list.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace ondara::test {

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

} // namespace ondara::test
