#include "rights_helper/rights_server.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <linux/capability.h>
#include <linux/filter.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace ondara::rights {

namespace {

using platform::RightsAnswer;
using platform::RightsRequest;

constexpr std::array<int, 2> kNetworkRights = {CAP_NET_RAW, CAP_NET_BIND_SERVICE};

int SocketOption(int fd, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    return ::getsockopt(fd, SOL_SOCKET, name, &value, &length) == 0 ? value : -1;
}

// An internet socket of TCP, UDP or SCTP, in the type its protocol has.
bool BindableSocket(int fd, int& family) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        return false;
    }
    family = SocketOption(fd, SO_DOMAIN);
    const int type = SocketOption(fd, SO_TYPE);
    const int protocol = SocketOption(fd, SO_PROTOCOL);
    if (family != AF_INET && family != AF_INET6) {
        return false;
    }
    return (protocol == IPPROTO_TCP && type == SOCK_STREAM) ||
           (protocol == IPPROTO_UDP && type == SOCK_DGRAM) ||
           (protocol == IPPROTO_SCTP && (type == SOCK_STREAM || type == SOCK_SEQPACKET));
}

// An address of the socket's family, whole, on a port that only the right may take.
bool PrivilegedAddress(const RightsRequest& request, int family) {
    int port = 0;
    if (family == AF_INET && request.addressLength == sizeof(sockaddr_in) &&
        request.address.ss_family == AF_INET) {
        port = ntohs(reinterpret_cast<const sockaddr_in&>(request.address).sin_port);
    } else if (family == AF_INET6 && request.addressLength == sizeof(sockaddr_in6) &&
               request.address.ss_family == AF_INET6) {
        port = ntohs(reinterpret_cast<const sockaddr_in6&>(request.address).sin6_port);
    } else {
        return false;
    }
    return port > 0 && port < 1024;
}

bool Send(int channel, const RightsAnswer& answer, int fd) {
    return platform::SendRightsMessage(channel, &answer, sizeof answer, fd);
}

bool CapabilitySets(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool Has(const __user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3], int capability) {
    return (data[CAP_TO_INDEX(capability)].permitted & CAP_TO_MASK(capability)) != 0;
}

// What the program's ICMP rows may read: echo replies, and the errors that quote a packet. A raw
// IPv4 socket reads from the IP header, whose length (options included) leads to the ICMP type; a
// raw ICMPv6 socket reads from the ICMPv6 header.
std::vector<sock_filter> IcmpReceiveFilter(int family) {
    static constexpr std::uint8_t kIpv4[] = {ICMP_ECHOREPLY, ICMP_DEST_UNREACH, ICMP_SOURCE_QUENCH,
                                             ICMP_TIME_EXCEEDED, ICMP_PARAMETERPROB};
    static constexpr std::uint8_t kIpv6[] = {ICMP6_ECHO_REPLY, ICMP6_DST_UNREACH, ICMP6_PACKET_TOO_BIG,
                                             ICMP6_TIME_EXCEEDED, ICMP6_PARAM_PROB};
    std::vector<sock_filter> code;
    if (family == AF_INET) {
        code.push_back(BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0));
        code.push_back(BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0));
    } else {
        code.push_back(BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 0));
    }
    // A packet too short for its type is dropped by the load itself.
    const auto& passed = family == AF_INET ? kIpv4 : kIpv6;
    const auto count = static_cast<std::uint8_t>(std::size(passed));
    // A match jumps over the comparisons left and the drop, to the return that keeps the packet.
    for (std::uint8_t i = 0; i < count; ++i) {
        code.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, passed[i], static_cast<std::uint8_t>(count - i), 0));
    }
    code.push_back(BPF_STMT(BPF_RET | BPF_K, 0));           // dropped
    code.push_back(BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFu)); // kept whole
    return code;
}

// Whether the program's end of the pair is closed: a read of 0 is also an empty message.
bool ProgramEnded(int channel) {
    pollfd end{channel, POLLRDHUP, 0};
    int ready = -1;
    do {
        ready = ::poll(&end, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // A channel that cannot be asked would read 0 again and again.
    return ready < 0 || (end.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

int RestrictRawIcmpReceive(int fd, int family) {
    if (family != AF_INET && family != AF_INET6) {
        return EINVAL;
    }
    std::vector<sock_filter> code = IcmpReceiveFilter(family);
    const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    const int locked = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_LOCK_FILTER, &locked, sizeof locked) != 0) {
        return errno;
    }
    // The socket received from its making: what it queued before the filter is read away. Every
    // packet queued takes at least a byte of the receive buffer, which bounds the reads however
    // much passing traffic comes meanwhile.
    const int budget = SocketOption(fd, SO_RCVBUF);
    if (budget < 0) {
        return errno;
    }
    char sink = 0;
    for (int left = budget; left > 0; --left) {
        if (::recv(fd, &sink, sizeof sink, MSG_DONTWAIT | MSG_TRUNC) < 0 && errno != EINTR) {
            break; // EAGAIN: nothing is queued any more
        }
    }
    return 0;
}

int Answer(const RightsRequest& request, int passed, int& made) {
    made = -1;
    if (request.kind == platform::kRightsRawIcmp) {
        if (passed >= 0 || (request.family != AF_INET && request.family != AF_INET6)) {
            return EINVAL;
        }
        const int protocol =
            request.family == AF_INET ? static_cast<int>(IPPROTO_ICMP) : static_cast<int>(IPPROTO_ICMPV6);
        made = ::socket(request.family, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
        if (made < 0) {
            return errno;
        }
        // Only with its filter locked on is the socket handed over.
        const int error = RestrictRawIcmpReceive(made, request.family);
        if (error != 0) {
            ::close(made);
            made = -1;
        }
        return error;
    }
    if (request.kind == platform::kRightsBind) {
        int family = 0;
        if (passed < 0 || !BindableSocket(passed, family) || !PrivilegedAddress(request, family)) {
            return EINVAL;
        }
        return ::bind(passed, reinterpret_cast<const sockaddr*>(&request.address), request.addressLength) == 0
                   ? 0
                   : errno;
    }
    return EINVAL;
}

void Serve(int channel) {
    if (!Send(channel, RightsAnswer{platform::kRightsReady, 0}, -1)) {
        return;
    }
    for (;;) {
        RightsRequest request;
        const platform::ReceivedRightsMessage message =
            platform::ReceiveRightsMessage(channel, &request, sizeof request, 0);
        if (message.size < 0 || (message.size == 0 && ProgramEnded(channel))) {
            return; // the program's end is closed: it has ended
        }
        // One descriptor at the most: every other one is closed, and the request refused.
        const int passed = message.fdCount > 0 ? message.fds[0] : -1;
        for (std::size_t i = 1; i < message.fdCount; ++i) {
            ::close(message.fds[i]);
        }
        const bool extra = message.fdCount > 1;
        int made = -1;
        const bool whole = message.size == static_cast<ssize_t>(sizeof request) &&
                           (message.flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
        const int error = whole && !extra ? Answer(request, passed, made) : EINVAL;
        if (passed >= 0) {
            ::close(passed);
        }
        const bool sent = Send(channel, RightsAnswer{request.kind, error}, made);
        if (made >= 0) {
            ::close(made);
        }
        if (!sent) {
            return;
        }
    }
}

bool KeepOnlyNetworkRights() {
    __user_cap_data_struct now[_LINUX_CAPABILITY_U32S_3] = {};
    if (!CapabilitySets(now)) {
        return false;
    }
    // The bounding set only bounds what an exec may grant; it is cut where the process still may.
    if (Has(now, CAP_SETPCAP)) {
        for (int capability = 0; ::prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0; ++capability) {
            const bool right = capability == CAP_NET_RAW || capability == CAP_NET_BIND_SERVICE;
            if (!right && ::prctl(PR_CAPBSET_READ, capability, 0, 0, 0) == 1 &&
                ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
                return false;
            }
        }
    }
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) {
        return false;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct kept[_LINUX_CAPABILITY_U32S_3] = {};
    for (const int right : kNetworkRights) {
        if (Has(now, right)) {
            kept[CAP_TO_INDEX(right)].permitted |= CAP_TO_MASK(right);
            kept[CAP_TO_INDEX(right)].effective |= CAP_TO_MASK(right);
        }
    }
    return ::syscall(SYS_capset, &header, kept) == 0;
}

} // namespace ondara::rights
