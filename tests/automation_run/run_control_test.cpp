#include "automation/engine/run_control.h"

#include "automation/engine/keep_alive.h"
#include "automation/engine/local_commands.h"
#include "automation/engine/readiness_poll.h"
#include "common/text_field.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/automation_run/run_fakes.h"
#include "tests/support/endless_fragments.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

namespace ondara {
namespace {

using namespace std::chrono_literals;
using test::QueuedFrame;
using test::Record;

constexpr const char* kCantRunSender = "Error: can't run the scenario for the Sender part.";

DateTime FixedUtc() {
    return {2026, 6, 1, 12, 0, 0, 0};
}

CommandRecord Line(std::uint8_t part, std::int32_t type) {
    return Record(part, type);
}

CommandRecord RepeatLine(std::int32_t count) {
    CommandRecord record = Record(kSenderPart, kSenderRepeat);
    record.message.params.repeat.count = count;
    return record;
}

CommandRecord LaunchLine(std::uint8_t part, const std::string& commandLine) {
    CommandRecord record = Record(part, part == kSenderPart ? kSenderLaunch : kReceiverLaunch);
    CopyText(record.message.params.launch.commandLine, commandLine);
    return record;
}

std::string Text(const ResultLine& line) {
    return line.text;
}

bool Contains(const std::vector<ResultLine>& lines, const std::string& part) {
    for (const ResultLine& line : lines) {
        if (line.text.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class RunFixture : public testing::Test {
protected:
    explicit RunFixture(MainProgramCallBounds bounds = {}) : client{[this] { return port; }, bounds} {}

    void SetUp() override {
        ASSERT_TRUE(server.Listen());
        port = server.Port();
        run = std::make_unique<RunControl>(
            state, client, frame, [this] { return mainProgramFound; }, clock, FixedUtc);
    }

    // The GUI thread's part: acts on the frame's events until the run is idle again, its end over.
    void PumpUntilIdle() { ASSERT_TRUE(test::PumpRunUntilIdle(frame, *run, state)) << "the run did not end"; }
    // Until the run is in `runState`.
    void PumpUntil(std::int32_t runState) {
        ASSERT_TRUE(test::PumpRunUntil(frame, *run, [&] { return state.State() == runState; }))
            << "state " << state.State();
    }
    // Runs what is posted to the GUI thread until nothing is left and the run's calls are over.
    void PumpAll() {
        ASSERT_TRUE(test::PumpRunUntil(frame, *run, [&] { return frame.Waiting() == 0 && !run->Busy(); }));
    }

    test::FakeMainProgram server;
    QueuedFrame frame;
    test::SteppingClock clock;
    test::RecordingPrompt prompt;
    ToolState state;
    std::int32_t port = 0;
    bool mainProgramFound = true;
    MainProgramClient client;
    std::unique_ptr<RunControl> run;
};

TEST_F(RunFixture, RunsBothPartsAndSendsEachMessageAsItStands) {
    CommandRecord start = test::StartLine({1, 3});
    CopyText(start.message.params.startCnx.host, "127.0.0.1");
    start.message.params.startCnx.port = 5001;
    std::memcpy(start.message.params.startCnx.protocol, "UDP", 3);
    frame.sender = {Record(kSenderPart, kSenderCommentType, "note"), start, RepeatLine(2),
                    Line(kSenderPart, kSenderStopAll), Line(kSenderPart, kSenderEndRepeat)};
    frame.receiver = {test::SetCnxLine({2}), Line(kReceiverPart, kReceiverStart)};

    run->RunScenario();
    PumpUntil(kRunRunning);
    PumpUntilIdle();

    const std::vector<test::ServerCall> sent = server.servant.CallsOf(0);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(std::string(sent[0].message.begin(), sent[0].message.end()),
              std::string(BytesOf(start), sizeof(CommandMessage)));
    for (int pass = 1; pass <= 2; ++pass) {
        EXPECT_EQ(std::memcmp(sent[pass].message.data(), &frame.sender[3].message, sizeof(CommandMessage)),
                  0);
    }
    const std::vector<test::ServerCall> received = server.servant.CallsOf(1);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(std::memcmp(received[0].message.data(), &frame.receiver[0].message, sizeof(CommandMessage)), 0);

    // Version and readiness first, then scenario mode on, the commands, and scenario mode off.
    const std::vector<test::ServerCall> calls = server.servant.Calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].opnum, 2);
    EXPECT_EQ(calls[1].opnum, 3);
    const std::vector<test::ServerCall> prepares = server.servant.CallsOf(4);
    ASSERT_EQ(prepares.size(), 2u);
    EXPECT_EQ(std::make_pair(prepares[0].a, prepares[0].b), std::make_pair(1, 0));
    EXPECT_EQ(std::make_pair(prepares[1].a, prepares[1].b), std::make_pair(0, 0));
    EXPECT_EQ(calls.back().opnum, 4);

    std::lock_guard lock(frame.Mutex());
    ASSERT_FALSE(frame.senderResults.empty());
    EXPECT_EQ(Text(frame.senderResults.front()), "-- Starting scenario execution");
    EXPECT_EQ(Text(frame.senderResults.back()), "-- The scenario for the Sender Part is stopped");
    EXPECT_TRUE(Contains(frame.senderResults, "Command successful"));
    EXPECT_TRUE(Contains(frame.senderResults, "(Repeat - 02/02)"));
    EXPECT_EQ(Text(frame.receiverResults.back()), "-- The scenario for the Receiver Part is stopped");
    EXPECT_EQ(frame.senderStates.back(), kPartEdit);
    EXPECT_TRUE(run->Finished(true) && run->Finished(false));
    EXPECT_FALSE(state.runIssuedFlag.load());
    EXPECT_FALSE(client.Bound());
    EXPECT_EQ(state.mainProgramWindow.load(), 4242);
    EXPECT_EQ(frame.endSaves.load(), 1);
}

TEST_F(RunFixture, AnErrorAnswerEndsOnlyItsPart) {
    server.servant.answers[kSenderStopAll] = {"2", "Boom"};
    frame.sender = {Line(kSenderPart, kSenderStopAll), Line(kSenderPart, kSenderStopAll)};
    frame.receiver = {Line(kReceiverPart, kReceiverStart), Line(kReceiverPart, kReceiverStop)};

    run->RunScenario();
    PumpUntilIdle();

    EXPECT_EQ(server.servant.CallsOf(0).size(), 1u);
    EXPECT_EQ(server.servant.CallsOf(1).size(), 2u);
    std::lock_guard lock(frame.Mutex());
    EXPECT_EQ(frame.senderFailed, 0);
    EXPECT_TRUE(Contains(frame.senderResults, "Boom"));
    EXPECT_FALSE(Contains(frame.receiverResults, "Boom"));
}

struct Refusal {
    std::int32_t version;
    std::int32_t ready;
    const char* text;
};

class RunRefusal : public RunFixture, public testing::WithParamInterface<Refusal> {};

TEST_P(RunRefusal, ShowsItsTextAndStartsNothing) {
    server.servant.version = GetParam().version;
    server.servant.ready = GetParam().ready;
    frame.sender = {Line(kSenderPart, kSenderStopAll)};

    run->RunScenario();
    PumpUntilIdle();

    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{GetParam().text});
    EXPECT_TRUE(server.servant.CallsOf(4).empty());
    EXPECT_TRUE(server.servant.CallsOf(0).empty());
    EXPECT_EQ(state.State(), kRunIdle);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RunRefusal,
    testing::Values(
        Refusal{
            0x20600000, 0,
            "Error: impossible to run the scenario. Your version of The OndaraV2 Vareveze software is not "
            "compatible with the Automation Tool. Please contact Corvane for upgrade."},
        Refusal{0x20700000, 4,
                "Can't run the scenario. The OndaraV2 Vareveze application must be in the idle state before "
                "running the scenario (no active incoming or outgoing connections)."},
        Refusal{0x20700000, 5,
                "Can't run the scenario. The OndaraV2 Vareveze application must be in the idle state before "
                "running the scenario (file downloading is in progress) Please retry later."}));

TEST_F(RunFixture, AMissingMainProgramIsReported) {
    mainProgramFound = false;
    frame.sender = {Line(kSenderPart, kSenderStopAll)};
    run->RunScenario();
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"Error: can't find The OndaraV2 Vareveze software on your "
                                       "computer. Please verify that this software is installed."});
    EXPECT_TRUE(server.servant.Calls().empty());
}

TEST_F(RunFixture, AMainProgramStillStartingIsPolledAndTheRunStartsByItself) {
    server.servant.readyAnswers = {3, 3, 3, 3};
    frame.sender = {Line(kSenderPart, kSenderStopAll)};

    run->RunScenario();
    EXPECT_EQ(state.State(), kRunWaitingMainProgram);
    PumpUntilIdle();

    EXPECT_EQ(server.servant.CallsOf(0).size(), 1u);
    EXPECT_EQ(server.servant.CallsOf(4).size(), 2u);
    std::lock_guard lock(frame.Mutex());
    EXPECT_NE(std::find(frame.senderStates.begin(), frame.senderStates.end(), kPartWaitingMainProgram),
              frame.senderStates.end());
}

TEST_F(RunFixture, AMainProgramThatNeverComesUpStopsTheRunAfterItsWait) {
    server.Stop();
    frame.sender = {Line(kSenderPart, kSenderStopAll)};

    run->RunScenario();
    EXPECT_EQ(state.State(), kRunWaitingMainProgram);
    PumpUntilIdle();

    // The message follows the stop request.
    ASSERT_TRUE(frame.WaitFor([&] { return !frame.workerMessages.empty(); }));
    std::lock_guard lock(frame.Mutex());
    EXPECT_EQ(frame.workerMessages,
              std::vector<std::string>{"Can't connect to Ondara V2 RPC Server on port " +
                                       std::to_string(port) + ". Return error code: 1722"});
    EXPECT_EQ(frame.senderStates.back(), kPartEdit);
}

// A program on the port that answers as no main program does (its answers never end): the parts
// say so, the polling asks it less and less often, and the run ends with the reason once it has
// answered so for 10 s, not after the 300 s a main program still starting is given.
TEST_F(RunFixture, AProgramOnThePortThatIsNotTheMainProgramEndsTheRunWithTheReason) {
    test::EndlessAnswerPeer endless;
    ASSERT_TRUE(endless.Listening());
    port = endless.Port();
    frame.sender = {Line(kSenderPart, kSenderStopAll)};
    const std::uint64_t began = clock.NowMs();

    run->RunScenario();
    PumpUntilIdle();

    ASSERT_TRUE(frame.WaitFor([&] { return !frame.workerMessages.empty(); }));
    // Polled every 200 ms, 10 s would be 50 questions; backing off, about 7.
    EXPECT_LE(endless.Answered(), 12);
    EXPECT_LT(clock.NowMs() - began, kReadyPollLimitMs);
    std::lock_guard lock(frame.Mutex());
    EXPECT_EQ(frame.workerMessages,
              std::vector<std::string>{"Can't connect to Ondara V2 RPC Server on port " +
                                       std::to_string(port) + ". Return error code: 1728"});
    EXPECT_NE(std::find(frame.senderStates.begin(), frame.senderStates.end(), kPartNotMainProgram),
              frame.senderStates.end());
    EXPECT_EQ(frame.senderStates.back(), kPartEdit);
}

// A retry, once the main program is ready, that is refused ends the run with its reason: nothing
// would poll any more.
TEST_F(RunFixture, ARefusedRetryEndsTheRun) {
    server.servant.readyAnswers = {3, 3};
    frame.sender = {Line(kSenderPart, kSenderStopAll)};
    run->RunScenario();
    ASSERT_EQ(state.State(), kRunWaitingMainProgram);
    // The retry finds no main program any more.
    mainProgramFound = false;
    PumpUntilIdle();
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"Error: can't find The OndaraV2 Vareveze software on your "
                                       "computer. Please verify that this software is installed."});
    for (const test::ServerCall& call : server.servant.CallsOf(4)) {
        EXPECT_EQ(call.a, 0) << "scenario mode is not entered";
    }
    std::lock_guard lock(frame.Mutex());
    EXPECT_EQ(frame.senderStates.back(), kPartEdit);
}

TEST_F(RunFixture, AMainProgramThatDiesMidRunFailsTheNextRemoteLine) {
    test::TempDir dir;
    const std::string gate = dir.file("gate");
    frame.sender = {
        Line(kSenderPart, kSenderStopAll),
        LaunchLine(kSenderPart, "/bin/sh -c \"while [ ! -e " + gate + " ]; do sleep 0.01; done\""),
        Line(kSenderPart, kSenderStopAll)};

    run->RunScenario();
    PumpUntil(kRunRunning);
    ASSERT_TRUE(frame.WaitFor([&] { return frame.senderResults.size() >= 2; }));
    server.Stop();
    test::WriteFile(gate, "");
    PumpUntilIdle();

    std::lock_guard lock(frame.Mutex());
    EXPECT_EQ(frame.senderFailed, 2);
    ASSERT_GE(frame.senderResults.size(), 2u);
    const std::string failure = frame.senderResults[frame.senderResults.size() - 2].text;
    EXPECT_NE(failure.find("RPC connection with ODV2 failed. Can't send command. Return code 1722"),
              std::string::npos)
        << failure;
    EXPECT_TRUE(frame.receiverResults.empty());
}

TEST_F(RunFixture, StopDuringAWaitAbortsIt) {
    frame.sender = {test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 1, 0, 0)};

    run->RunScenario();
    PumpUntil(kRunRunning);
    ASSERT_TRUE(frame.WaitFor([&] { return frame.countdowns.load() > 0; }));
    run->StopScenario();
    PumpUntilIdle();
    // The part's last lines are in before the save at the run's end, which holds its stop line.
    EXPECT_EQ(frame.endSaves.load(), 1);
    EXPECT_EQ(frame.savedAtEnd.first, 3u);
    ASSERT_EQ(frame.senderResults.size(), 3u);
    EXPECT_EQ(std::string(frame.senderResults[2].text), "-- The scenario for the Sender Part is stopped");
    ASSERT_TRUE(frame.WaitFor([&] { return Contains(frame.senderResults, "Wait aborted"); }));

    const std::vector<test::ServerCall> prepares = server.servant.CallsOf(4);
    ASSERT_EQ(prepares.size(), 2u);
    EXPECT_EQ(std::make_pair(prepares[1].a, prepares[1].b), std::make_pair(0, 1));
    EXPECT_EQ(state.State(), kRunIdle);
}

TEST_F(RunFixture, StepByStepRunsOneCommandPerStepAndSkipsWaits) {
    frame.sender = {test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 1, 0, 0),
                    Line(kSenderPart, kSenderStopAll)};
    frame.receiver = {Line(kReceiverPart, kReceiverStart)};

    run->RunScenarioStepByStep(true);
    PumpUntil(kRunStepping);
    ASSERT_TRUE(frame.WaitFor([&] { return !frame.senderResults.empty(); }));
    EXPECT_TRUE(server.servant.CallsOf(0).empty());
    EXPECT_TRUE(server.servant.CallsOf(1).empty());

    run->RunScenarioStepByStep(true);
    ASSERT_TRUE(frame.WaitFor([&] { return frame.senderResults.size() >= 2; }));
    run->RunScenarioStepByStep(false);
    PumpUntilIdle();

    EXPECT_EQ(server.servant.CallsOf(0).size(), 1u);
    EXPECT_EQ(server.servant.CallsOf(1).size(), 1u);
    std::lock_guard lock(frame.Mutex());
    EXPECT_NE(frame.senderResults[0].text.find("Instruction not executed for the step by step mode."),
              std::string::npos);
}

TEST_F(RunFixture, ANewRunIsRefusedWhileThePreviousRunsThreadsLive) {
    test::TempDir dir;
    const std::string started = dir.file("started");
    const std::string gate = dir.file("gate");
    frame.sender = {LaunchLine(kSenderPart, "/bin/sh -c \"touch " + started + "; while [ ! -e " + gate +
                                                " ]; do sleep 0.01; done\"")};

    run->RunScenario();
    PumpUntil(kRunRunning);
    for (int i = 0; i < 2000 && !std::filesystem::exists(started); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(std::filesystem::exists(started));
    // Run while the Stop's end is under way: it follows that end.
    run->StopScenario();
    run->RunScenario();
    PumpAll();
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{kCantRunSender});
    EXPECT_EQ(server.servant.CallsOf(4).size(), 2u);

    test::WriteFile(gate, "");
    for (int i = 0; i < 2000 && run->ThreadsAlive(); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(run->ThreadsAlive());
}

// A main program that answers late or not at all, with a quick bound of 2 s. A call the GUI thread
// makes, or a wait for a thread it joins, gives up past the bound; several of them in a row share
// it. The checks leave room for a slow machine, not for a second bound.
class LateMainProgram : public RunFixture {
protected:
    static constexpr std::chrono::milliseconds kQuick{2000};
    static constexpr std::chrono::milliseconds kWithinOneBound{3500};

    LateMainProgram() : RunFixture({std::chrono::seconds(300), kQuick}) {}
    void TearDown() override { server.servant.Answer(); }

    // How long `act` keeps the calling ("GUI") thread.
    static std::chrono::milliseconds Took(const std::function<void()>& act) {
        const auto start = std::chrono::steady_clock::now();
        act();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     start);
    }
    // A run whose parts each wait on a command the main program took and never answers.
    void RunHeldInItsCommands() {
        frame.sender = {Line(kSenderPart, kSenderStopAll)};
        frame.receiver = {Line(kReceiverPart, kReceiverStart)};
        const auto taken = [&] {
            return std::make_pair(server.servant.CallsOf(0).size(), server.servant.CallsOf(1).size());
        };
        const auto before = taken();
        server.servant.Hold({0, 1});
        run->RunScenario();
        PumpUntil(kRunRunning);
        for (int i = 0; i < 2000 && (taken().first == before.first || taken().second == before.second); ++i) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_GT(taken().first, before.first);
        ASSERT_GT(taken().second, before.second);
    }
};

// Every answer comes late, each one well within the bound: the run's check and its start
// (version, readiness, the window's registering, scenario mode) together do not fit in it, so the
// start fails as an RPC failure, said, and the run is stopped. The GUI thread is back before the
// first answer.
TEST_F(LateMainProgram, TheRunsCheckAndStartShareOneBound) {
    const std::chrono::milliseconds late = kQuick * 3 / 10;
    server.servant.AnswerAfter(late);
    frame.sender = {Line(kSenderPart, kSenderStopAll)};
    EXPECT_LT(Took([&] { run->RunScenario(); }), late);
    EXPECT_TRUE(frame.waiting.load());
    // The stop that follows leaves scenario mode, answered late too.
    EXPECT_LT(Took([&] { PumpUntilIdle(); }), kWithinOneBound + late);
    EXPECT_FALSE(frame.waiting.load());
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_NE(prompt.Texts()[0].find("RPC error code is 1818"), std::string::npos) << prompt.Texts()[0];
    EXPECT_EQ(server.servant.CallsOf(0).size(), 0u) << "no part started";
}

// The version comes late, the readiness never: the check ends within the bound, and the run waits
// for the main program.
TEST_F(LateMainProgram, TheRunsCheckWaitsOneBoundForAMainProgramThatFallsSilent) {
    server.servant.AnswerAfter(kQuick * 9 / 10);
    server.servant.Hold({3});
    frame.sender = {Line(kSenderPart, kSenderStopAll)};
    EXPECT_LT(Took([&] {
                  run->RunScenario();
                  ASSERT_TRUE(test::PumpRunUntil(frame, *run, [&] { return !run->Busy(); }));
              }),
              kWithinOneBound);
    EXPECT_EQ(state.State(), kRunWaitingMainProgram);
    EXPECT_TRUE(server.servant.CallsOf(4).empty()) << "scenario mode was not asked for";
    server.servant.Answer();
    run->StopScenario();
    PumpUntilIdle();
}

// The main program goes silent while the parts wait on their commands. Stopping the run (its
// keep-alive, its leaving of scenario mode, its parts) takes one bound; at the tool's end the
// parts' commands end within that bound too, so joining them adds nothing.
TEST_F(LateMainProgram, TheRunsEndWaitsOneBoundInAll) {
    for (const bool toolEnds : {false, true}) {
        SCOPED_TRACE(toolEnds ? "the tool's end" : "Stop");
        ASSERT_NO_FATAL_FAILURE(RunHeldInItsCommands());
        server.servant.HoldAll();
        EXPECT_LT(Took([&] {
                      if (toolEnds) {
                          client.EndCallsWithTool();
                      }
                      run->StopScenario();
                      if (toolEnds) {
                          run.reset();
                      } else {
                          PumpUntilIdle();
                      }
                  }),
                  kWithinOneBound);
        EXPECT_EQ(state.State(), kRunIdle);
        if (!toolEnds) {
            // The parts end once the main program answers their commands.
            EXPECT_TRUE(run->ThreadsAlive());
            server.servant.Answer();
            for (int i = 0; i < 2000 && run->ThreadsAlive(); ++i) {
                std::this_thread::sleep_for(5ms);
            }
            EXPECT_FALSE(run->ThreadsAlive());
        }
    }
}

// Run, then Stop while the run still waits for a main program that takes its readiness question
// and never answers, then Run again: the polling thread's question ends with the Stop, and the
// second Run waits for the main program as the first did, one bound at most.
TEST_F(LateMainProgram, RunAfterStopWhileWaitingForTheMainProgramWaitsOneBound) {
    server.servant.Hold({3});
    frame.sender = {Line(kSenderPart, kSenderStopAll)};
    run->RunScenario();
    ASSERT_TRUE(test::PumpRunUntil(frame, *run, [&] { return !run->Busy(); }));
    ASSERT_EQ(state.State(), kRunWaitingMainProgram);
    // The polling thread's question has reached the main program.
    for (int i = 0; i < 2000 && server.servant.CallsOf(3).size() < 2; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GE(server.servant.CallsOf(3).size(), 2u);
    run->StopScenario();
    PumpUntilIdle();

    EXPECT_LT(Took([&] {
                  run->RunScenario();
                  ASSERT_TRUE(test::PumpRunUntil(frame, *run, [&] { return !run->Busy(); }));
              }),
              kWithinOneBound);
    EXPECT_EQ(state.State(), kRunWaitingMainProgram);
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{});
    run->StopScenario();
    PumpUntilIdle();
}

// The main program takes the run's calls and does not answer: Run and Stop each return while
// their call waits, the window says it waits, and the run starts, or ends, once it answers.
TEST_F(LateMainProgram, RunAndStopLeaveTheGuiThreadWhileTheirCallsWait) {
    frame.sender = {test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 1, 0, 0)};
    server.servant.Hold({2});
    run->RunScenario();
    ASSERT_TRUE(test::Eventually([&] { return server.servant.CallsOf(2).size() == 1; }));
    EXPECT_EQ(state.State(), kRunWaitingMainProgram);
    EXPECT_TRUE(frame.waiting.load());
    EXPECT_TRUE(run->Busy());
    server.servant.Answer();
    PumpUntil(kRunRunning);
    EXPECT_FALSE(frame.waiting.load());
    ASSERT_TRUE(frame.WaitFor([&] { return frame.countdowns.load() > 0; }));

    server.servant.Hold({4});
    run->StopScenario();
    ASSERT_TRUE(test::Eventually([&] { return server.servant.CallsOf(4).size() == 2; }));
    EXPECT_TRUE(frame.waiting.load());
    EXPECT_TRUE(run->Busy());
    EXPECT_EQ(frame.endSaves.load(), 0);
    server.servant.Answer();
    PumpUntilIdle();
    EXPECT_FALSE(frame.waiting.load());
    EXPECT_EQ(frame.endSaves.load(), 1);
    EXPECT_EQ(frame.savedAtEnd.first, 3u) << "the save holds the part's stop line";
}

// Run while the Stop's end waits for the main program: the new run starts once that end is over,
// its results saved, never beside it.
TEST_F(LateMainProgram, RunDuringTheStopsEndFollowsThatEnd) {
    frame.sender = {test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 1, 0, 0)};
    run->RunScenario();
    PumpUntil(kRunRunning);
    ASSERT_TRUE(frame.WaitFor([&] { return frame.countdowns.load() > 0; }));
    server.servant.Hold({4});
    run->StopScenario();
    ASSERT_TRUE(test::Eventually([&] { return server.servant.CallsOf(4).size() == 2; }));
    run->RunScenario();
    EXPECT_EQ(state.State(), kRunIdle);
    EXPECT_EQ(server.servant.CallsOf(2).size(), 1u) << "no check beside the end";
    server.servant.Answer();
    PumpUntil(kRunRunning);
    EXPECT_EQ(frame.endSaves.load(), 1);
    const std::vector<test::ServerCall> prepares = server.servant.CallsOf(4);
    ASSERT_EQ(prepares.size(), 3u);
    EXPECT_EQ(std::make_pair(prepares[1].a, prepares[1].b), std::make_pair(0, 1));
    EXPECT_EQ(std::make_pair(prepares[2].a, prepares[2].b), std::make_pair(1, 0));
    run->StopScenario();
    PumpUntilIdle();
}

// Stop while the Run's start waits for the main program: the start's answer finds the run ended,
// no part starts, and scenario mode, which the start asked for, is left after it.
TEST_F(LateMainProgram, StopWhileTheStartWaitsKeepsTheRunStopped) {
    frame.sender = {Line(kSenderPart, kSenderStopAll)};
    server.servant.Hold({2});
    run->RunScenario();
    ASSERT_TRUE(test::Eventually([&] { return server.servant.CallsOf(2).size() == 1; }));
    run->StopScenario();
    EXPECT_EQ(state.State(), kRunIdle);
    server.servant.Answer();
    PumpAll();

    EXPECT_EQ(state.State(), kRunIdle);
    EXPECT_TRUE(server.servant.CallsOf(0).empty()) << "no part started";
    const std::vector<test::ServerCall> prepares = server.servant.CallsOf(4);
    ASSERT_EQ(prepares.size(), 2u);
    EXPECT_EQ(std::make_pair(prepares[0].a, prepares[0].b), std::make_pair(1, 0));
    EXPECT_EQ(std::make_pair(prepares[1].a, prepares[1].b), std::make_pair(0, 1));
    EXPECT_FALSE(client.Bound());
}

// The tool closes while the Run's start waits on a silent main program: the end, the start's call
// included, takes one bound.
TEST_F(LateMainProgram, TheToolsEndDuringTheStartWaitsOneBound) {
    frame.sender = {Line(kSenderPart, kSenderStopAll)};
    server.servant.HoldAll();
    run->RunScenario();
    ASSERT_TRUE(test::Eventually([&] { return server.servant.CallsOf(2).size() == 1; }));
    EXPECT_LT(Took([&] {
                  client.EndCallsWithTool();
                  run.reset();
              }),
              kWithinOneBound);
    EXPECT_EQ(state.State(), kRunIdle);
}

// The main program comes up while the run waits for it and the user's Stop is handled before the
// polling thread's retry: the run stays stopped.
TEST_F(RunFixture, AStopBeforeTheQueuedRetryKeepsTheRunStopped) {
    server.servant.readyAnswers = {3};
    frame.sender = {Line(kSenderPart, kSenderStopAll)};
    run->RunScenario();
    ASSERT_TRUE(test::PumpRunUntil(frame, *run, [&] { return !run->Busy(); }));
    ASSERT_EQ(state.State(), kRunWaitingMainProgram);
    // The retry is queued, not yet run.
    ASSERT_TRUE(test::Eventually([&] { return frame.Waiting() > 0; }));
    run->StopScenario();
    PumpAll();

    EXPECT_EQ(state.State(), kRunIdle);
    EXPECT_EQ(server.servant.CallsOf(2).size(), 1u) << "no second check";
    const std::vector<test::ServerCall> prepares = server.servant.CallsOf(4);
    ASSERT_EQ(prepares.size(), 1u);
    EXPECT_EQ(std::make_pair(prepares[0].a, prepares[0].b), std::make_pair(0, 1));
    EXPECT_TRUE(server.servant.CallsOf(0).empty());
}

TEST_F(RunFixture, KeepAliveCallsEverySecondAndEndsWithTheRun) {
    client.Bind();
    state.runningFlag.store(true);
    Waker waker;
    std::thread keepAlive([&] { KeepAlive(state, client, waker); });
    for (int i = 0; i < 1000 && server.servant.CallsOf(5).size() < 2; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    state.runningFlag.store(false);
    waker.Notify();
    keepAlive.join();
    EXPECT_GE(server.servant.CallsOf(5).size(), 2u);
}

TEST_F(RunFixture, KeepAliveEndsAtItsFirstFailure) {
    server.Stop();
    client.Bind();
    state.runningFlag.store(true);
    Waker waker;
    std::thread keepAlive([&] { KeepAlive(state, client, waker); });
    keepAlive.join();
    SUCCEED();
}

} // namespace
} // namespace ondara
