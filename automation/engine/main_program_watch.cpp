#include "automation/engine/main_program_watch.h"

#include "automation/engine/automation_strings.h"
#include "common/program_names.h"
#include "platform/instance_socket.h"

namespace ondara {

MainProgramWatch::MainProgramWatch(MainProgramFinder& finder, MainProgramClient& client, ToolState& state,
                                   std::chrono::milliseconds period)
    : m_finder(finder), m_client(client), m_state(state), m_period(period) {}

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
    m_stop.store(true);
    m_waker.Notify();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void MainProgramWatch::Run() {
    while (!m_stop.load()) {
        if (m_finder.FindOrLaunchMainProgram(m_state, false, false)) {
            m_client.RegisterToolWindow(m_state);
        }
        m_waker.WaitFor(m_period, [this] { return m_stop.load(); });
    }
}

void OpenMainProgram(MainProgramFinder& finder, const ToolState& state) {
    if (!finder.FindOrLaunchMainProgram(state, true, false) && !state.silentFlag.load()) {
        ShowAutomationMessage(AutomationString(kStrMainProgramIncompatible));
    }
}

bool CloseMainProgram(const ToolState& state) {
    return state.mainProgramWindow.load() != 0 &&
           platform::InstanceSocket::SendRequest(kMainProgramInstanceName, "CLOSE");
}

bool BringMainProgramToTop(const ToolState& state) {
    return state.mainProgramWindow.load() != 0 &&
           platform::InstanceSocket::SendRequest(kMainProgramInstanceName, "RAISE");
}

MainProgramMenu MainProgramMenuUpdate(MainProgramFinder& finder, const ToolState& state) {
    MainProgramMenu menu;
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
