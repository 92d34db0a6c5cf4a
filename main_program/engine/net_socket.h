#pragma once

// The engine's socket: one owned descriptor (-1 is "no socket"), always non-blocking and
// close-on-exec. Calls return 0 or the errno value; sends never raise SIGPIPE.

#include "platform/network_rights.h"
#include "platform/unique_fd.h"

#include <cstddef>
#include <netinet/in.h>
#include <sys/socket.h>

namespace ondara {

struct IoResult {
    std::size_t bytes = 0; // 0 with no error on a stream: the peer closed
    int error = 0;         // errno; EAGAIN when the call would block
    bool Ok() const { return error == 0; }
};

class NetSocket final {
public:
    NetSocket() = default;
    // Takes ownership of fd.
    NetSocket(int fd, int family, int type) : m_fd(fd), m_family(family), m_type(type) {}
    NetSocket(NetSocket&& other) noexcept;
    NetSocket& operator=(NetSocket&& other) noexcept;
    NetSocket(const NetSocket&) = delete;
    NetSocket& operator=(const NetSocket&) = delete;

    // An invalid socket with error set when the system refuses one.
    static NetSocket Create(int family, int type, int protocol, int& error);

    bool Valid() const { return m_fd.Valid(); }
    int Fd() const { return m_fd.Get(); }
    int Family() const { return m_family; }
    int Type() const { return m_type; }
    bool IsDatagram() const { return m_type == SOCK_DGRAM; }
    int Release();
    void Close();

    int SetOption(int level, int name, int value);
    int SetOption(int level, int name, const void* value, socklen_t length);
    int GetOption(int level, int name, int& value) const;
    // SO_REUSEADDR; only meaningful before Bind.
    int SetReuseAddress();
    // Through `rights`: a port below 1024 may need the program's right.
    int Bind(const sockaddr* address, socklen_t length, platform::NetworkRights& rights);
    int LocalAddress(sockaddr_storage& address, socklen_t& length) const;
    // ICMP errors for this socket (port or host unreachable) are queued and reported instead of
    // being dropped, so a datagram sender learns that nobody listens (IP_RECVERR / IPV6_RECVERR).
    int EnableErrorQueue();

    int Listen(int backlog);
    NetSocket Accept(sockaddr_storage* peer, socklen_t* peerLength, int& error);
    // 0 when connected at once, EINPROGRESS while under way (wait for writable, then
    // ConnectResult), or the error.
    int StartConnect(const sockaddr* address, socklen_t length);
    int ConnectResult();
    int Shutdown(int how);
    // The next close sends a reset instead of a FIN (SO_LINGER 0).
    int ResetOnClose();

    IoResult Send(const void* data, std::size_t length);
    IoResult SendTo(const void* data, std::size_t length, const sockaddr* address, socklen_t addressLength);
    // sendmmsg: bytes holds the number of messages the kernel took.
    IoResult SendMessages(mmsghdr* messages, unsigned count);
    IoResult Receive(void* buffer, std::size_t length);
    // A stream's receives also tell the bytes the socket still holds after them (TCP_INQ), so a
    // reader knows whether another receive would find anything without making it. False when the
    // system does not tell.
    bool TellQueuedBytes();
    // As Receive; queued: the bytes the stream socket still holds after it, -1 when not known.
    IoResult Receive(void* buffer, std::size_t length, int& queued);
    IoResult ReceiveFrom(void* buffer, std::size_t length, sockaddr_storage* source, socklen_t* sourceLength);

    // The pending error of the socket, 0 when none: the first ICMP error of the error queue (which is
    // emptied, so the socket stops polling POLLERR), else SO_ERROR.
    int TakePendingError();

private:
    void DrainErrorQueue(int* first);

    platform::UniqueFd m_fd;
    int m_family = AF_UNSPEC;
    int m_type = 0;
    bool m_errorQueue = false;
    bool m_queuedHint = false;
};

} // namespace ondara
