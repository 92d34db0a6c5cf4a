// The tool's frame runs scenarios against a real OndaraV2 on loopback, and the Automation program
// runs one from its command line without a display.

#include "automation/editor/part_window_title.h"
#include "automation/engine/automation_strings.h"
#include "automation/engine/local_commands.h"
#include "automation/engine/results_file.h"
#include "automation_interface/automation_proxy.h"
#include "common/product_folders.h"
#include "common/program_names.h"
#include "platform/instance_socket.h"
#include "tests/app_e2e/main_program_process.h"
#include "tests/automation_editor/frame_fixture.h"
#include "tests/support/endless_fragments.h"
#include "tests/support/test_net.h"

#include <QLabel>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace ondara {
namespace {

using namespace std::chrono_literals;
using test::Record;

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

std::vector<std::string> Texts(const std::vector<ResultLine>& lines) {
    std::vector<std::string> texts;
    for (const ResultLine& line : lines) {
        texts.push_back(line.text);
    }
    return texts;
}

CommandRecord RepeatLine(std::int32_t count) {
    CommandRecord record = Record(kSenderPart, kSenderRepeat);
    record.message.params.repeat.count = count;
    return record;
}

std::string TracePath() {
    return test::ProcessTempDir() + "/trace.log";
}

// The main program as a second client would find it: its version, or nothing.
bool MainProgramAnswers(int port) {
    platform::rpc::RpcBindingOptions options;
    options.timeout = 3s;
    AutomationProxy proxy("127.0.0.1", static_cast<std::uint16_t>(port), options);
    const AutomationCall ready = proxy.IsODV2ReadyToExecuteScenario();
    return ready.Ok() && ready.value == 0;
}

class FrameRunE2e : public test::FrameTest {
protected:
    void SetUp() override {
        rpcPort = test::FreePort();
        ASSERT_GT(rpcPort, 0);
        std::filesystem::remove(TracePath());
        test::WriteMainSettings(rpcPort, 0x10003, std::string("ODV2Path=") + ONDARA_MAIN_PROGRAM_PATH + "\n");
        test::FrameTest::SetUp();
    }

    int rpcPort = 0;
};

TEST_F(FrameRunE2e, RunFillsTheLinesAndResultsWritesTheResultsFileAndStopEndsAWait) {
    test::MainProgramProcess program({});
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(test::Eventually([&] { return MainProgramAnswers(rpcPort); }, 30s));

    const std::string resultsPath = folder.file("night_results.txt");
    AutoSaveSettings autoSave;
    autoSave.on = true;
    autoSave.period = 60;
    autoSave.oneFile = true;
    autoSave.resultsFile = resultsPath;
    const std::string path = WriteScenario(
        "night.scn",
        {Record(kSenderPart, kSenderCommentType, "warm-up"),
         test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 0, 0, 1), RepeatLine(2),
         Record(kSenderPart, kSenderCommentType, "inside"), Record(kSenderPart, kSenderEndRepeat)},
        {Record(kReceiverPart, kReceiverCommentType, "receiver"), Record(kReceiverPart, kReceiverStop)},
        autoSave);
    Scenario* scenario = frame->OpenScenarioFile(path, OpenSource::kDialog);
    ASSERT_NE(scenario, nullptr);
    frame->ActivatePartWindow(Window(scenario, true));
    frame->RunCommand(kCmdExecMode);
    ASSERT_EQ(frame->ModePane()->text(), "  Exec Mode");

    Key(Qt::Key_F5);
    ASSERT_TRUE(test::PumpUntil([&] { return app->State().State() == kRunRunning; }));
    EXPECT_EQ(Window(scenario, true)->windowTitle(), "night.scn - Sender Part [Running]");
    ASSERT_TRUE(
        test::PumpUntil([&] { return app->State().State() == kRunIdle && !frame->Run().Busy(); }, 30s));
    ASSERT_TRUE(test::PumpUntil([&] { return !frame->Run().ThreadsAlive(); }));
    QCoreApplication::processEvents();

    EXPECT_EQ(Texts(scenario->sender.results),
              (std::vector<std::string>{"-- Starting scenario execution", "WAIT: Instruction executed",
                                        "(Repeat - 01/02) REPEAT: Instruction executed",
                                        "(Repeat - 01/02) END REPEAT: Instruction executed",
                                        "END REPEAT: Instruction executed",
                                        "-- The scenario for the Sender Part is stopped"}));
    // What the main program answers a remote line is its own; the line is reported either way.
    const std::vector<std::string> receiver = Texts(scenario->receiver.results);
    ASSERT_EQ(receiver.size(), 3u);
    EXPECT_EQ(receiver[0], "-- Starting scenario execution");
    EXPECT_EQ(receiver[1].rfind("STOP RECEIVER: ", 0), 0u) << receiver[1];
    EXPECT_EQ(receiver[2], "-- The scenario for the Receiver Part is stopped");
    EXPECT_TRUE(scenario->receiver.results[2].warning);
    // The marks: the sender's mark went past its last line; the results panes stopped.
    EXPECT_EQ(scenario->sender.lines.MarkedLine(), 5);
    EXPECT_FALSE(Window(scenario, true)->Results()->ProgressRunning());
    EXPECT_EQ(Window(scenario, true)->windowTitle(), "night.scn - Sender Part [Finished]");
    EXPECT_EQ(frame->ModePane()->text(), "  Exec Mode");
    EXPECT_TRUE(prompt.Texts().empty());

    // The results file: saved at the start and once more at the end, in its exact format.
    const std::string file = test::ReadFile(resultsPath);
    EXPECT_EQ(file, ResultsFileText(scenario->sender.results, scenario->receiver.results,
                                    ResultsSelection::kBoth, false));
    EXPECT_EQ(file.rfind("-- Sender Part Execution Results\r\n\r\nUTC Date\\Time\tResults\r\n", 0), 0u);
    EXPECT_NE(file.find("\r\n\r\n\r\n-- Receiver Part Execution Results\r\n\r\nUTC Date\\Time\tResults\r\n"),
              std::string::npos);
    const std::regex line(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\.\d{2,3}\t-- Starting scenario execution\r\n)");
    EXPECT_TRUE(std::regex_search(file, line));

    // The main program went into scenario mode and out of it again.
    std::string trace = test::ReadFile(TracePath());
    EXPECT_EQ(Count(trace, "From Automation:DisableMenu"), 2u);
    EXPECT_EQ(Count(trace, "From Automation:Out PrepareODV2ForExecution"), 2u);

    // A second run: Stop during a one-hour WAIT.
    const std::string hour =
        WriteScenario("hour.scn", {test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 1, 0, 0)},
                      {test::WaitLine(kReceiverPart, kWaitDuration, 0, 0, 0, 1, 0, 0)});
    frame->RunCommand(kCmdEditMode);
    Scenario* waiting = frame->OpenScenarioFile(hour, OpenSource::kDialog);
    ASSERT_NE(waiting, nullptr);
    frame->RunCommand(kCmdExecMode);
    Key(Qt::Key_F5);
    ASSERT_TRUE(test::PumpUntil([&] {
        return waiting->sender.lines.Countdown().shown && waiting->receiver.lines.Countdown().shown;
    }));
    EXPECT_EQ(Window(waiting, false)->windowTitle(), "hour.scn - Receiver Part [Running]");
    Key(Qt::Key_F3);
    EXPECT_EQ(app->State().State(), kRunIdle);
    ASSERT_TRUE(test::PumpUntil([&] { return !frame->Run().ThreadsAlive(); }));
    // The run's end goes on off the GUI thread: both parts' last lines are in once it is over.
    ASSERT_TRUE(test::PumpUntil([&] {
        return !frame->Run().Busy() && waiting->sender.results.size() == 3 &&
               waiting->receiver.results.size() == 3;
    }));
    EXPECT_EQ(Texts(waiting->sender.results),
              (std::vector<std::string>{"-- Starting scenario execution", "WAIT: Wait aborted",
                                        "-- The scenario for the Sender Part is stopped"}));
    EXPECT_TRUE(waiting->sender.results[1].error);
    EXPECT_FALSE(waiting->sender.lines.Countdown().shown);
    EXPECT_EQ(Window(waiting, true)->windowTitle(), "hour.scn - Sender Part");
    trace = test::ReadFile(TracePath());
    EXPECT_EQ(Count(trace, "From Automation:DisableMenu"), 4u);
    EXPECT_TRUE(MainProgramAnswers(rpcPort)) << "the main program is idle and ready again";

    ASSERT_TRUE(test::SendMainRequest("CLOSE"));
    EXPECT_EQ(program.WaitExit(20s), std::optional<int>(0));
}

// Automatic results saving on, both parts in one file, saved every second while the run goes on.
AutoSaveSettings SavedEverySecond(const std::string& resultsFile) {
    AutoSaveSettings autoSave;
    autoSave.on = true;
    autoSave.period = 1;
    autoSave.oneFile = true;
    autoSave.resultsFile = resultsFile;
    return autoSave;
}

// The program itself, started as a user would start it without a screen.
class AutomationProcess final {
public:
    explicit AutomationProcess(const std::vector<std::string>& arguments) {
        std::vector<std::string> args{ONDARA_AUTOMATION_PATH};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        // No display and no platform chosen: the program finds its way alone.
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
                entry.rfind("QT_QPA_PLATFORM=", 0) != 0) {
                env.push_back(entry);
            }
        }
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        if (::posix_spawn(&m_pid, ONDARA_AUTOMATION_PATH, nullptr, nullptr, argv.data(), envp.data()) != 0) {
            m_pid = -1;
        }
    }
    ~AutomationProcess() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            WaitExit(10s);
        }
    }
    pid_t Pid() const { return m_pid; }
    std::optional<int> WaitExit(std::chrono::milliseconds timeout) {
        test::Eventually(
            [&] {
                int status = 0;
                if (m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                }
                return m_status.has_value();
            },
            timeout);
        return m_status;
    }
    bool Running() { return !WaitExit(0ms); }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

TEST(AutomationProgramE2e, StartRunsTheScenarioWithoutADisplayLeavesItsResultsAndEndsOnSigterm) {
    const int port = test::FreePort();
    ASSERT_GT(port, 0);
    test::WriteMainSettings(port, 0x10003, std::string("ODV2Path=") + ONDARA_MAIN_PROGRAM_PATH + "\n");
    test::TempDir folder;
    const AutoSaveSettings autoSave = SavedEverySecond(folder.file("headless_results.txt"));
    const std::string scenario = folder.file("headless.scn");
    test::WriteFile(scenario,
                    test::FileBytes({Record(kSenderPart, kSenderCommentType, "headless"),
                                     test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 0, 0, 1)},
                                    {Record(kReceiverPart, kReceiverCommentType, "nothing")}, autoSave));

    AutomationProcess tool({"-START:" + scenario});
    ASSERT_GT(tool.Pid(), 0);
    // The tool starts the main program itself and runs the scenario to its end.
    const auto finished = [&] {
        const std::string text = test::ReadFile(autoSave.resultsFile);
        return text.find("-- The scenario for the Sender Part is stopped") != std::string::npos &&
               text.find("-- The scenario for the Receiver Part is stopped") != std::string::npos;
    };
    ASSERT_TRUE(test::Eventually(finished, 60s)) << test::ReadFile(autoSave.resultsFile);
    const std::string results = test::ReadFile(autoSave.resultsFile);
    EXPECT_NE(results.find("\tWAIT: Instruction executed\r\n"), std::string::npos);
    EXPECT_NE(results.find("-- Receiver Part Execution Results"), std::string::npos);
    EXPECT_TRUE(test::MainInstanceRunning());

    // The tool stays open once the run has ended, until the session ends.
    EXPECT_FALSE(tool.WaitExit(1s).has_value());
    ASSERT_EQ(::kill(tool.Pid(), SIGTERM), 0);
    EXPECT_EQ(tool.WaitExit(20s), std::optional<int>(0));
    EXPECT_EQ(test::ReadFile(autoSave.resultsFile), results) << "nothing half-written at the end";

    ASSERT_TRUE(test::SendMainRequest("CLOSE"));
    EXPECT_TRUE(test::Eventually([] { return !test::MainInstanceRunning(); }, 20s));
}

// A run held in one-hour WAITs, its results saved automatically, ended from outside: the last save
// comes after both parts' stop lines.
TEST(AutomationProgramE2e, AStoppedRunsResultsFileEndsWithBothStopLines) {
    const std::pair<const char*, std::function<bool(pid_t)>> ways[] = {
        {"SIGTERM", [](pid_t pid) { return ::kill(pid, SIGTERM) == 0; }},
        {"stop request",
         [](pid_t) { return platform::InstanceSocket::SendRequest(kAutomationInstanceName, "STOP"); }},
    };
    for (const auto& [way, stop] : ways) {
        const int port = test::FreePort();
        ASSERT_GT(port, 0) << way;
        test::WriteMainSettings(port, 0x10003, std::string("ODV2Path=") + ONDARA_MAIN_PROGRAM_PATH + "\n");
        test::TempDir folder;
        const AutoSaveSettings autoSave = SavedEverySecond(folder.file("stopped_results.txt"));
        const std::string scenario = folder.file("stopped.scn");
        test::WriteFile(scenario,
                        test::FileBytes({test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 1, 0, 0)},
                                        {test::WaitLine(kReceiverPart, kWaitDuration, 0, 0, 0, 1, 0, 0)},
                                        autoSave));

        AutomationProcess tool({"-START:" + scenario});
        ASSERT_GT(tool.Pid(), 0) << way;
        // A periodic save shows both parts under way, in their WAITs.
        ASSERT_TRUE(test::Eventually(
            [&] {
                return Count(test::ReadFile(autoSave.resultsFile), "-- Starting scenario execution") == 2;
            },
            60s))
            << way << "\n"
            << test::ReadFile(autoSave.resultsFile);
        ASSERT_TRUE(stop(tool.Pid())) << way;
        if (std::string(way) == "SIGTERM") {
            EXPECT_EQ(tool.WaitExit(20s), std::optional<int>(0)) << way;
        } else {
            // A stop request ends the run, then closes the main program.
            EXPECT_TRUE(test::Eventually([] { return !test::MainInstanceRunning(); }, 20s)) << way;
        }
        // The tool asked to stop goes on running: its last save may come after the main program
        // has gone (or never started), on a busy machine seconds later.
        const std::regex senderEnd(
            R"(\tWAIT: Wait aborted\r\n[0-9/:. ]+\t-- The scenario for the Sender Part is stopped\r\n)");
        const std::string receiverEnd = "\t-- The scenario for the Receiver Part is stopped\r\n";
        std::string results;
        test::Eventually(
            [&] {
                results = test::ReadFile(autoSave.resultsFile);
                return std::regex_search(results, senderEnd) && results.ends_with(receiverEnd);
            },
            60s);
        EXPECT_TRUE(std::regex_search(results, senderEnd)) << way << "\n" << results;
        EXPECT_TRUE(results.ends_with(receiverEnd)) << way << "\n" << results;

        if (tool.Running()) {
            ASSERT_EQ(::kill(tool.Pid(), SIGTERM), 0) << way;
            EXPECT_EQ(tool.WaitExit(20s), std::optional<int>(0)) << way;
        }
        if (test::MainInstanceRunning()) {
            ASSERT_TRUE(test::SendMainRequest("CLOSE")) << way;
            EXPECT_TRUE(test::Eventually([] { return !test::MainInstanceRunning(); }, 20s)) << way;
        }
    }
}

// Both settings files of the tool damaged the same way: a FIFO, a link to /dev/zero, a 2 GB sparse
// file. The tool starts in bounded time and memory, ends on a termination signal, and leaves
// each file as it was.
TEST(AutomationProgramE2e, StartsAndEndsWhateverItsSettingsFilesAre) {
    if (::geteuid() == 0) {
        ASSERT_EQ(test::EnterPrivateNetwork(), ""); // the default ports, once the settings are gone
    }
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Corvane";
    std::filesystem::create_directories(folder);
    const std::vector<std::string> files = {folder + "/OndaraV2Darivovi.ini", folder + "/Automaton.ini"};
    const std::pair<const char*, std::function<void(const std::string&)>> cases[] = {
        {"fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"link to /dev/zero",
         [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }},
        {"2 GB sparse file",
         [](const std::string& path) {
             test::WriteFile(path, "[Settings]\nRPCPort=1\n");
             ASSERT_EQ(::truncate(path.c_str(), 2LL * 1024 * 1024 * 1024), 0);
         }},
    };
    for (const auto& [what, make] : cases) {
        std::vector<struct stat> before(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::filesystem::remove(files[i]);
            make(files[i]);
            ASSERT_EQ(::lstat(files[i].c_str(), &before[i]), 0) << what;
        }
        AutomationProcess tool({});
        ASSERT_GT(tool.Pid(), 0);
        EXPECT_TRUE(test::Eventually(
            [&] { return platform::InstanceSocket::IsRunning(kAutomationInstanceName) || !tool.Running(); },
            30s))
            << what;
        EXPECT_TRUE(tool.Running()) << what;
        std::ifstream status("/proc/" + std::to_string(tool.Pid()) + "/status");
        std::string line;
        long residentKb = -1;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                residentKb = std::stol(line.substr(6));
            }
        }
        EXPECT_GT(residentKb, 0) << what;
        EXPECT_LT(residentKb, 400 * 1024) << what;
        ASSERT_EQ(::kill(tool.Pid(), SIGTERM), 0);
        EXPECT_EQ(tool.WaitExit(20s), std::optional<int>(0)) << what;
        // The tool may have started the main program beside it.
        if (test::MainInstanceRunning()) {
            test::SendMainRequest("CLOSE");
            EXPECT_TRUE(test::Eventually([] { return !test::MainInstanceRunning(); }, 20s));
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            struct stat after {};
            ASSERT_EQ(::lstat(files[i].c_str(), &after), 0) << what;
            EXPECT_EQ(after.st_mode, before[i].st_mode) << what << " " << files[i];
            EXPECT_EQ(after.st_size, before[i].st_size) << what << " " << files[i];
            EXPECT_EQ(after.st_ino, before[i].st_ino) << what << " " << files[i];
        }
    }
}

// The tool's own trace, as its settings name it: below the public-share folder for this system.
std::string ToolTracePath() {
    return PublicShareFolder() + "/Corvane/Ondara V2/Ondara V2 Files/tool_trace.log";
}

// A main program that takes the tool's connections and never answers them (another process holds
// its port, or it is stopped), or one whose answers never end (its port held by a process that
// streams empty answer fragments without the last flag): the tool, with or without a scenario to
// start, goes on taking events (a SIGTERM closes it), its exit waits 5 s at most, and its trace
// says why it gave up.
TEST(AutomationProgramE2e, AMainProgramThatDoesNotAnswerHoldsNeitherTheWindowNorTheExit) {
    enum class Peer { kSilent, kStopped, kEndless };
    struct Way {
        const char* name;
        Peer peer;
        bool startScenario;
        // The call that gives up while the tool runs, and at its exit.
        const char* running;
        const char* atExit;
        // The run ends: the program on the port does not answer as the main program does.
        bool runEnds = false;
    };
    const Way ways[] = {
        {"port held by a silent process", Peer::kSilent, false, "RegisterAutomationWindow",
         "RegisterAutomationWindow"},
        {"main program stopped", Peer::kStopped, false, nullptr, "RegisterAutomationWindow"},
        {"answers without end", Peer::kEndless, false, "RegisterAutomationWindow",
         "RegisterAutomationWindow"},
        {"answers without end, a scenario to start", Peer::kEndless, true, "VersionOfODV2", nullptr, true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Either the main program, stopped once the tool runs, or its marker held here (the tool
        // then takes it for running) and its port held by a process that never answers, or
        // whose answers never end.
        std::optional<test::MainProgramProcess> program;
        std::optional<test::EndlessAnswerPeer> endless;
        platform::InstanceSocket marker;
        int silent = -1;
        int port = way.peer == Peer::kEndless ? endless.emplace().Port() : test::FreePort();
        ASSERT_GT(port, 0);
        std::filesystem::create_directories(std::filesystem::path(ToolTracePath()).parent_path());
        std::filesystem::remove(ToolTracePath());
        test::WriteMainSettings(port, 0x10003,
                                std::string("ODV2Path=") + ONDARA_MAIN_PROGRAM_PATH +
                                    "\nAutomatonDebugLevel=65537\nAutomatonDebugFileName=tool_trace.log\n");
        const std::string why =
            way.peer == Peer::kEndless
                ? "the answer of Ondara V2 on port " + std::to_string(port) + " did not end within "
                : "Ondara V2 did not answer on port " + std::to_string(port) + " within 5 s";
        const auto traced = [&](const char* call, const std::string& suffix) {
            return test::ReadFile(ToolTracePath()).find(std::string(call) + " failed: " + why + suffix) !=
                   std::string::npos;
        };
        if (way.peer == Peer::kStopped) {
            program.emplace(std::vector<std::string>{});
            ASSERT_GT(program->Pid(), 0);
            ASSERT_TRUE(test::Eventually([&] { return MainProgramAnswers(port); }, 30s));
        } else {
            ASSERT_EQ(marker.ClaimMarker(
                          kMainProgramInstanceName, [](const std::string&, pid_t) {},
                          [](const std::string&, pid_t) {}, ::getuid()),
                      platform::InstanceSocket::Claim::kClaimed);
            if (way.peer == Peer::kSilent) {
                silent = test::HoldPort(port);
                ASSERT_GE(silent, 0);
            }
        }

        test::TempDir folder;
        const std::string scenario = folder.file("held.scn");
        test::WriteFile(scenario,
                        test::FileBytes({test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 0, 0, 1)},
                                        {Record(kReceiverPart, kReceiverCommentType, "nothing")}));
        AutomationProcess tool(way.startScenario ? std::vector<std::string>{"-START:" + scenario}
                                                 : std::vector<std::string>{});
        ASSERT_GT(tool.Pid(), 0);
        ASSERT_TRUE(test::Eventually(
            [] { return platform::InstanceSocket::IsRunning(kAutomationInstanceName); }, 30s));
        if (way.peer == Peer::kStopped) {
            ASSERT_EQ(::kill(program->Pid(), SIGSTOP), 0);
        }
        if (way.running != nullptr) {
            // The run's check on the GUI thread, or the watch registering the tool's window on a
            // thread of its own, gives up past the bound.
            EXPECT_TRUE(test::Eventually([&] { return traced(way.running, ""); }, 60s))
                << test::ReadFile(ToolTracePath());
        }
        if (way.runEnds) {
            // Not the 300 s of a main program still starting: about 10 s of such answers.
            EXPECT_TRUE(test::Eventually(
                [&] {
                    return Count(test::ReadFile(ToolTracePath()),
                                 "The program on port " + std::to_string(port) +
                                     " does not answer as Ondara V2 does: the run ends") == 1;
                },
                90s))
                << test::ReadFile(ToolTracePath());
        }
        ASSERT_EQ(::kill(tool.Pid(), SIGTERM), 0);
        // One bound and the process's own end, with room for a slow machine.
        EXPECT_EQ(tool.WaitExit(15s), std::optional<int>(0));
        if (way.atExit != nullptr) {
            // A silent main program holds the exit's call to the tool's end; an endless answer
            // ends it then or at its size cap.
            EXPECT_TRUE(traced(way.atExit, way.peer == Peer::kEndless ? "" : " of the tool's end"))
                << test::ReadFile(ToolTracePath());
        }

        if (way.peer == Peer::kStopped) {
            ASSERT_EQ(::kill(program->Pid(), SIGCONT), 0);
            ASSERT_TRUE(test::SendMainRequest("CLOSE"));
            EXPECT_EQ(program->WaitExit(20s), std::optional<int>(0));
        } else if (silent >= 0) {
            ::close(silent);
        }
    }
}

} // namespace
} // namespace ondara
