#pragma once

// The engine's hooks joined to a test's own traffic and image while the guard lives; afterwards a
// reset or a readiness question finds none rather than a state that is gone.

#include "main_program/core/readiness.h"
#include "main_program/core/runtime_reset.h"
#include "main_program/engine/engine_hooks.h"

namespace ondara::test {

class EngineHooksGuard final {
public:
    EngineHooksGuard(TrafficState& traffic, const ContextImage& live) { InstallEngineHooks(traffic, live); }
    ~EngineHooksGuard() {
        SetRunTimeStatusReset({});
        SetSenderStatusAccess(nullptr);
    }
    EngineHooksGuard(const EngineHooksGuard&) = delete;
    EngineHooksGuard& operator=(const EngineHooksGuard&) = delete;
};

} // namespace ondara::test
