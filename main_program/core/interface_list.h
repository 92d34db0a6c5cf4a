#pragma once

// The local network interfaces a connection row can be tied to. The list is read fresh from the
// system each time (getifaddrs, if_nametoindex, /sys/class/net) through a replaceable source,
// and a row's stored interface text is looked up again because addresses move.

#include "main_program/core/context_image.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace ondara {

class SenderStatusAccess;

inline constexpr int kInterfaceTableSize = 300;
inline constexpr int kMaxIPv4Texts = 50;
inline constexpr int kMaxIPv6Addresses = 16;
inline constexpr int kZoneLevels = 16;
inline constexpr int kZoneLink = 2;
inline constexpr int kZoneSite = 5;
inline constexpr const char* kUndefinedInterface = "Undefined";

using IPv6Bytes = std::array<std::uint8_t, 16>;

struct InterfaceEntry {
    char ipv4Texts[kMaxIPv4Texts][16]; // only when the interface has several IPv4 addresses
    IPv6Bytes ipv6Addresses[kMaxIPv6Addresses];
    std::int32_t ipv6Count;
    std::int32_t ipv4Count;
    std::uint32_t ipv4Address; // network order; the one shown
    IPv6Bytes ipv6Address;     // the one shown
    IPv6Bytes ipv6Anycast;
    IPv6Bytes ipv6Multicast;
    std::uint8_t hasIPv6;
    std::uint8_t hasIPv4;
    std::uint32_t zoneIndices[kZoneLevels];
    char text[255];
    std::uint8_t severalIPv4;
    std::uint8_t severalIPv6;
    std::uint8_t reserved;
    std::uint32_t ipv6IfIndex;
};

// Entry 0 is "Undefined"; the first entry with an empty text ends the list.
// About 440 KB: allocate it on the heap.
struct InterfaceTable {
    InterfaceEntry entries[kInterfaceTableSize];
};

// What a connection row binds to; the send and receive threads read it when they start.
struct InterfaceBinding {
    std::uint32_t ipv6IfIndex = 0;
    std::uint32_t ipv4Address = 0; // network order
    IPv6Bytes ipv6Address{};
    std::uint32_t zoneIndices[kZoneLevels] = {};

    bool operator==(const InterfaceBinding&) const = default;
};

// One interface as the system reports it.
struct SystemAddress {
    int family = 0;                // AF_INET or AF_INET6
    std::uint32_t ipv4Address = 0; // network order
    IPv6Bytes ipv6Address{};
};

struct SystemInterface {
    std::string name;
    std::uint32_t index = 0;
    bool loopback = false;
    std::vector<SystemAddress> unicast; // both families, in the system's order
    std::vector<IPv6Bytes> ipv6Anycast;
    std::vector<IPv6Bytes> ipv6Multicast;
};

class InterfaceSource {
public:
    virtual ~InterfaceSource() = default;
    virtual bool IPv6Available() = 0;
    // Every interface in the system's order, loopback included. False (after a trace) when the
    // list cannot be read; withIPv6 false asks for IPv4 addresses only.
    virtual bool List(bool withIPv6, std::vector<SystemInterface>& out) = 0;
};

// The system's own interfaces: the program makes one and hands it to whoever lists them.
class SystemInterfaceSource final : public InterfaceSource {
public:
    bool IPv6Available() override;
    bool List(bool withIPv6, std::vector<SystemInterface>& out) override;
};

class CnxPageServices;
struct ContextState;

// False only when the system has no IPv6 stack at all.
bool IsIPv6Available();

// Builds the table; copies it out when copy is given; looks record.interfaceText up and refreshes
// binding (and possibly record.ipVersion and record.interfaceText). Returns the entry found (1..299),
// 0 when none or "Undefined", -1 when no list could be built. ipv6Flag takes the source's IPv6 answer.
int BuildInterfaceList(InterfaceSource& source, CnxParameters& record, InterfaceBinding& binding,
                       InterfaceTable* copy, std::atomic<bool>& ipv6Flag);

// First entry holding the key's address of the chosen family (0 IPv4, 1 IPv6); it then shows that
// address. choice follows an entry of a single family. -1 when no entry holds it.
int FormatInterfaceEntry(InterfaceTable& table, std::int32_t& choice, const InterfaceBinding& key);

// "<name> (IPv4 Address: a)", "<name> (IPv6 Address: b)" or "<name> (IPv4 Address: a - IPv6 Address: b)".
std::string InterfaceEntryText(const std::string& name, const InterfaceEntry& entry);
// The text before the first " (IP": how a stored text is recognised when its addresses moved.
std::string InterfaceNamePart(const std::string& text);

// An empty interface text counts as "Undefined".
bool IsInterfaceChosen(const CnxParameters& record);

// When the record has an interface: rebuild its binding, then re-check the context's row.
void RefreshCnxInterface(ContextState& state, CnxPageServices& pages, InterfaceSource& source,
                         CnxParameters& record, InterfaceBinding& binding, int n,
                         const SenderStatusAccess& senders);
// The same for a row of the live configuration, with the binding the row model keeps.
void RefreshCnxInterface(ContextState& state, CnxPageServices& pages, InterfaceSource& source, bool receiver,
                         int n, const SenderStatusAccess& senders);
// After an interface change: re-check the row's address (forced) and refresh its statistics row.
void RefreshCnxRow(ContextState& state, CnxPageServices& pages, bool receiver, int n,
                   const SenderStatusAccess& senders);

} // namespace ondara
