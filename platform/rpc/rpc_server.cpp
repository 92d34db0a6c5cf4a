#include "platform/rpc/rpc_server.h"

#include "platform/error_report.h"
#include "platform/rpc/server_connection.h"
#include "platform/socket_owner.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <vector>

namespace ondara::platform::rpc {

namespace {

// Picks of a free port that are found taken on ::1 before Listen gives up.
constexpr std::size_t kMaxRefusedPicks = 64;

// Returns 0 or errno; `port` 0 lets the kernel choose and returns the chosen port in it.
int OpenListener(NetworkRights& rights, int family, std::uint16_t& port, UniqueFd& listener) {
    UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        return errno;
    }
    const int one = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *v4;
    } else {
        ::setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        v6->sin6_addr = in6addr_loopback;
        length = sizeof *v6;
    }
    if (const int error = rights.Bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), length); error != 0) {
        return error;
    }
    if (::listen(fd.Get(), 64) != 0) {
        return errno;
    }
    if (::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
    listener = std::move(fd);
    return 0;
}

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(IoClock::now().time_since_epoch()).count();
}

std::optional<IoClock::time_point> Earlier(std::optional<IoClock::time_point> a,
                                           std::optional<IoClock::time_point> b) {
    if (!a) {
        return b;
    }
    if (!b) {
        return a;
    }
    return std::min(*a, *b);
}

// The commands act as the program's user: only a process of that user (or of the user an elevated
// start was made for) may send them. Anything else is refused before a byte is read or answered.
bool PeerServed(int fd, const ServedUsers& users) {
    const std::optional<uid_t> owner = LoopbackPeerOwner(fd);
    if (owner && users.Serves(*owner)) {
        return true;
    }
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    std::uint16_t port = 0;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        port = ntohs(peer.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port
                                                : reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
    }
    if (owner) {
        ReportError("RPC:connection from port %u refused: it belongs to user %u", static_cast<unsigned>(port),
                    static_cast<unsigned>(*owner));
    } else {
        ReportError("RPC:connection from port %u refused: its user is unknown", static_cast<unsigned>(port));
    }
    return false;
}

} // namespace

RpcServer::RpcServer(NetworkRights& rights, RpcServerOptions options) : m_rights(rights), m_core(options) {}

RpcServer::~RpcServer() {
    Stop(std::chrono::milliseconds(0));
}

bool RpcServer::RegisterInterface(std::shared_ptr<RpcInterface> interface) {
    return m_core.RegisterInterface(std::move(interface));
}

int RpcServer::Listen(std::uint16_t port) {
    if (Listening() || m_core.Stopping()) {
        return EALREADY;
    }
    if (!m_stopEvent.Valid()) {
        return EMFILE;
    }
    UniqueFd v4;
    UniqueFd v6;
    std::uint16_t chosen = 0; // the port of both listeners, set by each pick
    // A port the system picks for 127.0.0.1 may be in use on ::1 (an outgoing connection there):
    // another pick then. The refused picks stay open until one fits, so none is picked twice.
    std::vector<UniqueFd> refusedPicks;
    for (;;) {
        chosen = port;
        if (const int error = OpenListener(m_rights, AF_INET, chosen, v4); error != 0) {
            return error;
        }
        std::uint16_t same = chosen;
        const int v6Error = OpenListener(m_rights, AF_INET6, same, v6);
        if (v6Error == 0 || v6Error == EAFNOSUPPORT || v6Error == EADDRNOTAVAIL) {
            break;
        }
        if (port != 0 || v6Error != EADDRINUSE || refusedPicks.size() >= kMaxRefusedPicks) {
            // ::1 exists but its port is taken: the endpoint is not ours.
            return v6Error;
        }
        refusedPicks.push_back(std::move(v4));
    }
    m_listeners.push_back(std::move(v4));
    if (v6.Valid()) {
        m_listeners.push_back(std::move(v6));
    }
    m_port = chosen;
    m_core.SetPortText(std::to_string(chosen));
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return 0;
}

void RpcServer::AcceptLoop() {
    std::vector<pollfd> fds;
    for (const UniqueFd& listener : m_listeners) {
        fds.push_back({listener.Get(), POLLIN, 0});
    }
    fds.push_back({m_stopEvent.Fd(), POLLIN, 0});
    while (!m_core.Stopping()) {
        // The timeout only paces the reaping of ended connections.
        if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) {
            break;
        }
        ReapFinished();
        if (fds.back().revents != 0) {
            break;
        }
        for (std::size_t i = 0; i + 1 < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            UniqueFd client(::accept4(fds[i].fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!client.Valid()) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // The pending connection stays queued: pause instead of spinning on it.
                    pollfd stop{m_stopEvent.Fd(), POLLIN, 0};
                    ::poll(&stop, 1, 100);
                }
                continue;
            }
            // Checked before it may take a place: another user's connection never makes room.
            if (!PeerServed(client.Get(), m_core.Options().servedUsers)) {
                continue; // closed unanswered
            }
            const int one = 1;
            ::setsockopt(client.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            if (const int size = m_core.Options().sendBufferSize; size > 0) {
                ::setsockopt(client.Get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
            }
            std::lock_guard lock(m_connectionsMutex);
            if (!MakeRoomLocked()) {
                continue; // closed at once: the limit keeps threads bounded
            }
            auto connection = std::make_unique<Connection>();
            connection->socket = std::move(client);
            connection->sinceNs.store(NowNs());
            Connection& ref = *connection;
            try {
                ref.thread = std::thread([this, &ref] { Serve(ref); });
            } catch (const std::system_error&) {
                continue; // no thread to serve it: the connection is closed
            }
            m_connections.push_back(std::move(connection));
        }
    }
}

bool RpcServer::EnterPhase(std::atomic<int>& phase, int next) {
    int current = phase.load();
    for (;;) {
        if (current == kEvicted) {
            return false;
        }
        if (phase.compare_exchange_weak(current, next)) {
            return true;
        }
    }
}

bool RpcServer::MakeRoomLocked() {
    const int limit = m_core.Options().maxConnections;
    int live = 0;
    int all = 0;
    for (const auto& c : m_connections) {
        ++all;
        if (!c->finished.load() && c->phase.load() != kEvicted) {
            ++live;
        }
    }
    // Evicted connections end at once; this second bound only keeps a burst of them in check.
    if (live < limit && all < 2 * limit) {
        return true;
    }
    if (all >= 2 * limit) {
        return false;
    }
    for (;;) {
        Connection* victim = nullptr;
        int victimPhase = kBusy;
        std::int64_t victimSince = 0;
        for (const auto& c : m_connections) {
            if (c->finished.load()) {
                continue;
            }
            const int phase = c->phase.load();
            if (phase == kBusy || phase == kEvicted) {
                continue;
            }
            // Unfinished, never-used or writing connections give way before idle ones that have
            // worked.
            const int rank = phase == kIdle ? 1 : 0;
            const int victimRank = victimPhase == kIdle ? 1 : 0;
            const std::int64_t since = c->sinceNs.load();
            if (victim == nullptr || rank < victimRank || (rank == victimRank && since < victimSince)) {
                victim = c.get();
                victimPhase = phase;
                victimSince = since;
            }
        }
        if (victim == nullptr) {
            return false;
        }
        int expected = victimPhase;
        if (victim->phase.compare_exchange_strong(expected, kEvicted)) {
            // Wakes the connection's thread, which then ends.
            ::shutdown(victim->socket.Get(), SHUT_RDWR);
            return true;
        }
        // It changed phase meanwhile: look again.
    }
}

void RpcServer::ReapFinished() {
    std::list<std::unique_ptr<Connection>> ended;
    {
        std::lock_guard lock(m_connectionsMutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if ((*it)->finished.load()) {
                ended.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& connection : ended) {
        connection->thread.join();
    }
}

void RpcServer::Serve(Connection& connection) {
    const int fd = connection.socket.Get();
    ServerConnection protocol(m_core, fd);
    const RpcServerOptions& options = m_core.Options();
    std::vector<std::uint8_t> pdu;
    std::vector<std::vector<std::uint8_t>> out;
    bool completedOne = false;
    const IoClock::time_point firstPduDeadline = IoClock::now() + options.firstPduTimeout;
    // Until when the PDUs taken since the last answer may go on: a fragmented request (whatever is
    // answered between its fragments), or PDUs that are never answered.
    std::optional<IoClock::time_point> unansweredDeadline;
    for (;;) {
        // Waiting for the next PDU ends with the stop; a reply being sent may go on until the
        // stop's deadline. An idle connection may wait without limit (it gives way when room is
        // needed); a new one or one with input not yet answered may not.
        IoLimits readLimits;
        readLimits.stopFd = m_stopEvent.Fd();
        if (!completedOne) {
            readLimits.deadline = firstPduDeadline;
        } else if (protocol.Unanswered()) {
            readLimits.deadline = unansweredDeadline;
        } else {
            connection.sinceNs.store(NowNs());
            if (!EnterPhase(connection.phase, kIdle)) {
                break;
            }
        }
        pdu.resize(kHeaderSize);
        if (ReadExact(fd, pdu.data(), 1, readLimits) != IoResult::kOk) {
            break;
        }
        if (completedOne && !protocol.Unanswered()) {
            connection.sinceNs.store(NowNs());
        }
        if (!EnterPhase(connection.phase, kUnfinished)) {
            break;
        }
        readLimits.deadline = Earlier(readLimits.deadline, IoClock::now() + options.pduTimeout);
        if (ReadExact(fd, pdu.data() + 1, kHeaderSize - 1, readLimits) != IoResult::kOk) {
            break;
        }
        const std::optional<PduHeader> header = DecodeHeader(pdu);
        if (!header || header->fragLength > protocol.MaxRecvFragment()) {
            break;
        }
        pdu.resize(header->fragLength);
        if (ReadExact(fd, pdu.data() + kHeaderSize, pdu.size() - kHeaderSize, readLimits) != IoResult::kOk) {
            break;
        }
        if (!EnterPhase(connection.phase, kBusy)) {
            break;
        }
        out.clear();
        const bool wasUnanswered = protocol.Unanswered();
        const bool keep = protocol.HandlePdu(pdu, out);
        completedOne = true;
        if (!protocol.Unanswered()) {
            unansweredDeadline.reset();
        } else if (!wasUnanswered) {
            unansweredDeadline = IoClock::now() + options.callTimeout;
        }
        if (!out.empty()) {
            // A client that does not read its answers keeps the thread only within the bound, and
            // gives way meanwhile when room is needed.
            connection.sinceNs.store(NowNs());
            if (!EnterPhase(connection.phase, kWriting)) {
                break;
            }
        }
        bool written = true;
        for (const auto& reply : out) {
            IoLimits writeLimits;
            writeLimits.stopFd = m_stopEvent.Fd();
            writeLimits.stopDeadlineNs = &m_stopDeadlineNs;
            writeLimits.deadline = IoClock::now() + options.pduTimeout;
            if (WriteAll(fd, reply.data(), reply.size(), writeLimits) != IoResult::kOk) {
                written = false;
                break;
            }
        }
        if (!keep || !written) {
            break;
        }
        if (protocol.Unanswered() && !EnterPhase(connection.phase, kUnfinished)) {
            break;
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    connection.finished.store(true);
}

void RpcServer::Stop(std::chrono::milliseconds bound) {
    const IoClock::time_point until = IoClock::now() + bound;
    if (!m_core.Stopping()) {
        m_stopDeadlineNs.store(
            std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count());
    }
    m_core.SetStopping();
    m_stopEvent.Set();
    if (m_acceptThread.joinable()) {
        m_acceptThread.join();
    }
    m_listeners.clear();
    m_core.Gate().WaitIdle(until);
    std::list<std::unique_ptr<Connection>> all;
    {
        std::lock_guard lock(m_connectionsMutex);
        all.swap(m_connections);
    }
    for (auto& connection : all) {
        if (connection->thread.joinable()) {
            connection->thread.join();
        }
    }
}

int RpcServer::ConnectionCount() {
    return CountConnections(false);
}

int RpcServer::IdleConnectionCount() {
    return CountConnections(true);
}

int RpcServer::CountConnections(bool idleOnly) {
    std::lock_guard lock(m_connectionsMutex);
    return static_cast<int>(
        std::count_if(m_connections.begin(), m_connections.end(), [idleOnly](const auto& c) {
            const int phase = c->phase.load();
            return !c->finished.load() && (idleOnly ? phase == kIdle : phase != kEvicted);
        }));
}

} // namespace ondara::platform::rpc
