#pragma once

// The tool's watch over the main program: every 500 ms, while the main program runs, it
// registers the tool's window with it (on a binding of its own outside a run). A program on the
// port that answers as no main program does is asked less and less often (AskBackoff), up to once
// every 8 s. It never starts the main program. Also the three commands of the main program menu.

#include "automation/engine/main_program_finder.h"
#include "automation/engine/rpc_client.h"
#include "automation/engine/tool_clock.h"
#include "automation/engine/tool_state.h"
#include "automation/engine/waker.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

namespace ondara {

class MainProgramWatch final {
public:
    MainProgramWatch(MainProgramFinder& finder, MainProgramClient& client, ToolState& state,
                     std::chrono::milliseconds period = std::chrono::milliseconds(500),
                     std::chrono::milliseconds longest = std::chrono::milliseconds(8000));
    // Stops and joins the thread.
    ~MainProgramWatch();
    MainProgramWatch(const MainProgramWatch&) = delete;
    MainProgramWatch& operator=(const MainProgramWatch&) = delete;

    void Start();
    void Stop();

private:
    void Run();

    MainProgramFinder& m_finder;
    MainProgramClient& m_client;
    ToolState& m_state;
    const std::chrono::milliseconds m_period;
    const std::chrono::milliseconds m_longest;
    std::atomic<bool> m_stop{false};
    Waker m_waker;
    std::thread m_thread;
};

// "&Open ...": starts the main program when it does not run; message 61223 when that fails.
void OpenMainProgram(MainProgramFinder& finder, const ToolState& state);
// "&Close" and "&Bring to the top": requests over the main program's instance socket, only once
// it has registered its window since the tool started.
// userTime: the time of the user's action that asked for it (X server time), which the main
// program hands on to the window manager as its window comes forward.
bool CloseMainProgram(const ToolState& state, std::optional<std::uint32_t> userTime = std::nullopt);
bool BringMainProgramToTop(const ToolState& state, std::optional<std::uint32_t> userTime);

struct MainProgramMenu {
    bool open = false;
    bool close = false;
    bool bringToTop = false;

    bool operator==(const MainProgramMenu&) const = default;
};
MainProgramMenu MainProgramMenuUpdate(MainProgramFinder& finder, const ToolState& state);

} // namespace ondara
