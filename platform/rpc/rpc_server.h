#pragma once

// A DCE/RPC connection-oriented server over TCP ("ncacn_ip_tcp"), listening on the loopback
// addresses only. One thread accepts; each connection has its own thread and serves its calls
// one after the other.

#include "platform/network_rights.h"
#include "platform/rpc/server_core.h"
#include "platform/rpc/socket_io.h"
#include "platform/wait_delay.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ondara::platform::rpc {

class RpcServer final {
public:
    // Its listeners are bound through `rights`, which must outlive it (a port below 1024 needs one).
    explicit RpcServer(NetworkRights& rights, RpcServerOptions options = {});
    ~RpcServer();
    RpcServer(const RpcServer&) = delete;
    RpcServer& operator=(const RpcServer&) = delete;

    // False when the same interface is registered already.
    bool RegisterInterface(std::shared_ptr<RpcInterface> interface);

    // Listens on 127.0.0.1 and ::1 (the latter only where the host has IPv6) and starts
    // accepting. Port 0 takes a port free on both (see Port). Returns 0 or the errno of the failure.
    int Listen(std::uint16_t port);
    std::uint16_t Port() const { return m_port; }
    bool Listening() const { return m_acceptThread.joinable(); }

    // Stops accepting, gives calls in progress up to `bound` to finish and send their reply,
    // then closes every connection and joins every thread. A call still running after the bound
    // sees RpcCallContext::Stopping and must return; its reply is dropped.
    void Stop(std::chrono::milliseconds bound = std::chrono::milliseconds(3000));

    // Connections being served (ended ones may wait a moment to be joined).
    int ConnectionCount();
    // Of those, the ones waiting for their next call after having served one.
    int IdleConnectionCount();
    int ActiveCalls() { return m_core.Gate().Active(); }

private:
    int CountConnections(bool idleOnly);
    // What a connection is doing, as the accept thread sees it when it must make room.
    enum Phase : int {
        kFresh,      // no PDU completed yet
        kIdle,       // between PDUs
        kUnfinished, // a PDU has begun, or PDUs have come that are not answered yet
        kBusy,       // handling a PDU: a call runs
        kWriting,    // sending the answer to a PDU
        kEvicted,    // closed to make room for a new connection
    };

    struct Connection {
        UniqueFd socket;
        std::thread thread;
        std::atomic<bool> finished{false};
        std::atomic<int> phase{kFresh};
        // Steady-clock nanoseconds since the phase began: the longest waiting goes first.
        std::atomic<std::int64_t> sinceNs{0};
    };

    void AcceptLoop();
    void Serve(Connection& connection);
    void ReapFinished();
    // At the connection limit: closes the idle, unfinished or writing connection that has waited
    // longest (idle ones last). False when every connection is in a call.
    bool MakeRoomLocked();
    // Moves a connection to its next phase; false once it has been evicted.
    static bool EnterPhase(std::atomic<int>& phase, int next);

    NetworkRights& m_rights;
    ServerCore m_core;
    AbortEvent m_stopEvent;
    std::vector<UniqueFd> m_listeners;
    std::uint16_t m_port = 0;
    std::thread m_acceptThread;
    // Until when, once stopping, a reply being sent may still go (steady-clock nanoseconds).
    std::atomic<std::int64_t> m_stopDeadlineNs{0};
    std::mutex m_connectionsMutex;
    std::list<std::unique_ptr<Connection>> m_connections;
};

} // namespace ondara::platform::rpc
