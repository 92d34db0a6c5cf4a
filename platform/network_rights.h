#pragma once

// The two network rights the program may hold: a raw ICMP socket (CAP_NET_RAW) and a bind to a
// port below 1024 (CAP_NET_BIND_SERVICE). A run that starts with them keeps them in its rights
// helper (platform/rights_helper.h), never in its own process: every raw ICMP socket and every bind
// of the program goes through this service, which makes the plain call and asks the helper only
// when that call is refused for want of the right.

#include "platform/rights_helper.h"
#include "platform/unique_fd.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace ondara::platform {

enum class NetworkRight {
    kRawIcmp, // a raw ICMP or ICMPv6 socket
    kLowPort, // a bind to a port below 1024
};

// Why the program lacks a right: what a refusal for want of it says.
enum class RightsLack {
    kNone,        // it holds it
    kNeverGiven,  // the run never had it: neither the launcher nor a copy with file capabilities
    kHelperEnded, // its rights helper held it and has ended, or stopped answering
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
    // Why a refusal for want of `right` happened; never waits on the helper.
    virtual RightsLack Lack(NetworkRight right) const = 0;
};

// The process's own rights: the plain calls, nothing more (a run without rights, root's own run).
class OwnNetworkRights final : public NetworkRights {
public:
    UniqueFd OpenRawIcmp(int family, int& error) override;
    int Bind(int fd, const sockaddr* address, socklen_t length) override;
    bool Held() const override;
    RightsLack Lack(NetworkRight right) const override;
};

// The rights of a started helper (platform/rights_helper.h), asked when the plain call is refused
// with EPERM or EACCES; any thread may ask, and requests of several threads are in flight at once.
// A thread of its own watches the helper from construction on: a helper that ends (killed,
// crashed, its channel closed) or leaves a request unanswered for kAnswerBound is ended, reaped
// and said once, in the platform's error report and on stderr. From then on the run is one without
// the rights: Held() false, Lack() kHelperEnded, no request sent, every call the plain call alone.
// A right the helper does not hold (a copy may carry one alone) is never asked of it: Lack() says
// kNeverGiven for it, and Held() is false. Held() and Lack() never wait; no request waits longer
// than kAnswerBound, its lock included.
class HelperNetworkRights final : public NetworkRights {
public:
    static constexpr std::chrono::milliseconds kAnswerBound{2000};

    explicit HelperNetworkRights(RightsHelper helper);
    // Ends and reaps the helper, saying nothing: it ends with its program.
    ~HelperNetworkRights() override;
    HelperNetworkRights(const HelperNetworkRights&) = delete;
    HelperNetworkRights& operator=(const HelperNetworkRights&) = delete;

    UniqueFd OpenRawIcmp(int family, int& error) override;
    int Bind(int fd, const sockaddr* address, socklen_t length) override;
    bool Held() const override;
    RightsLack Lack(NetworkRight right) const override;

private:
    // A request sent and not answered yet, owned by the thread that waits for it.
    struct Waiting {
        std::uint32_t kind = 0;
        bool answered = false;
        int answer = -1;
        UniqueFd fd;
    };
    enum class ChannelState { kOpen, kClosed, kBroken };

    // The helper's answer (0 or an errno), or -1 when it could not be asked.
    int Ask(std::uint32_t kind, int family, const sockaddr* address, socklen_t length, int sentFd,
            UniqueFd* received);
    // Under m_lock: nothing is asked from now on; `reason` (the first given) is what is said, and
    // `end` kills the helper.
    void StopAskingLocked(const std::string& reason, bool end);
    void Watch();
    // Hands the answers that came to their requests.
    ChannelState TakeAnswers(short revents);
    // Waits for the helper's end and reaps it; what it ended with.
    std::string Reap();

    RightsHelper m_helper;
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_closing{false}; // the destructor ends the helper: nothing is said
    mutable std::mutex m_lock;
    std::condition_variable m_answered;
    std::deque<Waiting*> m_waiting; // in the order sent
    std::string m_endReason;
    bool m_killed = false;
    std::thread m_watcher;
};

// The port of an AF_INET or AF_INET6 address, -1 for anything else.
int PortOf(const sockaddr* address, socklen_t length);

// Whether a refusal may be for want of a right: EPERM or EACCES for a raw ICMP socket, EACCES on a
// port from 1 to 1023 for a bind.
bool RawIcmpWantsRight(int error);
bool BindWantsRight(int error, const sockaddr* address, socklen_t length);

} // namespace ondara::platform
