/*
 * Gives bounds-checked access to the sender status records and creates the shared traffic state on
 * zeroed heap storage.
 */
#include "main_program/engine/traffic_state.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace ondara {

SenderRunState TrafficSenderAccess::RunState(int n) const {
    if (n < 0 || n >= kCnxCount) {
        // A row out of range reads as a default run state.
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

std::shared_ptr<TrafficState> TrafficState::Make() {
    // std::make_shared would bypass the class's operator new, and new TrafficState() with
    // parentheses would zero the whole object again, touching every history page.
    return std::shared_ptr<TrafficState>(new TrafficState);
}

void* TrafficState::operator new(std::size_t size) {
    if (void* storage = std::calloc(1, size)) {
        return storage;
    }
    throw std::bad_alloc();
}

void TrafficState::operator delete(void* storage) noexcept {
    std::free(storage);
}

} // namespace ondara
