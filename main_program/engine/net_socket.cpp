/*
 * Wraps one non-blocking descriptor and turns the system's -1 plus errno into returned values.
 * Transfer calls repeat after EINTR, copy errno into an IoResult and, if the error queue was
 * enabled, empty it after a failure. The order matters there, because draining makes system calls
 * that overwrite errno. A connect is started with StartConnect and, when under way, finished by
 * ConnectResult once the socket is writable.
 */
#include "main_program/engine/net_socket.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/tcp.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace ondara {

namespace {

// Must wrap the system call directly, since another call in between could change errno.
int Result(int rc) {
    return rc == 0 ? 0 : errno;
}

// A count of 0 is a success with 0 bytes, so the caller has to tell an end of stream from an error
// by Ok().
IoResult IoOf(ssize_t n) {
    IoResult result;
    if (n < 0)
        result.error = errno;
    else
        result.bytes = static_cast<std::size_t>(n);
    return result;
}

} // namespace

// exchange clears the source's flag, so the emptied object no longer tries to drain a queue.
NetSocket::NetSocket(NetSocket&& other) noexcept
    : m_fd(std::move(other.m_fd)), m_family(other.m_family), m_type(other.m_type),
      m_errorQueue(std::exchange(other.m_errorQueue, false)) {}

NetSocket& NetSocket::operator=(NetSocket&& other) noexcept {
    // Moving a socket onto itself must leave it untouched; the exchange below would otherwise work
    // on its own flag.
    if (this != &other) {
        m_fd = std::move(other.m_fd);
        m_family = other.m_family;
        m_type = other.m_type;
        m_errorQueue = std::exchange(other.m_errorQueue, false);
    }
    return *this;
}

NetSocket NetSocket::Create(int family, int type, int protocol, int& error) {
    // Both flags are set in the creating call, so there is no moment when the descriptor could
    // block or leak into a program started by another thread.
    const int fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    error = fd < 0 ? errno : 0;
    return fd < 0 ? NetSocket() : NetSocket(fd, family, type);
}

// The caller owns the returned descriptor and has to close it. The error queue option stays set on
// the descriptor; only this object forgets it.
int NetSocket::Release() {
    m_errorQueue = false;
    return m_fd.Release();
}

void NetSocket::Close() {
    m_fd.Reset();
    m_errorQueue = false;
}

int NetSocket::SetOption(int level, int name, int value) {
    return SetOption(level, name, &value, sizeof value);
}

int NetSocket::SetOption(int level, int name, const void* value, socklen_t length) {
    return Result(::setsockopt(m_fd.Get(), level, name, value, length));
}

int NetSocket::GetOption(int level, int name, int& value) const {
    socklen_t length = sizeof value;
    return Result(::getsockopt(m_fd.Get(), level, name, &value, &length));
}

int NetSocket::SetReuseAddress() {
    return SetOption(SOL_SOCKET, SO_REUSEADDR, 1);
}

int NetSocket::Bind(const sockaddr* address, socklen_t length, platform::NetworkRights& rights) {
    return rights.Bind(m_fd.Get(), address, length);
}

int NetSocket::LocalAddress(sockaddr_storage& address, socklen_t& length) const {
    length = sizeof address;
    return Result(::getsockname(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), &length));
}

int NetSocket::EnableErrorQueue() {
    // The option depends on the family, and the flag is set only on success, so a refused option
    // leaves the transfer calls without draining.
    const int error = m_family == AF_INET6 ? SetOption(IPPROTO_IPV6, IPV6_RECVERR, 1)
                                           : SetOption(IPPROTO_IP, IP_RECVERR, 1);
    if (error == 0)
        m_errorQueue = true;
    return error;
}

int NetSocket::Listen(int backlog) {
    return Result(::listen(m_fd.Get(), backlog));
}

NetSocket NetSocket::Accept(sockaddr_storage* peer, socklen_t* peerLength, int& error) {
    socklen_t length = sizeof(sockaddr_storage);
    int fd = -1;
    do {
        // On Linux an accepted socket does not inherit the non-blocking flag from its listener, so
        // it is requested again here.
        fd = ::accept4(m_fd.Get(), reinterpret_cast<sockaddr*>(peer), peer != nullptr ? &length : nullptr,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    error = fd < 0 ? errno : 0;
    if (peerLength != nullptr)
        *peerLength = fd < 0 ? 0 : length;
    return fd < 0 ? NetSocket() : NetSocket(fd, m_family, m_type);
}

int NetSocket::StartConnect(const sockaddr* address, socklen_t length) {
    if (::connect(m_fd.Get(), address, length) == 0)
        return 0;
    // An interrupted non-blocking connect goes on in the background like EINPROGRESS.
    return errno == EINTR ? EINPROGRESS : errno;
}

int NetSocket::ConnectResult() {
    int error = 0;
    const int rc = GetOption(SOL_SOCKET, SO_ERROR, error);
    // A failed query reports its own errno; otherwise the result is the socket's pending error, 0
    // for a completed connect.
    return rc != 0 ? rc : error;
}

int NetSocket::Shutdown(int how) {
    return Result(::shutdown(m_fd.Get(), how));
}

int NetSocket::ResetOnClose() {
    // On with a time of 0: the close also discards data not yet sent.
    const linger option{1, 0};
    return SetOption(SOL_SOCKET, SO_LINGER, &option, sizeof option);
}

IoResult NetSocket::Send(const void* data, std::size_t length) {
    ssize_t n;
    do {
        n = ::send(m_fd.Get(), data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // Saves errno before the drain below changes it. The drained entries are dropped, as the
    // caller already gets this error.
    IoResult result = IoOf(n);
    if (!result.Ok() && m_errorQueue)
        DrainErrorQueue(nullptr);
    return result;
}

IoResult NetSocket::SendTo(const void* data, std::size_t length, const sockaddr* address,
                           socklen_t addressLength) {
    ssize_t n;
    do {
        n = ::sendto(m_fd.Get(), data, length, MSG_NOSIGNAL | MSG_DONTWAIT, address, addressLength);
    } while (n < 0 && errno == EINTR);
    IoResult result = IoOf(n);
    if (!result.Ok() && m_errorQueue)
        DrainErrorQueue(nullptr);
    return result;
}

IoResult NetSocket::SendMessages(mmsghdr* messages, unsigned count) {
    int n;
    do {
        n = ::sendmmsg(m_fd.Get(), messages, count, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // A short count is a success: if the kernel takes 5 of 8 messages, bytes is 5 and the caller
    // still has the other 3 to send.
    IoResult result = IoOf(n);
    if (!result.Ok() && m_errorQueue)
        DrainErrorQueue(nullptr);
    return result;
}

IoResult NetSocket::Receive(void* buffer, std::size_t length) {
    ssize_t n;
    do {
        n = ::recv(m_fd.Get(), buffer, length, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    IoResult result = IoOf(n);
    // EAGAIN only means that nothing has arrived, so the usual idle receive is spared an extra
    // system call.
    if (!result.Ok() && result.error != EAGAIN && m_errorQueue)
        DrainErrorQueue(nullptr);
    return result;
}

bool NetSocket::TellQueuedBytes() {
    m_queuedHint = SetOption(SOL_TCP, TCP_INQ, 1) == 0;
    return m_queuedHint;
}

IoResult NetSocket::Receive(void* buffer, std::size_t length, int& queued) {
    // Stays -1 unless the control message below is found, so 0 reliably means that the socket held
    // nothing more.
    queued = -1;
    if (!m_queuedHint)
        return Receive(buffer, length);
    iovec vector{buffer, length};
    alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    ssize_t n;
    do {
        // The kernel rewrites msg_controllen, so both fields are set afresh for each attempt.
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        n = ::recvmsg(m_fd.Get(), &message, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    IoResult result = IoOf(n);
    if (!result.Ok()) {
        if (result.error != EAGAIN && m_errorQueue)
            DrainErrorQueue(nullptr);
        return result;
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_TCP && c->cmsg_type == TCP_CM_INQ && c->cmsg_len >= CMSG_LEN(sizeof(int)))
            std::memcpy(&queued, CMSG_DATA(c), sizeof(int));
    return result;
}

IoResult NetSocket::ReceiveFrom(void* buffer, std::size_t length, sockaddr_storage* source,
                                socklen_t* sourceLength) {
    socklen_t size = sizeof(sockaddr_storage);
    ssize_t n;
    do {
        n = ::recvfrom(m_fd.Get(), buffer, length, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(source),
                       source != nullptr ? &size : nullptr);
    } while (n < 0 && errno == EINTR);
    // Without a source buffer, or after a failure, there is no address and the length is 0.
    if (sourceLength != nullptr)
        *sourceLength = n < 0 || source == nullptr ? 0 : size;
    IoResult result = IoOf(n);
    if (!result.Ok() && result.error != EAGAIN && m_errorQueue)
        DrainErrorQueue(nullptr);
    return result;
}

// Reads until the queue is empty. first may be null to discard the errors; otherwise it must come
// in as 0, and the earliest nonzero error is kept.
void NetSocket::DrainErrorQueue(int* first) {
    for (;;) {
        // The offending packet comes back as data; only the control message is wanted.
        std::uint8_t data[1];
        // Room for the extended error and the address of the host that reported it.
        alignas(cmsghdr) std::uint8_t control[256];
        iovec io{data, sizeof data};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(m_fd.Get(), &message, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // EAGAIN: the queue is empty
        }
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            const bool ipv4 = c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR;
            const bool ipv6 = c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR;
            // Skips other control messages and any too short for the copy below.
            if (!(ipv4 || ipv6) || c->cmsg_len < CMSG_LEN(sizeof(sock_extended_err)))
                continue;
            sock_extended_err error;
            // Copied out instead of read through a cast pointer, which avoids alignment and
            // aliasing trouble.
            std::memcpy(&error, CMSG_DATA(c), sizeof error);
            if (first != nullptr && *first == 0)
                *first = static_cast<int>(error.ee_errno);
        }
    }
}

int NetSocket::TakePendingError() {
    int first = 0;
    if (m_errorQueue)
        DrainErrorQueue(&first);
    // Reading SO_ERROR also clears it, so the next receive does not report the same error again.
    const int pending = ConnectResult();
    // The queue's error wins, but SO_ERROR has been read in either case. With ECONNREFUSED in
    // both, one call returns it and clears both.
    return first != 0 ? first : pending;
}

} // namespace ondara
