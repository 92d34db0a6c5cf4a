#pragma once

// Recording fakes of the services the automation procedures call, handed to the server a test
// builds.

#include "main_program/remote/automation_server.h"
#include "tests/support/recording_prompt.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace ondara::test {

class FakeMainWindow final : public MainWindowServices {
public:
    std::atomic<bool> guiReady{true};
    std::atomic<int> guiReadyAsked{0}; // how often a procedure asked whether the window is up
    std::uint32_t handle = 4321;

    bool GuiReady() override {
        ++guiReadyAsked;
        return guiReady.load();
    }
    std::uint32_t MainWindowHandle() override { return handle; }
    void PostScenarioStart() override { Record("start"); }
    void PostScenarioEnd(bool stopAll) override { Record(stopAll ? "end stopAll" : "end"); }
    void UpdateTitle() override { Record("title"); }
    void EnableStartButton(bool enable) override { Record(enable ? "start button on" : "start button off"); }
    void EnableMenuBar(bool enable) override { Record(enable ? "menus on" : "menus off"); }
    void FillScenarioSenderPage() override { Record("fill"); }

    // The procedures record from RPC threads.
    std::vector<std::string> Calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void ClearCalls() {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

private:
    void Record(const char* call) {
        std::lock_guard lock(m_mutex);
        m_calls.emplace_back(call);
    }

    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

class FakeConnections final : public ConnectionStateServices {
public:
    int runningSender = -1;
    int startedReceiver = -1;
    bool SenderCnxRunning(int cnx) override { return cnx == runningSender; }
    bool ReceiverCnxStarted(int cnx) override { return cnx == startedReceiver; }
};

class FakeFileServing final : public FileServingServices {
public:
    bool stops = true;
    int state = 0;
    int stopCalls = 0;
    bool lastQuiet = false;
    bool StopFileReceivingThread(bool quiet) override {
        ++stopCalls;
        lastQuiet = quiet;
        return stops;
    }
    int FileReceivingState() const override { return state; }
};

// Takes no command, like a program whose handlers are not built.
class FakeCommandHandlers final : public CommandHandlers {
public:
    std::optional<HandledCommand> ExecuteSender(const CommandMessage&,
                                                const platform::rpc::RpcCallContext&) override {
        return std::nullopt;
    }
    std::optional<HandledCommand> ExecuteReceiver(const CommandMessage&,
                                                  const platform::rpc::RpcCallContext&) override {
        return std::nullopt;
    }
};

// The fakes for the lifetime of the object; the prompt is installed.
struct InstalledFakes {
    FakeMainWindow window;
    FakeConnections connections;
    FakeFileServing serving;
    FakeCommandHandlers handlers;
    AutomationState automation;
    RecordingPrompt prompt; // last: installed after the others are made, removed before they go
    InstalledFakes() = default;
    InstalledFakes(const InstalledFakes&) = delete;
    InstalledFakes& operator=(const InstalledFakes&) = delete;
    AutomationServerServices Services() { return {window, connections, serving, handlers, automation}; }
};

} // namespace ondara::test
