/*
 * Exercises the automation server by direct calls, with fakes standing in for the main window, the
 * connections, file serving, the command handlers and the automation state. A test sets the fakes'
 * fields, calls the server, then checks both the answer and what the fakes recorded, so the order
 * of window actions is tested too. The call context carries the stop flag that ends a wait and, in
 * one test, a real loopback socket that ties a registration to its caller. Command dispatch runs
 * on a second server built over the same fakes but with a handler defined here.
 */
#include "main_program/remote/automation_server.h"

#include "automation_interface/automation_interface.h"
#include "common/text_field.h"
#include "main_program/remote/automation_state.h"
#include "tests/support/fake_automation_services.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace ondara {
namespace {

using namespace std::chrono_literals;

// Members are built in declaration order: the fakes must exist before the server takes their
// services, and the stop flag before the call context. The context sees later changes of the flag,
// which is how a test stops a waiting call.
class AutomationServerTest : public ::testing::Test {
protected:
    test::InstalledFakes fakes;
    AutomationServer server{fakes.Services()};
    std::atomic<bool> stopping{false};
    platform::rpc::RpcCallContext call{stopping};
};

TEST_F(AutomationServerTest, VersionAndPoll) {
    EXPECT_EQ(server.VersionOfODV2(), 0x20700000);
    EXPECT_EQ(server.PoolServer(), 1);
}

TEST_F(AutomationServerTest, ReadinessAnswers) {
    // The expected stopCalls show the order of the checks: the window and then the connections are
    // looked at first, and serving is asked to stop only when both allow it. Connection indexes
    // count from zero and -1 means none, so 15 is connection #16. When serving refuses to stop,
    // state 3 gives the file transfer answer and state 2 the plain not-ready one.
    const struct {
        const char* name;
        bool guiReady;
        int runningSender;
        int startedReceiver;
        bool servingStops;
        int servingState;
        std::int32_t answer;
        int stopCalls;
    } cases[] = {
        {"window not complete", false, -1, -1, true, 0, kNotReadyYet, 0},
        {"sender #16 running", true, 15, -1, true, 0, kConnectionActive, 0},
        {"receiver #01 started", true, -1, 0, true, 0, kConnectionActive, 0},
        {"download in progress", true, -1, -1, false, 3, kFileTransferInProgress, 1},
        {"serving busy otherwise", true, -1, -1, false, 2, kNotReadyYet, 1},
        {"ready", true, -1, -1, true, 0, kReady, 1},
    };
    for (const auto& c : cases) {
        fakes.window.guiReady = c.guiReady;
        fakes.connections.runningSender = c.runningSender;
        fakes.connections.startedReceiver = c.startedReceiver;
        fakes.serving.stops = c.servingStops;
        fakes.serving.state = c.servingState;
        fakes.serving.stopCalls = 0;
        EXPECT_EQ(server.IsODV2ReadyToExecuteScenario(call), c.answer) << c.name;
        EXPECT_EQ(fakes.serving.stopCalls, c.stopCalls) << c.name;
        if (c.stopCalls != 0) {
            EXPECT_TRUE(fakes.serving.lastQuiet) << c.name;
        }
    }
}

TEST_F(AutomationServerTest, PrepareWaitsForTheWindowThenEntersAndLeavesScenarioMode) {
    fakes.window.guiReady = false;
    // The call blocks until the window is complete, so it runs on its own thread while the test
    // changes guiReady.
    auto begin = std::async(std::launch::async, [&] { return server.PrepareODV2ForExecution(1, 0, call); });
    EXPECT_EQ(begin.wait_for(250ms), std::future_status::timeout);
    EXPECT_TRUE(fakes.window.Calls().empty());
    // Don't leave the test before this store, for example through an ASSERT above it: the future
    // from std::async waits in its destructor, and the call would still be waiting for the window.
    fakes.window.guiReady = true;
    EXPECT_EQ(begin.get(), 0);
    EXPECT_EQ(fakes.automation.ScenarioRunning(), 1);
    EXPECT_EQ(fakes.window.Calls(),
              (std::vector<std::string>{"start", "title", "start button off", "menus off"}));

    // Forget the calls made on entering, so the next list holds only those made on leaving.
    fakes.window.ClearCalls();
    EXPECT_EQ(server.PrepareODV2ForExecution(0, 1, call), 0);
    EXPECT_EQ(fakes.automation.ScenarioRunning(), 0);
    EXPECT_EQ(fakes.window.Calls(),
              (std::vector<std::string>{"end stopAll", "title", "start button on", "menus on"}));
}

TEST_F(AutomationServerTest, PrepareGivesUpWaitingWhenTheServerStops) {
    fakes.window.guiReady = false;
    stopping = true;
    // Giving up returns 0, the same as success, so only the empty call list shows that scenario
    // mode was not entered.
    EXPECT_EQ(server.PrepareODV2ForExecution(1, 0, call), 0);
    EXPECT_TRUE(fakes.window.Calls().empty());
}

TEST_F(AutomationServerTest, RegisterAutomationWindow) {
    // Only a registerWindow of 1 stores the window, negative values included; 0 and 2 both clear
    // it.
    const struct {
        std::int32_t window;
        std::int32_t registerWindow;
        std::int64_t stored;
    } cases[] = {{1234, 1, 1234}, {-5, 1, -5}, {1234, 0, 0}, {99, 2, 0}};
    for (const auto& c : cases) {
        // Start each case from a registered window, so that a stored 0 proves the call cleared it.
        fakes.automation.RegisterToolWindow(777, {});
        EXPECT_EQ(server.RegisterAutomationWindow(c.window, c.registerWindow, call), 4321);
        EXPECT_EQ(fakes.automation.ToolWindow(), c.stored) << c.window << " " << c.registerWindow;
    }
    // Registration doesn't wait for a complete window. The answer is the main window's handle, so
    // 0 here still goes with a stored tool window.
    fakes.window.guiReady = false;
    fakes.window.handle = 0;
    EXPECT_EQ(server.RegisterAutomationWindow(10, 1, call), 0);
    EXPECT_EQ(fakes.automation.ToolWindow(), 10);
}

// Over a connection the caller's process is held with its window; a call whose caller has closed
// its end already (it waited in a stopped program) answers as ever and registers nothing, while a
// clearing call clears whoever sent it.
TEST_F(AutomationServerTest, ARegistrationWhoseCallerHasGoneChangesNothing) {
    test::LoopbackListener listener;
    ASSERT_TRUE(listener.Valid());
    platform::UniqueFd client(listener.Connect());
    const platform::UniqueFd accepted = listener.Accept();
    ASSERT_TRUE(accepted.Valid());
    platform::PeerProcessFinder peers;
    // The context uses the accepted end of the connection, so that descriptor must stay open for
    // all the calls below.
    const platform::rpc::RpcCallContext overTheWire(stopping, accepted.Get(), peers);
    EXPECT_EQ(server.RegisterAutomationWindow(55, 1, overTheWire), 4321);
    EXPECT_EQ(fakes.automation.ToolWindow(), 55);
    client.Reset();
    EXPECT_EQ(server.RegisterAutomationWindow(66, 1, overTheWire), 4321);
    EXPECT_EQ(fakes.automation.ToolWindow(), 55);
    EXPECT_EQ(server.RegisterAutomationWindow(66, 0, overTheWire), 4321);
    EXPECT_EQ(fakes.automation.ToolWindow(), 0);
}

// Handles a single sender command and returns nullopt for everything else, which leaves the answer
// to the server.
class OneHandler final : public CommandHandlers {
public:
    std::optional<HandledCommand> ExecuteSender(const CommandMessage& message,
                                                const platform::rpc::RpcCallContext&) override {
        if (message.code != kSenderStopCnx) {
            return std::nullopt;
        }
        HandledCommand handled;
        handled.code = 32;
        for (int n = 0; n < 16; ++n) {
            // A 1 in the outcome marks the connection as already stopped; flags 1 and 4 therefore
            // become "#02 #05" in the warning text.
            handled.outcome.sender[n] = message.params.stopCnx.cnxFlags[n] == 1 ? 1 : 0;
        }
        return handled;
    }
    std::optional<HandledCommand> ExecuteReceiver(const CommandMessage&,
                                                  const platform::rpc::RpcCallContext&) override {
        return std::nullopt;
    }
};

TEST_F(AutomationServerTest, CommandsDispatchOrAnswerNotAvailable) {
    OneHandler handler;
    AutomationServer dispatching{{fakes.window, fakes.connections, fakes.serving, handler, fakes.automation}};
    // Three outcomes are covered: a handled command returns the handler's own code, here 32, with
    // a warning; some unhandled commands answer not available with severity 2; the rest, including
    // codes sent to the wrong part, return 0 with severity 0 and no text.
    const struct {
        bool sender;
        std::int32_t code;
        std::int32_t returned;
        const char* severity;
        const char* text;
    } cases[] = {
        {true, kSenderStopCnx, 32, "1", "Warning: Connection(s) #02 #05 are already stopped"},
        {true, kSenderLoadContext, kCommandNotAvailable, "2", "Error: command not available"},
        {true, kSenderRegisterStatistics, kCommandNotAvailable, "2", "Error: command not available"},
        {true, kSenderSelectColumns, kCommandNotAvailable, "2", "Error: command not available"},
        {true, kSenderDisableExport, kCommandNotAvailable, "2", "Error: command not available"},
        {true, kSenderEndRepeat, 0, "0", ""},
        {true, kSenderRepeat, 0, "0", ""},
        {true, kSenderStopScenario, 0, "0", ""},
        {true, kSenderWait, 0, "0", ""},
        {true, kSenderLaunch, 0, "0", ""},
        {true, kReceiverSetCnx, 0, "0", ""}, // a receiver code sent to the sender part
        {true, 0, 0, "0", ""},
        {false, kReceiverLoadContext, kCommandNotAvailable, "2", "Error: command not available"},
        {false, kReceiverRegisterStatistics, kCommandNotAvailable, "2", "Error: command not available"},
        {false, kReceiverSelectColumns, kCommandNotAvailable, "2", "Error: command not available"},
        {false, kReceiverDisableExport, kCommandNotAvailable, "2", "Error: command not available"},
        {false, kReceiverRepeat, 0, "0", ""},
        {false, kReceiverStopScenario, 0, "0", ""},
        {false, kReceiverWait, 0, "0", ""},
        {false, kReceiverLaunch, 0, "0", ""},
        {false, kSenderStopCnx, 0, "0", ""},
        {false, 99, 0, "0", ""},
    };
    for (const auto& c : cases) {
        CommandMessage message{};
        message.code = c.code;
        message.params.stopCnx.cnxFlags[1] = 1;
        message.params.stopCnx.cnxFlags[4] = 1;
        message.params.stopCnx.cnxFlags[6] = 2; // only 1 selects
        CommandResult result;
        // Stale values go in first, so the rows expecting "0" and an empty text prove that the
        // server overwrites the result even when it has nothing to report.
        CopyText(result.severity, "9");
        CopyText(result.text, "stale");
        fakes.window.ClearCalls();
        const std::int32_t returned = c.sender ? dispatching.ExecuteSenderCommand(message, result, call)
                                               : dispatching.ExecuteReceiverCommand(message, result, call);
        EXPECT_EQ(returned, c.returned) << c.code;
        EXPECT_EQ(TextOf(result.severity), c.severity) << c.code;
        EXPECT_EQ(TextOf(result.text), c.text) << c.code;
        // Every sender command refills the scenario sender page; receiver commands do not.
        EXPECT_EQ(fakes.window.Calls(),
                  c.sender ? std::vector<std::string>{"fill"} : std::vector<std::string>{})
            << c.code;
    }
}

} // namespace
} // namespace ondara
