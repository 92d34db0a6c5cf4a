#include "main_program/engine/traffic_state.h"

#include <memory>

namespace ondara {

SenderRunState TrafficSenderAccess::RunState(int n) const {
    if (n < 0 || n >= kCnxCount) {
        return {};
    }
    const SenderCnxStatus& s = m_state.SenderStatus[static_cast<std::size_t>(n)];
    SenderRunState state;
    state.running = s.running.Load() != 0;
    state.state = s.state.Load();
    state.sctpBusy = s.sctpBusy.Load() != 0;
    state.sctpStarted = s.sctpStarted.Load() != 0;
    state.pendingStart = s.pendingStart.Load() != 0;
    return state;
}

void TrafficSenderAccess::ReportRefusal(int n, std::string_view text) {
    if (n >= 0 && n < kCnxCount) {
        m_state.SenderStatus[static_cast<std::size_t>(n)].SetFailure(text);
    }
}

TrafficState& TransitionalTrafficState() {
    // Never destroyed: threads let go at exit may still count into it.
    static TrafficState* const state = new TrafficState;
    return *state;
}

} // namespace ondara
