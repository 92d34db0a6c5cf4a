/*
 * Opens loopback sockets that take in a sender's traffic. The UDP sink has no thread: datagrams
 * wait in the socket's buffer until the test calls in to read them. The TCP sink accepts and reads
 * on its own thread, one connection at a time, until the destructor raises the atomic stop flag.
 */
#include "tests/support/loopback_sinks.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara::test {

namespace {

// A socket bound to 127.0.0.1 on a port the system chose.
int BoundLoopback(int type, int* port) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    // The port stays 0, so bind picks a free one; getsockname then writes it back into the same
    // struct.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    *port = ntohs(a.sin_port);
    return fd;
}

} // namespace

UdpSink::UdpSink() {
    m_fd = BoundLoopback(SOCK_DGRAM | SOCK_NONBLOCK, &m_port);
    // Room for a burst between two drains.
    const int size = 4 << 20;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

UdpSink::~UdpSink() {
    ::close(m_fd);
}

int UdpSink::Drain() {
    int count = 0;
    for (;;) {
        char buffer[70000];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        // The socket is non-blocking, so an empty queue ends the loop here; a zero-length datagram
        // gives 0 and is still counted.
        if (n < 0) {
            return count;
        }
        sizes.push_back(static_cast<int>(n));
        ++count;
    }
}

bool UdpSink::WaitForDatagram(int timeoutMs) {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) {
        return false;
    }
    char buffer[70000];
    // This datagram is consumed without going into `sizes`, so a later Drain doesn't count it.
    return ::recv(m_fd, buffer, sizeof buffer, 0) >= 0;
}

TcpSink::TcpSink(Ending ending) : m_ending(ending) {
    m_fd = BoundLoopback(SOCK_STREAM, &m_port);
    ::listen(m_fd, 8);
    m_thread = std::thread([this] { Serve(); });
}

TcpSink::~TcpSink() {
    m_stop.store(true);
    // Joined before the close, because Serve still polls and accepts on m_fd.
    m_thread.join();
    ::close(m_fd);
}

void TcpSink::Serve() {
    while (!m_stop.load()) {
        pollfd p{m_fd, POLLIN, 0};
        // The 20 ms bound lets the loop notice m_stop when no peer connects.
        if (::poll(&p, 1, 20) != 1) {
            continue;
        }
        const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            continue;
        }
        char buffer[4096];
        for (;;) {
            pollfd q{c, POLLIN, 0};
            if (m_stop.load()) {
                break;
            }
            if (::poll(&q, 1, 20) != 1) {
                continue;
            }
            if (::recv(c, buffer, sizeof buffer, 0) <= 0) {
                break;
            }
            if (m_ending == Ending::ResetOnData) {
                // Lingering for zero seconds makes the close below send a reset instead of an
                // orderly end.
                const linger reset{1, 0};
                ::setsockopt(c, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                break;
            }
        }
        ::close(c);
    }
}

} // namespace ondara::test
