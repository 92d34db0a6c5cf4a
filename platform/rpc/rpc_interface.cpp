/*
 * Looks up the process behind a call's connection, or returns a default LoopbackPeer without one.
 */
#include "platform/rpc/rpc_interface.h"

namespace ondara::platform::rpc {

LoopbackPeer RpcCallContext::Caller(pid_t likely) const {
    return m_connection >= 0 && m_peers != nullptr ? m_peers->Find(m_connection, likely) : LoopbackPeer{};
}

} // namespace ondara::platform::rpc
