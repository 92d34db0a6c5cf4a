#pragma once

#include "main_program/engine/receive_context.h"

namespace ondara {

// Serves one accepted connection on the row's context (set up by the connection filter): absorbs,
// writes the destination file, echoes or starts the generator, until the peer closes, nothing
// happens for longer than TCPInactivity, receiving stops or the connection fails.
void RecvTCPThreadHandler(ReceiveContext* ctx);

} // namespace ondara
