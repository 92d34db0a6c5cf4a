/*
 * The tool's life runs through BeginInstance, FinishInstance and ExitInstance. The first refuses
 * the start or claims the instance, the second starts the watch thread, and the last ends calls
 * and stops that watch. Other threads see the shared state and the RPC port through atomics, while
 * m_settings is a plain object for the thread that loads it.
 */
#include "automation/engine/tool_application.h"

#include "automation/engine/automation_strings.h"
#include "automation/engine/os_level.h"
#include "automation/engine/tool_instance.h"
#include "common/settings_refusal.h"
#include "common/trace.h"
#include "platform/program_path.h"

#include <unistd.h>

namespace ondara {

// Members are built in their declaration order, so the store, client and starter exist before the
// finder and the watch that use them.
ToolApplication::ToolApplication(int osMajor, int osMinor)
    : m_osMajor(osMajor), m_osMinor(osMinor),
      m_store(platform::SettingsStore::ForProfile(kToolProfileVendor, kToolProfileName)),
      m_client([this] { return m_rpcPort.load(); }, MainProgramCallBounds{}),
      m_finder(
          *m_store, m_starter,
          [this](int osLevel) {
              // Looked up at the time of the question, so a handler set after construction is
              // still used.
              return m_askElevation ? m_askElevation(osLevel) : AskElevation(osLevel, false, CurrentPrompt());
          },
          MainProgramHasRawSockets, platform::RunningProgramPath()),
      m_watch(m_finder, m_client, m_state) {}

ToolApplication::~ToolApplication() {
    // Calls are ended before the watch is stopped, so one it has in progress does not hold up the
    // stop.
    EndCallsWithTool();
    m_watch.Stop();
}

void ToolApplication::LoadSettings() {
    // The OS level is read from the state, so BeginInstance stores it there before the first load.
    LoadToolSettings(*m_store, m_settings, m_state.osLevel.load());
    ReportRefusedSettingsFile(*m_store);
    m_rpcPort.store(m_settings.rpcPort);
    m_state.useLocalTime.store(m_settings.useLocalTime);
}

void ToolApplication::SetUseLocalTime(bool local) {
    m_settings.useLocalTime = local;
    m_state.useLocalTime.store(local);
}

bool ToolApplication::BeginInstance(const std::vector<std::string>& arguments,
                                    platform::InstanceSocket::RequestHandler requests) {
    SetTraceProgram(TraceProgram::AutomationTool);
    Trace(kTraceGeneral, "OS Major %d Minor %d Build %d-platform %d", m_osMajor, m_osMinor, 0, 2);
    const int osLevel = OsLevelOf(m_osMajor, m_osMinor);
    m_state.osLevel.store(osLevel);
    if (osLevel == 0) {
        CurrentPrompt().Show(
            {kVersionRefusalCaption, VersionRefusalText(), PromptIcon::Error, PromptButtons::Ok});
        return false;
    }
    if (!arguments.empty()) {
        m_commandLine = ParseToolCommandLine(arguments);
        m_state.silentFlag.store(m_commandLine.silent);
        if (!StartsWork(m_commandLine)) {
            return false;
        }
    }
    // Handled before folders, settings and the instance marker, so a stop request claims nothing.
    if (m_commandLine.stop) {
        RunStopProcedure();
        return false;
    }
    m_folders = CreateDefaultFolders(osLevel);
    LoadSettings();
    m_state.toolWindow.store(static_cast<std::int32_t>(::getpid()));
    return ClaimToolInstance(m_marker, m_state, std::move(requests));
}

bool ToolApplication::FinishInstance() {
    SaveToolPath(*m_store, platform::RunningProgramPath());
    m_state.runState.store(kRunIdle);
    m_state.mainProgramWindow.store(0);
    // The watch registers the tool's window at once, on its own thread: a main program that does
    // not answer keeps no window from painting.
    m_watch.Start();
    return m_commandLine.start || m_commandLine.pathGiven;
}

void ToolApplication::EndCallsWithTool() {
    m_client.EndCallsWithTool();
}

void ToolApplication::ExitInstance() {
    EndCallsWithTool();
    m_watch.Stop();
    m_client.UnregisterToolWindow(m_state);
}

} // namespace ondara
