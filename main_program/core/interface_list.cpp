/*
 * Builds the table of network interfaces a connection row can use and finds the row's stored
 * choice in it. The system source merges the address records into one item per interface, and the
 * usable ones become table entries from index 1 up, while entry 0 stands for the undefined choice.
 * The lookup compares the record's interface text and the binding's addresses with the entries, so
 * both must still hold the row's earlier choice when the build starts. The refresh functions run
 * this for one row and then force a check of its address.
 */
#include "main_program/core/interface_list.h"

#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/core/address.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_state.h"
#include "main_program/core/destination_check.h"
#include "platform/unique_fd.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace ondara {

namespace {

// ARPHRD_LOOPBACK, as /sys/class/net/<name>/type reports it.
constexpr int kLoopbackLinkType = 772;

// A missing or unreadable type file counts as not loopback; the caller also tests the interface
// flags.
bool SysLinkTypeIsLoopback(const std::string& name) {
    std::ifstream in("/sys/class/net/" + name + "/type");
    int type = 0;
    return (in >> type) && type == kLoopbackLinkType;
}

} // namespace

bool SystemInterfaceSource::IPv6Available() {
    return IsIPv6Available();
}

// getifaddrs returns one record per address, so records with the same name are gathered into one
// item. On failure the output list is left as it was.
bool SystemInterfaceSource::List(bool withIPv6, std::vector<SystemInterface>& out) {
    ifaddrs* head = nullptr;
    if (getifaddrs(&head) != 0) {
        Trace(kTraceGeneral, "Call to getifaddrs failed cause %d.", errno);
        return false;
    }
    // Frees the system's list on every way out, and is set up only after success because the
    // pointer means nothing before that.
    std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> guard(head, freeifaddrs);
    out.clear();
    for (const ifaddrs* a = head; a != nullptr; a = a->ifa_next) {
        if (a->ifa_name == nullptr) {
            continue;
        }
        // IPv4 labels ("eth0:1") belong to their interface.
        std::string name(a->ifa_name);
        name = name.substr(0, name.find(':'));
        auto it =
            std::find_if(out.begin(), out.end(), [&](const SystemInterface& i) { return i.name == name; });
        if (it == out.end()) {
            SystemInterface added;
            added.name = name;
            added.index = if_nametoindex(name.c_str());
            added.loopback = SysLinkTypeIsLoopback(name);
            out.push_back(std::move(added));
            // push_back may move the items, so the iterator has to be taken again.
            it = out.end() - 1;
        }
        if ((a->ifa_flags & IFF_LOOPBACK) != 0) {
            it->loopback = true;
        }
        // An interface without an address stays in the list, with its index but no unicast entry.
        if (a->ifa_addr == nullptr) {
            continue;
        }
        SystemAddress address;
        address.family = a->ifa_addr->sa_family;
        if (address.family == AF_INET) {
            // Kept in network byte order, as the socket structure holds it.
            address.ipv4Address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        } else if (address.family == AF_INET6 && withIPv6) {
            std::memcpy(address.ipv6Address.data(),
                        &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr, 16);
        } else {
            // Other families, and IPv6 when it is not wanted, add the interface but no address.
            continue;
        }
        it->unicast.push_back(address);
    }
    // Gives an order by interface index instead of the order of the address records; equal indices
    // keep their order.
    std::stable_sort(out.begin(), out.end(),
                     [](const SystemInterface& x, const SystemInterface& y) { return x.index < y.index; });
    return true;
}

namespace {

bool IsZero(const IPv6Bytes& a) {
    return std::all_of(a.begin(), a.end(), [](std::uint8_t b) { return b == 0; });
}

// fe80::/10 and fec0::/10: the addresses a user may pick on a multihomed interface.
bool IsLinkOrSiteLocal(const IPv6Bytes& a) {
    // The mask keeps the top two bits of the second byte: 0x9F gives 0x80 and is accepted, 0x7F
    // gives 0x40 and is not.
    return a[0] == 0xFE && ((a[1] & 0xC0) == 0x80 || (a[1] & 0xC0) == 0xC0);
}

// Fills one entry from one interface; false when the interface is not listed.
bool FillEntry(const SystemInterface& sys, bool withIPv6, InterfaceEntry& e) {
    // Expects a zeroed entry, since the address counts are only ever raised. A rejected interface
    // can leave the entry partly filled, and the caller clears it.
    std::vector<std::uint32_t> v4;
    for (const SystemAddress& a : sys.unicast) {
        if (a.family == AF_INET) {
            v4.push_back(a.ipv4Address);
        }
    }
    // An anycast or multicast address alone is enough to count as IPv6.
    const bool hasV6 =
        withIPv6 && (std::any_of(sys.unicast.begin(), sys.unicast.end(),
                                 [](const SystemAddress& a) { return a.family == AF_INET6; }) ||
                     !sys.ipv6Anycast.empty() || !sys.ipv6Multicast.empty());
    e.hasIPv6 = hasV6 ? 1 : 0;
    e.severalIPv4 = 0;
    e.severalIPv6 = 0;
    if (!v4.empty()) {
        // An interface still waiting for its address is not offered.
        if (v4.front() == 0) {
            return false;
        }
        e.ipv4Address = v4.front();
        // The pick list is filled only for two or more addresses. A single one is held in
        // ipv4Address alone and the count stays 0, so readers must look at both.
        if (v4.size() > 1) {
            // One zero address among several rejects the whole interface.
            if (std::find(v4.begin(), v4.end(), 0u) != v4.end()) {
                return false;
            }
            if (v4.size() > static_cast<std::size_t>(kMaxIPv4Texts)) {
                Trace(kTraceGeneral, "Interface %s: only the first %d IPv4 addresses are listed",
                      sys.name.c_str(), kMaxIPv4Texts);
            }
            for (std::uint32_t a : v4) {
                if (e.ipv4Count == kMaxIPv4Texts) {
                    break;
                }
                CopyText(e.ipv4Texts[e.ipv4Count++], FormatIPv4(a));
            }
            e.severalIPv4 = 1;
        }
    }
    e.hasIPv4 = v4.empty() ? 0 : 1;
    if (sys.loopback) {
        return false;
    }
    // Plain IPv4 interfaces skip this part. The rest must show an IPv6 address or have only
    // anycast or multicast ones; an interface with no address at all is rejected here.
    if (!(e.hasIPv4 == 1 && e.hasIPv6 == 0)) {
        if (!withIPv6) {
            return false;
        }
        if (!sys.ipv6Anycast.empty()) {
            e.ipv6Anycast = sys.ipv6Anycast.front();
        }
        if (!sys.ipv6Multicast.empty()) {
            e.ipv6Multicast = sys.ipv6Multicast.front();
        }
        bool shown = false;
        // The entry shows the first unicast address if it is IPv6, otherwise the last one if that
        // is: an IPv4 address followed by fe80::1 shows fe80::1.
        if (!sys.unicast.empty()) {
            if (sys.unicast.front().family == AF_INET6) {
                e.ipv6Address = sys.unicast.front().ipv6Address;
                shown = true;
            } else if (sys.unicast.back().family == AF_INET6) {
                e.ipv6Address = sys.unicast.back().ipv6Address;
                shown = true;
            }
        }
        // A lone IPv6 address is listed whatever its scope; the link- and site-local filter
        // applies only when there are more addresses.
        if (sys.unicast.size() == 1 && sys.unicast.front().family == AF_INET6) {
            e.ipv6Addresses[0] = sys.unicast.front().ipv6Address;
            e.ipv6Count = 1;
        } else {
            for (const SystemAddress& a : sys.unicast) {
                if (a.family != AF_INET6) {
                    continue;
                }
                if (!IsLinkOrSiteLocal(a.ipv6Address)) {
                    Trace(kTraceGeneral, "Excluded IPv6 address : %s", FormatIPv6(a.ipv6Address).c_str());
                    continue;
                }
                if (e.ipv6Count == kMaxIPv6Addresses) {
                    Trace(kTraceGeneral, "Interface %s: only the first %d IPv6 addresses are listed",
                          sys.name.c_str(), kMaxIPv6Addresses);
                    break;
                }
                e.ipv6Addresses[e.ipv6Count++] = a.ipv6Address;
                // Excluded addresses do not count: one fe80:: address beside one global address
                // leaves severalIPv6 at 0.
                if (e.ipv6Count == 2) {
                    e.severalIPv6 = 1;
                }
            }
        }
        const bool anyOrMulticastOnly =
            sys.unicast.empty() && (!sys.ipv6Anycast.empty() || !sys.ipv6Multicast.empty());
        if (!shown && !anyOrMulticastOnly) {
            return false;
        }
    }
    // Comes after the address and family fields are set, because the text is made from them.
    CopyText(e.text, InterfaceEntryText(sys.name, e));
    if (e.hasIPv6 == 1) {
        // Linux scopes link- and site-local addresses by the interface index.
        e.ipv6IfIndex = sys.index;
        for (int level = 1; level <= kZoneSite; ++level) {
            e.zoneIndices[level] = sys.index;
        }
    }
    return true;
}

// False when no list can be built.
bool FillTable(InterfaceTable& table, InterfaceSource& source, std::atomic<bool>& ipv6Flag) {
    // Zeroing gives unused entries an empty text, which the search loops take as the end of the
    // table.
    std::memset(&table, 0, sizeof table);
    const bool withIPv6 = source.IPv6Available();
    // Stored before the steps that can fail, so the flag is up to date even when no list is built.
    ipv6Flag.store(withIPv6);
    InterfaceEntry& zero = table.entries[0];
    CopyText(zero.text, kUndefinedInterface);
    zero.hasIPv4 = 1;
    zero.hasIPv6 = withIPv6 ? 1 : 0;

    std::vector<SystemInterface> interfaces;
    if (!source.List(withIPv6, interfaces)) {
        return false;
    }
    // Also true for an empty list, so having no interface and having only loopback end the same
    // way.
    if (std::none_of(interfaces.begin(), interfaces.end(),
                     [](const SystemInterface& i) { return !i.loopback; })) {
        Trace(kTraceGeneral, "no card available");
        return false;
    }
    int next = 1;
    for (const SystemInterface& sys : interfaces) {
        if (next == kInterfaceTableSize) {
            Trace(kTraceGeneral, "Interface list full: %s and the following interfaces are left out",
                  sys.name.c_str());
            break;
        }
        InterfaceEntry& e = table.entries[next];
        // The index moves on only for an accepted interface. A rejected one has its slot cleared
        // and reused, which leaves no gap that would end a search early.
        if (FillEntry(sys, withIPv6, e)) {
            ++next;
        } else {
            std::memset(&e, 0, sizeof e);
        }
    }
    return true;
}

// Returns the index of the row's entry, or 0 if there is none. An identical text wins at once.
// Otherwise the name must match and the interface must still hold the bound address: if a row
// stored eth0 with address A and eth0 now shows B but also lists A, the entry is switched back to
// A and taken.
int LookUp(InterfaceTable& table, CnxParameters& record, InterfaceBinding& binding) {
    const std::string stored(TextOf(record.interfaceText));
    if (stored == kUndefinedInterface || stored.empty()) {
        return 0;
    }
    const std::string storedName = InterfaceNamePart(stored);
    for (int i = 1; i < kInterfaceTableSize; ++i) {
        InterfaceEntry& e = table.entries[i];
        const std::string text(TextOf(e.text));
        if (text.empty()) {
            break;
        }
        // The same text means the same shown addresses, so the binding is simply refreshed from
        // the entry.
        if (text == stored) {
            binding.ipv6IfIndex = e.ipv6IfIndex;
            binding.ipv4Address = e.ipv4Address;
            binding.ipv6Address = e.ipv6Address;
            std::copy(std::begin(e.zoneIndices), std::end(e.zoneIndices), std::begin(binding.zoneIndices));
            return i;
        }
        if (InterfaceNamePart(text) != storedName) {
            continue;
        }
        // The addresses moved: keep the interface only while it still holds the row's address.
        const bool toIPv6 = record.ipv6Destination != 0;
        bool taken = false;
        if (e.severalIPv4 == 1) {
            for (int k = 0; k < e.ipv4Count; ++k) {
                if (ParseIPv4(TextOf(e.ipv4Texts[k])) == binding.ipv4Address) {
                    e.ipv4Address = binding.ipv4Address;
                    // For a row with an IPv6 destination the IPv4 match only sets the address
                    // shown; the entry is taken only if the IPv6 address matches below.
                    taken = !toIPv6;
                    break;
                }
            }
        } else if (e.ipv4Address != 0 && e.ipv4Address == binding.ipv4Address && !toIPv6) {
            taken = true;
        }
        if (!taken && e.severalIPv6 == 1) {
            for (int k = 0; k < e.ipv6Count; ++k) {
                if (e.ipv6Addresses[k] == binding.ipv6Address) {
                    e.ipv6Address = binding.ipv6Address;
                    taken = toIPv6;
                    break;
                }
            }
        }
        if (taken) {
            // The shown address may have changed above, so the text is made again to agree with
            // it.
            CopyText(e.text, InterfaceEntryText(InterfaceNamePart(text), e));
            // An entry with one family settles the row's IP version; one with both leaves the
            // version as it was.
            if (e.hasIPv4 == 1 && e.hasIPv6 == 0) {
                record.ipVersion = kIpVersion4;
            } else if (e.hasIPv6 == 1 && e.hasIPv4 == 0) {
                record.ipVersion = kIpVersion6;
            }
            binding.ipv6IfIndex = e.ipv6IfIndex;
            return i;
        }
    }
    return 0;
}

} // namespace

bool IsIPv6Available() {
    // Only an unsupported address family counts as no IPv6. Another failure, such as running out
    // of descriptors, still reports it as available.
    const platform::UniqueFd probe(socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!probe.Valid() && errno == EAFNOSUPPORT) {
        Trace(kTraceGeneral, "IPv6 is not supported by this environment");
        return false;
    }
    return true;
}

// This text is also the key by which a stored choice is found again. A change in wording breaks
// the exact match with stored records, and the " (IP" after the name is where InterfaceNamePart
// cuts.
std::string InterfaceEntryText(const std::string& name, const InterfaceEntry& entry) {
    const std::string v4 = FormatIPv4(entry.ipv4Address);
    const std::string v6 = FormatIPv6(entry.ipv6Address);
    if (entry.hasIPv4 == 1 && entry.hasIPv6 == 0) {
        return name + " (IPv4 Address: " + v4 + ")";
    }
    if (entry.hasIPv6 == 1 && entry.hasIPv4 == 0) {
        return name + " (IPv6 Address: " + v6 + ")";
    }
    return name + " (IPv4 Address: " + v4 + " - " + "IPv6 Address: " + v6 + ")";
}

std::string InterfaceNamePart(const std::string& text) {
    // Without the marker, find returns npos and the whole text is taken as the name.
    return text.substr(0, text.find(" (IP"));
}

bool IsInterfaceChosen(const CnxParameters& record) {
    const std::string_view text = TextOf(record.interfaceText);
    return !text.empty() && text != kUndefinedInterface;
}

// Returns the entry's index, 0 when the row's choice is undefined or no longer found, and -1 when
// no list could be built. In the last case the copy is not written and the record falls back to
// IPv4 with the undefined interface.
int BuildInterfaceList(InterfaceSource& source, CnxParameters& record, InterfaceBinding& binding,
                       InterfaceTable* copy, std::atomic<bool>& ipv6Flag) {
    auto table = std::make_unique<InterfaceTable>();
    if (!FillTable(*table, source, ipv6Flag)) {
        binding.ipv4Address = 0;
        binding.ipv6IfIndex = 0;
        record.ipVersion = kIpVersion4;
        CopyText(record.interfaceText, kUndefinedInterface);
        return -1;
    }
    const int found = LookUp(*table, record, binding);
    // After the lookup: an entry found by its moved address shows that address, so a dialog
    // listing the copy offers what the row uses.
    if (copy != nullptr) {
        *copy = *table;
    }
    // The row loses its interface here, so its version is opened to either family again.
    if (found == 0) {
        record.ipVersion = kIpVersionEither;
        CopyText(record.interfaceText, kUndefinedInterface);
    }
    return found;
}

// Finds the entry that holds the key's address and makes it the address shown, returning the index
// or -1. The choice selects the family to search, and any value other than kIpVersion6 searches
// IPv4. On a match with a single-family entry it is set to that family.
int FormatInterfaceEntry(InterfaceTable& table, std::int32_t& choice, const InterfaceBinding& key) {
    const bool v6 = choice == kIpVersion6;
    // A zero key would match entries that lack this family, since their address field is zero.
    if (v6 ? IsZero(key.ipv6Address) : key.ipv4Address == 0) {
        return -1;
    }
    for (int i = 1; i < kInterfaceTableSize; ++i) {
        InterfaceEntry& e = table.entries[i];
        const std::string text(TextOf(e.text));
        if (text.empty()) {
            break;
        }
        bool holds = false;
        if (v6) {
            // The shown address is tested first and the pick list after it, because the list can
            // be empty for an interface with a single address.
            holds = e.ipv6Address == key.ipv6Address;
            for (int k = 0; !holds && k < e.ipv6Count && k < kMaxIPv6Addresses; ++k) {
                holds = e.ipv6Addresses[k] == key.ipv6Address;
            }
        } else {
            holds = e.ipv4Address == key.ipv4Address;
            for (int k = 0; !holds && k < e.ipv4Count && k < kMaxIPv4Texts; ++k) {
                holds = ParseIPv4(TextOf(e.ipv4Texts[k])) == key.ipv4Address;
            }
        }
        if (!holds) {
            continue;
        }
        if (v6) {
            e.ipv6Address = key.ipv6Address;
        } else {
            e.ipv4Address = key.ipv4Address;
        }
        CopyText(e.text, InterfaceEntryText(InterfaceNamePart(text), e));
        if (e.hasIPv4 == 1 && e.hasIPv6 == 0) {
            choice = kIpVersion4;
        } else if (e.hasIPv6 == 1 && e.hasIPv4 == 0) {
            choice = kIpVersion6;
        }
        return i;
    }
    return -1;
}

// Works on the caller's record and binding and changes them in place, while the row check that
// follows uses the live image and rows in the state. An undefined interface skips both the build
// and the check.
void RefreshCnxInterface(ContextState& state, CnxPageServices& pages, InterfaceSource& source,
                         CnxParameters& record, InterfaceBinding& binding, int n,
                         const SenderStatusAccess& senders) {
    if (TextOf(record.interfaceText) == kUndefinedInterface) {
        return;
    }
    BuildInterfaceList(source, record, binding, nullptr, state.ipv6Available);
    RefreshCnxRow(state, pages, record.isReceiverRecord != 0, n, senders);
}

void RefreshCnxInterface(ContextState& state, CnxPageServices& pages, InterfaceSource& source, bool receiver,
                         int n, const SenderStatusAccess& senders) {
    // The row number indexes the fixed connection arrays below, so anything outside them is
    // ignored.
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    CnxRows& rows = state.rows;
    CnxParameters& record =
        receiver ? state.LiveContextImage.ReceiverCnx[n] : state.LiveContextImage.SenderCnx[n];
    // A copy: the build changes it, and it must be written back to the rows before the row is
    // checked.
    InterfaceBinding binding = rows.Binding(receiver, n);
    if (TextOf(record.interfaceText) == kUndefinedInterface) {
        return;
    }
    BuildInterfaceList(source, record, binding, nullptr, state.ipv6Available);
    rows.SetBinding(receiver, n, binding);
    RefreshCnxRow(state, pages, receiver, n, senders);
}

// The check is forced because the interface can change while the address field does not. Only
// sender rows have a statistics row to refresh afterwards.
void RefreshCnxRow(ContextState& state, CnxPageServices& pages, bool receiver, int n,
                   const SenderStatusAccess& senders) {
    const bool recordHistory = state.AutoCompleteActive.load();
    if (receiver) {
        CheckRowAddress(n, true, state.LiveContextImage, state.rows, recordHistory, pages);
    } else {
        CheckDestination(n, true, state.LiveContextImage, state.rows, recordHistory, pages, senders);
        pages.RefreshSenderStatisticsRow(n);
    }
}

} // namespace ondara
