/*
 * Sends sequence-numbered UDP datagrams over a connected loopback socket and counts the replies.
 * RunEchoClient paces itself by spinning on the monotonic clock, then blocks in poll for a reply
 * before the next round. WriteSockperfHeader restamps the one message buffer before each send.
 */
#include "bench/echo_client.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace ondara::bench {

namespace {

// sockperf's message header: 64-bit sequence, 16-bit flags, 32-bit length, in network order.
constexpr std::uint16_t kSockperfClient = 1;
constexpr std::uint16_t kSockperfPongRequest = 2;
constexpr std::size_t kSockperfHeaderSize = 14;

void WriteSockperfHeader(std::vector<std::uint8_t>& message, std::uint64_t sequence) {
    if (message.size() < kSockperfHeaderSize)
        return;
    const std::uint16_t flags = htons(kSockperfClient | kSockperfPongRequest);
    const std::uint32_t length = htonl(static_cast<std::uint32_t>(message.size()));
    // The highest byte goes first: sequence 258 puts 1 in byte 6 and 2 in byte 7.
    for (int i = 0; i < 8; ++i)
        message[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sequence >> (56 - 8 * i));
    std::memcpy(message.data() + 8, &flags, sizeof flags);
    std::memcpy(message.data() + 10, &length, sizeof length);
}

std::int64_t NowNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

long RunEchoClient(int port, double seconds, int size, int messagesPerSecond) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connecting a UDP socket lets send report a refused port, which the retry in the loop relies
    // on.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return 0;
    }
    std::vector<std::uint8_t> message(static_cast<std::size_t>(size), 0x5a);
    std::vector<std::uint8_t> reply(65536);
    // messagesPerSecond must not be 0; 10000 gives 100,000 ns between sends.
    const std::int64_t interval = 1'000'000'000 / messagesPerSecond;
    const std::int64_t end = NowNs() + static_cast<std::int64_t>(seconds * 1e9);
    std::int64_t next = NowNs();
    long echoes = 0;
    long sequence = 0;
    while (NowNs() < end) {
        // Spinning avoids the wake-up delay of a sleep.
        while (NowNs() < next) {
        }
        next += interval;
        WriteSockperfHeader(message, static_cast<std::uint64_t>(++sequence));
        if (::send(fd, message.data(), message.size(), 0) < 0) {
            ::usleep(10'000); // nobody listens yet
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0 && ::recv(fd, reply.data(), reply.size(), 0) > 0)
            ++echoes;
        const std::int64_t now = NowNs();
        // After a slow round the schedule restarts from now, so missed sends are not made up in a
        // burst.
        if (next < now)
            next = now;
    }
    ::close(fd);
    return echoes;
}

} // namespace ondara::bench
