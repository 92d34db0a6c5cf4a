/*
 * Streams RPC fragments without an end, and runs a loopback peer that answers requests that way.
 * The constructor opens the listener and starts the acceptor thread, which gives each connection a
 * thread of its own; that thread acknowledges the bind, reads the request to its last fragment and
 * then streams. Reading, accepting and streaming wait in slices of up to 50 ms and check the
 * shared stop flag in between, so the destructor can join the threads soon after setting it.
 */
#include "tests/support/endless_fragments.h"

#include "platform/rpc/pdu.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara::test {

namespace rpc = platform::rpc;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// How long the peer waits for what a caller sends, and streams at most.
constexpr auto kPeerBound = 60s;

// Waits up to 50 ms for `events` on `fd`.
bool Ready(int fd, short events) {
    pollfd pfd{fd, events, 0};
    return ::poll(&pfd, 1, 50) > 0;
}

bool ReadWhole(int fd, std::uint8_t* into, std::size_t count, const std::atomic<bool>& stop,
               Clock::time_point end) {
    std::size_t done = 0;
    while (done < count) {
        if (stop.load() || Clock::now() >= end) {
            return false;
        }
        if (!Ready(fd, POLLIN)) {
            continue;
        }
        const ssize_t n = ::recv(fd, into + done, count - done, MSG_DONTWAIT);
        // Zero means the other side closed. EAGAIN and EINTR only mean nothing was read this time,
        // so they add 0 below and the loop polls again.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            return false;
        }
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> ReadPdu(int fd, const std::atomic<bool>& stop,
                                                 Clock::time_point end) {
    std::vector<std::uint8_t> pdu(rpc::kHeaderSize);
    if (!ReadWhole(fd, pdu.data(), pdu.size(), stop, end)) {
        return std::nullopt;
    }
    const std::optional<rpc::PduHeader> header = rpc::DecodeHeader(pdu);
    if (!header) {
        return std::nullopt;
    }
    // fragLength counts the header too, so only the remainder is still to be read, behind the
    // bytes already held.
    pdu.resize(header->fragLength);
    if (!ReadWhole(fd, pdu.data() + rpc::kHeaderSize, pdu.size() - rpc::kHeaderSize, stop, end)) {
        return std::nullopt;
    }
    return pdu;
}

} // namespace

bool SendWithoutEnd(int fd, const std::vector<std::uint8_t>& first, const std::vector<std::uint8_t>& next,
                    const std::atomic<bool>& stop, std::chrono::milliseconds bound) {
    const Clock::time_point end = Clock::now() + bound;
    // Many fragments a send, so the receiver always finds the next one waiting.
    std::vector<std::uint8_t> batch;
    // Only whole copies go in, so the batch ends on a fragment boundary: 24-byte fragments give
    // 2731 copies, 65544 bytes. `next` must not be empty, or the loop would not end.
    while (batch.size() < 64 * 1024) {
        batch.insert(batch.end(), next.begin(), next.end());
    }
    std::vector<std::uint8_t> opening = first;
    opening.insert(opening.end(), batch.begin(), batch.end());
    const std::vector<std::uint8_t>* current = &opening;
    std::size_t sent = 0;
    while (!stop.load() && Clock::now() < end) {
        if (!Ready(fd, POLLOUT)) {
            continue;
        }
        const ssize_t n =
            ::send(fd, current->data() + sent, current->size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            return true;
        }
        // A send may take only part of the buffer. The offset carries over, and the switch to the
        // repeating batch waits until the buffer is used up, so no fragment is cut short.
        sent += static_cast<std::size_t>(n);
        if (sent == current->size()) {
            current = &batch;
            sent = 0;
        }
    }
    return false;
}

EndlessAnswerPeer::EndlessAnswerPeer() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, so the system picks a free one and getsockname reads it back. If a
    // step fails, no thread starts and Listening() stays false.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_listener >= 0) {
            ::close(m_listener);
        }
        m_listener = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { Accept(); });
}

EndlessAnswerPeer::~EndlessAnswerPeer() {
    m_stop.store(true);
    if (m_acceptor.joinable()) {
        // The acceptor goes first: it alone adds to m_connections, so the list is stable once it
        // has ended. The listener stays open until then because the acceptor polls it.
        m_acceptor.join();
    }
    for (std::thread& connection : m_connections) {
        connection.join();
    }
    if (m_listener >= 0) {
        ::close(m_listener);
    }
}

void EndlessAnswerPeer::Accept() {
    while (!m_stop.load()) {
        if (!Ready(m_listener, POLLIN)) {
            continue;
        }
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            m_connections.emplace_back([this, fd] {
                Answer(fd);
                ::close(fd);
            });
        }
    }
}

void EndlessAnswerPeer::Answer(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // One deadline covers the handshake and the stream together.
    const Clock::time_point end = Clock::now() + kPeerBound;
    const std::optional<std::vector<std::uint8_t>> bind = ReadPdu(fd, m_stop, end);
    const std::optional<rpc::BindBody> body = bind ? rpc::DecodeBind(*bind) : std::nullopt;
    if (!body || body->contexts.empty()) {
        return;
    }
    rpc::BindAckBody ack;
    ack.assocGroupId = 0x5151;
    ack.secondaryAddress = std::to_string(m_port);
    ack.results.push_back({rpc::kResultAcceptance, rpc::kReasonNotSpecified, rpc::NdrTransferSyntax()});
    const std::vector<std::uint8_t> reply =
        rpc::EncodeBindAck(rpc::PduType::kBindAck, rpc::DecodeHeader(*bind)->callId, ack);
    if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) {
        return;
    }
    // The whole request, then its answer that never ends.
    std::optional<rpc::PduHeader> header;
    // A request may come in several fragments; the header of the last one supplies the call id for
    // the answer.
    do {
        const std::optional<std::vector<std::uint8_t>> fragment = ReadPdu(fd, m_stop, end);
        header = fragment ? rpc::DecodeHeader(*fragment) : std::nullopt;
        if (!header || header->type != rpc::PduType::kRequest) {
            return;
        }
    } while ((header->flags & rpc::kPfcLastFrag) == 0);
    // Counted before streaming, so Answered() rises while the answer is still running.
    m_answered.fetch_add(1);
    // Only the opening fragment has the first flag and the repeated one has no flags. The stream
    // gets what is left of the minute: 58 s if the handshake took 2.
    SendWithoutEnd(fd, rpc::EncodeResponse(header->callId, rpc::kPfcFirstFrag, 0, 0, {}),
                   rpc::EncodeResponse(header->callId, 0, 0, 0, {}), m_stop,
                   std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
}

} // namespace ondara::test
