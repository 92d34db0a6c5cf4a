#pragma once

// The user and the process that own the other end of a TCP connection made through loopback, from
// the kernel's socket table (sock_diag, which answers without privileges) and /proc.

#include "platform/process_handle.h"
#include "platform/unique_fd.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include <sys/types.h>

namespace ondara::platform {

// `connectedFd` is this end of an accepted IPv4 or IPv6 TCP connection. The uid owning the
// peer's socket (the socket whose local end is the peer address and whose remote end is ours),
// or nullopt when the kernel does not name it (the peer is not on this machine, its socket is
// already closed, sock_diag is missing).
std::optional<uid_t> LoopbackPeerOwner(int connectedFd);

// The process at the other end of such a connection, held by a pidfd: it names that process alone,
// whatever is later given its pid.
struct LoopbackPeer {
    enum class State {
        kUnknown, // its socket is open, but no process this one may look at is seen holding it (or
                  // the kernel did not say)
        kGone,    // its socket is closed: the process ended or let the connection go
        kHeld,    // `process` holds it
    };
    State state = State::kUnknown;
    pid_t pid = 0;
    UniqueFd process;
};

// When the process `pidfd` holds (whose pid is `pid`) began, in clock ticks since the boot: with its
// pid, it names that process alone as long as the machine runs. nullopt once it has ended.
std::optional<std::uint64_t> ProcessStartTime(pid_t pid, int pidfd);

// Finds the process at the other end of such connections. Where this process may not hold another
// by a pidfd (pidfd_open refused: an older kernel, a seccomp profile), the first refusal is kept
// and no later lookup searches /proc for a process it could not hold: it answers from the kernel's
// socket table alone (kGone, or kUnknown while the socket is open). Any thread may use it.
class PeerProcessFinder final {
public:
    // Opens a pidfd of `pid`, or returns -1 with errno (OpenProcessHandle).
    using OpenHandle = std::function<int(pid_t pid)>;
    explicit PeerProcessFinder(OpenHandle open = OpenProcessHandle);

    // `likely` (0: none) is looked at first; the other processes of the machine are searched after
    // it. Reads only the open descriptors of the processes in /proc (those of other users need the
    // rights to see them); the search happens on the calling thread and does not wait on any process.
    LoopbackPeer Find(int connectedFd, pid_t likely);
    // The same, the `likely` ones looked at first, in their order.
    LoopbackPeer Find(int connectedFd, std::span<const pid_t> likely);
    // False once a pidfd has been refused for want of the kernel's support or of the right.
    bool HoldsProcesses() const { return !m_refused.load(); }

private:
    // A pidfd of `pid` when that process holds the socket `inode`.
    UniqueFd HoldIfHolding(pid_t pid, ino_t inode);

    OpenHandle m_open;
    std::atomic<bool> m_refused{false};
};

} // namespace ondara::platform
