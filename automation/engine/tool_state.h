#pragma once

// The tool-wide state that the run control, the executors, the RPC client and the watch share.
// Written by the GUI thread (run state, flags), read by the worker threads.

#include <atomic>
#include <cstdint>

namespace ondara {

enum RunState : std::int32_t {
    kRunIdle = 0,
    kRunWaitingMainProgram = 1,
    kRunRunning = 2,
    kRunPaused = 3,
    kRunStepping = 4,
    kRunStepWaitingMainProgram = 5,
};

// The system class the platform reports (Windows 6.1 behaviour).
inline constexpr std::int32_t kDefaultOsLevel = 7;

struct ToolState {
    std::atomic<std::int32_t> runState{kRunIdle};
    std::atomic<bool> runningFlag{false};
    std::atomic<bool> runIssuedFlag{false};
    std::atomic<bool> silentFlag{false};
    // No screen (Qt's offscreen platform): no box reaches a user. Set once at start-up.
    std::atomic<bool> noDisplay{false};
    std::atomic<bool> closingFlag{false};
    std::atomic<bool> useLocalTime{false};
    std::atomic<std::int32_t> osLevel{kDefaultOsLevel};
    // The main program's window as RegisterAutomationWindow returned it (its process id here).
    std::atomic<std::int32_t> mainProgramWindow{0};
    // This tool's window as sent to the main program: its process id; 0 without a main window.
    std::atomic<std::int32_t> toolWindow{0};

    std::int32_t State() const { return runState.load(); }
    // Nobody answers a box: a silent run or no screen. Its text goes to the trace and the system log.
    bool BoxesSilent() const { return silentFlag.load() || noDisplay.load(); }
};

} // namespace ondara
