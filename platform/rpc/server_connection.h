#pragma once

// The server side of one connection-oriented association (C706 chapter 12), without any I/O:
// it takes whole fragments and gives back the fragments to send.

#include "platform/rpc/server_core.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ondara::platform::rpc {

class ServerConnection final {
public:
    // PDUs that come over no socket: their calls have no caller to look at.
    explicit ServerConnection(ServerCore& core);
    // PDUs read from `socket`, which stays open as long as this object: the calls may ask who is
    // at its other end (RpcCallContext::Caller).
    ServerConnection(ServerCore& core, int socket);

    // Handles one fragment and appends the PDUs to send to `out`. Returns false when the
    // connection must be closed (after sending `out`): among others when the PDUs taken since the
    // last one answered (or, while a request is pending, since its first fragment), this one
    // included, exceed RpcServerOptions::maxRequestSize.
    bool HandlePdu(std::span<const std::uint8_t> pdu, std::vector<std::vector<std::uint8_t>>& out);

    // Longer fragments are a protocol error; the reader closes the connection before reading them.
    std::uint16_t MaxRecvFragment() const { return m_maxRecvFrag; }
    // PDUs have been taken since the last one answered: a request's fragments before its last, and
    // orphaned, co_cancel and auth3 PDUs, which are never answered. While a request is pending, the
    // PDUs answered between its fragments (alter_context) do not end them. Together they are held
    // to the bounds of one request, so none restarts them.
    bool Unanswered() const { return m_unansweredBytes != 0; }

private:
    struct PendingCall {
        std::uint32_t callId = 0;
        std::uint16_t contextId = 0;
        std::uint16_t opnum = 0;
        bool littleEndian = true;
        bool oversize = false;
        std::vector<std::uint8_t> stub;
    };

    bool HandleOne(const PduHeader& header, std::span<const std::uint8_t> pdu,
                   std::vector<std::vector<std::uint8_t>>& out);
    bool HandleBind(const PduHeader& header, std::span<const std::uint8_t> pdu,
                    std::vector<std::vector<std::uint8_t>>& out);
    bool HandleRequest(const PduHeader& header, std::span<const std::uint8_t> pdu,
                       std::vector<std::vector<std::uint8_t>>& out);
    void RunCall(PendingCall& call, std::vector<std::vector<std::uint8_t>>& out);
    ContextResult NegotiateContext(const ContextElement& element);
    // The process at the other end, or this connection where it is not known.
    Caller FindCaller();

    ServerCore& m_core;
    int m_socket = -1;
    bool m_bound = false;
    std::uint16_t m_maxXmitFrag = kMinFragmentSize;
    std::uint16_t m_maxRecvFrag;
    std::uint32_t m_assocGroupId = 0;
    std::map<std::uint16_t, std::shared_ptr<RpcInterface>> m_contexts;
    std::unique_ptr<PendingCall> m_pending;
    std::size_t m_unansweredBytes = 0; // headers included
    std::optional<Caller> m_caller;    // found at the first call
};

} // namespace ondara::platform::rpc
