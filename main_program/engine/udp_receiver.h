#pragma once

#include "main_program/engine/receive_context.h"

#include <memory>

namespace ondara {

// The thread of one UDP receiver row n: destination file, socket bound to the row's port and
// interface (multicast group joined when the row's address is one), then datagrams until receiving
// stops: absorbed, echoed to their source, or starting the row's generator. Its start is
// acknowledged once the socket is bound.
void RecvUDPThread(int n, std::shared_ptr<const ReceiverRunConfig> run);

} // namespace ondara
