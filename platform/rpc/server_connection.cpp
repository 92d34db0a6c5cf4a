#include "platform/rpc/server_connection.h"

#include <algorithm>
#include <chrono>

namespace ondara::platform::rpc {

namespace {

// Presentation contexts one association may hold; more are refused as a local limit.
constexpr std::size_t kMaxContexts = 64;

std::uint16_t ClampFragment(std::uint16_t offered, std::uint16_t ours) {
    return std::clamp<std::uint16_t>(offered, kMinFragmentSize, std::max(ours, kMinFragmentSize));
}

} // namespace

ServerConnection::ServerConnection(ServerCore& core) : ServerConnection(core, -1) {}

ServerConnection::ServerConnection(ServerCore& core, int socket)
    : m_core(core), m_socket(socket), m_maxRecvFrag(std::max(core.Options().maxFragment, kMinFragmentSize)) {}

bool ServerConnection::HandlePdu(std::span<const std::uint8_t> pdu,
                                 std::vector<std::vector<std::uint8_t>>& out) {
    const std::optional<PduHeader> header = DecodeHeader(pdu);
    if (!header || header->fragLength != pdu.size()) {
        return false;
    }
    // Counted before it is handled: past the cap, nothing of it is kept.
    m_unansweredBytes += pdu.size();
    if (m_unansweredBytes > m_core.Options().maxRequestSize) {
        return false; // a request that never ends, or input that is never answered
    }
    const std::size_t sent = out.size();
    const bool keep = HandleOne(*header, pdu, out);
    // An answer ends the count, but not while a request is pending: what is answered between its
    // fragments (an alter_context) gives it no more room or time.
    if (out.size() != sent && !m_pending) {
        m_unansweredBytes = 0;
    }
    return keep;
}

bool ServerConnection::HandleOne(const PduHeader& header, std::span<const std::uint8_t> pdu,
                                 std::vector<std::vector<std::uint8_t>>& out) {
    if (header.versionMajor != 5 || header.versionMinor > 1) {
        if (header.type == PduType::kBind) {
            out.push_back(EncodeBindNak(header.callId, {kNakProtocolVersionNotSupported, {5, 0}}));
        }
        return false;
    }
    switch (header.type) {
    case PduType::kBind:
    case PduType::kAlterContext:
        return HandleBind(header, pdu, out);
    case PduType::kRequest:
        return HandleRequest(header, pdu, out);
    case PduType::kOrphaned:
        // The client gave up the call it was sending (C706 12.6.4.8): drop what has arrived. Its
        // bytes still count until the next answer.
        if (m_pending && m_pending->callId == header.callId) {
            m_pending.reset();
        }
        return true;
    case PduType::kCoCancel:
    case PduType::kAuth3:
        // No cancel support and no security: nothing to do (C706 12.4.1, MS-RPCE 3.3.1.5.2).
        return true;
    default:
        return false;
    }
}

ContextResult ServerConnection::NegotiateContext(const ContextElement& element) {
    ContextResult result;
    for (const SyntaxId& transfer : element.transferSyntaxes) {
        if (IsBindTimeFeatureSyntax(transfer)) {
            // MS-RPCE 3.3.1.5.3: acknowledge the negotiation and offer no optional feature.
            result.result = kResultNegotiateAck;
            result.reason = 0;
            return result;
        }
    }
    result.result = kResultProviderRejection;
    const std::shared_ptr<RpcInterface> interface = m_core.FindInterface(element.abstractSyntax);
    if (!interface) {
        result.reason = kReasonAbstractSyntaxNotSupported;
        return result;
    }
    const SyntaxId ndr = NdrTransferSyntax();
    if (std::find(element.transferSyntaxes.begin(), element.transferSyntaxes.end(), ndr) ==
        element.transferSyntaxes.end()) {
        result.reason = kReasonTransferSyntaxesNotSupported;
        return result;
    }
    const auto existing = m_contexts.find(element.contextId);
    if (existing != m_contexts.end() && existing->second != interface) {
        result.reason = kReasonNotSpecified; // a context id keeps its syntax for the association
        return result;
    }
    if (existing == m_contexts.end() && m_contexts.size() >= kMaxContexts) {
        result.reason = kReasonLocalLimitExceeded;
        return result;
    }
    m_contexts[element.contextId] = interface;
    result.result = kResultAcceptance;
    result.reason = kReasonNotSpecified;
    result.transferSyntax = ndr;
    return result;
}

bool ServerConnection::HandleBind(const PduHeader& header, std::span<const std::uint8_t> pdu,
                                  std::vector<std::vector<std::uint8_t>>& out) {
    const bool isBind = header.type == PduType::kBind;
    if (isBind == m_bound) {
        // A second bind, or an alter_context before any bind, is out of sequence.
        if (isBind) {
            out.push_back(EncodeBindNak(header.callId, {kNakReasonNotSpecified, {}}));
        }
        return false;
    }
    if (header.authLength != 0) {
        // No security service is offered (MS-RPCE 2.2.2.5).
        if (isBind) {
            out.push_back(EncodeBindNak(header.callId, {kNakAuthenticationTypeNotRecognized, {}}));
        }
        return false;
    }
    const std::optional<BindBody> body = DecodeBind(pdu);
    if (!body || body->contexts.empty()) {
        if (isBind) {
            out.push_back(EncodeBindNak(header.callId, {kNakReasonNotSpecified, {}}));
        }
        return false;
    }
    BindAckBody ack;
    if (isBind) {
        m_maxXmitFrag = ClampFragment(body->maxRecvFrag, m_core.Options().maxFragment);
        m_maxRecvFrag = ClampFragment(body->maxXmitFrag, m_core.Options().maxFragment);
        m_assocGroupId = body->assocGroupId != 0 ? body->assocGroupId : m_core.NewAssocGroupId();
        ack.secondaryAddress = m_core.PortText();
        m_bound = true;
    }
    ack.maxXmitFrag = m_maxXmitFrag;
    ack.maxRecvFrag = m_maxRecvFrag;
    ack.assocGroupId = m_assocGroupId;
    for (const ContextElement& element : body->contexts) {
        ack.results.push_back(NegotiateContext(element));
    }
    out.push_back(EncodeBindAck(isBind ? PduType::kBindAck : PduType::kAlterContextResp, header.callId, ack));
    return true;
}

bool ServerConnection::HandleRequest(const PduHeader& header, std::span<const std::uint8_t> pdu,
                                     std::vector<std::vector<std::uint8_t>>& out) {
    if (!m_bound || header.authLength != 0) {
        return false;
    }
    const std::optional<RequestBody> body = DecodeRequest(pdu);
    if (!body) {
        return false;
    }
    if ((header.flags & kPfcFirstFrag) != 0) {
        if (m_pending) {
            return false; // calls on one connection are not multiplexed
        }
        m_pending = std::make_unique<PendingCall>();
        m_pending->callId = header.callId;
        m_pending->contextId = body->contextId;
        m_pending->opnum = body->opnum;
        m_pending->littleEndian = header.LittleEndian();
    } else if (!m_pending || m_pending->callId != header.callId) {
        return false;
    }
    PendingCall& call = *m_pending;
    if (!call.oversize) {
        if (body->stub.size() > m_core.Options().maxCallSize - call.stub.size()) {
            // Keep reading the call's fragments, but keep none of them: the call gets a fault.
            call.oversize = true;
            call.stub.clear();
            call.stub.shrink_to_fit();
        } else {
            call.stub.insert(call.stub.end(), body->stub.begin(), body->stub.end());
        }
    }
    if ((header.flags & kPfcLastFrag) == 0) {
        return true;
    }
    std::unique_ptr<PendingCall> finished = std::move(m_pending);
    RunCall(*finished, out);
    return true;
}

Caller ServerConnection::FindCaller() {
    if (m_socket >= 0) {
        // A process that connects again is most likely one that has just called.
        const std::vector<pid_t> recent = m_core.Pace().RecentProcesses();
        const LoopbackPeer peer = m_core.Peers().Find(m_socket, recent);
        if (peer.state == LoopbackPeer::State::kHeld) {
            if (const std::optional<std::uint64_t> start = ProcessStartTime(peer.pid, peer.process.Get())) {
                return {peer.pid, *start};
            }
        }
    }
    return m_core.Pace().ConnectionCaller();
}

void ServerConnection::RunCall(PendingCall& call, std::vector<std::vector<std::uint8_t>>& out) {
    const auto fault = [&](std::uint32_t status) {
        out.push_back(EncodeFault(call.callId, kPfcDidNotExecute, call.contextId, status));
    };
    if (call.oversize) {
        fault(kFaultRemoteNoMemory);
        return;
    }
    const auto context = m_contexts.find(call.contextId);
    if (context == m_contexts.end()) {
        fault(kFaultUnknownInterface);
        return;
    }
    RpcInterface& interface = *context->second;
    if (call.opnum >= interface.OperationCount()) {
        fault(kFaultOpRangeError);
        return;
    }
    if (!m_caller) {
        m_caller = FindCaller();
    }
    const bool backToBack = m_core.Pace().BackToBack(*m_caller, std::chrono::steady_clock::now());
    if (m_core.Stopping() || !m_core.Gate().TryEnter(!backToBack)) {
        fault(kFaultServerTooBusy);
        return;
    }
    NdrReader in(call.stub, call.littleEndian);
    NdrWriter result;
    const RpcCallContext callContext(m_core.StoppingFlag(), m_socket, m_core.Peers());
    const std::uint32_t status = interface.Dispatch(call.opnum, in, result, callContext);
    m_core.Gate().Leave();
    if (status != 0) {
        fault(status);
        return;
    }
    // Every fragment but the last carries a multiple of 8 stub bytes, so NDR alignment holds
    // across fragments.
    const std::size_t perFragment = (m_maxXmitFrag - kResponseHeaderSize) & ~std::size_t{7};
    const std::vector<std::uint8_t>& stub = result.Buffer();
    std::size_t offset = 0;
    do {
        const std::size_t size = std::min(perFragment, stub.size() - offset);
        std::uint8_t flags = 0;
        if (offset == 0) {
            flags |= kPfcFirstFrag;
        }
        if (offset + size == stub.size()) {
            flags |= kPfcLastFrag;
        }
        out.push_back(EncodeResponse(call.callId, flags, static_cast<std::uint32_t>(stub.size() - offset),
                                     call.contextId, std::span(stub).subspan(offset, size)));
        offset += size;
    } while (offset < stub.size());
}

} // namespace ondara::platform::rpc
