#pragma once

// The rights helper's requests and answers, one datagram each on a SOCK_SEQPACKET socket pair.
// A bind request carries the socket to bind (SCM_RIGHTS); a raw socket's answer carries the socket.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace ondara::platform {

inline constexpr std::uint32_t kRightsRawIcmp = 1;
inline constexpr std::uint32_t kRightsBind = 2;
// The helper's first message, once it holds its rights and nothing else: error 0.
inline constexpr std::uint32_t kRightsReady = 3;

// The helper's end of the pair in its process.
inline constexpr int kRightsChannelFd = 3;

struct RightsRequest {
    std::uint32_t kind = 0;
    std::int32_t family = 0;         // kRightsRawIcmp: AF_INET or AF_INET6
    std::uint32_t addressLength = 0; // kRightsBind: the bytes of `address` used
    std::uint32_t reserved = 0;
    sockaddr_storage address{};
};
static_assert(sizeof(RightsRequest) == 144);
static_assert(offsetof(RightsRequest, address) == 16);

struct RightsAnswer {
    std::uint32_t kind = 0;
    std::int32_t error = 0; // 0 or the errno of the refusal
};
static_assert(sizeof(RightsAnswer) == 8);

// Sends one message of `size` bytes with `fd` (none when -1); whether all of it went.
inline bool SendRightsMessage(int channel, const void* data, std::size_t size, int fd) {
    iovec part{const_cast<void*>(data), size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    }
    ssize_t sent = -1;
    do {
        sent = ::sendmsg(channel, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(size);
}

// One message as it was received: its bytes' count (or -1 with errno), its flags, and every
// descriptor that came with it, close-on-exec. Descriptors beyond the room are closed by the kernel,
// which sets MSG_CTRUNC.
struct ReceivedRightsMessage {
    static constexpr std::size_t kRoom = 8;
    ssize_t size = -1;
    int flags = 0;
    int fds[kRoom] = {};
    std::size_t fdCount = 0;
};

// Receives one message of at most `size` bytes into `data` (EINTR retried), with `flags` added to
// recvmsg's. The caller owns the descriptors it gets.
inline ReceivedRightsMessage ReceiveRightsMessage(int channel, void* data, std::size_t size, int flags) {
    ReceivedRightsMessage received;
    iovec part{data, size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * ReceivedRightsMessage::kRoom)] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    do {
        received.size = ::recvmsg(channel, &message, flags | MSG_CMSG_CLOEXEC);
    } while (received.size < 0 && errno == EINTR);
    if (received.size < 0) {
        return received;
    }
    received.flags = message.msg_flags;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count && received.fdCount < ReceivedRightsMessage::kRoom; ++i) {
            std::memcpy(&received.fds[received.fdCount++], CMSG_DATA(header) + i * sizeof(int), sizeof(int));
        }
    }
    return received;
}

} // namespace ondara::platform
