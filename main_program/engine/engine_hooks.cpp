#include "main_program/engine/engine_hooks.h"

#include "main_program/core/readiness.h"
#include "main_program/core/runtime_reset.h"
#include "main_program/engine/cnx_status.h"

namespace ondara {
namespace {

class EngineSenderStatusAccess final : public SenderStatusAccess {
public:
    SenderRunState RunState(int n) const override {
        if (n < 0 || n >= kCnxCount) {
            return {};
        }
        const SenderCnxStatus& s = SenderStatus[static_cast<std::size_t>(n)];
        SenderRunState state;
        state.running = s.running.Load() != 0;
        state.state = s.state.Load();
        state.sctpBusy = s.sctpBusy.Load() != 0;
        state.sctpStarted = s.sctpStarted.Load() != 0;
        state.pendingStart = s.pendingStart.Load() != 0;
        return state;
    }

    void ReportRefusal(int n, std::string_view text) override {
        if (n >= 0 && n < kCnxCount) {
            SenderStatus[static_cast<std::size_t>(n)].SetFailure(text);
        }
    }
};

EngineSenderStatusAccess g_access;

} // namespace

void InstallEngineHooks() {
    SetRunTimeStatusReset(&ResetCnxStatus);
    SetSenderStatusAccess(&g_access);
}

} // namespace ondara
