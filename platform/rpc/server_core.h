#pragma once

// What every connection of one server shares: the registered interfaces, the call limit, the
// stop flag, the negotiation limits and the finder of the callers' processes.

#include "platform/rpc/call_gate.h"
#include "platform/rpc/call_pace.h"
#include "platform/rpc/pdu.h"
#include "platform/rpc/rpc_interface.h"
#include "platform/served_users.h"
#include "platform/socket_owner.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ondara::platform::rpc {

struct RpcServerOptions {
    int maxCalls = 20; // calls in progress at once; more are refused as "server too busy"
    // Of those, places kept for callers that do not call back to back (more than backToBackCalls
    // calls in a second), so clients that hammer the server never take them all. A caller is its
    // process, whatever connections it calls on; where its process is not known, its connection.
    int reservedCalls = 4;
    int backToBackCalls = 100;
    // Connections served at once. A new one takes the place of an idle, unfinished or writing one
    // (the one waiting longest, idle ones last); only when every connection is in a call is it
    // closed at once.
    int maxConnections = 64;
    std::uint16_t maxFragment = kDefaultFragmentSize;
    std::size_t maxCallSize = 64 * 1024; // reassembled request stub data
    // A new connection must deliver its first whole PDU within this time.
    std::chrono::milliseconds firstPduTimeout{10000};
    // Once a PDU has begun, its remaining bytes must arrive within this time; each PDU of an
    // answer must be taken by the client within it too, or the connection is closed.
    std::chrono::milliseconds pduTimeout{10000};
    // PDUs taken without an answer (a request's fragments before its last, orphaned, co_cancel,
    // auth3) must be followed by an answered one within this time of the first of them. While a
    // request is pending, what is answered between its fragments (alter_context) does not count
    // as that answer.
    std::chrono::milliseconds callTimeout{30000};
    // The same PDUs (and those answered while a request is pending), headers included (empty ones
    // count too), and the one that ends them: past it, the connection is closed. Well above
    // maxCallSize, so an oversize request still gets its fault.
    std::size_t maxRequestSize = 1024 * 1024;
    // Each connection's send buffer (SO_SNDBUF; the kernel doubles it), so the answers waiting for
    // a client that does not read stop the connection soon and hold little memory. 0: the system's.
    int sendBufferSize = 64 * 1024;
    // The users whose connections are served; any other connection is closed unanswered.
    ServedUsers servedUsers = ProcessServedUsers();
};

class ServerCore final {
public:
    explicit ServerCore(const RpcServerOptions& options);

    // False when an interface with the same UUID and major version is already registered.
    bool RegisterInterface(std::shared_ptr<RpcInterface> interface);
    // The interface that serves this abstract syntax (same UUID and major version, a minor
    // version not above the server's, C706 12.6.3.1), or null.
    std::shared_ptr<RpcInterface> FindInterface(const SyntaxId& abstractSyntax) const;

    const RpcServerOptions& Options() const { return m_options; }
    CallGate& Gate() { return m_gate; }
    CallPace& Pace() { return m_pace; }
    const std::atomic<bool>& StoppingFlag() const { return m_stopping; }
    void SetStopping() { m_stopping.store(true); }
    bool Stopping() const { return m_stopping.load(); }
    std::uint32_t NewAssocGroupId() { return m_nextAssocGroup.fetch_add(1); }
    // One for the server's life, so a pidfd refused once is never searched for again.
    PeerProcessFinder& Peers() { return m_peers; }

    void SetPortText(std::string text);
    std::string PortText() const;

private:
    const RpcServerOptions m_options;
    CallGate m_gate;
    CallPace m_pace;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::uint32_t> m_nextAssocGroup{0x1000};
    PeerProcessFinder m_peers;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<RpcInterface>> m_interfaces;
    std::string m_portText;
};

} // namespace ondara::platform::rpc
