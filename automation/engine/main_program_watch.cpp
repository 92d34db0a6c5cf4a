/*
 * Keeps the tool registered with a running main program from a thread of its own, and serves the
 * main program menu. Each round asks the finder whether the program runs, registers the window if
 * so, and lets the backoff set the next pause. The menu functions work from the finder and the
 * tool state, without the thread.
 */
#include "automation/engine/main_program_watch.h"

#include "automation/engine/ask_backoff.h"
#include "automation/engine/automation_strings.h"
#include "common/program_names.h"
#include "platform/instance_socket.h"

namespace ondara {

MainProgramWatch::MainProgramWatch(MainProgramFinder& finder, MainProgramClient& client, ToolState& state,
                                   std::chrono::milliseconds period, std::chrono::milliseconds longest)
    : m_finder(finder), m_client(client), m_state(state), m_period(period), m_longest(longest) {}

MainProgramWatch::~MainProgramWatch() {
    Stop();
}

void MainProgramWatch::Start() {
    if (!m_thread.joinable()) {
        m_stop.store(false);
        m_thread = std::thread([this] { Run(); });
    }
}

void MainProgramWatch::Stop() {
    // The flag goes up before the notice, so the woken thread finds it set and leaves its loop
    // instead of waiting again.
    m_stop.store(true);
    m_waker.Notify();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void MainProgramWatch::Run() {
    AskBackoff backoff(static_cast<std::uint32_t>(m_period.count()),
                       static_cast<std::uint32_t>(m_longest.count()));
    while (!m_stop.load()) {
        if (m_finder.FindOrLaunchMainProgram(m_state, false, false)) {
            backoff.Note(NotTheMainProgram(m_client.RegisterToolWindow(m_state)), SystemToolClock().NowMs());
        } else {
            // A program that does not run is noted as no refusal, unlike one that answers wrongly.
            backoff.Note(false, SystemToolClock().NowMs());
        }
        m_waker.WaitFor(std::chrono::milliseconds(backoff.WaitMs()), [this] { return m_stop.load(); });
    }
}

void OpenMainProgram(MainProgramFinder& finder, const ToolState& state) {
    if (!finder.FindOrLaunchMainProgram(state, true, false) && !state.silentFlag.load()) {
        ShowAutomationMessage(AutomationString(kStrMainProgramIncompatible));
    }
}

bool CloseMainProgram(const ToolState& state, std::optional<std::uint32_t> userTime) {
    return state.mainProgramWindow.load() != 0 &&
           platform::InstanceSocket::SendRequest(kMainProgramInstanceName,
                                                 platform::InstanceRequestText("CLOSE", userTime));
}

bool BringMainProgramToTop(const ToolState& state, std::optional<std::uint32_t> userTime) {
    return state.mainProgramWindow.load() != 0 &&
           platform::InstanceSocket::SendRequest(kMainProgramInstanceName,
                                                 platform::InstanceRequestText("RAISE", userTime));
}

MainProgramMenu MainProgramMenuUpdate(MainProgramFinder& finder, const ToolState& state) {
    MainProgramMenu menu;
    // The first call tests the file alone and the second the instance marker; neither may launch.
    // Without the file all three entries stay off, otherwise Open is the opposite of the other
    // two.
    if (!finder.FindOrLaunchMainProgram(state, false, true)) {
        return menu;
    }
    const bool running = finder.FindOrLaunchMainProgram(state, false, false);
    menu.open = !running;
    menu.close = running;
    menu.bringToTop = running;
    return menu;
}

} // namespace ondara
