/*
 * Wraps ResetCnxStatus in a callable that holds references, so each reset sees live as it then
 * stands.
 */
#include "main_program/engine/engine_hooks.h"

#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_state.h"

namespace ondara {

RunTimeResetFunction RunTimeResetFor(TrafficState& traffic, const ContextImage& live) {
    return [&traffic, &live](RunTimeReset what) { ResetCnxStatus(traffic, what, live); };
}

} // namespace ondara
