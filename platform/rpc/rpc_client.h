#pragma once

// The client side of the connection-oriented protocol: a binding to one interface at a numeric
// address and port. Calls may come from several threads at once; each call uses an idle bound
// connection or opens a new one, as the standard runtimes do.

#include "platform/rpc/pdu.h"
#include "platform/rpc/socket_io.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ondara::platform::rpc {

enum class RpcStatus {
    kOk,
    kConnectFailed,  // nobody listens, or the address is not numeric
    kBindRejected,   // bind_nak, or the interface or its transfer syntax was refused
    kFault,          // the server answered with a fault; see faultStatus
    kProtocolError,  // the server sent something this client cannot take
    kTimeout,        // no answer within the binding's timeout
    kConnectionLost, // the server closed the connection
    kStopped,        // the binding's stop event (past its deadline) or the call's own ended the call
};

const char* RpcStatusText(RpcStatus status);

struct RpcCallResult {
    RpcStatus status = RpcStatus::kOk;
    std::uint32_t faultStatus = 0;
    std::vector<std::uint8_t> stub;
    // The integer representation the server announced for the reply: read the stub with it.
    bool littleEndian = true;
    // The answer's whole fragments received, headers included: some with kTimeout or kStopped
    // mean an answer that began and did not end; past maxResponseSize, kProtocolError.
    std::size_t answerBytes = 0;
    // The socket reads the answer took: an answer is read in large blocks, however small its
    // fragments.
    std::size_t answerReceives = 0;
};

// The bound of one call as a whole (connect, bind, send, answer); none: the binding's timeout.
using CallDeadline = std::optional<IoClock::time_point>;

struct RpcBindingOptions {
    // Bound of each step of a call (connect, send, the whole answer); zero waits without limit.
    std::chrono::milliseconds timeout{0};
    // Readable once the binding's owner ends its calls: a call in progress, and any later one,
    // ends by *stopDeadlineNs (IoLimits), at once without it. Both outlive the binding's calls.
    int stopFd = -1;
    const std::atomic<std::int64_t>* stopDeadlineNs = nullptr;
    std::uint16_t maxFragment = kDefaultFragmentSize;
    // An answer's fragments, headers included: fragments with nothing in them count too.
    std::size_t maxResponseSize = 1024 * 1024;
};

class RpcBinding final {
public:
    RpcBinding(std::string host, std::uint16_t port, SyntaxId interface, RpcBindingOptions options = {});
    ~RpcBinding();
    RpcBinding(const RpcBinding&) = delete;
    RpcBinding& operator=(const RpcBinding&) = delete;

    // `stopFd`, readable, ends this call at once (kStopped); -1: none. It outlives the call.
    RpcCallResult Call(std::uint16_t opnum, std::span<const std::uint8_t> stub, CallDeadline deadline = {},
                       int stopFd = -1);
    // Closes the idle connections; calls in progress finish on theirs.
    void CloseIdle();

private:
    class Connection;

    std::unique_ptr<Connection> TakeConnection(RpcStatus& status, const CallDeadline& deadline, int stopFd);

    const std::string m_host;
    const std::uint16_t m_port;
    const SyntaxId m_interface;
    const RpcBindingOptions m_options;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
    std::uint32_t m_assocGroupId = 0;
};

} // namespace ondara::platform::rpc
