#pragma once

// The tool's single-instance marker and the "-STOP" procedure.

#include "automation/engine/tool_state.h"
#include "platform/instance_socket.h"

namespace ondara {

// Claims the tool's instance socket. A second instance gets message 61218 (not in a silent run)
// and, always, the same text in the system log; a marker that cannot be made gets 61219.
bool ClaimToolInstance(platform::InstanceSocket& marker, const ToolState& state,
                       platform::InstanceSocket::RequestHandler handler);

// "-STOP": ends the running main program and every other instance of the tool of this user. A
// marker it cannot use, a holder it cannot reach and a kill refused are said in the trace.
void RunStopProcedure();

} // namespace ondara
