#pragma once

// The ping loop of an ICMP sender connection: echo requests (ICMP or ICMPv6) sent by the packet
// count, each reply awaited up to the inter-packet delay and matched on type, code, identifier and
// sequence, with RTT samples and lost replies counted.

#include "main_program/engine/send_context.h"

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

namespace ondara {

inline constexpr std::size_t kEchoHeaderSize = 16; // type .. send tick

// RFC 1071: 16-bit words summed (an odd last byte added), carries folded twice, complemented.
std::uint16_t InternetChecksum(const void* data, int length);
// The same sum, as an int.
int ChecksumBuffer(const void* data, int length);
// RFC 4443: the checksum over the IPv6 pseudo-header (source, destination, length, next header 58)
// and the message.
std::uint16_t ICMPv6Checksum(const in6_addr& source, const in6_addr& destination, const void* message,
                             int length);

// Writes an echo request of size + 14 bytes: type (8 or 128), code 0, checksum 0, identifier and
// sequence (host order), 4 zero bytes, the send tick, then size - 2 fill bytes. Returns its length.
std::size_t BuildEchoRequest(std::uint8_t* out, bool ipv6, std::uint16_t identifier, std::uint16_t sequence,
                             std::uint32_t tick, std::uint8_t fill, std::int32_t size);

// The send tick of a matching echo reply, or -1. data is what the socket delivered: a raw IPv4
// socket includes the IP header, which then also gives the TTL. checkIdentifier is false on ping
// sockets, whose identifier the kernel sets and matches itself.
std::int64_t MatchEchoReply(const std::uint8_t* data, std::size_t length, bool ipv6, bool withIpHeader,
                            bool checkIdentifier, std::uint16_t identifier, std::uint16_t sequence, int* ttl);

// True: the ping loop always ends in order.
bool SendWithICMP(SendContext& ctx);

} // namespace ondara
