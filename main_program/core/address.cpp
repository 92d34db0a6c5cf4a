/*
 * Turns host texts into socket addresses through a replaceable resolver, tests whether an address
 * belongs to this PC, and converts between address bytes and text. ResolveAddress asks for one
 * family or for either, picks an entry, copies it into a ResolvedAddress and then frees the list.
 * Its result can go straight to IsThisPcAddress, and its outcome text is built with the formatters
 * below. IPv4 values stay in network order throughout, so they are handled as four bytes in memory
 * and never as a number.
 */
#include "main_program/core/address.h"
#include "platform/never_destroyed.h"
#include "platform/unique_fd.h"

#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ondara {

namespace {

constexpr const char* kUnresolvedText = "IP Protocol: Unspecified / IP Address: Unspecified";
constexpr std::uint32_t kLargestPort = 65535;

} // namespace

const AddressResolver& SystemResolver() {
    // Never destroyed: a thread let go at shut-down may still resolve while the process exits.
    static const platform::NeverDestroyed<AddressResolver> resolver{
        AddressResolver{[](const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
                            return ::getaddrinfo(host, service, hints, result);
                        },
                        [](addrinfo* result) { ::freeaddrinfo(result); }}};
    return *resolver;
}

bool IsThisPcAddress(const ResolvedAddress& address) {
    if (address.family != AF_INET && address.family != AF_INET6) {
        return false;
    }
    // Work on a copy with port 0, which lets the system pick a free port; with the real port, a
    // bind could fail just because another socket holds it.
    sockaddr_storage any = address.address;
    if (address.family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&any)->sin6_port = 0;
    } else {
        reinterpret_cast<sockaddr_in*>(&any)->sin_port = 0;
    }
    // The system knows its own addresses: only those take a bind (without IP_FREEBIND).
    const platform::UniqueFd probe(::socket(address.family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // A socket that cannot be made counts as "not this PC". The probe is closed on return, so the
    // port is taken only for a moment.
    return probe.Valid() && ::bind(probe.Get(), reinterpret_cast<const sockaddr*>(&any), address.length) == 0;
}

bool ResolveAddress(const std::string& host, std::uint32_t port, bool stream, ResolvedAddress* out,
                    std::string* text, std::int32_t ipVersion, const AddressResolver& resolver) {
    // Set before the first check, so that each early return below leaves the failure text in
    // place.
    if (text != nullptr) {
        *text = kUnresolvedText;
    }
    // glibc takes a numeric service modulo 65,536 and would quietly pick another port.
    if (port > kLargestPort) {
        return false;
    }
    const std::string service = std::to_string(port);

    addrinfo hints{};
    hints.ai_flags = 0;
    // 0 asks for IPv4 only, 1 for IPv6 only; any other value, negative ones included, accepts
    // both.
    hints.ai_family = ipVersion == 0 ? AF_INET : ipVersion == 1 ? AF_INET6 : AF_UNSPEC;
    hints.ai_socktype = stream ? SOCK_STREAM : SOCK_DGRAM;
    hints.ai_protocol = 0;

    addrinfo* entries = nullptr;
    if (resolver.resolve(host.c_str(), service.c_str(), &hints, &entries) != 0) {
        return false;
    }
    if (entries == nullptr) {
        return false;
    }

    const bool either = ipVersion != 0 && ipVersion != 1;
    const addrinfo* chosen = entries;
    // Entries IPv6, IPv4 give the second; a single IPv6 entry is kept. Only the second entry is
    // looked at, so IPv6, IPv6, IPv4 gives the second IPv6 one.
    if (either && entries->ai_family == AF_INET6 && entries->ai_next != nullptr) {
        chosen = entries->ai_next;
    }

    ResolvedAddress resolved;
    resolved.flags = chosen->ai_flags;
    resolved.family = chosen->ai_family;
    resolved.socketType = chosen->ai_socktype;
    resolved.protocol = chosen->ai_protocol;
    // The length follows the family, not ai_addrlen, so a short entry still gets the full
    // structure size with zeros at its end.
    resolved.length = chosen->ai_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (chosen->ai_addr != nullptr) {
        // Never read past what the entry holds; the rest stays zero.
        const std::size_t available =
            chosen->ai_addrlen < resolved.length ? chosen->ai_addrlen : resolved.length;
        std::memcpy(&resolved.address, chosen->ai_addr, available);
    }

    if (text != nullptr) {
        if (resolved.family == AF_INET6) {
            sockaddr_in6 in6;
            std::memcpy(&in6, &resolved.address, sizeof in6);
            *text = "IP Address after resolution: " + FormatIPv6(in6.sin6_addr.s6_addr) + " (IPv6)";
        } else if (resolved.family == AF_INET) {
            sockaddr_in in4;
            std::memcpy(&in4, &resolved.address, sizeof in4);
            *text = "IP Address after resolution: " + FormatIPv4(in4.sin_addr.s_addr) + " (IPv4)";
        } else {
            *text = "IP Address after resolution: Unspecified";
        }
        if (ipVersion == 0) {
            *text += "\nIP Version: IPv4";
        } else if (ipVersion == 1) {
            *text += "\nIP Version: IPv6";
        } else if (resolved.family == AF_INET6) {
            *text += "\nIP Version: IPv6 automatically selected";
        } else {
            *text += "\nIP Version: IPv4 automatically selected";
        }
    }
    if (out != nullptr) {
        *out = resolved;
    }
    // The list can go now: out and text hold copies and nothing points into it any more.
    resolver.release(entries);
    return true;
}

std::string FormatIPv4(std::uint32_t networkOrder) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &networkOrder, sizeof bytes);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

std::uint32_t ParseIPv4(std::string_view text) {
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    for (std::uint8_t& byte : bytes) {
        const std::size_t dot = text.find('.');
        const std::string token(text.substr(0, dot));
        byte = static_cast<std::uint8_t>(std::strtol(token.c_str(), nullptr, 10));
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    std::uint32_t address;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

// For the loopback address, group 0 is printed as "0:", groups 1 and 2 add the second ':', the
// zeros up to group 6 are skipped and group 7 prints "1", giving "0::1". Only the first run is
// shortened, since compressed stays set.
std::string FormatIPv6(const std::uint8_t* address16) {
    std::string text;
    auto isZero = [address16](int group) {
        return address16[2 * group] == 0 && address16[2 * group + 1] == 0;
    };
    bool compressed = false;
    bool skipping = false;
    for (int group = 0; group < 8;) {
        // Only groups 1 to 5 may open the "::", and only when the next group is zero too.
        if (!compressed && group >= 1 && group <= 5 && isZero(group) && isZero(group + 1)) {
            text += ':';
            compressed = true;
            skipping = true;
            group += 2;
            continue;
        }
        if (skipping) {
            // Group 7 is printed even when zero, so a text never ends in "::".
            if (isZero(group) && group != 7) {
                ++group;
                continue;
            }
            skipping = false;
        }
        const std::uint8_t high = address16[2 * group];
        const std::uint8_t low = address16[2 * group + 1];
        char part[8];
        // The low byte is padded to two digits only behind a high byte: 0x0d, 0x08 gives "d08",
        // while 0x00, 0x08 gives "8".
        if (high != 0) {
            std::snprintf(part, sizeof part, "%x%2.2x", high, low);
        } else {
            std::snprintf(part, sizeof part, "%x", low);
        }
        text += part;
        if (group != 7) {
            text += ':';
        }
        ++group;
    }
    return text;
}

std::string FormatIPv6(const std::array<std::uint8_t, 16>& address) {
    return FormatIPv6(address.data());
}

} // namespace ondara
