#pragma once

// The program as the command handlers see it, without the main window: a thread of its own
// takes their work (as the GUI thread does), the sender statistics state runs over a fake
// launcher, the receiver starts for real on loopback.

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include "automation_interface/command_message.h"
#include "automation_interface/command_result.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/core/context_state.h"
#include "main_program/core/interface_list.h"
#include "main_program/engine/engine_hooks.h"
#include "main_program/engine/engine_observer.h"
#include "main_program/engine/receiver_control.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/remote/automation_server.h"
#include "main_program/remote/remote_commands.h"
#include "main_program/statistics/cnx_toggle.h"
#include "main_program/statistics/receiver_export_state.h"
#include "main_program/statistics/sender_statistics_state.h"
#include "tests/support/fake_automation_services.h"
#include "tests/support/fake_cnx_page_services.h"
#include "tests/support/fake_context_services.h"
#include "tests/support/fake_interfaces.h"
#include "tests/support/fake_sender_statistics_services.h"
#include "tests/support/recording_prompt.h"

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ondara::test {

// Starts by marking the connection running, as a send thread acknowledges; Stop ends the run at
// once unless the test holds the end back.
class FakeLauncher final : public SendThreadLauncher {
public:
    explicit FakeLauncher(TrafficState& traffic) : m_traffic(traffic) {}
    int Start(int n) override;
    void Stop(int n) override;
    std::atomic<int> result{kToggleOk};
    std::atomic<int> starts{0};
    std::atomic<bool> holdEnds{false};
    void EndHeldRuns();

private:
    TrafficState& m_traffic;
};

class FakeProgram final : public RemoteCommandServices {
public:
    FakeProgram();
    ~FakeProgram() override;

    bool RunOnProgramThread(const std::function<void()>& work) override;
    CnxPageServices& RowChecks() override { return pages; }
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
    void SetAutomationPart(bool senderPart) override { context.loadPartSender = senderPart; }
    std::string TakeAutomationError(bool senderPart) override { return context.TakeError(senderPart); }

    bool OnProgramThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    // The pages' rows of a part reload from the records.
    void LoadPageRows(bool senderSide);

    // Made here, worked on by the program thread.
    ContextState state;
    MainSettings settings;
    std::shared_ptr<TrafficState> traffic = TrafficState::Make();
    // The context services of a program with its pages: rows reload from the records, a
    // connection is active while one sends or the program receives, a scenario runs (no boxes).
    FakeContextServices context;
    FakeCnxPageServices pages;
    FakeLauncher launcher{*traffic};
    FakeSenderStatisticsServices statisticsServices{[this] { return context.scenario.load(); }};
    SenderStatisticsState statistics{*traffic, launcher, statisticsServices, state};
    EngineObserver observer;
    ReceiverControl receiver{*traffic, observer, test::OwnRights()};
    ReceiverExportState receiverExport{*traffic,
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

// A fresh default configuration and rows, idle status records, decimal units, the engine hooks
// joined to the fake program's state; the handlers behind the automation server.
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

    RecordingPrompt boxes;
    FakeProgram program;
    ContextImage& live = program.state.LiveContextImage;
    CnxRows& rows = program.state.rows;
    TrafficState& traffic = *program.traffic;
    RunTimeResetFunction runTimeReset = RunTimeResetFor(traffic, live);
    // The machine the interface commands see.
    FakeInterfaces interfaces = OneCard();
    RemoteCommands commands{program, program.context, program.state, traffic, interfaces};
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
