#include "platform/socket_owner.h"

#include "platform/unique_fd.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace ondara::platform {
namespace {

constexpr int kAnswerTimeoutMs = 1000;
constexpr int kTcpNewSynRecv = 12; // the kernel's own state, missing from the C library's list

struct Endpoint {
    int family = AF_UNSPEC;
    std::uint16_t port = 0;     // network order
    std::uint32_t address[4]{}; // network order, as inet_diag_sockid holds it
};

std::optional<Endpoint> EndpointOf(const sockaddr_storage& storage) {
    Endpoint e;
    e.family = storage.ss_family;
    if (storage.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(storage);
        e.port = v4.sin_port;
        std::memcpy(e.address, &v4.sin_addr, sizeof v4.sin_addr);
        return e;
    }
    if (storage.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(storage);
        e.port = v6.sin6_port;
        std::memcpy(e.address, &v6.sin6_addr, sizeof v6.sin6_addr);
        return e;
    }
    return std::nullopt;
}

bool SameSocket(const inet_diag_sockid& id, const Endpoint& local, const Endpoint& remote) {
    return id.idiag_sport == local.port && id.idiag_dport == remote.port &&
           std::memcmp(id.idiag_src, local.address, sizeof local.address) == 0 &&
           std::memcmp(id.idiag_dst, remote.address, sizeof remote.address) == 0;
}

} // namespace

std::optional<uid_t> LoopbackPeerOwner(int connectedFd) {
    sockaddr_storage ours{};
    sockaddr_storage theirs{};
    socklen_t length = sizeof ours;
    if (::getsockname(connectedFd, reinterpret_cast<sockaddr*>(&ours), &length) != 0) {
        return std::nullopt;
    }
    length = sizeof theirs;
    if (::getpeername(connectedFd, reinterpret_cast<sockaddr*>(&theirs), &length) != 0) {
        return std::nullopt;
    }
    const std::optional<Endpoint> local = EndpointOf(ours);
    const std::optional<Endpoint> peer = EndpointOf(theirs);
    if (!local || !peer || local->family != peer->family) {
        return std::nullopt;
    }

    const UniqueFd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!diag.Valid()) {
        return std::nullopt;
    }
    // One exact lookup (no dump): the peer's socket, seen from its own side.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = static_cast<std::uint8_t>(peer->family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = peer->port;
    message.request.id.idiag_dport = local->port;
    std::memcpy(message.request.id.idiag_src, peer->address, sizeof peer->address);
    std::memcpy(message.request.id.idiag_dst, local->address, sizeof local->address);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.Get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof message)) {
        return std::nullopt;
    }
    pollfd ready{diag.Get(), POLLIN, 0};
    int polled = 0;
    do {
        polled = ::poll(&ready, 1, kAnswerTimeoutMs);
    } while (polled < 0 && errno == EINTR);
    if (polled <= 0) {
        return std::nullopt;
    }
    alignas(nlmsghdr) char answer[8192];
    const ssize_t received = ::recv(diag.Get(), answer, sizeof answer, MSG_DONTWAIT);
    if (received <= 0) {
        return std::nullopt;
    }
    std::size_t left = static_cast<std::size_t>(received);
    for (auto* h = reinterpret_cast<const nlmsghdr*>(answer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            return std::nullopt; // NLMSG_ERROR: no such socket
        }
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        // A socket in TIME_WAIT or a half-open request carries no owner.
        if (found->idiag_family != peer->family || found->idiag_state == TCP_TIME_WAIT ||
            found->idiag_state == TCP_LISTEN || found->idiag_state == kTcpNewSynRecv ||
            !SameSocket(found->id, *peer, *local)) {
            return std::nullopt;
        }
        return static_cast<uid_t>(found->idiag_uid);
    }
    return std::nullopt;
}

} // namespace ondara::platform
