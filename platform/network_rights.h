#pragma once

// The two network rights the program may hold: a raw ICMP socket (CAP_NET_RAW) and a bind to a
// port below 1024 (CAP_NET_BIND_SERVICE). A run that starts with them keeps them in its rights
// helper (platform/rights_helper.h), never in its own process: every raw ICMP socket and every bind
// of the program goes through this service, which makes the plain call and asks the helper only
// when that call is refused for want of the right.

#include "platform/unique_fd.h"

#include <mutex>
#include <sys/socket.h>

namespace ondara::platform {

// Why the program lacks the two rights: what a refusal for want of them says.
enum class RightsLack {
    kNone,        // it holds them (Held())
    kNeverGiven,  // the run never had them: neither the launcher nor a copy with file capabilities
    kHelperEnded, // its rights helper held them and has ended, or stopped answering
};

class NetworkRights {
public:
    virtual ~NetworkRights() = default;
    // A raw socket of IPPROTO_ICMP (AF_INET) or IPPROTO_ICMPV6 (AF_INET6), non-blocking and
    // close-on-exec; invalid with `error` set to the errno when refused.
    virtual UniqueFd OpenRawIcmp(int family, int& error) = 0;
    // Binds `fd` as ::bind does: 0 or the errno.
    virtual int Bind(int fd, const sockaddr* address, socklen_t length) = 0;
    // Whether the program has the two rights: root's own run, or a helper that holds them.
    virtual bool Held() const = 0;
    // Why a refusal for want of a right happened; never waits on the helper.
    virtual RightsLack Lack() const = 0;
};

// The process's own rights: the plain calls, nothing more (a run without rights, root's own run).
class OwnNetworkRights final : public NetworkRights {
public:
    UniqueFd OpenRawIcmp(int family, int& error) override;
    int Bind(int fd, const sockaddr* address, socklen_t length) override;
    bool Held() const override;
    RightsLack Lack() const override;
};

// The rights of the helper at the other end of `channel` (a SOCK_SEQPACKET socket pair), asked
// when the plain call is refused with EPERM or EACCES; any thread may ask, one request at a time.
// A helper that has gone leaves the plain call's refusal.
class HelperNetworkRights final : public NetworkRights {
public:
    explicit HelperNetworkRights(UniqueFd channel) : m_channel(std::move(channel)) {}
    UniqueFd OpenRawIcmp(int family, int& error) override;
    int Bind(int fd, const sockaddr* address, socklen_t length) override;
    bool Held() const override;
    RightsLack Lack() const override;

private:
    // The helper's answer (0 or an errno), or -1 when it could not be asked.
    int Ask(int kind, int family, const sockaddr* address, socklen_t length, int sentFd, UniqueFd* received);

    mutable std::mutex m_lock;
    UniqueFd m_channel;
    bool m_gone = false;
};

// The port of an AF_INET or AF_INET6 address, -1 for anything else.
int PortOf(const sockaddr* address, socklen_t length);

} // namespace ondara::platform
