#pragma once

// The GUI-free half of Automation's start-up and clean-up, in the order the tool runs them:
// version gate, command line, "-STOP", default folders, settings, instance marker; then, once
// the frame exists, its path, the first contact with the main program and the watch.

#include "automation/engine/main_program_finder.h"
#include "automation/engine/main_program_watch.h"
#include "automation/engine/rpc_client.h"
#include "automation/engine/tool_command_line.h"
#include "automation/engine/tool_settings.h"
#include "automation/engine/tool_state.h"
#include "platform/instance_socket.h"
#include "platform/settings_store.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondara {

class ToolApplication final {
public:
    // The system version as the platform reports it (Windows 6.1 behaviour).
    explicit ToolApplication(int osMajor = 6, int osMinor = 1);
    ~ToolApplication();
    ToolApplication(const ToolApplication&) = delete;
    ToolApplication& operator=(const ToolApplication&) = delete;

    // Up to the frame's creation. False ends the tool (a refused version, a command line that
    // starts nothing, "-STOP", a second instance). `requests` takes the instance socket's requests.
    bool BeginInstance(const std::vector<std::string>& arguments,
                       platform::InstanceSocket::RequestHandler requests);
    // After the frame: stores the tool's path, registers with a running main program and starts
    // the watch. True when a scenario of the command line is to be opened (and run under -START:).
    bool FinishInstance();
    // Clean-up of every end of the tool, a refused start included.
    void ExitInstance();
    // The tool is going: every call to the main program in progress, and every later one, ends
    // within one quick bound of the first of these.
    void EndCallsWithTool();

    // Reads the settings again (before each command line is drawn, and when the
    // SET AND START CONNECTION(S) page opens).
    void LoadSettings();
    // The time reference chosen in the Edition Options; it holds until the settings say otherwise.
    void SetUseLocalTime(bool local);
    // Asks the elevation question for an OS level, true for Yes. Until one is set there is no
    // display to ask on: the answer is No.
    void SetElevationQuestion(std::function<bool(int osLevel)> ask) { m_askElevation = std::move(ask); }

    ToolState& State() { return m_state; }
    const ToolSettings& Settings() const { return m_settings; }
    const ToolCommandLine& CommandLine() const { return m_commandLine; }
    const ToolFolders& Folders() const { return m_folders; }
    MainProgramClient& Client() { return m_client; }
    MainProgramFinder& Finder() { return m_finder; }
    platform::SettingsStore& Store() { return *m_store; }

private:
    const int m_osMajor;
    const int m_osMinor;
    ToolState m_state;
    ToolSettings m_settings;
    // The port as the client's threads read it while the GUI thread reads the settings again.
    std::atomic<std::int32_t> m_rpcPort{kToolDefaultRpcPort};
    ToolCommandLine m_commandLine;
    ToolFolders m_folders;
    std::unique_ptr<platform::SettingsStore> m_store;
    platform::InstanceSocket m_marker;
    MainProgramClient m_client;
    SpawnProcessStarter m_starter;
    std::function<bool(int)> m_askElevation;
    MainProgramFinder m_finder;
    MainProgramWatch m_watch;
};

} // namespace ondara
