#pragma once

// Host texts to socket addresses, and the address texts shown in traces and dialogs.

#include <netdb.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ondara {

// The chosen resolver entry, held by value: nothing for the caller to free.
struct ResolvedAddress {
    int flags = 0;
    int family = AF_UNSPEC;
    int socketType = 0;
    int protocol = 0;
    sockaddr_storage address{};
    socklen_t length = 0; // sizeof(sockaddr_in6) for IPv6, sizeof(sockaddr_in) otherwise

    const sockaddr* socketAddress() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// getaddrinfo and freeaddrinfo, replaceable so that tests can hand out entry lists of their own.
struct AddressResolver {
    std::function<int(const char* host, const char* service, const addrinfo* hints, addrinfo** result)>
        resolve;
    std::function<void(addrinfo* result)> release;
};
const AddressResolver& SystemResolver();

// The address belongs to this PC (any loopback address or one of its interfaces' own): a socket
// can be bound to it. The port is not looked at.
bool IsThisPcAddress(const ResolvedAddress& address);

// ipVersion: 0 IPv4, 1 IPv6, anything else either (an IPv6 first entry gives way to a second one).
// text, when given, describes the outcome ("IP Address after resolution: ...\nIP Version: ...");
// on failure it reads "IP Protocol: Unspecified / IP Address: Unspecified" and out is left alone.
bool ResolveAddress(const std::string& host, std::uint32_t port, bool stream, ResolvedAddress* out,
                    std::string* text, std::int32_t ipVersion,
                    const AddressResolver& resolver = SystemResolver());

// "%d.%d.%d.%d" of the four bytes of a socket address's IPv4 field, in memory order.
std::string FormatIPv4(std::uint32_t networkOrder);
// Four dot-separated decimal numbers, each cut to its low 8 bits; missing or non-numeric parts are 0.
std::uint32_t ParseIPv4(std::string_view text);
// The program's own compact form: 0::1, fe80::1:0:0:2, 2001:db8::0.
std::string FormatIPv6(const std::array<std::uint8_t, 16>& address);
std::string FormatIPv6(const std::uint8_t* address16);

} // namespace ondara
