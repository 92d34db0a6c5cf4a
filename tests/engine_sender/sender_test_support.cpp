/*
 * Gives the sender tests loopback peers that record traffic, an observer that records engine
 * calls, and a settings builder. Each peer binds in its constructor, so Port() is usable at once,
 * then starts one thread that polls its socket together with a stop eventfd. That thread appends
 * what it receives under m_lock, while the test thread waits on or copies the same data under the
 * same lock. Destruction signals the eventfd, joins the thread and closes the descriptors, in that
 * order.
 */
#include "tests/engine_sender/sender_test_support.h"

#include "common/text_field.h"
#include "main_program/engine/cnx_status.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara::test {

namespace {

// A colon in the text selects IPv6, anything else IPv4. The returned length is that of the
// family's own structure, which bind needs, not that of the larger storage. Port 0 leaves the
// choice of a free port to the kernel.
socklen_t FillAddress(const char* address, int port, sockaddr_storage& out) {
    std::memset(&out, 0, sizeof out);
    if (std::strchr(address, ':') != nullptr) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&out);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET6, address, &a->sin6_addr);
        return sizeof *a;
    }
    auto* a = reinterpret_cast<sockaddr_in*>(&out);
    a->sin_family = AF_INET;
    a->sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address, &a->sin_addr);
    return sizeof *a;
}

// Asks the kernel for the port, because after a bind to port 0 the number is known nowhere else.
// The result is in host byte order.
int BoundPort(int fd) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    return local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
}

// Adds 1 to an eventfd, which makes it readable for poll. It stays readable until someone reads
// it, so one signal on a stop descriptor that is never read ends every later poll on it too.
void Signal(int fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
}

} // namespace

// The socket options come before bind so that the first datagram already finds the large buffer
// and carries its TOS and TTL. The thread starts last because Run uses m_fd and m_stop straight
// away.
UdpPeer::UdpPeer(const char* address, bool echo, int port) : m_echo(echo) {
    sockaddr_storage local{};
    const socklen_t length = FillAddress(address, port, local);
    m_ipv6 = local.ss_family == AF_INET6;
    m_fd = socket(local.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    const int buffer = 16 * 1024 * 1024;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // SO_RCVBUFFORCE may exceed the system's limit but needs a privilege; without it the plain
    // option gets as much as the limit allows. The room lets a burst of datagrams wait for this
    // thread instead of being dropped.
    if (setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    if (m_ipv6) {
        setsockopt(m_fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on);
        setsockopt(m_fd, IPPROTO_IPV6, IPV6_RECVTCLASS, &on, sizeof on);
    } else {
        setsockopt(m_fd, IPPROTO_IP, IP_RECVTOS, &on, sizeof on);
        setsockopt(m_fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    }
    bind(m_fd, reinterpret_cast<sockaddr*>(&local), length);
    m_port = BoundPort(m_fd);
    m_stop = eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { Run(); });
}

// The join must come before the closes: Run polls both descriptors until it sees the stop signal,
// and a closed number could be reused by another socket meanwhile.
UdpPeer::~UdpPeer() {
    Signal(m_stop);
    m_thread.join();
    close(m_fd);
    close(m_stop);
}

void UdpPeer::Run() {
    // Larger than any ordinary UDP payload, so a datagram is never cut and its recorded size is
    // the size sent.
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
        // An interrupted poll falls through with both revents still 0 from the initializer, so the
        // loop simply polls again.
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // Stop is checked before the data, so datagrams still queued at destruction are left
        // unread.
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;
        sockaddr_storage from{};
        iovec io{buffer.data(), buffer.size()};
        alignas(cmsghdr) std::uint8_t control[256];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_DONTWAIT keeps a readiness that yields no datagram from blocking the thread here,
        // where the stop signal could not reach it.
        const ssize_t n = recvmsg(m_fd, &message, MSG_DONTWAIT);
        if (n < 0)
            continue;
        Datagram d;
        d.bytes.assign(buffer.begin(), buffer.begin() + n);
        d.sourcePort = from.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&from)->sin6_port)
                                                  : ntohs(reinterpret_cast<sockaddr_in*>(&from)->sin_port);
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            // Linux delivers the IPv4 TOS as a single byte, while the TTL and both IPv6 values
            // come as an int. Copying an int for IP_TOS would read past the byte that was
            // delivered.
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TOS)
                d.tos = *CMSG_DATA(c);
            else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL)
                std::memcpy(&d.ttl, CMSG_DATA(c), sizeof(int));
            else if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_HOPLIMIT)
                std::memcpy(&d.ttl, CMSG_DATA(c), sizeof(int));
            else if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_TCLASS)
                std::memcpy(&d.tos, CMSG_DATA(c), sizeof(int));
        }
        // The echo leaves before the datagram is recorded, so once WaitFor reports a count, the
        // echoes of those datagrams have already been handed to the socket. recvmsg has set
        // msg_namelen to the sender's real address length.
        if (m_echo)
            sendto(m_fd, buffer.data(), static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from),
                   message.msg_namelen);
        std::lock_guard lock(m_lock);
        m_received.push_back(std::move(d));
    }
}

bool UdpPeer::WaitFor(std::size_t count, std::chrono::milliseconds timeout) const {
    return Eventually(
        [&] {
            std::lock_guard lock(m_lock);
            return m_received.size() >= count;
        },
        timeout);
}

// Returns a copy taken under the lock, since the thread may still be appending.
std::vector<Datagram> UdpPeer::Received() const {
    std::lock_guard lock(m_lock);
    return m_received;
}

// listen runs before the constructor returns, so a sender may connect at once and wait in the
// backlog until Run accepts it.
TcpPeer::TcpPeer(const char* address, bool echo, ReadPace pace) : m_echo(echo), m_pace(pace) {
    sockaddr_storage local{};
    const socklen_t length = FillAddress(address, 0, local);
    m_listener = socket(local.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // A large window: a sender never has to wait for this peer's thread to be scheduled.
    const int buffer = 16 * 1024 * 1024;
    // Set on the listener because accepted connections inherit it, and before listen so that the
    // window scale can allow for it. A paced peer keeps the default size: a large buffer would
    // hide its slowness from the sender.
    if (m_pace.bytes == 0 && setsockopt(m_listener, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
        setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    bind(m_listener, reinterpret_cast<sockaddr*>(&local), length);
    listen(m_listener, 4);
    m_port = BoundPort(m_listener);
    m_stop = eventfd(0, EFD_CLOEXEC);
    // Run reads m_wake to clear it, hence the non-blocking flag; m_stop is left signalled for
    // good.
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { Run(); });
}

TcpPeer::~TcpPeer() {
    Signal(m_stop);
    m_thread.join();
    close(m_listener);
    close(m_stop);
    close(m_wake);
}

void TcpPeer::Wake() {
    Signal(m_wake);
}

// Needs no wake, as it only holds work back. An echo that Run has already copied out still goes.
void TcpPeer::HoldEchoes() {
    std::lock_guard lock(m_lock);
    m_hold = true;
}

// m_echoed moves when Run takes bytes for sending, so bytes in the middle of being sent no longer
// count as held.
std::size_t TcpPeer::Held() const {
    std::lock_guard lock(m_lock);
    return m_received.size() - m_echoed;
}

// Both fields change under one lock, so Run cannot see the hold lifted without the closing point.
// The wake is needed because the sender may have nothing more to send: with 600 bytes received,
// 400 echoed and a total of 600, only the wake gets the last 200 out.
void TcpPeer::EchoAllThenClose(std::size_t total) {
    {
        std::lock_guard lock(m_lock);
        m_hold = false;
        m_closeAfter = total;
    }
    Wake();
}

// Works in two stages: wait for one connection, then serve it until the sender closes, the stop
// signal comes or the closing point is reached.
void TcpPeer::Run() {
    int fd = -1;
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stop, POLLIN, 0}};
        poll(fds, 2, -1);
        if (fds[1].revents != 0)
            return;
        fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            break;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        pollfd fds[3] = {{fd, POLLIN, 0}, {m_stop, POLLIN, 0}, {m_wake, POLLIN, 0}};
        poll(fds, 3, -1);
        if (fds[1].revents != 0)
            break;
        // Reading resets the counter to 0; left unread, it would make each later poll return at
        // once and spin the loop.
        if (fds[2].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = read(m_wake, &count, sizeof count);
        }
        if (fds[0].revents != 0) {
            const std::size_t limit =
                m_pace.bytes != 0 ? std::min(m_pace.bytes, buffer.size()) : buffer.size();
            const ssize_t n = recv(fd, buffer.data(), limit, MSG_DONTWAIT);
            // Only an end seen from the sender's side sets m_closed. Leaving through the stop
            // signal or the closing point does not, so WaitClosed stays false there.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                m_closed = true;
                break;
            }
            if (n > 0) {
                std::lock_guard lock(m_lock);
                m_received.append(buffer.data(), static_cast<std::size_t>(n));
            }
            // The pause is a timed poll on m_stop rather than a sleep, so destroying a slow peer
            // does not have to sit it out.
            if (n > 0 && m_pace.pause.count() > 0) {
                pollfd stop{m_stop, POLLIN, 0};
                if (poll(&stop, 1, static_cast<int>(m_pace.pause.count())) > 0)
                    break;
            }
        }
        // Echoes, in order, what is not held back.
        std::string echo;
        // The bytes are copied out under the lock and sent after it is released, so a blocking
        // send does not hold up a test that calls Held or Received.
        bool closeNow = false;
        {
            std::lock_guard lock(m_lock);
            if (m_echo && !m_hold && m_echoed < m_received.size()) {
                echo = m_received.substr(m_echoed);
                m_echoed = m_received.size();
            }
            // m_closeAfter starts at SIZE_MAX, which no count reaches, so the peer does not close
            // by itself until EchoAllThenClose sets a total.
            closeNow = m_echoed >= m_closeAfter;
        }
        std::size_t sent = 0;
        while (sent < echo.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
            // SIGPIPE that would end the test process. The loop continues after short writes.
            const ssize_t n = send(fd, echo.data() + sent, echo.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        if (closeNow)
            break;
    }
    close(fd);
}

bool TcpPeer::WaitForBytes(std::size_t count, std::chrono::milliseconds timeout) const {
    return Eventually(
        [&] {
            std::lock_guard lock(m_lock);
            return m_received.size() >= count;
        },
        timeout);
}

bool TcpPeer::WaitClosed(std::chrono::milliseconds timeout) const {
    return Eventually([&] { return m_closed.load(); }, timeout);
}

std::string TcpPeer::Received() const {
    std::lock_guard lock(m_lock);
    return m_received;
}

// Stores the state as it is at the moment of the call. A state that comes and goes between two
// calls is not in the list.
void RecordingObserver::RefreshSenderRow(int cnx) {
    std::lock_guard lock(m_lock);
    m_states.push_back(m_traffic.SenderStatus[static_cast<std::size_t>(cnx)].state.Load());
}

void RecordingObserver::SenderCnxStopped(int) {
    std::lock_guard lock(m_lock);
    ++m_stopped;
}

void RecordingObserver::SenderErrorRow(int, const std::string& message) {
    std::lock_guard lock(m_lock);
    m_errors.push_back(message);
}

void RecordingObserver::SetSenderExportStatus(int kind) {
    std::lock_guard lock(m_lock);
    m_exportKinds.push_back(kind);
}

std::vector<int> RecordingObserver::States() const {
    std::lock_guard lock(m_lock);
    return m_states;
}

std::vector<std::string> RecordingObserver::Errors() const {
    std::lock_guard lock(m_lock);
    return m_errors;
}

std::vector<int> RecordingObserver::ExportKinds() const {
    std::lock_guard lock(m_lock);
    return m_exportKinds;
}

int RecordingObserver::StoppedCalls() const {
    std::lock_guard lock(m_lock);
    return m_stopped;
}

// In the tests protocol 0 goes with a TcpPeer and 1 with a UdpPeer. Fields not set here keep the
// defaults of SenderRunSettings, and tests then change what they need.
SenderRunSettings GeneratorSettings(int protocol, const char* address, int port, int count, int size,
                                    int ipVersion) {
    SenderRunSettings s;
    CopyText(s.record.address, address);
    CopyText(s.record.interfaceText, "Undefined");
    s.record.ipVersion = ipVersion;
    s.record.port = port;
    s.record.protocol = protocol;
    TrafficGeneratorParameters& g = s.record.generator;
    g.generatorType = 1;
    g.packetCount = count;
    g.sizeMode = 0;
    g.sizeFixed = size;
    g.delayMode = 0;
    g.delayFixed = 0;
    g.contentMode = 0;
    g.contentFixed = 'A';
    // Short waits keep runs without echoes quick; tests that depend on echoes raise them.
    s.tcpEchoWait = 50;
    s.udpEchoWait = 50;
    return s;
}

} // namespace ondara::test
