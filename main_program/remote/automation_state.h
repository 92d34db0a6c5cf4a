#pragma once

// The application's automation state, shared by the RPC call threads and the GUI thread.

#include "platform/process_handle.h"
#include "platform/unique_fd.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include <sys/types.h>

namespace ondara {

// Owned by the program beside its context and handed to whoever reads it. Both marks are written
// only by the automation server (its procedures on RPC call threads, and its follow of the
// scenario's tool on the GUI thread) and read anywhere.
class AutomationState final {
public:
    // 1 while a scenario of Automation runs. Any thread.
    std::int32_t ScenarioRunning() const { return m_scenarioRunning.load(); }

    // Scenario mode on, entered by the process `tool` holds (a pidfd, `pid` its pid); none when that
    // process could not be seen: the mark then stays until a call clears it.
    void EnterScenario(platform::UniqueFd tool, pid_t pid) {
        std::lock_guard lock(m_mutex);
        m_scenarioRunning.store(1);
        m_scenarioTool = std::move(tool);
        m_scenarioToolPid = pid;
    }
    void LeaveScenario() {
        std::lock_guard lock(m_mutex);
        m_scenarioRunning.store(0);
        m_scenarioTool = platform::UniqueFd();
        m_scenarioToolPid = 0;
    }
    // The pid of the process that entered scenario mode once it has ended while the mark stands;
    // nullopt while it runs, when it is not known or no scenario runs. Never waits.
    std::optional<pid_t> EndedScenarioTool() const {
        std::lock_guard lock(m_mutex);
        if (m_scenarioRunning.load() == 0 || !m_scenarioTool.Valid() ||
            platform::ProcessRunning(m_scenarioTool.Get())) {
            return std::nullopt;
        }
        return m_scenarioToolPid;
    }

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
    std::atomic<std::int32_t> m_scenarioRunning{0};
    mutable std::mutex m_mutex;
    std::int64_t m_window = 0;
    platform::UniqueFd m_process;
    platform::UniqueFd m_scenarioTool;
    pid_t m_scenarioToolPid = 0;
};

} // namespace ondara
