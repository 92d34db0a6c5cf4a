#pragma once

// The application's automation state, shared by the RPC call threads and the GUI thread.

#include <atomic>
#include <cstdint>

namespace ondara {

// Owned by the program beside its context and handed to whoever reads it. Both members are written
// only by the automation server's procedures on RPC call threads and read anywhere.
struct AutomationState {
    // 1 while a scenario of Automation runs; only DisableMenu changes it.
    std::atomic<std::int32_t> scenarioRunning{0};
    // Automation's main window (its process id, sign-extended from the 32 bits it sends); 0 when none.
    std::atomic<std::int64_t> automationToolWindow{0};
};

} // namespace ondara
