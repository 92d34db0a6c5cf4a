/*
 * Keeps the state that the connections of one server share. One mutex guards the interface list
 * and the port text. Interfaces are added but never removed here, and a lookup hands out shared
 * ownership, so its result stays valid after the lock is released.
 */
#include "platform/rpc/server_core.h"

namespace ondara::platform::rpc {

ServerCore::ServerCore(const RpcServerOptions& options)
    : m_options(options), m_gate(options.maxCalls, options.reservedCalls), m_pace(options.backToBackCalls) {}

bool ServerCore::RegisterInterface(std::shared_ptr<RpcInterface> interface) {
    if (!interface) {
        return false;
    }
    const SyntaxId syntax = interface->Syntax();
    std::lock_guard lock(m_mutex);
    for (const auto& known : m_interfaces) {
        // Minor versions are not compared: with 1.0 registered, 1.2 of the same UUID is refused,
        // so a lookup can match one entry at most. Syntax() runs under the lock and must not call
        // back into this object.
        const SyntaxId other = known->Syntax();
        if (other.uuid == syntax.uuid && other.versionMajor == syntax.versionMajor) {
            return false;
        }
    }
    m_interfaces.push_back(std::move(interface));
    return true;
}

std::shared_ptr<RpcInterface> ServerCore::FindInterface(const SyntaxId& abstractSyntax) const {
    std::lock_guard lock(m_mutex);
    for (const auto& known : m_interfaces) {
        const SyntaxId syntax = known->Syntax();
        if (syntax.uuid == abstractSyntax.uuid && syntax.versionMajor == abstractSyntax.versionMajor &&
            abstractSyntax.versionMinor <= syntax.versionMinor) {
            return known;
        }
    }
    return nullptr;
}

void ServerCore::SetPortText(std::string text) {
    std::lock_guard lock(m_mutex);
    m_portText = std::move(text);
}

std::string ServerCore::PortText() const {
    std::lock_guard lock(m_mutex);
    return m_portText;
}

} // namespace ondara::platform::rpc
