/*
 * Runs calls over TCP connections, each bound to one interface. A call takes an idle connection
 * from the pool or connects and binds a new one, sends its request in fragments, gathers the
 * answer's fragments into one stub, and gives the connection back if the outcome leaves it usable.
 * Both the bind answer and the call answer come through ReadPdu and Fill, which share one buffer
 * per connection. The mutex guards the pool and the association group id and is not held while a
 * call connects, sends or waits for its answer.
 */
#include "platform/rpc/rpc_client.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <poll.h>

namespace ondara::platform::rpc {

const char* RpcStatusText(RpcStatus status) {
    switch (status) {
    case RpcStatus::kOk:
        return "ok";
    case RpcStatus::kConnectFailed:
        return "connection failed";
    case RpcStatus::kBindRejected:
        return "bind rejected";
    case RpcStatus::kFault:
        return "fault";
    case RpcStatus::kProtocolError:
        return "protocol error";
    case RpcStatus::kTimeout:
        return "timeout";
    case RpcStatus::kConnectionLost:
        return "connection lost";
    case RpcStatus::kStopped:
        return "stopped";
    }
    // Reached only by a value that is no enumerator; without a default case, a compiler can warn
    // when a new status is missing above.
    return "unknown";
}

namespace {

// Reads take what is waiting up to this much: a peer's small fragments cost a receive each no more.
constexpr std::size_t kReadBlock = 64 * 1024;

// Whatever is not success, timeout or stop becomes kConnectionLost, so Open maps a failed connect
// itself.
RpcStatus StatusOf(IoResult result) {
    switch (result) {
    case IoResult::kOk:
        return RpcStatus::kOk;
    case IoResult::kTimeout:
        return RpcStatus::kTimeout;
    case IoResult::kStopped:
        return RpcStatus::kStopped;
    default:
        return RpcStatus::kConnectionLost;
    }
}

} // namespace

class RpcBinding::Connection {
public:
    explicit Connection(const RpcBindingOptions& options) : m_options(options) {}

    // The bound of the call this connection serves now (none: each step its own timeout), and
    // its own stop event (-1: none).
    void SetCall(const CallDeadline& deadline, int stopFd) {
        // A pooled connection still holds the bound and stop event of its previous call, so both
        // are replaced before each use.
        m_callDeadline = deadline;
        m_callStopFd = stopFd;
    }

    // Connects, sends one bind and checks its answer. `assocGroupId` goes in as the group to join
    // (0 asks for a new one) and is overwritten only on success.
    RpcStatus Open(const std::string& host, std::uint16_t port, const SyntaxId& interface,
                   std::uint32_t& assocGroupId) {
        // Without a call deadline, each Limits() starts the binding's timeout afresh, so connect,
        // send and answer get one each; with a deadline they share a single end.
        const IoResult connected = ConnectNumeric(host, port, m_socket, Limits());
        if (connected != IoResult::kOk) {
            return connected == IoResult::kTimeout || connected == IoResult::kStopped
                       ? StatusOf(connected)
                       : RpcStatus::kConnectFailed;
        }
        BindBody bind;
        bind.maxXmitFrag = m_options.maxFragment;
        bind.maxRecvFrag = m_options.maxFragment;
        bind.assocGroupId = assocGroupId;
        // Context 0 is the only one offered, so the ack must hold exactly one result and requests
        // name context 0.
        bind.contexts.push_back({0, interface, {NdrTransferSyntax()}});
        const std::uint32_t callId = m_nextCallId++;
        const std::vector<std::uint8_t> pdu = EncodeBind(PduType::kBind, callId, bind);
        if (const IoResult sent = WriteAll(m_socket.Get(), pdu.data(), pdu.size(), Limits());
            sent != IoResult::kOk) {
            return StatusOf(sent);
        }
        std::span<const std::uint8_t> reply;
        ReadCount count;
        if (const RpcStatus read = ReadPdu(reply, Limits(), count); read != RpcStatus::kOk) {
            return read;
        }
        // ReadPdu hands out a PDU only after decoding the header at these same bytes; the
        // unchecked dereference relies on that.
        const std::optional<PduHeader> header = DecodeHeader(reply);
        if (header->type == PduType::kBindNak) {
            return RpcStatus::kBindRejected;
        }
        const std::optional<BindAckBody> ack = DecodeBindAck(reply);
        if (header->type != PduType::kBindAck || header->callId != callId || !ack ||
            ack->results.size() != 1) {
            return RpcStatus::kProtocolError;
        }
        // A bind_ack can still refuse the interface: the verdict is in the result of its context.
        if (ack->results[0].result != kResultAcceptance ||
            ack->results[0].transferSyntax != NdrTransferSyntax()) {
            return RpcStatus::kBindRejected;
        }
        m_maxXmitFrag = std::clamp<std::uint16_t>(ack->maxRecvFrag, kMinFragmentSize, m_options.maxFragment);
        assocGroupId = ack->assocGroupId;
        return RpcStatus::kOk;
    }

    RpcCallResult Call(std::uint16_t opnum, std::span<const std::uint8_t> stub) {
        RpcCallResult result;
        const std::uint32_t callId = m_nextCallId++;
        // Rounded down to a multiple of 8, so every fragment but the last carries whole 8-byte
        // units: room for 4077 bytes gives 4072.
        const std::size_t perFragment = (m_maxXmitFrag - kRequestHeaderSize) & ~std::size_t{7};
        std::size_t offset = 0;
        // The body runs at least once, so an empty stub still goes out as one PDU with both flags
        // set. At 4072 per fragment, 10000 bytes go as 4072, 4072 and 1856, announcing 10000, 5928
        // and 1856 bytes still to come.
        do {
            const std::size_t size = std::min(perFragment, stub.size() - offset);
            std::uint8_t flags = 0;
            if (offset == 0) {
                flags |= kPfcFirstFrag;
            }
            if (offset + size == stub.size()) {
                flags |= kPfcLastFrag;
            }
            const std::vector<std::uint8_t> pdu =
                EncodeRequest(callId, flags, static_cast<std::uint32_t>(stub.size() - offset), 0, opnum,
                              stub.subspan(offset, size));
            if (const IoResult sent = WriteAll(m_socket.Get(), pdu.data(), pdu.size(), Limits());
                sent != IoResult::kOk) {
                result.status = StatusOf(sent);
                return result;
            }
            offset += size;
        } while (offset < stub.size());

        // The answer is one step: its bound holds for all its fragments, however they come.
        const IoLimits answerLimits = Limits();
        ReadCount count;
        for (bool first = true;; first = false) {
            std::span<const std::uint8_t> reply;
            const RpcStatus read = ReadPdu(reply, answerLimits, count);
            result.answerReceives = count.receives;
            if (read != RpcStatus::kOk) {
                result.status = read;
                result.stub.clear();
                return result;
            }
            // Added before the limit is tested, so the fragment that crosses maxResponseSize is
            // refused without its stub being kept.
            result.answerBytes += reply.size();
            const std::optional<PduHeader> header = DecodeHeader(reply);
            if (header->callId != callId || result.answerBytes > m_options.maxResponseSize) {
                result.status = RpcStatus::kProtocolError;
                result.stub.clear();
                return result;
            }
            // A fault may replace any fragment, even after part of a response has come; it ends
            // the answer, and the part gathered is dropped.
            if (header->type == PduType::kFault) {
                const std::optional<FaultBody> fault = DecodeFault(reply);
                result.status = fault ? RpcStatus::kFault : RpcStatus::kProtocolError;
                result.faultStatus = fault ? fault->status : 0;
                result.stub.clear();
                return result;
            }
            const std::optional<ResponseBody> response = DecodeResponse(reply);
            if (header->type != PduType::kResponse || !response ||
                first != ((header->flags & kPfcFirstFrag) != 0)) {
                result.status = RpcStatus::kProtocolError;
                result.stub.clear();
                return result;
            }
            // The fragments of one reply are one stub: a change of byte order within it cannot be read.
            if (first) {
                result.littleEndian = header->LittleEndian();
            } else if (result.littleEndian != header->LittleEndian()) {
                result.status = RpcStatus::kProtocolError;
                result.stub.clear();
                return result;
            }
            // Copied out because the next ReadPdu may move or overwrite the bytes that `reply`
            // points to.
            result.stub.insert(result.stub.end(), response->stub.begin(), response->stub.end());
            if ((header->flags & kPfcLastFrag) != 0) {
                return result;
            }
        }
    }

    // An idle connection the server has closed (or sent something unasked on) is not reused:
    // a request on it would be lost without knowing whether it ran.
    bool Idle() const {
        // A zero timeout makes this a probe: poll returns 0 only if no data, hang-up or error is
        // pending. Bytes already in the buffer are invisible to it, hence the separate comparison.
        pollfd probe{m_socket.Get(), POLLIN, 0};
        return m_begin == m_end && ::poll(&probe, 1, 0) == 0;
    }

private:
    // The call's deadline replaces the binding's timeout altogether, even when it ends later.
    std::optional<IoClock::time_point> Deadline() const {
        if (m_callDeadline) {
            return m_callDeadline;
        }
        if (m_options.timeout.count() <= 0) {
            return std::nullopt;
        }
        return IoClock::now() + m_options.timeout;
    }

    IoLimits Limits() const {
        IoLimits limits;
        limits.deadline = Deadline();
        limits.stopFd = m_options.stopFd;
        limits.stopDeadlineNs = m_options.stopDeadlineNs;
        limits.callStopFd = m_callStopFd;
        return limits;
    }

    // The next whole PDU, read in blocks: `pdu` shows it in the buffer until the next read.
    RpcStatus ReadPdu(std::span<const std::uint8_t>& pdu, const IoLimits& limits, ReadCount& count) {
        if (const IoResult read = Fill(kHeaderSize, limits, count); read != IoResult::kOk) {
            return StatusOf(read);
        }
        const std::optional<PduHeader> header =
            DecodeHeader(std::span<const std::uint8_t>(m_in.data() + m_begin, m_end - m_begin));
        // Checked before the rest is awaited: a fragment longer than the larger of maxFragment and
        // kMinFragmentSize is refused on its header alone.
        if (!header || header->versionMajor != 5 ||
            header->fragLength > std::max(m_options.maxFragment, kMinFragmentSize)) {
            return RpcStatus::kProtocolError;
        }
        if (const IoResult read = Fill(header->fragLength, limits, count); read != IoResult::kOk) {
            return StatusOf(read);
        }
        pdu = std::span<const std::uint8_t>(m_in.data() + m_begin, header->fragLength);
        // Bytes of a following PDU stay between m_begin and m_end, and the next Fill finds them
        // without a receive.
        m_begin += header->fragLength;
        return RpcStatus::kOk;
    }

    // At least `size` bytes waiting in the buffer, and whatever more came with them.
    IoResult Fill(std::size_t size, const IoLimits& limits, ReadCount& count) {
        const std::size_t held = m_end - m_begin;
        if (held >= size) {
            return IoResult::kOk;
        }
        if (m_in.size() < std::max(size, kReadBlock)) {
            m_in.resize(std::max(size, kReadBlock));
        }
        // What is held moves to the front when the room behind it would make the read small.
        if (m_in.size() - m_end < std::max(size - held, kReadBlock / 2)) {
            // The old and new places may overlap, hence memmove. With 65536 bytes of buffer, 100
            // held and m_end at 40000, only 25536 are free, under the 32768 wanted; after the move
            // 65436 are.
            std::memmove(m_in.data(), m_in.data() + m_begin, held);
            m_begin = 0;
            m_end = held;
        }
        ReadCount read;
        const IoResult result =
            ReadAtLeast(m_socket.Get(), m_in.data() + m_end, size - held, m_in.size() - m_end, limits, read);
        // Added whatever the result, so receives reported by a read that timed out still show in
        // answerReceives.
        m_end += read.bytes;
        count.bytes += read.bytes;
        count.receives += read.receives;
        return result;
    }

    const RpcBindingOptions m_options;
    UniqueFd m_socket;
    std::uint16_t m_maxXmitFrag = kMinFragmentSize;
    std::uint32_t m_nextCallId = 1;
    CallDeadline m_callDeadline;
    int m_callStopFd = -1;
    // What was read and not yet taken: m_in[m_begin, m_end).
    std::vector<std::uint8_t> m_in;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

RpcBinding::RpcBinding(std::string host, std::uint16_t port, SyntaxId interface, RpcBindingOptions options)
    : m_host(std::move(host)), m_port(port), m_interface(interface), m_options(options) {}

// Defined here because destroying m_idle needs the complete Connection, which the header only
// declares.
RpcBinding::~RpcBinding() = default;

std::unique_ptr<RpcBinding::Connection> RpcBinding::TakeConnection(RpcStatus& status,
                                                                   const CallDeadline& deadline, int stopFd) {
    std::uint32_t group = 0;
    {
        std::lock_guard lock(m_mutex);
        // The connection returned last is tried first; those that fail the probe are destroyed as
        // the loop goes on.
        while (!m_idle.empty()) {
            std::unique_ptr<Connection> connection = std::move(m_idle.back());
            m_idle.pop_back();
            if (connection->Idle()) {
                connection->SetCall(deadline, stopFd);
                status = RpcStatus::kOk;
                return connection;
            }
        }
        // Copied so that Open can wait on the network without the lock. When several threads open
        // at once, the last to finish sets the stored group.
        group = m_assocGroupId;
    }
    auto connection = std::make_unique<Connection>(m_options);
    // Set before Open, so that connecting and binding already fall under the call's deadline and
    // stop event.
    connection->SetCall(deadline, stopFd);
    status = connection->Open(m_host, m_port, m_interface, group);
    if (status != RpcStatus::kOk) {
        return nullptr;
    }
    std::lock_guard lock(m_mutex);
    m_assocGroupId = group;
    return connection;
}

RpcCallResult RpcBinding::Call(std::uint16_t opnum, std::span<const std::uint8_t> stub, CallDeadline deadline,
                               int stopFd) {
    RpcCallResult result;
    std::unique_ptr<Connection> connection = TakeConnection(result.status, deadline, stopFd);
    if (!connection) {
        return result;
    }
    result = connection->Call(opnum, stub);
    // A fault leaves the association usable; any other failure leaves it in an unknown state.
    if (result.status == RpcStatus::kOk || result.status == RpcStatus::kFault) {
        std::lock_guard lock(m_mutex);
        // Any other outcome destroys the connection when this function returns, so a late answer
        // cannot reach a later call.
        m_idle.push_back(std::move(connection));
    }
    return result;
}

void RpcBinding::CloseIdle() {
    // Declared before the lock and so destroyed after it: the connections close once the mutex is
    // free. One in use is not in m_idle and may return there later.
    std::vector<std::unique_ptr<Connection>> idle;
    std::lock_guard lock(m_mutex);
    idle.swap(m_idle);
}

} // namespace ondara::platform::rpc
