#include "main_program/engine/engine_hooks.h"

#include "main_program/core/readiness.h"
#include "main_program/core/runtime_reset.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_state.h"

namespace ondara {

void InstallEngineHooks(TrafficState& traffic, const ContextImage& live) {
    SetRunTimeStatusReset([&traffic, &live](RunTimeReset what) { ResetCnxStatus(traffic, what, live); });
    SetSenderStatusAccess(&traffic.senderAccess);
}

} // namespace ondara
