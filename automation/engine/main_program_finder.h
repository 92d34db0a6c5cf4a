#pragma once

// Finding the main program's executable (ODV2Path), telling whether it runs (its instance socket
// answers) and starting it with " -FROMAUTOMATION", through the launcher when the user asks for
// elevation.

#include "automation/engine/tool_state.h"
#include "common/prompt.h"
#include "platform/settings_store.h"

#include <functional>
#include <string>
#include <vector>

namespace ondara {

// Starts a program without a shell and without waiting for it.
class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // 0 when started, else the errno of the failure.
    virtual int Start(const std::vector<std::string>& argv) = 0;
};

// Detached (platform::StartDetachedProgram): the started program is no child of the tool, so its
// end, or the launcher's once it has handed over, leaves no zombie while the tool runs.
class SpawnProcessStarter final : public ProcessStarter {
public:
    int Start(const std::vector<std::string>& argv) override;
};

// ODV2Path of the user's Settings section, else of the machine profile, else the installer's
// stand-in: the `OndaraV2` executable beside `executablePath` (the tool's own) when it is there.
// Empty when none.
std::string MainProgramPath(platform::SettingsStore& store, const std::string& executablePath);

// The executable holds CAP_NET_RAW (file capability), or this process runs as root.
bool MainProgramHasRawSockets(const std::string& executable);

// The elevation question's text for an OS level; empty below level 6.
std::string ElevationQuestion(int osLevel);

class MainProgramFinder final {
public:
    // `ask` shows the elevation question and returns true for Yes; it is asked only when
    // `hasRawSockets` says the main program would lack what elevation gives. The main program is
    // looked for beside `executablePath` when no setting names it.
    MainProgramFinder(platform::SettingsStore& store, ProcessStarter& starter, std::function<bool(int)> ask,
                      std::function<bool(const std::string&)> hasRawSockets = MainProgramHasRawSockets,
                      std::string executablePath = {});

    bool FindOrLaunchMainProgram(const ToolState& state, bool launch, bool installedOnly);
    // The program line of the last launch (program, then its switch), for traces and tests.
    const std::vector<std::string>& LastCommand() const { return m_command; }

private:
    platform::SettingsStore& m_store;
    ProcessStarter& m_starter;
    std::function<bool(int)> m_ask;
    std::function<bool(const std::string&)> m_hasRawSockets;
    std::string m_executablePath;
    std::vector<std::string> m_command;
};

// The elevation question, asked whenever a display can show it, a silent run included (a
// scheduled run needs the rights as much); `prompt` must show it whatever the silence. Without a
// display the answer is No and the trace says that the main program starts without the question.
bool AskElevation(int osLevel, bool display, Prompt& prompt);

} // namespace ondara
