/*
 * Stands in for the main window, the connection states, the file serving and the prompt, so that a
 * test can set what they answer and read back what was asked of them. InstalledFakes owns one of
 * each, hands their addresses to the four setters and sets them back to null when it ends. The
 * window and the prompt record under a mutex, so calls may arrive on another thread than the
 * test's; the other two keep plain members.
 */
#pragma once

// Recording fakes of the services the automation procedures call, installed for one test.

#include "common/prompt.h"
#include "main_program/remote/command_handlers.h"
#include "main_program/remote/connection_state_services.h"
#include "main_program/remote/file_serving_services.h"
#include "main_program/remote/main_window_services.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace ondara::test {

class FakeMainWindow final : public MainWindowServices {
public:
    // Atomic, so a test may change it while another thread asks through GuiReady.
    std::atomic<bool> guiReady{true};
    std::atomic<int> guiReadyAsked{0}; // how often a procedure asked whether the window is up
    std::uint32_t handle = 4321;
    std::mutex mutex;
    std::vector<std::string> calls;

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

    std::vector<std::string> Calls() {
        // The copy is made under the lock, so the caller can compare it while further calls are
        // recorded.
        std::lock_guard lock(mutex);
        return calls;
    }

private:
    void Record(const char* call) {
        std::lock_guard lock(mutex);
        calls.emplace_back(call);
    }
};

class FakeConnections final : public ConnectionStateServices {
public:
    // -1 equals no index from 0 up, so nothing counts as running until a test sets one.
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
    int FileReceivingState() override { return state; }
};

class FakePrompt final : public Prompt {
public:
    std::mutex mutex;
    std::vector<PromptRequest> shown;
    PromptAnswer Show(const PromptRequest& request) override {
        std::lock_guard lock(mutex);
        shown.push_back(request);
        return PromptAnswer::Ok;
    }
};

// Installs the fakes for the lifetime of the object.
struct InstalledFakes {
    FakeMainWindow window;
    FakeConnections connections;
    FakeFileServing serving;
    FakePrompt prompt;
    InstalledFakes() {
        SetMainWindowServices(&window);
        SetConnectionStateServices(&connections);
        SetFileServingServices(&serving);
        SetCurrentPrompt(&prompt);
    }
    // The body runs before the members are destroyed, so the pointers are cleared while the fakes
    // still exist.
    ~InstalledFakes() {
        SetMainWindowServices(nullptr);
        SetConnectionStateServices(nullptr);
        SetFileServingServices(nullptr);
        SetCurrentPrompt(nullptr);
        // The constructor sets no handlers; any that a test installed are cleared here.
        SetCommandHandlers(nullptr);
    }
};

} // namespace ondara::test
