#pragma once

// The program as the command handlers see it, without the main window: a thread of its own
// takes their work (as the GUI thread does), the sender statistics state runs over a fake
// launcher, the receiver starts for real on loopback.

#include <gtest/gtest.h>

#include "automation_interface/command_message.h"
#include "automation_interface/command_result.h"
#include "common/prompt.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/core/context_services.h"
#include "main_program/core/context_state.h"
#include "main_program/core/interface_list.h"
#include "main_program/engine/engine_observer.h"
#include "main_program/engine/receiver_control.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/remote/automation_server.h"
#include "main_program/remote/remote_commands.h"
#include "main_program/statistics/cnx_toggle.h"
#include "main_program/statistics/receiver_export_state.h"
#include "main_program/statistics/sender_statistics_state.h"
#include "tests/support/fake_automation_services.h"
#include "tests/support/fake_sender_statistics_services.h"

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ondara::test {

// A machine with one card: eth9 with 10.9.8.7 and fe80::9.
class OneCard final : public InterfaceSource {
public:
    OneCard() { SetInterfaceSource(this); }
    ~OneCard() override { SetInterfaceSource(nullptr); }
    bool IPv6Available() override { return true; }
    bool List(bool withIPv6, std::vector<SystemInterface>& out) override {
        SystemInterface card;
        card.name = "eth9";
        card.index = 9;
        SystemAddress v4;
        v4.family = AF_INET;
        ::inet_pton(AF_INET, "10.9.8.7", &v4.ipv4Address);
        card.unicast.push_back(v4);
        if (withIPv6) {
            SystemAddress v6;
            v6.family = AF_INET6;
            ::inet_pton(AF_INET6, "fe80::9", v6.ipv6Address.data());
            card.unicast.push_back(v6);
        }
        out = {card};
        return true;
    }
};

// Starts by marking the connection running, as a send thread acknowledges; Stop ends the run at
// once unless the test holds the end back.
class FakeLauncher final : public SendThreadLauncher {
public:
    int Start(int n) override;
    void Stop(int n) override;
    std::atomic<int> result{kToggleOk};
    std::atomic<int> starts{0};
    std::atomic<bool> holdEnds{false};
    void EndHeldRuns();
};

// Records boxes instead of showing them.
class Boxes final : public Prompt {
public:
    Boxes() { SetCurrentPrompt(this); }
    ~Boxes() override { SetCurrentPrompt(nullptr); }
    PromptAnswer Show(const PromptRequest& request) override;
    std::vector<std::string> Texts();

private:
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// The context services of a program with its pages: rows reload from the records, a scenario
// runs (no boxes) unless the test says otherwise.
class PageContext final : public ContextServices {
public:
    PageContext() { SetContextServices(this); }
    ~PageContext() override { SetContextServices(nullptr); }
    bool AnyConnectionActive() override;
    bool ScenarioRunning() override { return scenario.load(); }
    bool AutomationLoadPartIsSender() override { return senderPart.load(); }
    void SetAutomationError(bool sender, const std::string& text) override;
    void LoadRows(bool senderSide) override;
    std::function<bool()> receiving; // whether the program receives
    ContextState* state = nullptr;   // the program's context, whose rows reload
    std::string TakeError(bool sender);
    std::atomic<bool> scenario{true};
    std::atomic<bool> senderPart{false};
    std::atomic<int> rowLoads{0};

private:
    std::mutex m_mutex;
    std::string m_errors[2];
};

class FakeProgram final : public RemoteCommandServices {
public:
    FakeProgram();
    ~FakeProgram() override;

    bool RunOnProgramThread(const std::function<void()>& work) override;
    SenderStatisticsState* SenderStatistics() override { return &statistics; }
    bool AutomaticRunning() override { return automaticRunning.load(); }
    void SelectUnitaryMode() override;
    void ShowSenderRecord(int /*n*/) override {}
    void StartReceiving() override;
    void StopReceiving() override;
    ReceiverExportState* ReceiverExport() override { return &receiverExport; }
    void FillScenarioReceiverPage() override { ++receiverPageFills; }
    void RefreshScenarioReceiverRows() override { ++receiverRowRefreshes; }
    void SetupStatisticsColumns(bool senderPart) override { ++(senderPart ? senderSetups : receiverSetups); }
    void SetAutomationPart(bool senderPart) override { context.senderPart = senderPart; }
    std::string TakeAutomationError(bool senderPart) override { return context.TakeError(senderPart); }

    bool OnProgramThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

    // Made here, worked on by the program thread.
    ContextState state;
    PageContext context;
    FakeLauncher launcher;
    FakeSenderStatisticsServices statisticsServices{[this] { return context.scenario.load(); }};
    SenderStatisticsState statistics{TransitionalTrafficState(), launcher, statisticsServices, state};
    EngineObserver observer;
    ReceiverControl receiver{TransitionalTrafficState(), observer};
    ReceiverExportState receiverExport{TransitionalTrafficState(),
                                       state.LiveContextImage,
                                       state.usedUnit,
                                       SystemUtcTime,
                                       [this] { return receiver.Running(); },
                                       [this] { return context.scenario.load(); }};
    std::atomic<bool> takesWork{true};
    std::atomic<bool> automaticRunning{false};
    std::atomic<int> unitarySelections{0};
    std::atomic<int> receiverPageFills{0};
    std::atomic<int> receiverRowRefreshes{0};
    std::atomic<int> senderSetups{0};
    std::atomic<int> receiverSetups{0};
    std::atomic<bool> workOffProgramThread{false};

private:
    void Loop();
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};

// What Automation gets back for one command.
struct Answer {
    std::int32_t code = 0;
    std::string severity;
    std::string text;
};

// A fresh default configuration and rows, idle status records, decimal units, the engine hooks;
// the handlers behind the automation server.
class CommandsTest : public ::testing::Test {
protected:
    CommandsTest();
    ~CommandsTest() override;

    Answer Sender(const CommandMessage& message);
    Answer Receiver(const CommandMessage& message);

    // Sender connection n: UDP to 127.0.0.1 at port 5001, ready to start.
    void ReadySender(int n);
    // Receiver rows all in Disable mode.
    void DisableReceivers();

    Boxes boxes;
    FakeProgram program;
    ContextImage& live = program.state.LiveContextImage;
    CnxRows& rows = program.state.rows;
    RemoteCommands commands{program, program.state, TransitionalTrafficState()};
    FakeMainWindow window;
    FakeConnections connections;
    FakeFileServing serving;
    AutomationState automation;
    AutomationServer server{{window, connections, serving, commands, automation}};
    std::atomic<bool> stopping{false};
};

// Messages with every optional field at its "unchanged" value.
CommandMessage StartMessage(std::initializer_list<int> connections);
CommandMessage SetCnxMessage(std::initializer_list<int> connections);
CommandMessage Message(std::int32_t code);
void SetFlags(std::int32_t (&flags)[kCommandCnxCount], std::initializer_list<int> connections);

} // namespace ondara::test
