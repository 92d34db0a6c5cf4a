#include "platform/network_rights.h"

#include "platform/rights_wire.h"

#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace ondara::platform {

namespace {

int IcmpProtocol(int family) {
    return family == AF_INET6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
}

UniqueFd PlainRawIcmp(int family, int& error) {
    UniqueFd fd(::socket(family, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IcmpProtocol(family)));
    error = fd.Valid() ? 0 : errno;
    return fd;
}

int PlainBind(int fd, const sockaddr* address, socklen_t length) {
    return ::bind(fd, address, length) == 0 ? 0 : errno;
}

bool WantsRight(int error) {
    return error == EPERM || error == EACCES;
}

} // namespace

int PortOf(const sockaddr* address, socklen_t length) {
    if (address == nullptr) {
        return -1;
    }
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    }
    if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    }
    return -1;
}

UniqueFd OwnNetworkRights::OpenRawIcmp(int family, int& error) {
    return PlainRawIcmp(family, error);
}

int OwnNetworkRights::Bind(int fd, const sockaddr* address, socklen_t length) {
    return PlainBind(fd, address, length);
}

bool OwnNetworkRights::Held() const {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    return ::geteuid() == 0 || (data[CAP_TO_INDEX(CAP_NET_RAW)].effective & CAP_TO_MASK(CAP_NET_RAW)) != 0;
}

RightsLack OwnNetworkRights::Lack() const {
    return Held() ? RightsLack::kNone : RightsLack::kNeverGiven;
}

UniqueFd HelperNetworkRights::OpenRawIcmp(int family, int& error) {
    UniqueFd fd = PlainRawIcmp(family, error);
    if (fd.Valid() || !WantsRight(error) || (family != AF_INET && family != AF_INET6)) {
        return fd;
    }
    UniqueFd received;
    const int answer = Ask(kRightsRawIcmp, family, nullptr, 0, -1, &received);
    if (answer == 0 && received.Valid()) {
        error = 0;
        return received;
    }
    if (answer > 0) {
        error = answer;
    }
    return UniqueFd();
}

int HelperNetworkRights::Bind(int fd, const sockaddr* address, socklen_t length) {
    const int error = PlainBind(fd, address, length);
    const int port = PortOf(address, length);
    if (error != EACCES || port <= 0 || port >= 1024) {
        return error;
    }
    const int answer = Ask(kRightsBind, address->sa_family, address, length, fd, nullptr);
    return answer >= 0 ? answer : error;
}

bool HelperNetworkRights::Held() const {
    const std::lock_guard<std::mutex> hold(m_lock);
    if (!m_channel.Valid() || m_gone) {
        return false;
    }
    // A helper that ended has closed its end.
    pollfd end{m_channel.Get(), 0, 0};
    return ::poll(&end, 1, 0) == 0 || (end.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

RightsLack HelperNetworkRights::Lack() const {
    return Held() ? RightsLack::kNone : RightsLack::kHelperEnded;
}

int HelperNetworkRights::Ask(int kind, int family, const sockaddr* address, socklen_t length, int sentFd,
                             UniqueFd* received) {
    const std::lock_guard<std::mutex> hold(m_lock);
    if (!m_channel.Valid() || m_gone) {
        return -1;
    }
    RightsRequest request;
    request.kind = static_cast<std::uint32_t>(kind);
    request.family = family;
    if (address != nullptr) {
        if (length > static_cast<socklen_t>(sizeof request.address)) {
            return EINVAL;
        }
        std::memcpy(&request.address, address, length);
        request.addressLength = length;
    }
    if (!SendRightsMessage(m_channel.Get(), &request, sizeof request, sentFd)) {
        m_gone = true;
        return -1;
    }
    RightsAnswer answer;
    iovec answerData{&answer, sizeof answer};
    msghdr reply{};
    reply.msg_iov = &answerData;
    reply.msg_iovlen = 1;
    alignas(cmsghdr) char replyControl[CMSG_SPACE(sizeof(int))] = {};
    reply.msg_control = replyControl;
    reply.msg_controllen = sizeof replyControl;
    ssize_t got = -1;
    do {
        got = ::recvmsg(m_channel.Get(), &reply, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    UniqueFd fd;
    for (cmsghdr* header = CMSG_FIRSTHDR(&reply); header != nullptr; header = CMSG_NXTHDR(&reply, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len >= CMSG_LEN(sizeof(int))) {
            int passed = -1;
            std::memcpy(&passed, CMSG_DATA(header), sizeof passed);
            fd.Reset(passed);
        }
    }
    if (got != static_cast<ssize_t>(sizeof answer) || answer.kind != request.kind) {
        m_gone = true;
        return -1;
    }
    if (received != nullptr) {
        *received = std::move(fd);
    }
    return answer.error;
}

} // namespace ondara::platform
