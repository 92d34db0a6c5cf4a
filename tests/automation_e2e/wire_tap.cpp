/*
 * Relays TCP connections from a loopback port to a target port and records the RPC requests that
 * pass from client to server. One thread accepts clients, connects each to the target and starts a
 * relay thread that copies bytes both ways. The relay threads and the caller share the request
 * list under a mutex. An eventfd that the threads poll ends them when the tap is destroyed.
 */
#include "tests/automation_e2e/wire_tap.h"

#include "platform/rpc/pdu.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara::test {

using platform::UniqueFd;
using platform::rpc::IoLimits;
using platform::rpc::IoResult;

// Reads the stub as consecutive 32-bit values in host byte order: index 1 takes bytes 4 to 7. A
// value that does not fit in the stub reads as 0, just like a real zero.
std::int32_t TappedRequest::Argument(int index) const {
    std::int32_t value = 0;
    const std::size_t at = static_cast<std::size_t>(index) * sizeof value;
    if (at + sizeof value <= stub.size()) {
        std::memcpy(&value, stub.data() + at, sizeof value);
    }
    return value;
}

WireTap::WireTap(std::uint16_t targetPort) : m_target(targetPort), m_stop(::eventfd(0, EFD_CLOEXEC)) {
    m_listener.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address leaves the port at 0, so the system picks one and getsockname reads it back. If
    // a step fails, no thread is started, and callers have to check Port().
    if (!m_stop.Valid() || !m_listener.Valid() ||
        ::bind(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener.Get(), 16) != 0 ||
        ::getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

WireTap::~WireTap() {
    if (m_stop.Valid()) {
        const std::uint64_t one = 1;
        // The threads poll the eventfd but do not read it, so this one write keeps it readable and
        // wakes the acceptor and the relays alike.
        [[maybe_unused]] const ssize_t written = ::write(m_stop.Get(), &one, sizeof one);
    }
    if (m_acceptor.joinable()) {
        m_acceptor.join();
    }
    // The acceptor has ended: nobody adds relays any more.
    for (std::thread& relay : m_relays) {
        relay.join();
    }
}

std::vector<TappedRequest> WireTap::Requests() {
    std::lock_guard lock(m_mutex);
    // Returns a copy, so callers can walk it while relays go on recording. Entries are only
    // appended, so indices from an earlier copy stay valid.
    return m_requests;
}

void WireTap::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{m_listener.Get(), POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0) {
            return;
        }
        UniqueFd client(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.Valid()) {
            continue;
        }
        UniqueFd server;
        // A refused connection closes the client's too, as a missing server would look to it.
        if (platform::rpc::ConnectNumeric("127.0.0.1", m_target, server, {}) != IoResult::kOk) {
            continue;
        }
        std::lock_guard lock(m_mutex);
        m_relays.emplace_back([this, c = std::move(client), s = std::move(server)]() mutable {
            Relay(std::move(c), std::move(s));
        });
    }
}

void WireTap::RecordRequests(std::vector<std::uint8_t>& pending) {
    for (;;) {
        const std::optional<platform::rpc::PduHeader> header = platform::rpc::DecodeHeader(pending);
        // TCP keeps no message borders. A PDU of 100 bytes that arrives as 60 and 40 stays in
        // `pending` after the first read and is handled after the second; two PDUs in one read are
        // both handled.
        if (!header || pending.size() < header->fragLength) {
            return;
        }
        const std::span<const std::uint8_t> fragment(pending.data(), header->fragLength);
        // Only a first fragment is recorded, so a request split over several counts once, with the
        // stub bytes of that first fragment.
        if (header->type == platform::rpc::PduType::kRequest &&
            (header->flags & platform::rpc::kPfcFirstFrag) != 0) {
            if (const auto request = platform::rpc::DecodeRequest(fragment)) {
                std::lock_guard lock(m_mutex);
                m_requests.push_back({request->opnum, {request->stub.begin(), request->stub.end()}});
            }
        }
        pending.erase(pending.begin(), pending.begin() + header->fragLength);
    }
}

void WireTap::Relay(UniqueFd client, UniqueFd server) {
    IoLimits limits;
    limits.stopFd = m_stop.Get();
    std::vector<std::uint8_t> pending;
    std::uint8_t buffer[8192];
    for (;;) {
        pollfd fds[3] = {{client.Get(), POLLIN, 0}, {server.Get(), POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 || fds[2].revents != 0) {
            return;
        }
        for (int side = 0; side < 2; ++side) {
            if (fds[side].revents == 0) {
                continue;
            }
            const ssize_t n = ::recv(fds[side].fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            // End of stream or an error on one side ends the relay, and both sockets close with
            // it.
            if (n <= 0) {
                return;
            }
            if (side == 0) {
                // Recorded before it is passed on: a call answered earlier is always listed first.
                pending.insert(pending.end(), buffer, buffer + n);
                RecordRequests(pending);
            }
            if (platform::rpc::WriteAll(fds[1 - side].fd, buffer, static_cast<std::size_t>(n), limits) !=
                IoResult::kOk) {
                return;
            }
        }
    }
}

} // namespace ondara::test
