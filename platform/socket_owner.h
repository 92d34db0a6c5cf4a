#pragma once

// The user that owns the other end of a TCP connection made through loopback, from the kernel's
// socket table (sock_diag, which answers without privileges).

#include <optional>

#include <sys/types.h>

namespace ondara::platform {

// `connectedFd` is this end of an accepted IPv4 or IPv6 TCP connection. The uid owning the
// peer's socket (the socket whose local end is the peer address and whose remote end is ours),
// or nullopt when the kernel does not name it (the peer is not on this machine, its socket is
// already closed, sock_diag is missing).
std::optional<uid_t> LoopbackPeerOwner(int connectedFd);

} // namespace ondara::platform
