#include "automation/engine/main_program_finder.h"
#include "automation/engine/rpc_client.h"
#include "automation/engine/tool_settings.h"

#include "common/program_names.h"
#include "common/trace.h"
#include "platform/instance_socket.h"
#include "tests/automation_run/run_fakes.h"
#include "tests/support/endless_fragments.h"
#include "tests/support/test_env.h"
#include "tests/support/trace_to_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>

#include <sys/stat.h>
#include <unistd.h>

namespace ondara {
namespace {

class FakeStarter final : public ProcessStarter {
public:
    int Start(const std::vector<std::string>& argv) override {
        started.push_back(argv);
        return error;
    }
    std::vector<std::vector<std::string>> started;
    int error = 0;
};

class FinderTest : public testing::Test {
protected:
    void SetUp() override {
        program = dir.file(kMainProgramExecutable);
        test::WriteFile(program, "");
    }
    bool Find(bool launch, bool installedOnly = false) {
        return finder.FindOrLaunchMainProgram(state, launch, installedOnly);
    }

    test::TempDir dir;
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", dir.file("config")};
    test::ScopedEnv configDirs{"XDG_CONFIG_DIRS", dir.file("etc")};
    std::string program;
    std::unique_ptr<platform::SettingsStore> store =
        platform::SettingsStore::ForProfile(kToolProfileVendor, kToolProfileName);
    FakeStarter starter;
    bool answerYes = false;
    int asked = 0;
    ToolState state;
    MainProgramFinder finder{*store, starter,
                             [this](int) {
                                 ++asked;
                                 return answerYes;
                             },
                             [](const std::string&) { return false; }};
};

TEST_F(FinderTest, WithoutAPathOrAFileNothingIsInstalled) {
    EXPECT_FALSE(Find(true));
    ASSERT_TRUE(store->WriteString("Settings", "ODV2Path", dir.file("missing")));
    EXPECT_FALSE(Find(true, true));
    EXPECT_TRUE(starter.started.empty());
}

TEST_F(FinderTest, TheMachineProfileIsTheFallback) {
    std::filesystem::create_directories(std::filesystem::path(store->machineFile()).parent_path());
    test::WriteFile(store->machineFile(), "[General]\nodv2path=" + program + "\n");
    EXPECT_TRUE(Find(false, true));
}

TEST_F(FinderTest, MainProgramBesideTheToolWhenNoSettingNamesIt) {
    const std::string folder = dir.file("bin");
    std::filesystem::create_directories(folder);
    const std::string tool = folder + "/" + kAutomationExecutable;
    const std::string beside = folder + "/" + kMainProgramExecutable;
    EXPECT_EQ(MainProgramPath(*store, tool), "");
    std::filesystem::create_directories(beside);
    EXPECT_EQ(MainProgramPath(*store, tool), "") << "a folder is no program";
    std::filesystem::remove(beside);
    test::WriteFile(beside, "");
    EXPECT_EQ(MainProgramPath(*store, tool), beside);
    EXPECT_EQ(MainProgramPath(*store, ""), "");

    // A tool in that folder starts it.
    MainProgramFinder toolFinder{*store, starter, nullptr, [](const std::string&) { return false; }, tool};
    EXPECT_TRUE(toolFinder.FindOrLaunchMainProgram(state, true, false));
    ASSERT_EQ(starter.started.size(), 1u);
    EXPECT_EQ(starter.started[0],
              (std::vector<std::string>{std::filesystem::canonical(beside).string(), "-FROMAUTOMATION"}));

    ASSERT_TRUE(store->WriteString("Settings", "ODV2Path", "/u/OndaraV2"));
    EXPECT_EQ(MainProgramPath(*store, tool), "/u/OndaraV2");
    std::filesystem::create_directories(std::filesystem::path(store->machineFile()).parent_path());
    test::WriteFile(store->machineFile(), "[General]\nODV2Path=/m/OndaraV2\n");
    ASSERT_TRUE(store->Remove("Settings", "ODV2Path"));
    EXPECT_EQ(MainProgramPath(*store, tool), "/m/OndaraV2");
}

TEST_F(FinderTest, StartsTheMainProgramOnlyWhenAskedAndNotRunning) {
    ASSERT_TRUE(store->WriteString("Settings", "ODV2PATH", program));
    EXPECT_TRUE(Find(false, true));
    EXPECT_FALSE(Find(false));
    EXPECT_TRUE(Find(true));
    ASSERT_EQ(starter.started.size(), 1u);
    EXPECT_EQ(starter.started[0], (std::vector<std::string>{program, "-FROMAUTOMATION"}));

    platform::InstanceSocket running;
    ASSERT_EQ(running.ClaimMarker(kMainProgramInstanceName, nullptr, nullptr, ::getuid()),
              platform::InstanceSocket::Claim::kClaimed);
    EXPECT_TRUE(Find(false));
    EXPECT_TRUE(Find(true));
    EXPECT_EQ(starter.started.size(), 1u);
}

// A marker this user cannot use (here its private folder is open to others) would refuse a
// second main program too: none is started, and a launch says why in the trace; the watch, which
// asks without launching, says nothing.
TEST_F(FinderTest, AMarkerItCannotUseStartsNoSecondMainProgram) {
    const test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const test::ScopedEnv tmp("TMPDIR", dir.path());
    const std::string folder = platform::InstanceSocket::PrivateFolder();
    if (platform::InstanceSocket::PathFor(kMainProgramInstanceName).rfind(folder, 0) != 0) {
        GTEST_SKIP() << "this user's /run/user folder serves instead of the private folder";
    }
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_TRUE(store->WriteString("Settings", "ODV2Path", program));
    const std::string trace = dir.file("trace.txt");
    {
        const test::TraceToFile tracing(trace, kTraceGeneral);
        ASSERT_TRUE(tracing.Opened());
        EXPECT_FALSE(Find(false));
        EXPECT_FALSE(Find(true));
    }
    EXPECT_TRUE(starter.started.empty());
    const std::string line = "Ondara V2 is not started: The folder '" + folder +
                             "' cannot be used: other users may use it (mode 0777).\r\n";
    const std::string text = test::ReadFile(trace);
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line), text.rfind(line)) << "said once, by the launch";
}

TEST_F(FinderTest, YesToElevationStartsTheLauncherBesideTheMainProgram) {
    ASSERT_TRUE(store->WriteString("Settings", "ODV2Path", program));
    answerYes = true;
    EXPECT_TRUE(Find(true));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(starter.started.back(),
              (std::vector<std::string>{dir.file(kLauncherExecutable), "-FROMAUTOMATION"}));

    // Another file name starts itself.
    const std::string other = dir.file("MyOndara");
    test::WriteFile(other, "");
    ASSERT_TRUE(store->WriteString("Settings", "ODV2Path", other));
    EXPECT_TRUE(Find(true));
    EXPECT_EQ(starter.started.back(), (std::vector<std::string>{other, "-FROMAUTOMATION"}));

    starter.error = ENOENT;
    EXPECT_FALSE(Find(true));
}

// A scheduled run (silent until it begins) needs the rights as much as one started by hand: the
// question is asked whenever a display can show it; without one the program starts as it is and
// the trace says why nothing was asked.
struct ElevationCase {
    const char* name;
    bool silent;
    bool display;
    PromptAnswer answer;
    bool launcher; // the launcher is started rather than the program
};

class ElevationAsked : public FinderTest, public testing::WithParamInterface<ElevationCase> {};

TEST_P(ElevationAsked, IsAskedWheneverADisplayCanShowIt) {
    const ElevationCase& c = GetParam();
    ASSERT_TRUE(store->WriteString("Settings", "ODV2Path", program));
    test::RecordingPrompt prompt;
    prompt.SetAnswer(c.answer);
    MainProgramFinder asking(
        *store, starter, [&](int osLevel) { return AskElevation(osLevel, c.display, prompt); },
        [](const std::string&) { return false; });
    state.silentFlag.store(c.silent);
    const std::string trace = dir.file("trace.txt");
    {
        const test::TraceToFile tracing(trace, kTraceGeneral);
        ASSERT_TRUE(tracing.Opened());
        EXPECT_TRUE(asking.FindOrLaunchMainProgram(state, true, false));
    }

    EXPECT_EQ(prompt.Texts(),
              c.display ? std::vector<std::string>{ElevationQuestion(7)} : std::vector<std::string>{});
    EXPECT_EQ(test::ReadFile(trace).find("No display for the elevation question") != std::string::npos,
              !c.display);
    EXPECT_EQ(
        starter.started.back(),
        (std::vector<std::string>{c.launcher ? dir.file(kLauncherExecutable) : program, "-FROMAUTOMATION"}));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ElevationAsked,
    testing::Values(ElevationCase{"ByHandYes", false, true, PromptAnswer::Yes, true},
                    ElevationCase{"ScheduledYes", true, true, PromptAnswer::Yes, true},
                    ElevationCase{"ScheduledNo", true, true, PromptAnswer::No, false},
                    ElevationCase{"ScheduledWithoutDisplay", true, false, PromptAnswer::Yes, false},
                    ElevationCase{"ByHandWithoutDisplay", false, false, PromptAnswer::Yes, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RawSockets, AreHeldByRootOrAFileCapability) {
    test::TempDir dir;
    const std::string file = dir.file("plain");
    test::WriteFile(file, "");
    EXPECT_EQ(MainProgramHasRawSockets(file), ::geteuid() == 0);
}

TEST(SpawnStarter, ReportsAProgramThatDoesNotExist) {
    SpawnProcessStarter starter;
    EXPECT_NE(starter.Start({"/nonexistent/OndaraV2", "-FROMAUTOMATION"}), 0);
    EXPECT_EQ(starter.Start({"/bin/true"}), 0);
}

// The launcher ends once it has handed over, the main program when it is closed: neither may stay
// a zombie of the tool while the tool runs on.
TEST(SpawnStarter, AProgramThatEndedIsNoChildOfTheStarter) {
    test::TempDir dir;
    const std::string ran = dir.file("ran");
    SpawnProcessStarter starter;
    ASSERT_EQ(starter.Start({"/bin/sh", "-c", "echo ran > " + ran}), 0);
    ASSERT_TRUE(test::Eventually([&] { return test::ReadFile(ran) == "ran\n"; }));
    EXPECT_TRUE(test::Eventually([] { return test::ChildProcesses(::getpid()).empty(); }))
        << "a child is left: " << test::ChildProcesses(::getpid()).size();
}

TEST(MainProgramClient, ReadsThePortAgainBeforeEachBind) {
    test::FakeMainProgram server;
    ASSERT_TRUE(server.Listen());
    int reads = 0;
    std::int32_t port = server.Port();
    MainProgramClient client([&] {
        ++reads;
        return port;
    });
    ToolState state;
    state.runIssuedFlag.store(true);
    EXPECT_EQ(client.CheckMainProgramReady(state), kCheckReady);
    EXPECT_EQ(client.CheckMainProgramReady(state), kCheckReady);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(state.mainProgramWindow.load(), 4242);

    for (const std::int32_t bad : {0, 65536, -1}) {
        port = bad;
        EXPECT_EQ(client.Bind(), 0);
        EXPECT_EQ(client.CheckMainProgramReady(state), kCheckNotUp);
        EXPECT_EQ(RpcExceptionCode(client.PoolServer()), kRpcServerUnavailable);
    }
}

TEST(MainProgramClient, RegistersOutsideARunOnABindingOfItsOwn) {
    test::FakeMainProgram server;
    ASSERT_TRUE(server.Listen());
    MainProgramClient client([&] { return static_cast<std::int32_t>(server.Port()); });
    ToolState state;
    state.toolWindow.store(77);
    client.RegisterToolWindow(state);
    EXPECT_FALSE(client.Bound());
    EXPECT_EQ(state.mainProgramWindow.load(), 4242);
    client.UnregisterToolWindow(state);
    const std::vector<test::ServerCall> calls = server.servant.CallsOf(6);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(std::make_pair(calls[0].a, calls[0].b), std::make_pair(77, 1));
    EXPECT_EQ(std::make_pair(calls[1].a, calls[1].b), std::make_pair(77, 0));
}

// A process on the main program's port that takes connections and never answers.
class SilentMainProgram {
public:
    SilentMainProgram() : m_port(test::FreePort()), m_fd(test::HoldPort(m_port)) {}
    ~SilentMainProgram() { ::close(m_fd); }
    bool Listening() const { return m_fd >= 0; }
    std::int32_t Port() const { return m_port; }

private:
    int m_port;
    int m_fd;
};

// A client of the main program on `Peer`'s port, with a quick bound of 1 s, tracing to a file.
template <typename Peer> class PeerClientTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.Listening());
        ASSERT_TRUE(tracing.Opened());
        state.toolWindow.store(77);
    }
    std::size_t TraceCount(const std::string& part) const {
        const std::string text = test::ReadFile(trace);
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    }

    test::TempDir dir;
    const std::string trace = dir.file("trace.txt");
    Peer peer;
    ToolState state;
    MainProgramClient client{[this] { return static_cast<std::int32_t>(peer.Port()); },
                             {std::chrono::seconds(300), std::chrono::seconds(1)}};
    const test::TraceToFile tracing{trace, kTraceGeneral};
};

class SilentClientTest : public PeerClientTest<SilentMainProgram> {
protected:
    SilentMainProgram& silent = peer;
};

// Each call the GUI thread, the watch or the keep-alive makes fails once the quick bound has passed,
// as an RPC failure, and the trace says why.
TEST_F(SilentClientTest, EveryQuickCallFailsPastItsBoundAndTheTraceSaysWhy) {
    const std::string why = "did not answer on port " + std::to_string(silent.Port()) + " within 1 s";
    ASSERT_EQ(client.Bind(), 1);
    const std::pair<const char*, std::function<AutomationCall()>> calls[] = {
        {"VersionOfODV2", [&] { return client.VersionOfODV2(); }},
        {"IsODV2ReadyToExecuteScenario", [&] { return client.IsODV2ReadyToExecuteScenario(); }},
        {"PrepareODV2ForExecution", [&] { return client.PrepareODV2ForExecution(1, 0); }},
        {"PoolServer", [&] { return client.PoolServer(); }},
        {"RegisterAutomationWindow", [&] { return client.RegisterAutomationWindow(77, 1); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(RpcExceptionCode(call()), kRpcCallTimedOut) << name;
        EXPECT_EQ(TraceCount(std::string(name) + " failed: Ondara V2 " + why), 1u) << name;
    }
    // The run's check: one bound for its calls in a row.
    EXPECT_EQ(client.CheckMainProgramReady(state), kCheckNotUp);
    EXPECT_EQ(TraceCount("VersionOfODV2 failed: Ondara V2 " + why), 2u);
    // The watch's registering and the exit's unregistering, on bindings of their own.
    client.Unbind();
    client.RegisterToolWindow(state);
    client.UnregisterToolWindow(state);
    EXPECT_EQ(TraceCount("RegisterAutomationWindow failed: Ondara V2 " + why), 3u);
    EXPECT_EQ(state.mainProgramWindow.load(), 0);
}

// The run's end stops its polling thread's question: it ends then, not at its bound, and only it.
TEST_F(SilentClientTest, AQuestionEndsOnceItsOwnStopIsSet) {
    ASSERT_EQ(client.Bind(), 1);
    platform::AbortEvent stop;
    auto question =
        std::async(std::launch::async, [&] { return client.IsODV2ReadyToExecuteScenario({}, &stop); });
    stop.Set();
    EXPECT_EQ(question.get().status, platform::rpc::RpcStatus::kStopped);
    EXPECT_EQ(TraceCount("IsODV2ReadyToExecuteScenario on port " + std::to_string(silent.Port()) +
                         " given up: the run no longer waits for it"),
              1u);
    EXPECT_EQ(RpcExceptionCode(client.VersionOfODV2()), kRpcCallTimedOut) << "other calls keep their bound";
    // Once the tool is going too, the trace says that the question's own stop ended it.
    client.EndCallsWithTool();
    EXPECT_EQ(client.IsODV2ReadyToExecuteScenario({}, &stop).status, platform::rpc::RpcStatus::kStopped);
    EXPECT_EQ(TraceCount("IsODV2ReadyToExecuteScenario on port " + std::to_string(silent.Port()) +
                         " given up: the run no longer waits for it"),
              2u);
    EXPECT_EQ(TraceCount("of the tool's end"), 0u) << test::ReadFile(trace);
}

// A part's command may take long; once the tool is going, it and every later call end within the
// quick bound of that moment.
TEST_F(SilentClientTest, TheToolsEndEndsACommandInProgressAndEveryLaterCall) {
    ASSERT_EQ(client.Bind(), 1);
    CommandResult result{};
    auto command =
        std::async(std::launch::async, [&] { return client.ExecuteCommand(true, CommandMessage{}, result); });
    client.EndCallsWithTool();
    ASSERT_EQ(command.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the command still waits on the main program";
    EXPECT_EQ(command.get().status, platform::rpc::RpcStatus::kStopped);
    EXPECT_EQ(TraceCount("ExecuteSenderCommand failed: Ondara V2 did not answer on port " +
                         std::to_string(silent.Port()) + " within 1 s of the tool's end"),
              1u);
    // Asked for once the end's bound is over: cut at once, and the trace says so.
    client.UnregisterToolWindow(state);
    EXPECT_EQ(TraceCount("RegisterAutomationWindow on port " + std::to_string(silent.Port()) +
                         " not made: the tool's end left no time for it"),
              1u)
        << test::ReadFile(trace);
    EXPECT_EQ(TraceCount("within 1 s of the tool's end"), 1u) << test::ReadFile(trace);
}

using EndlessAnswerClientTest = PeerClientTest<test::EndlessAnswerPeer>;

// A main program whose answers never end, their empty fragments sent without pause: each call,
// a part's command included, ends by its bound or at the answer's size cap, whichever comes first,
// and the trace says that the answer did not end.
TEST_F(EndlessAnswerClientTest, EveryCallEndsAndTheTraceSaysTheAnswerDidNotEnd) {
    const std::string why =
        "the answer of Ondara V2 on port " + std::to_string(peer.Port()) + " did not end within ";
    ASSERT_EQ(client.Bind(), 1);
    CommandResult result{};
    const std::pair<const char*, std::function<AutomationCall()>> calls[] = {
        {"ExecuteSenderCommand", [&] { return client.ExecuteCommand(true, CommandMessage{}, result); }},
        {"VersionOfODV2", [&] { return client.VersionOfODV2(); }},
        {"IsODV2ReadyToExecuteScenario", [&] { return client.IsODV2ReadyToExecuteScenario(); }},
        {"RegisterAutomationWindow", [&] { return client.RegisterAutomationWindow(77, 1); }},
    };
    for (const auto& [name, call] : calls) {
        auto ended = std::async(std::launch::async, call);
        ASSERT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready) << name;
        const std::int32_t code = RpcExceptionCode(ended.get());
        EXPECT_TRUE(code == kRpcCallTimedOut || code == kRpcProtocolError) << name << " " << code;
        EXPECT_EQ(TraceCount(std::string(name) + " failed: " + why), 1u) << name << "\n"
                                                                         << test::ReadFile(trace);
    }
    // The tool's end: the exit's unregistering ends too, traced, or counted as one more of the same
    // failure and traced so as the client goes.
    {
        MainProgramClient exiting{[this] { return static_cast<std::int32_t>(peer.Port()); },
                                  {std::chrono::seconds(300), std::chrono::seconds(1)}};
        ASSERT_TRUE(exiting.RegisterToolWindow(state).status != platform::rpc::RpcStatus::kOk);
        exiting.EndCallsWithTool();
        exiting.UnregisterToolWindow(state);
    }
    EXPECT_EQ(TraceCount("RegisterAutomationWindow failed: " + why), 3u) << test::ReadFile(trace);
}

// A program on the port that is not the main program answers every question with a protocol error:
// the failure is traced the first time, then counted, and the count traced once the failure
// changes, while the failures of other procedures keep their own lines.
TEST_F(EndlessAnswerClientTest, ARepeatedProtocolErrorIsTracedOnceWithItsCount) {
    const std::string told = "RegisterAutomationWindow failed: the answer of Ondara V2 on port " +
                             std::to_string(peer.Port()) + " did not end within 1048576 bytes";
    int refused = 0;
    for (int i = 0; i < 4; ++i) {
        const AutomationCall call = client.RegisterToolWindow(state);
        refused += NotTheMainProgram(call) ? 1 : 0;
    }
    // Each within its 1 s bound (a slow machine may meet it before the cap).
    ASSERT_GE(refused, 2) << test::ReadFile(trace);
    EXPECT_EQ(TraceCount(told), 1u) << test::ReadFile(trace);
    EXPECT_EQ(TraceCount("(then "), 0u) << test::ReadFile(trace);
    // Another failure: the count of the last one comes first.
    client.EndCallsWithTool();
    ASSERT_TRUE(test::Eventually([&] {
        client.RegisterToolWindow(state);
        return TraceCount("not made: the tool's end left no time for it") > 0;
    }));
    const std::string text = test::ReadFile(trace);
    EXPECT_NE(text.find(" more)"), std::string::npos) << text;
    EXPECT_LT(text.find(" more)"), text.find("not made")) << text;
}

} // namespace
} // namespace ondara
