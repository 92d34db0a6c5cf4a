#pragma once

// What a server stub gives the runtime: its syntax, its number of operations and one dispatch.

#include "platform/rpc/ndr.h"
#include "platform/rpc/uuid.h"

#include <atomic>
#include <cstdint>

namespace ondara::platform::rpc {

class RpcCallContext final {
public:
    explicit RpcCallContext(const std::atomic<bool>& stopping) : m_stopping(stopping) {}
    // Set once the server shuts down: a call that waits must give up and return.
    bool Stopping() const { return m_stopping.load(); }

private:
    const std::atomic<bool>& m_stopping;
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
