#pragma once

// The context services of a program without file serving, exports or a window: each call is
// recorded, questions get the answers the test sets, and the calls a test wants to reach the real
// pages go on through its hooks. By default it answers as a program with no connection, no
// scenario, no open export and cancelled file dialogs.

#include "main_program/core/context_services.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ondara::test {

class FakeContextServices : public ContextServices {
public:
    bool AnyConnectionActive() override { return active || (connectionActive && connectionActive()); }
    bool ScenarioRunning() override { return scenario; }
    bool SessionEnding() override { return sessionEnding; }
    bool AutomationLoadPartIsSender() override { return loadPartSender; }
    void SetAutomationError(bool senderPart, const std::string& text) override {
        std::lock_guard lock(m_errorLock);
        (senderPart ? senderError : receiverError) = text;
    }
    // The error text of a part, emptied as it is taken.
    std::string TakeError(bool senderPart) {
        std::lock_guard lock(m_errorLock);
        std::string taken;
        taken.swap(senderPart ? senderError : receiverError);
        return taken;
    }
    void SetAutoCompleteActive(bool value) override { autoComplete.push_back(value); }
    bool StopFileReceivingThread(bool quiet) override {
        stopCalls.push_back(quiet);
        return stopSucceeds;
    }
    void StartFileReceivingThreadIfStopped() override { ++restarts; }
    void ClearFileReceivingStop() override { ++stopFlagClears; }
    bool CloseReceiverExportFile() override { return exportsOpen; }
    bool CloseSenderExportFile() override { return exportsOpen; }
    void SetRowInterfaceAddresses(bool senderSide, int row, const InterfaceTextAddresses& a) override {
        rowAddresses.push_back({senderSide, row, a});
        if (rowAddressesHook) {
            rowAddressesHook(senderSide, row, a);
        }
    }
    void LoadRows(bool senderSide) override {
        loadRows.push_back(senderSide);
        historyWhileLoading.push_back(autoCompleteSwitch != nullptr && autoCompleteSwitch->load());
        if (loadRowsHook) {
            loadRowsHook(senderSide);
        }
    }
    void InitSenderStatisticsFromContext() override {
        ++statisticsInits;
        if (statisticsInitHook) {
            statisticsInitHook();
        }
    }
    void InitGraphControls() override { ++graphInits; }
    void FillScenarioSenderPage() override { ++scenarioFills; }
    void SetMainWindowTitle(const std::string& t) override { title = t; }
    void ResetStartStopButtons() override { ++buttonResets; }
    void AddRecentContext(const std::string& path) override { recent.push_back(path); }
    std::optional<std::string> ChooseOpenPath() override { return openPath; }
    std::optional<std::string> ChooseSavePath(const std::string& initial) override {
        saveDialogInitial.push_back(initial);
        if (savePaths.empty()) {
            return std::nullopt;
        }
        std::string p = savePaths.front();
        savePaths.pop_front();
        return p;
    }

    struct RowAddress {
        bool senderSide;
        int row;
        InterfaceTextAddresses addresses;
    };

    // The auto-complete switch of the context under test.
    const std::atomic<bool>* autoCompleteSwitch = nullptr;
    // Answers; a scenario and the load part may be read from other threads.
    std::atomic<bool> active{false};
    std::function<bool()> connectionActive; // also active while it says so
    std::atomic<bool> scenario{false};
    std::atomic<bool> sessionEnding{false};
    std::atomic<bool> loadPartSender{false};
    bool stopSucceeds = true;
    bool exportsOpen = false;
    std::optional<std::string> openPath;
    std::deque<std::string> savePaths;

    // Where the page calls go on.
    std::function<void(bool senderSide)> loadRowsHook;
    std::function<void(bool senderSide, int row, const InterfaceTextAddresses&)> rowAddressesHook;
    std::function<void()> statisticsInitHook;

    // What was called.
    std::string senderError;
    std::string receiverError;
    std::vector<bool> autoComplete;
    std::vector<bool> stopCalls;
    int restarts = 0;
    int stopFlagClears = 0;
    std::vector<RowAddress> rowAddresses;
    std::vector<bool> loadRows;
    std::vector<bool> historyWhileLoading; // the core auto-complete switch as the row checks see it
    int statisticsInits = 0;
    int graphInits = 0;
    int scenarioFills = 0;
    std::string title;
    int buttonResets = 0;
    std::vector<std::string> recent;
    std::vector<std::string> saveDialogInitial;

private:
    std::mutex m_errorLock;
};

} // namespace ondara::test
