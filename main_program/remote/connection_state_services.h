#pragma once

// Whether a connection of either part is active, as the readiness check asks it. The engine
// installs its implementation; until then no connection is active.

#include <atomic>

namespace ondara {

class ConnectionStateServices {
public:
    virtual ~ConnectionStateServices() = default;

    // The sender connection's running flag (cnx 0-15).
    virtual bool SenderCnxRunning(int /*cnx*/) { return false; }
    // The receiver connection's started flag (cnx 0-15).
    virtual bool ReceiverCnxStarted(int /*cnx*/) { return false; }
};

namespace detail {
inline ConnectionStateServices g_defaultConnectionStateServices;
inline std::atomic<ConnectionStateServices*> g_connectionStateServices{nullptr};
} // namespace detail

inline ConnectionStateServices& CurrentConnectionStateServices() {
    ConnectionStateServices* s = detail::g_connectionStateServices.load();
    return s != nullptr ? *s : detail::g_defaultConnectionStateServices;
}

inline void SetConnectionStateServices(ConnectionStateServices* services) {
    detail::g_connectionStateServices.store(services);
}

} // namespace ondara
