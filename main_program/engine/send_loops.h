#pragma once

// The three send loops of a sender connection: a volume drawn from a law, a number of packets
// filled with a chosen byte, or a file sent a number of times. Each returns 1 for an orderly end
// and 0 otherwise (invalid size, send time-out, socket error; a stopped file run).

#include "main_program/engine/send_context.h"

namespace ondara {

int SendWithLaw(SendContext& ctx);
int SendWithGenerator(SendContext& ctx);
int SendWithFile(SendContext& ctx);

} // namespace ondara
