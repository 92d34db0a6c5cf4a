#include "main_program/controls/auto_complete_switch.h"

#include <atomic>

namespace ondara {

namespace {
// The default context enables completion.
std::atomic<bool> g_active{true};
} // namespace

bool AutoCompleteActive() {
    return g_active.load(std::memory_order_relaxed);
}

void SetAutoCompleteActive(bool active) {
    g_active.store(active, std::memory_order_relaxed);
}

} // namespace ondara
