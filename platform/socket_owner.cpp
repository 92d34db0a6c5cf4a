#include "platform/socket_owner.h"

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

#include <algorithm>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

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

// What the kernel's socket table says of the peer's socket.
struct PeerSocket {
    enum class Found {
        kUnknown, // the table was not asked or did not answer
        kNone,    // no such socket (closed and gone), or one that names no owner
        kOwned,   // a socket with its owner; its inode is 0 once no process holds it
    };
    Found found = Found::kUnknown;
    uid_t uid = 0;
    ino_t inode = 0;
};

PeerSocket FindPeerSocket(int connectedFd) {
    PeerSocket result;
    sockaddr_storage ours{};
    sockaddr_storage theirs{};
    socklen_t length = sizeof ours;
    if (::getsockname(connectedFd, reinterpret_cast<sockaddr*>(&ours), &length) != 0) {
        return result;
    }
    length = sizeof theirs;
    if (::getpeername(connectedFd, reinterpret_cast<sockaddr*>(&theirs), &length) != 0) {
        return result;
    }
    const std::optional<Endpoint> local = EndpointOf(ours);
    const std::optional<Endpoint> peer = EndpointOf(theirs);
    if (!local || !peer || local->family != peer->family) {
        return result;
    }

    const UniqueFd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!diag.Valid()) {
        return result;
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
        return result;
    }
    pollfd ready{diag.Get(), POLLIN, 0};
    int polled = 0;
    do {
        polled = ::poll(&ready, 1, kAnswerTimeoutMs);
    } while (polled < 0 && errno == EINTR);
    if (polled <= 0) {
        return result;
    }
    alignas(nlmsghdr) char answer[8192];
    const ssize_t received = ::recv(diag.Get(), answer, sizeof answer, MSG_DONTWAIT);
    if (received <= 0) {
        return result;
    }
    std::size_t left = static_cast<std::size_t>(received);
    for (auto* h = reinterpret_cast<const nlmsghdr*>(answer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_type == NLMSG_ERROR && h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) &&
            static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error == -ENOENT) {
            result.found = PeerSocket::Found::kNone;
            return result;
        }
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            return result;
        }
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        if (found->idiag_family != peer->family || !SameSocket(found->id, *peer, *local)) {
            return result;
        }
        // A socket in TIME_WAIT or a half-open request carries no owner; one its process has
        // closed (orphaned, still sending its FIN) has no inode any more.
        result.found = found->idiag_state == TCP_TIME_WAIT || found->idiag_state == TCP_LISTEN ||
                               found->idiag_state == kTcpNewSynRecv
                           ? PeerSocket::Found::kNone
                           : PeerSocket::Found::kOwned;
        result.uid = static_cast<uid_t>(found->idiag_uid);
        result.inode = static_cast<ino_t>(found->idiag_inode);
        return result;
    }
    return result;
}

bool ParsePid(const char* text, pid_t& pid) {
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), pid);
    return error == std::errc() && end == view.data() + view.size() && pid > 0;
}

// Whether one of the open descriptors of `pid` is the socket `inode`.
bool HoldsSocket(pid_t pid, ino_t inode) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = ::opendir(folder.c_str());
    if (fds == nullptr) {
        return false;
    }
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    bool holds = false;
    while (const dirent* entry = ::readdir(fds)) {
        char target[64];
        const ssize_t length = ::readlinkat(::dirfd(fds), entry->d_name, target, sizeof target);
        if (length > 0 && std::string_view(target, static_cast<std::size_t>(length)) == wanted) {
            holds = true;
            break;
        }
    }
    ::closedir(fds);
    return holds;
}

// A pidfd refused whatever the process: the kernel has no pidfd_open, or a filter denies it.
bool HandlesRefused(int error) {
    return error == ENOSYS || error == EPERM || error == EACCES;
}

} // namespace

std::optional<uid_t> LoopbackPeerOwner(int connectedFd) {
    const PeerSocket socket = FindPeerSocket(connectedFd);
    if (socket.found != PeerSocket::Found::kOwned) {
        return std::nullopt;
    }
    return socket.uid;
}

PeerProcessFinder::PeerProcessFinder(OpenHandle open) : m_open(std::move(open)) {}

// The pidfd is taken before the second look, and the process still runs after it: what /proc/PID
// showed then was that process's.
UniqueFd PeerProcessFinder::HoldIfHolding(pid_t pid, ino_t inode) {
    if (!HoldsSocket(pid, inode)) {
        return {};
    }
    const int fd = m_open(pid);
    const int error = errno;
    UniqueFd process(fd);
    if (!process.Valid()) {
        if (HandlesRefused(error)) {
            m_refused.store(true);
        }
        return {};
    }
    if (!HoldsSocket(pid, inode) || !ProcessRunning(process.Get())) {
        return {};
    }
    return process;
}

std::optional<std::uint64_t> ProcessStartTime(pid_t pid, int pidfd) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) {
        return std::nullopt;
    }
    char text[1024];
    ssize_t length = 0;
    while ((length = ::read(file.Get(), text, sizeof text - 1)) < 0 && errno == EINTR) {
    }
    if (length <= 0 || !ProcessRunning(pidfd)) {
        return std::nullopt; // what was read may be a later process's of the same pid
    }
    // The name, in parentheses, may hold anything: the fields are counted after its last ')'.
    const std::string_view fields(text, static_cast<std::size_t>(length));
    std::size_t at = fields.rfind(')');
    constexpr int kStartTimeField = 22; // the name is the second
    for (int field = 2; at != std::string_view::npos && field < kStartTimeField; ++field) {
        at = fields.find(' ', at + 1);
    }
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t start = 0;
    const char* begin = fields.data() + at + 1;
    const auto [end, error] = std::from_chars(begin, fields.data() + fields.size(), start);
    if (error != std::errc() || end == begin) {
        return std::nullopt;
    }
    return start;
}

LoopbackPeer PeerProcessFinder::Find(int connectedFd, pid_t likely) {
    return Find(connectedFd, likely > 0 ? std::span<const pid_t>(&likely, 1) : std::span<const pid_t>());
}

LoopbackPeer PeerProcessFinder::Find(int connectedFd, std::span<const pid_t> likely) {
    LoopbackPeer peer;
    const PeerSocket socket = FindPeerSocket(connectedFd);
    if (socket.found == PeerSocket::Found::kUnknown) {
        return peer;
    }
    if (socket.found == PeerSocket::Found::kNone || socket.inode == 0) {
        peer.state = LoopbackPeer::State::kGone;
        return peer;
    }
    if (m_refused.load()) {
        return peer; // its socket is open, and no process can be held
    }
    const auto held = [&](pid_t pid) {
        UniqueFd process = HoldIfHolding(pid, socket.inode);
        if (!process.Valid()) {
            return false;
        }
        peer.state = LoopbackPeer::State::kHeld;
        peer.pid = pid;
        peer.process = std::move(process);
        return true;
    };
    for (const pid_t pid : likely) {
        if (pid > 0 && (held(pid) || m_refused.load())) {
            return peer;
        }
    }
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return peer;
    }
    while (const dirent* entry = ::readdir(proc)) {
        pid_t pid = 0;
        if (ParsePid(entry->d_name, pid) && std::find(likely.begin(), likely.end(), pid) == likely.end() &&
            (held(pid) || m_refused.load())) {
            break;
        }
    }
    ::closedir(proc);
    if (peer.state != LoopbackPeer::State::kHeld) {
        // Closed during the search: its process let it go or ended.
        const PeerSocket again = FindPeerSocket(connectedFd);
        if (again.found == PeerSocket::Found::kNone ||
            (again.found == PeerSocket::Found::kOwned && again.inode != socket.inode)) {
            peer.state = LoopbackPeer::State::kGone;
        }
    }
    return peer;
}

} // namespace ondara::platform
