#pragma once

#include "automation/engine/rpc_client.h"
#include "automation/engine/tool_state.h"
#include "automation/engine/waker.h"

namespace ondara {

// PoolServer every second while the run's executors may run; the first failed call ends it
// and the run goes on without keep-alive calls.
void KeepAlive(const ToolState& state, MainProgramClient& client, Waker& waker);

} // namespace ondara
