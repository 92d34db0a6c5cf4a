#pragma once

#include "main_program/engine/receive_context.h"

#include <memory>
#include <sys/socket.h>

namespace ondara {

// The listener of TCP row n and of the rows that share its port: binds, acknowledges its start,
// listens, and hands each accepted connection to a free row of its group (TCPFilterProc) served by
// a new connection handler; a connection no row takes is refused with a reset.
void RecvTCPThread(int n, std::shared_ptr<const ReceiverRunConfig> run);

// The connection filter of listener row listener: under the matching lock, the free row of the
// listener's group that takes a caller arriving on local address local. A row with a chosen
// interface (whose address is local) wins; otherwise the first row without one. The row chosen is
// marked busy (inUse, started, active) and its context set up for the run. -1 when none.
int TCPFilterProc(int listener, const sockaddr_storage& caller, const sockaddr_storage& local,
                  bool listenerIPv6, const std::shared_ptr<const ReceiverRunConfig>& run);

} // namespace ondara
