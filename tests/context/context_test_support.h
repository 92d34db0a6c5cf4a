#pragma once

// Fakes and helpers shared by the context tests: a scripted prompt, recording services, a
// captured event log and trace, and a fixture that puts every global back in place.

#include "common/prompt.h"
#include "common/trace.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_file.h"
#include "main_program/core/context_image.h"
#include "main_program/core/context_services.h"
#include "main_program/core/context_state.h"
#include "main_program/core/default_context.h"
#include "main_program/core/runtime_reset.h"
#include "platform/event_log.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace ondara::test {

class ScriptedPrompt final : public Prompt {
public:
    PromptAnswer Show(const PromptRequest& request) override {
        requests.push_back(request);
        if (answers.empty()) {
            return request.buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::No;
        }
        const PromptAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const PromptRequest& r : requests) {
            out.push_back(r.text);
        }
        return out;
    }

    std::deque<PromptAnswer> answers;
    std::vector<PromptRequest> requests;
};

class RecordingServices final : public ContextServices {
public:
    bool AnyConnectionActive() override { return active; }
    bool ScenarioRunning() override { return scenario; }
    bool SessionEnding() override { return sessionEnding; }
    bool AutomationLoadPartIsSender() override { return loadPartSender; }
    void SetAutomationError(bool senderPart, const std::string& text) override {
        (senderPart ? senderError : receiverError) = text;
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
    }
    void LoadRows(bool senderSide) override {
        loadRows.push_back(senderSide);
        historyWhileLoading.push_back(autoCompleteSwitch != nullptr && autoCompleteSwitch->load());
    }
    void InitSenderStatisticsFromContext() override { ++statisticsInits; }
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
    bool active = false;
    bool scenario = false;
    bool sessionEnding = false;
    bool loadPartSender = false;
    bool stopSucceeds = true;
    bool exportsOpen = false;
    std::optional<std::string> openPath;
    std::deque<std::string> savePaths;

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
};

class CapturedEventLog final : public platform::EventLog {
public:
    bool Register(const char*) override { return true; }
    bool Report(const char* text) override {
        reports.emplace_back(text);
        return true;
    }
    void Deregister() override {}
    std::vector<std::string> reports;
};

inline std::vector<RunTimeReset> g_resets;
inline void RecordReset(RunTimeReset what) {
    g_resets.push_back(what);
}

// Every test starts from its own context: the default image, saved, with no context path, and
// the fakes installed.
class ContextFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillDefaultContext(live, 0);
        MarkContextSaved(state);
        services.autoCompleteSwitch = &state.AutoCompleteActive;
        SetContextServices(&services);
        SetCurrentPrompt(&prompt);
        platform::SetEventLog(&eventLog);
        g_resets.clear();
        SetRunTimeStatusReset(&RecordReset);
        SetDebugLevel(kTraceToFile | kTraceGeneral | kTraceNetwork | kTraceThreads);
        m_tracePath = dir.file("trace.log");
        ASSERT_TRUE(OpenTraceFile(m_tracePath));
    }
    void TearDown() override {
        CloseTraceFile();
        SetDebugLevel(1);
        SetRunTimeStatusReset({});
        platform::SetEventLog(nullptr);
        SetCurrentPrompt(nullptr);
        SetContextServices(nullptr);
    }

    std::string TraceText() const { return ReadFile(m_tracePath); }

    static std::string Bytes(const ContextImage& image) {
        return std::string(reinterpret_cast<const char*>(&image), sizeof image);
    }
    static bool Same(const ContextImage& a, const ContextImage& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }

    ContextState state;
    ContextImage& live = state.LiveContextImage;
    TempDir dir;
    ScriptedPrompt prompt;
    RecordingServices services;
    CapturedEventLog eventLog;

private:
    std::string m_tracePath;
};

} // namespace ondara::test
