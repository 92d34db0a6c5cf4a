#pragma once

// What a server stub gives the runtime: its syntax, its number of operations and one dispatch.

#include "platform/rpc/ndr.h"
#include "platform/rpc/uuid.h"
#include "platform/socket_owner.h"

#include <atomic>
#include <cstdint>

namespace ondara::platform::rpc {

class RpcCallContext final {
public:
    // A call made in the process itself, over no connection: its caller is unknown.
    explicit RpcCallContext(const std::atomic<bool>& stopping) : m_stopping(stopping) {}
    // A call that came over `connection` (a TCP socket open for the whole call; -1: none), whose
    // caller `peers` finds; it outlives the call.
    RpcCallContext(const std::atomic<bool>& stopping, int connection, PeerProcessFinder& peers)
        : m_stopping(stopping), m_connection(connection), m_peers(&peers) {}
    // Set once the server shuts down: a call that waits must give up and return.
    bool Stopping() const { return m_stopping.load(); }
    // The process that made the call, `likely` looked at first (PeerProcessFinder::Find).
    LoopbackPeer Caller(pid_t likely) const;

private:
    const std::atomic<bool>& m_stopping;
    int m_connection = -1;
    PeerProcessFinder* m_peers = nullptr;
};

class RpcInterface {
public:
    virtual ~RpcInterface() = default;
    virtual SyntaxId Syntax() const = 0;
    virtual std::uint16_t OperationCount() const = 0;
    // Unmarshals from `in`, runs the operation and marshals into `out`. Returns 0, or the fault
    // status to send instead of a response (kFaultBadStubData for input it cannot read).
    virtual std::uint32_t Dispatch(std::uint16_t opnum, NdrReader& in, NdrWriter& out,
                                   const RpcCallContext& context) = 0;
};

} // namespace ondara::platform::rpc
