#pragma once

// The application's automation state, shared by the RPC call threads and the GUI thread.

#include "platform/process_handle.h"
#include "platform/unique_fd.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace ondara {

// Owned by the program beside its context and handed to whoever reads it. Both marks are written
// only by the automation server's procedures on RPC call threads and read anywhere.
class AutomationState final {
public:
    // 1 while a scenario of Automation runs; only DisableMenu changes it.
    std::atomic<std::int32_t> scenarioRunning{0};

    // Automation's main window (its process id, sign-extended from the 32 bits it sends), with the
    // process that registered it (a pidfd; none when that process could not be seen: the window is
    // then taken as it is). A window of 0 clears the registration.
    void RegisterToolWindow(std::int64_t window, platform::UniqueFd process) {
        std::lock_guard lock(m_mutex);
        m_window = window;
        m_process = window != 0 ? std::move(process) : platform::UniqueFd();
    }

    // The registered window while the process that registered it runs; 0 when none is registered or
    // that process has ended (a tool that ended without clearing its registration is no tool). Never
    // waits, so the GUI thread may ask.
    std::int64_t ToolWindow() const {
        std::lock_guard lock(m_mutex);
        if (m_window == 0 || (m_process.Valid() && !platform::ProcessRunning(m_process.Get()))) {
            return 0;
        }
        return m_window;
    }

private:
    mutable std::mutex m_mutex;
    std::int64_t m_window = 0;
    platform::UniqueFd m_process;
};

} // namespace ondara
