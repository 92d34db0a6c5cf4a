// The programs of build/bin on a private X display, used the way a user uses them: every action
// is a key press, a click or typed text sent through the X server, and every check looks at what
// the programs leave outside themselves (files, the loopback traffic, processes, window titles).

#include "automation/engine/command_record.h"
#include "automation/engine/local_commands.h"
#include "automation/engine/scenario_file.h"
#include "automation_interface/command_message.h"
#include "common/text_field.h"
#include "main_program/core/context_file.h"
#include "main_program/core/context_image.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/support/quiet_context.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/x11/display_program.h"
#include "tests/x11/display_watch.h"
#include "tests/x11/program_home.h"
#include "tests/x11/x11_session.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <pwd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;
using test::DisplayProgram;
using test::kMainTitle;
using test::kQuestionTitle;
using test::kToolTitle;
using test::ProgramHome;
using test::WindowId;

constexpr char kScenarioTitle[] = "Ondara V2 Vareveze - The Automation Tool is executing a scenario";
// An unprivileged account for the run that must lack what root has (nobody:nogroup).
constexpr uid_t kUnprivilegedUser = 65534;

// The bytes the loopback interface of the program's network carried so far.
std::uint64_t LoopbackBytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/net/dev");
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && line.substr(0, colon).find("lo") != std::string::npos &&
            line.substr(0, colon).find_first_not_of(" lo") == std::string::npos) {
            std::istringstream fields(line.substr(colon + 1));
            std::uint64_t bytes = 0;
            fields >> bytes;
            return bytes;
        }
    }
    return 0;
}

std::string ReadIfExists(const std::string& path) {
    return std::filesystem::exists(path) ? test::ReadFile(path) : std::string();
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class ProgramsOnDisplay : public testing::Test {
protected:
    void SetUp() override {
        // The programs bind fixed ports (2009, 2500) in the wizard's set-up and the default context:
        // as root the test and everything it starts get a network of their own.
        privateNetwork = test::EnterPrivateNetwork().empty();
        display = std::make_unique<test::XvfbDisplay>();
        if (display->Name().empty()) {
            GTEST_SKIP() << display->Error();
        }
        if (display->Run({"xdotool", "getmouselocation"}).status != 0) {
            GTEST_SKIP() << "xdotool cannot run on the display (scripts/deps.sh installs it)";
        }
        test::AdoptOrphans();
        rpcPort = test::FreePort();
        ASSERT_GT(rpcPort, 0);
    }

    void TearDown() override {
        if (display && HasFailure()) {
            display->ReportPictures(testing::UnitTest::GetInstance()->current_test_info()->name());
            if (const std::string trace = home ? ReadIfExists(home->Trace()) : std::string();
                !trace.empty()) {
                std::cerr << "Trace:\n" << trace << "\n";
            }
        }
        programs.clear();
        if (display) {
            test::EndChildren(display->OwnPids());
        }
        display.reset();
    }

    // mainProgram: where the tool finds OndaraV2.
    void MakeHome(std::optional<uid_t> user = std::nullopt,
                  std::string mainProgram = ONDARA_MAIN_PROGRAM_PATH) {
        home = std::make_unique<ProgramHome>(user);
        programUser = user;
        if (mainProgram.empty()) {
            mainProgram = home->CopyProgram(ONDARA_MAIN_PROGRAM_PATH);
            home->CopyProgram(ONDARA_LAUNCHER_PATH);
        }
        mainProgramPath = mainProgram;
        home->Write(home->Profile(), "[Settings]\nRPCPort=" + std::to_string(rpcPort) +
                                         "\nDebugLevel=1\nDebugFileName=" + home->Trace() +
                                         "\nODV2Path=" + mainProgram + "\n");
    }

    DisplayProgram& Start(const std::string& path, const std::vector<std::string>& arguments,
                          const std::string& searchPath = "/usr/bin:/bin") {
        test::ProgramOptions options;
        options.environment = home->Environment(searchPath);
        options.user = programUser;
        options.usrBin = usrBin ? &*usrBin : nullptr;
        programs.push_back(std::make_unique<DisplayProgram>(path, arguments, display->Name(), options));
        EXPECT_GT(programs.back()->Pid(), 0);
        return *programs.back();
    }

    WindowId WaitWindow(const std::string& title, const std::set<WindowId>& except = {}) {
        const std::optional<WindowId> id = display->WaitFor(title, except, 120s);
        EXPECT_TRUE(id.has_value()) << "no window \"" << title << "\" showed";
        return id.value_or(0);
    }

    // A window that was not there before, whatever its title (a dialog, a question).
    WindowId WaitNewWindow(const std::set<WindowId>& before) {
        const std::optional<WindowId> found = display->WaitNewWindow(before);
        EXPECT_TRUE(found.has_value()) << "no new window showed";
        return found.value_or(0);
    }

    std::set<WindowId> Titled() const { return display->TitledWindows(); }

    // Clicks a caption the window shows in dark ink within `region` (relative parts of the window);
    // waits until it shows (a disabled control draws its caption grey, so this also waits for it to
    // be enabled).
    bool ClickCaption(WindowId window, const std::string& caption, QRectF region,
                      const QFont& font = test::DefaultProgramFont()) {
        const std::optional<QPoint> at =
            display->WaitForText(window, QString::fromStdString(caption), font, region);
        EXPECT_TRUE(at.has_value()) << "\"" << caption << "\" is not shown enabled";
        return at && display->Click(window, *at);
    }

    // Chooses a File menu command by its mnemonic, types the path into the file dialog it opens
    // (Qt's own dialog on a bare X server: the name field has the focus) and accepts it.
    void FileDialogCommand(WindowId window, const std::string& command, const std::string& path) {
        const std::set<WindowId> before = Titled();
        ASSERT_TRUE(display->OpenMenu(window, "alt+f"));
        ASSERT_TRUE(display->KeysHere({command}));
        const WindowId dialog = WaitNewWindow(before);
        ASSERT_NE(dialog, 0u);
        ASSERT_TRUE(display->Keys(dialog, {"ctrl+a"}));
        ASSERT_TRUE(display->Type(dialog, path));
        ASSERT_TRUE(display->Keys(dialog, {"Return"}));
        ASSERT_TRUE(display->WaitUnmapped(dialog, 60s)) << "the file dialog stayed open";
    }

    // File > Exit; each question the program asks on the way is answered Yes and counted in
    // `questions`. The exit status.
    std::optional<int> ExitAnsweringQuestions(DisplayProgram& program, WindowId main, int& questions) {
        questions = 0;
        std::set<WindowId> known = Titled();
        if (!display->OpenMenu(main, "alt+f") || !display->KeysHere({"x"})) {
            ADD_FAILURE() << "the File menu did not open";
            return std::nullopt;
        }
        const auto end = std::chrono::steady_clock::now() + 120s;
        while (program.Running() && std::chrono::steady_clock::now() < end) {
            for (const test::XWindow& window : display->Windows()) {
                if (known.insert(window.id).second) {
                    EXPECT_EQ(window.title, kMainTitle);
                    display->Keys(window.id, {"alt+y"});
                    ++questions;
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        return program.WaitExit(10s);
    }

    // The loopback carries the traffic of the program's rows: at least `bytes` more within the bound.
    bool TrafficFlows(pid_t pid, std::uint64_t bytes) {
        const std::uint64_t start = LoopbackBytes(pid);
        return test::Eventually([&] { return LoopbackBytes(pid) >= start + bytes; }, 60s);
    }

    // Nothing more than a trickle over two seconds (only checkable in a network of the test's own).
    bool TrafficStopped(pid_t pid) {
        return test::Eventually(
            [&] {
                const std::uint64_t before = LoopbackBytes(pid);
                std::this_thread::sleep_for(2s);
                return LoopbackBytes(pid) < before + 2000;
            },
            60s);
    }

    bool privateNetwork = false;
    int rpcPort = 0;
    std::unique_ptr<test::XvfbDisplay> display;
    std::unique_ptr<ProgramHome> home;
    std::optional<uid_t> programUser;
    // The /usr/bin of the programs started, when not the machine's.
    std::optional<test::OwnUsrBin> usrBin;
    std::string mainProgramPath;
    std::vector<std::unique_ptr<DisplayProgram>> programs;
};

// Regions of a window, as parts of its size: the main window's status strip (the main Start and
// Stop buttons, below the rows' own buttons), a dialog's button row, the tool's time bar.
const QRectF kBottomRight(0.75, 0.85, 0.25, 0.15);
const QRectF kButtonRow(0.0, 0.88, 1.0, 0.12);
const QRectF kTopLeft(0.0, 0.0, 0.4, 0.2);

TEST_F(ProgramsOnDisplay, WizardTrafficThenSaveAsAndTrafficAgainFromTheSavedContext) {
    MakeHome();
    const std::string contextPath = home->File("first-test.ctx");
    {
        DisplayProgram& program = Start(ONDARA_MAIN_PROGRAM_PATH, {});
        const WindowId main = WaitWindow(kMainTitle);
        // The first start opens the wizard: don't show it again, yes, one PC, generate traffic.
        const WindowId opening = WaitWindow(kQuestionTitle);
        ASSERT_NE(opening, 0u);
        ASSERT_TRUE(display->Keys(opening, {"space", "Return"}));
        EXPECT_TRUE(test::Eventually(
            [&] { return ReadIfExists(home->Profile()).find("StartingMode=1") != std::string::npos; }, 30s));
        const WindowId step1 = WaitWindow(std::string(kQuestionTitle) + " - Step 1/3");
        ASSERT_NE(step1, 0u);
        ASSERT_TRUE(display->Keys(step1, {"Return"}));
        const WindowId step3 = WaitWindow(std::string(kQuestionTitle) + " - Step 3/3");
        ASSERT_NE(step3, 0u);
        ASSERT_TRUE(ClickCaption(step3, "Generate Traffic", kButtonRow, test::DialogFont()));
        ASSERT_TRUE(display->WaitUnmapped(step3));
        // One TCP and one UDP row from the sender to the receiver of this program.
        EXPECT_TRUE(TrafficFlows(program.Pid(), 40000)) << "no traffic on the loopback";

        ASSERT_TRUE(ClickCaption(main, "Stop Sender", kBottomRight));
        if (privateNetwork) {
            EXPECT_TRUE(TrafficStopped(program.Pid())) << "the traffic went on after Stop";
        }
        FileDialogCommand(main, "a", contextPath);
        EXPECT_NE(WaitWindow(std::string(kMainTitle) + " - " + contextPath), 0u);
        ASSERT_TRUE(std::filesystem::exists(contextPath));
        auto saved = std::make_unique<ContextImage>();
        ASSERT_EQ(LoadContext(contextPath, *saved, 0).error, ContextLoadError::None);
        EXPECT_EQ(TextOf(saved->SenderCnx[0].address), "127.0.0.1");

        // Nothing runs and nothing changed since the save: the program ends without a question.
        ASSERT_TRUE(display->OpenMenu(main, "alt+f"));
        ASSERT_TRUE(display->KeysHere({"x"}));
        EXPECT_EQ(program.WaitExit(60s), std::optional<int>(0));
        EXPECT_EQ(Titled(), std::set<WindowId>{}) << "a window stayed open";
    }

    // Started again with the saved context: no wizard now, the main Start button starts the rows.
    DisplayProgram& program = Start(ONDARA_MAIN_PROGRAM_PATH, {"-CONTEXT:" + contextPath});
    const WindowId main = WaitWindow(std::string(kMainTitle) + " - " + contextPath);
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(ClickCaption(main, "Start Sender", kBottomRight));
    EXPECT_TRUE(TrafficFlows(program.Pid(), 40000)) << "no traffic after the main Start";
    EXPECT_FALSE(display->Find(kQuestionTitle).has_value());

    // File > Exit while the rows run: the program asks before it stops them; Yes closes it.
    int questions = 0;
    EXPECT_EQ(ExitAnsweringQuestions(program, main, questions), std::optional<int>(0));
    EXPECT_GE(questions, 1) << "closed with running rows and no question";
}

// No installer names the Automation Tool here: the menu looks for the one beside the program each
// time it opens (there was none yet when the program started) and starts it.
TEST_F(ProgramsOnDisplay, TheAutomationToolMenuStartsTheToolBesideTheProgram) {
    MakeHome();
    // Straight to the main window: the wizard is not what this looks at.
    home->Write(home->Profile(), ReadIfExists(home->Profile()) + "StartingMode=1\n");
    ASSERT_EQ(ReadIfExists(home->Profile()).find("AUTOMATONPATH"), std::string::npos);
    Start(home->CopyProgram(ONDARA_MAIN_PROGRAM_PATH), {});
    const WindowId main = WaitWindow(kMainTitle);
    ASSERT_NE(main, 0u);
    const std::string tool = home->CopyProgram(ONDARA_AUTOMATION_PATH);
    ASSERT_TRUE(display->OpenMenu(main, "alt+a"));
    ASSERT_TRUE(display->KeysHere({"o"}));
    EXPECT_NE(WaitWindow(kToolTitle), 0u) << "the tool beside the program did not start";
    EXPECT_EQ(test::ProcessesOf(tool).size(), 1u);
}

// Whether the window's menu opened with `chord` shows `item` enabled (in dark ink; part of its
// caption, clear of the mnemonic's underline): the menu is opened, looked at and closed again.
bool MenuItemEnabled(const test::XvfbDisplay& display, WindowId window, const char* chord, const char* item) {
    const std::set<WindowId> before = display.MappedWindows();
    if (!display.OpenMenu(window, chord)) {
        return false;
    }
    std::optional<WindowId> popup;
    for (const WindowId id : display.MappedWindows()) {
        if (before.count(id) == 0) {
            popup = id;
        }
    }
    // Drawn once it maps: a short bound is enough to tell a greyed item.
    const bool enabled =
        popup && test::Eventually(
                     [&] {
                         return test::FindText(display.CaptureShown(*popup), QLatin1String(item),
                                               test::DefaultProgramFont())
                             .has_value();
                     },
                     3s);
    display.KeysHere({"Escape"});
    if (popup) {
        display.WaitUnmapped(*popup);
    }
    return enabled;
}

// The same for the main window's "&Automation Tool" menu.
bool AutomationItemEnabled(const test::XvfbDisplay& display, WindowId main, const char* item) {
    return MenuItemEnabled(display, main, "alt+a", item);
}

// The tool's end is told to a main program that is stopped: its clearing call times out and is
// lost. Once continued, the main program knows the tool has ended all the same, and its menu opens
// the tool again at once.
TEST_F(ProgramsOnDisplay, TheMenuOpensTheToolAgainAfterItEndedWhileTheProgramWasStopped) {
    MakeHome();
    home->Write(home->Profile(), ReadIfExists(home->Profile()) + "StartingMode=1\n");
    DisplayProgram& program = Start(home->CopyProgram(ONDARA_MAIN_PROGRAM_PATH), {});
    const WindowId main = WaitWindow(kMainTitle);
    ASSERT_NE(main, 0u);
    const std::string tool = home->CopyProgram(ONDARA_AUTOMATION_PATH);
    ASSERT_TRUE(display->OpenMenu(main, "alt+a"));
    ASSERT_TRUE(display->KeysHere({"o"}));
    const WindowId first = WaitWindow(kToolTitle);
    ASSERT_NE(first, 0u);
    // Registered: Close is offered.
    ASSERT_TRUE(test::Eventually(
        [&] { return AutomationItemEnabled(*display, main, "lose the Automation Tool"); }, 60s))
        << "the tool never registered its window";

    test::HeldProcess held(program.Pid());
    ASSERT_TRUE(held.Holds());
    const std::set<WindowId> before = Titled();
    ASSERT_TRUE(display->OpenMenu(first, "alt+f"));
    ASSERT_TRUE(display->KeysHere({"x"}));
    // "Are you sure ...": Yes.
    const WindowId question = WaitNewWindow(before);
    ASSERT_NE(question, 0u);
    ASSERT_TRUE(display->Keys(question, {"alt+y"}));
    ASSERT_TRUE(test::Eventually([&] { return test::ProcessesOf(tool).empty(); }, 60s))
        << "the tool did not end";
    ASSERT_TRUE(display->WaitUnmapped(first));
    held.LetGo();

    ASSERT_TRUE(display->OpenMenu(main, "alt+a"));
    ASSERT_TRUE(display->KeysHere({"o"}));
    // The first tool's window is gone with it (its id may come again: the server reuses it).
    EXPECT_NE(WaitWindow(kToolTitle), 0u) << "Open the Automation Tool stayed greyed";
    EXPECT_EQ(test::ProcessesOf(tool).size(), 1u);
}

// A scenario whose receiver part drives the main program's receiver and whose sender part
// waits, with its results saved into one file at the end of the run.
void WriteScenario(const ProgramHome& home, const std::string& path, const std::string& results) {
    AutoSaveSettings autoSave;
    autoSave.on = true;
    autoSave.period = 60;
    autoSave.oneFile = true;
    autoSave.resultsFile = results;
    const CommandRecord senderWait = test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 0, 0, 4);
    const CommandRecord start = test::Record(kReceiverPart, kReceiverStart);
    const CommandRecord receiverWait = test::WaitLine(kReceiverPart, kWaitDuration, 0, 0, 0, 0, 0, 3);
    const CommandRecord stop = test::Record(kReceiverPart, kReceiverStop);
    ScenarioFileError error;
    ASSERT_TRUE(WriteScenarioFile(path, autoSave, {&senderWait}, {&start, &receiverWait, &stop}, error))
        << error.text;
    home.Own(path);
}

// The Automation Tool opens the scenario from its File menu and runs it with F5: it starts
// OndaraV2 (through the launcher when it would lack what elevation gives), which shows its
// scenario pages for the run and its own pages again after it; every line of both parts is
// executed and the results file holds them.
class AutomationOnDisplay : public ProgramsOnDisplay {
protected:
    // The windows shown just before Run.
    std::set<WindowId> OpenAndRun(pid_t tool) {
        scenario = home->File("loopback.scn");
        results = home->File("results.txt");
        WriteScenario(*home, scenario, results);
        frame = WaitWindow(kToolTitle);
        FileDialogCommand(frame, "o", scenario);
        EXPECT_EQ(::kill(tool, 0), 0) << "the tool ended";
        // Run is offered in the execution mode, which the time bar's button switches on.
        EXPECT_TRUE(ClickCaption(frame, "Exec Mode", kTopLeft, test::DialogFont()));
        const std::set<WindowId> before = Titled();
        EXPECT_TRUE(display->Keys(frame, {"F5"}));
        return before;
    }

    // `title`: the main program's own, which its window shows again after the run.
    void ExpectRunShownAndDone(const std::string& title = kMainTitle) {
        const WindowId main = WaitWindow(kScenarioTitle);
        ASSERT_NE(main, 0u) << "the main program showed no scenario run";
        // The title goes back once the tool leaves scenario mode; the results are saved then.
        EXPECT_TRUE(test::Eventually([&] { return display->TitleOf(main) == title; }, 120s))
            << "still \"" << display->TitleOf(main) << "\"";
        std::string text;
        EXPECT_TRUE(test::Eventually(
            [&] {
                text = ReadIfExists(results);
                return text.find("STOP RECEIVER") != std::string::npos;
            },
            60s))
            << text;
        EXPECT_EQ(Count(text, "-- Starting scenario execution"), 2u) << text;
        EXPECT_EQ(Count(text, "WAIT: Instruction executed"), 2u) << text;
        for (const char* line : {"-- Sender Part Execution Results", "-- Receiver Part Execution Results",
                                 "START RECEIVER: Command successful", "STOP RECEIVER: Command successful"}) {
            EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
        }
        EXPECT_EQ(text.find("Error"), std::string::npos) << text;
        EXPECT_FALSE(display->Find(kScenarioTitle).has_value());
    }

    // The tool is given a copy of the program and its launcher, without the capabilities a build
    // as root grants the program file; as root it runs as an unprivileged user, since root has
    // every capability. Its /usr/bin/pkexec records the arguments it was given.
    void PrepareElevation() {
        MakeHome(::geteuid() == 0 ? std::optional<uid_t>(kUnprivilegedUser) : std::nullopt, "");
        pkexecArguments = home->File("pkexec-arguments");
        const std::string pkexec = home->File("pkexec");
        home->Write(pkexec,
                    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + pkexecArguments +
                        ".tmp'\nmv '" + pkexecArguments + ".tmp' '" + pkexecArguments + "'\nexec \"$@\"\n",
                    true);
        usrBin.emplace(home->File("usr-bin"));
        if (const std::string refusal = usrBin->Refusal(); !refusal.empty()) {
            GTEST_SKIP() << refusal;
        }
        ASSERT_TRUE(usrBin->Put("pkexec", pkexec, 0755));
    }

    void ExpectStartedThroughPkexec() {
        std::vector<std::string> got;
        {
            std::istringstream lines(ReadIfExists(pkexecArguments));
            for (std::string line; std::getline(lines, line);) {
                got.push_back(line);
            }
        }
        ASSERT_GE(got.size(), 6u) << "pkexec was not run";
        EXPECT_EQ(
            std::vector<std::string>(got.begin(), got.begin() + 4),
            (std::vector<std::string>{"/usr/bin/env", "-C",
                                      std::filesystem::path(mainProgramPath).parent_path().string(), "--"}));
        EXPECT_EQ(got[got.size() - 2], "./OndaraV2");
        EXPECT_EQ(got.back(), "-FROMAUTOMATION");
        EXPECT_NE(std::find(got.begin(), got.end(), "DISPLAY=" + display->Name()), got.end());
        // The launcher waits for the program it started.
        const std::string launcher = std::filesystem::path(mainProgramPath).parent_path() / "ElevateOndaraV2";
        EXPECT_EQ(test::ProcessesOf(launcher).size(), 1u);
        EXPECT_EQ(test::ProcessesOf(mainProgramPath).size(), 1u);
    }

    std::string scenario;
    std::string results;
    std::string pkexecArguments;
    WindowId frame = 0;
};

TEST_F(AutomationOnDisplay, RunsAScenarioOpenedFromTheFileMenuInTheMainProgramItStarts) {
    MakeHome();
    DisplayProgram& tool = Start(ONDARA_AUTOMATION_PATH, {});
    OpenAndRun(tool.Pid());
    ExpectRunShownAndDone();
    // The tool started the program beside the path it was given, and it still runs after the run.
    EXPECT_EQ(test::ProcessesOf(ONDARA_MAIN_PROGRAM_PATH).size(), 1u);
    EXPECT_TRUE(test::ProcessesOf(ONDARA_LAUNCHER_PATH).empty());
}

// A tool killed during its run leaves no scenario mode behind: the main program's own title comes
// back within seconds, and the program goes on.
TEST_F(AutomationOnDisplay, TheMainProgramLeavesScenarioModeWhenTheToolIsKilledDuringItsRun) {
    MakeHome();
    DisplayProgram& tool = Start(ONDARA_AUTOMATION_PATH, {});
    OpenAndRun(tool.Pid());
    const WindowId main = WaitWindow(kScenarioTitle);
    ASSERT_NE(main, 0u) << "the main program showed no scenario run";
    ASSERT_EQ(::kill(tool.Pid(), SIGKILL), 0);
    EXPECT_TRUE(tool.WaitExit(30s).has_value());
    EXPECT_TRUE(test::Eventually([&] { return display->TitleOf(main) == kMainTitle; }, 30s))
        << "still \"" << display->TitleOf(main) << "\"";
    EXPECT_EQ(test::ProcessesOf(ONDARA_MAIN_PROGRAM_PATH).size(), 1u);
}

TEST_F(AutomationOnDisplay, StartsTheMainProgramThroughTheLauncherWhenItWouldLackRawSockets) {
    ASSERT_NO_FATAL_FAILURE(PrepareElevation());
    if (IsSkipped()) {
        return;
    }
    // The user may not reach the build tree (a clone in root's home): the tool is copied too.
    DisplayProgram& tool =
        Start(home->CopyProgram(ONDARA_AUTOMATION_PATH), {}, home->Bin() + ":/usr/bin:/bin");
    // The question about elevation: Yes.
    const WindowId question = WaitNewWindow(OpenAndRun(tool.Pid()));
    ASSERT_NE(question, 0u) << "no elevation question";
    EXPECT_EQ(display->TitleOf(question), kToolTitle);
    ASSERT_TRUE(display->Keys(question, {"alt+y"}));
    ExpectRunShownAndDone();
    ExpectStartedThroughPkexec();
}

// The raw sockets of the process's network, as /proc lists them: each line's local "port" is its
// protocol, beside its owner's uid.
std::vector<std::pair<unsigned, long>> RawSockets(pid_t pid) {
    std::vector<std::pair<unsigned, long>> sockets;
    std::ifstream in("/proc/" + std::to_string(pid) + "/net/raw");
    std::string line;
    std::getline(in, line); // the titles
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        long uid = -1;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid;
        const std::size_t colon = local.find(':');
        if (colon != std::string::npos && uid >= 0) {
            sockets.emplace_back(std::stoul(local.substr(colon + 1), nullptr, 16), uid);
        }
    }
    return sockets;
}

std::string RawSocketsText(const std::vector<std::pair<unsigned, long>>& sockets) {
    std::string text = sockets.empty() ? "none" : "";
    for (const auto& [protocol, uid] : sockets) {
        text += std::to_string(protocol) + "/" + std::to_string(uid) + " ";
    }
    return text;
}

// "" when every thread of `pid` is `user` in every uid and gid field with exactly `capabilities`
// (effective and permitted), the bounding set `bounding` and nothing inheritable or ambient; else
// what is wrong.
std::string IdentityFaults(pid_t pid, uid_t user, std::uint64_t capabilities, std::uint64_t bounding) {
    const long group = ::getpwuid(user)->pw_gid;
    const std::vector<test::ThreadIdentity> threads = test::ThreadIdentities(pid);
    std::string faults = threads.empty() ? "no thread" : "";
    for (const test::ThreadIdentity& t : threads) {
        if (t.uid != std::vector<long>(4, user) || t.gid != std::vector<long>(4, group) ||
            t.groups != std::vector<long>{group} || t.capEff != capabilities || t.capPrm != capabilities ||
            t.capBnd != bounding || t.capInh != 0 || t.capAmb != 0) {
            faults += "thread " + std::to_string(t.tid) + " uid " + std::to_string(t.uid[0]) + "/" +
                      std::to_string(t.uid[1]) + " caps " + std::to_string(t.capEff) + " bounding " +
                      std::to_string(t.capBnd) + "; ";
        }
    }
    return faults;
}

// The main program started elevated for a user is that user on every thread with no capability; its
// two network rights are its helper's, and still serve it: raw ICMP and the RPC on its default port
// 1003, over which the tool it starts drives it. What it starts, from its menu (the tool) or through
// a library that starts a program by itself (the session bus launcher), is the user
// with no right at all, and with the system's bounding set, so it may ask for elevation again. Its
// menu raises and closes the tool it started, whose instance socket serves the user alone.
TEST_F(AutomationOnDisplay, AnElevatedProgramIsItsUserWithItsNetworkRightsInItsHelper) {
    if (::geteuid() != 0 || !privateNetwork) {
        GTEST_SKIP()
            << "an elevated start on the default RPC port needs root and a network of the test's own";
    }
    // Which window is on top and active is the window manager's to say.
    display =
        std::make_unique<test::XvfbDisplay>(test::DisplaySetup{1600, 1200, test::WindowManager::OfTheRun});
    if (display->Name().empty()) {
        GTEST_SKIP() << display->Error();
    }
    MakeHome(kUnprivilegedUser, "");
    std::string profile = ReadIfExists(home->Profile());
    const std::string ourPort = "RPCPort=" + std::to_string(rpcPort) + "\n";
    profile.replace(profile.find(ourPort), ourPort.size(), "RPCPort=1003\n");
    home->Write(home->Profile(), profile + "StartingMode=1\n");
    // libdbus runs its launcher from its own folder (/usr/bin) and only where that is missing the
    // one PATH finds: the stand-in takes the machine's place, whether the machine has one or not.
    usrBin.emplace(home->File("usr-bin"));
    if (const std::string refusal = usrBin->Refusal(); !refusal.empty()) {
        GTEST_SKIP() << refusal;
    }
    const std::string launched = home->File("dbus-launch-status");
    const std::string busLauncher = home->File("dbus-launch");
    home->Write(busLauncher,
                "#!/bin/sh\ncat /proc/$$/status > '" + launched + ".tmp'\nmv '" + launched + ".tmp' '" +
                    launched + "'\nexit 1\n",
                true);
    ASSERT_TRUE(usrBin->Put("dbus-launch", busLauncher, 0755));
    // One ICMP row to this machine, started with the program, that sends until it is stopped: its
    // raw socket and traffic last until the test has seen them, however late under load.
    auto image = test::QuietContext();
    CnxParameters& ping = image->SenderCnx[0];
    CopyText(ping.address, "127.0.0.1");
    ping.ipVersion = kIpVersion4;
    ping.protocol = kProtocolIcmp;
    test::PacketsGenerator(ping, 200, 10);
    const std::string context = home->File("ping.ctx");
    ASSERT_TRUE(SaveContextFile(context, *image));
    home->Own(context);

    // As the launcher's pkexec starts it: root, for the user, with no session bus named.
    test::ProgramOptions options;
    options.environment = home->Environment(home->Bin() + ":/usr/bin:/bin");
    options.environment.push_back("PKEXEC_UID=" + std::to_string(kUnprivilegedUser));
    options.busAutolaunch = true;
    options.usrBin = &*usrBin;
    // The folder the launcher was started from, a folder of the user's.
    const std::string usersFolder = std::filesystem::path(home->File("x")).parent_path().string();
    options.environment.push_back("PWD=" + usersFolder);
    programs.push_back(std::make_unique<DisplayProgram>(
        mainProgramPath, std::vector<std::string>{"-CONTEXT:" + context, "-S01"}, display->Name(), options));
    const pid_t program = programs.back()->Pid();
    std::vector<std::pair<unsigned, long>> raw;
    // An elevated start with its helper may take long on a loaded machine: the window's bound.
    EXPECT_TRUE(test::Eventually(
        [&] {
            raw = RawSockets(program);
            return std::find(raw.begin(), raw.end(),
                             std::make_pair(1u, static_cast<long>(kUnprivilegedUser))) != raw.end();
        },
        120s))
        << "no raw ICMP socket of the user's; raw sockets (protocol/uid): " << RawSocketsText(raw);
    EXPECT_TRUE(TrafficFlows(program, 20000)) << "no ICMP traffic on the loopback";
    const WindowId main = WaitWindow(std::string(kMainTitle) + " - " + context);
    ASSERT_NE(main, 0u);
    constexpr std::uint64_t kNetworkRights = (1ull << CAP_NET_RAW) | (1ull << CAP_NET_BIND_SERVICE);
    const std::uint64_t systemBounding = test::ReadThreadIdentity("/proc/self/status")->capBnd;
    EXPECT_EQ(IdentityFaults(program, kUnprivilegedUser, 0, systemBounding), "");
    const std::vector<pid_t> helpers = test::ChildProcesses(program);
    ASSERT_EQ(helpers.size(), 1u);
    EXPECT_EQ(IdentityFaults(helpers[0], kUnprivilegedUser, kNetworkRights, kNetworkRights), "");
    // Stopped, as a scenario runs only once nothing else does.
    ASSERT_TRUE(ClickCaption(main, "Stop Sender", kBottomRight));
    EXPECT_TRUE(TrafficStopped(program)) << "the ICMP row went on after Stop";

    // What a library in it started by itself.
    ASSERT_TRUE(test::Eventually([&] { return std::filesystem::exists(launched); }, 60s))
        << "the session bus launcher was not started";
    const std::optional<test::ThreadIdentity> bus = test::ReadThreadIdentity(launched);
    ASSERT_TRUE(bus.has_value());
    const long user = kUnprivilegedUser;
    const long group = ::getpwuid(kUnprivilegedUser)->pw_gid;
    EXPECT_EQ(bus->uid, std::vector<long>(4, user));
    EXPECT_EQ(bus->gid, std::vector<long>(4, group));
    EXPECT_EQ(bus->groups, std::vector<long>{group});
    EXPECT_EQ(bus->capEff, 0u);
    EXPECT_EQ(bus->capPrm, 0u);
    EXPECT_EQ(bus->capBnd, systemBounding);

    // The tool, from the menu.
    const std::string tool = home->CopyProgram(ONDARA_AUTOMATION_PATH);
    ASSERT_TRUE(display->OpenMenu(main, "alt+a"));
    ASSERT_TRUE(display->KeysHere({"o"}));
    ASSERT_NE(WaitWindow(kToolTitle), 0u) << "the tool did not start";
    const std::vector<pid_t> tools = test::ProcessesOf(tool);
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(IdentityFaults(tools[0], kUnprivilegedUser, 0, systemBounding), "");
    // It works where the program does.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(tools[0]) + "/cwd").string(),
              usersFolder);

    OpenAndRun(tools[0]);
    ExpectRunShownAndDone(std::string(kMainTitle) + " - " + context);
    EXPECT_EQ(test::ProcessesOf(mainProgramPath).size(), 1u);

    // Raised from the main program's menu, over the main program that was active.
    ASSERT_TRUE(display->Focus(main));
    ASSERT_TRUE(test::Eventually([&] { return display->ActiveWindow() == main; }));
    ASSERT_TRUE(display->OpenMenu(main, "alt+a"));
    ASSERT_TRUE(display->KeysHere({"b"}));
    EXPECT_TRUE(test::Eventually([&] { return display->ActiveWindow() == frame; }))
        << "the tool was not brought to the top";

    // Closed from the main program's menu: the tool ends, whatever it asks on the way answered Yes.
    const std::set<WindowId> before = Titled();
    ASSERT_TRUE(display->Focus(main));
    ASSERT_TRUE(display->OpenMenu(main, "alt+a"));
    ASSERT_TRUE(display->KeysHere({"c"}));
    EXPECT_TRUE(test::Eventually(
        [&] {
            for (const WindowId window : Titled()) {
                if (!before.count(window)) {
                    display->Keys(window, {"alt+y"});
                }
            }
            return test::ProcessesOf(tool).empty();
        },
        60s))
        << "the tool was not closed";
    EXPECT_EQ(test::ProcessesOf(mainProgramPath).size(), 1u);
}

// A scheduled run is silent until it begins, yet a display is there to ask on: the same question.
TEST_F(AutomationOnDisplay, AScheduledRunAsksForElevationWhenADisplayIsThere) {
    ASSERT_NO_FATAL_FAILURE(PrepareElevation());
    if (IsSkipped()) {
        return;
    }
    scenario = home->File("scheduled.scn");
    results = home->File("results.txt");
    WriteScenario(*home, scenario, results);
    Start(home->CopyProgram(ONDARA_AUTOMATION_PATH), {"-START:" + scenario}, home->Bin() + ":/usr/bin:/bin");
    // The tool's frame and its question share the caption; the question is the smaller one.
    std::optional<WindowId> question;
    test::Eventually(
        [&] {
            std::vector<std::pair<qsizetype, WindowId>> shown;
            for (const test::XWindow& window : display->Windows()) {
                if (window.title == kToolTitle) {
                    const QImage image = display->Capture(window.id);
                    shown.emplace_back(image.width() * image.height(), window.id);
                }
            }
            if (shown.size() < 2) {
                return false;
            }
            question = std::min_element(shown.begin(), shown.end())->second;
            return true;
        },
        120s);
    ASSERT_TRUE(question.has_value()) << "no elevation question";
    ASSERT_TRUE(display->Keys(*question, {"alt+y"}));
    ExpectRunShownAndDone();
    ExpectStartedThroughPkexec();
}

// The desktop shown, and the one a window is on; -1 where the window manager does not say.
long ShownDesktop(const test::XvfbDisplay& display) {
    const test::ToolRun run = display.Run({"xdotool", "get_desktop"});
    return run.status == 0 && !run.out.empty() ? std::atol(run.out.c_str()) : -1;
}

long DesktopOf(const test::XvfbDisplay& display, WindowId window) {
    const test::ToolRun run = display.Run({"xdotool", "get_desktop_for_window", std::to_string(window)});
    return run.status == 0 && !run.out.empty() ? std::atol(run.out.c_str()) : -1;
}

// Each program's "bring to the top" reaches the other's window wherever the window manager keeps
// it: covered by the asking program's window, on the desktop not shown (which the window manager
// unmaps) or minimized. The window is shown on the desktop shown, on top, and active: on a window
// manager that prevents focus stealing too (the program asked had no input; the request carries
// the time of the user's keys in the other).
TEST_F(ProgramsOnDisplay, BringToTheTopReachesTheOtherProgramsWindowCoveredOnAnotherDesktopOrMinimized) {
    display =
        std::make_unique<test::XvfbDisplay>(test::DisplaySetup{1366, 768, test::WindowManager::OfTheRun});
    if (display->Name().empty()) {
        GTEST_SKIP() << display->Error();
    }
    ASSERT_EQ(display->Run({"xdotool", "set_num_desktops", "2"}).status, 0);
    ASSERT_TRUE(test::Eventually(
        [&] {
            return display->Run({"xdotool", "get_num_desktops"}).out.find('2') == 0;
        },
        30s));
    MakeHome();
    home->Write(home->Profile(), ReadIfExists(home->Profile()) + "StartingMode=1\n");
    Start(ONDARA_MAIN_PROGRAM_PATH, {});
    const WindowId main = WaitWindow(kMainTitle);
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(display->OpenMenu(main, "alt+a"));
    ASSERT_TRUE(display->KeysHere({"o"}));
    const WindowId tool = WaitWindow(kToolTitle);
    ASSERT_NE(tool, 0u);
    // The tool's "Ondara V2" menu is there with a scenario open.
    ASSERT_TRUE(display->Keys(tool, {"ctrl+n"}));
    // Each offers it once it knows the other's window.
    ASSERT_TRUE(test::Eventually(
        [&] { return AutomationItemEnabled(*display, main, "ring the Automation Tool to the Top"); }, 120s))
        << "the main program's Bring the Automation Tool to the Top stayed greyed";
    ASSERT_TRUE(
        test::Eventually([&] { return MenuItemEnabled(*display, tool, "alt+o", "ring to the top"); }, 120s))
        << "the tool's Bring to the top stayed greyed";
    test::DisplayWatch watch(display->Name());
    ASSERT_TRUE(watch.Connected());
    const auto OnTop = [&](WindowId window) {
        const std::vector<WindowId> order = display->ShownStackingOrder();
        return !order.empty() && order.back() == window;
    };

    enum class Away { Covered, OtherDesktop, Minimized };
    struct Case {
        const char* what;
        WindowId brought;
        WindowId from;
        const char* menu;
        Away away;
    };
    const Case cases[] = {
        {"the tool covered", tool, main, "alt+a", Away::Covered},
        {"the tool on the other desktop", tool, main, "alt+a", Away::OtherDesktop},
        {"the tool minimized", tool, main, "alt+a", Away::Minimized},
        {"the main program covered", main, tool, "alt+o", Away::Covered},
        {"the main program on the other desktop", main, tool, "alt+o", Away::OtherDesktop},
        {"the main program minimized", main, tool, "alt+o", Away::Minimized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        [&] {
            // Both on the first desktop, shown, the one to bring active last. The user goes to
            // that desktop first: mutter switches none for an activation without a time.
            ASSERT_EQ(display->Run({"xdotool", "set_desktop", "0"}).status, 0);
            for (const WindowId window : {c.from, c.brought}) {
                ASSERT_EQ(
                    display->Run({"xdotool", "set_desktop_for_window", std::to_string(window), "0"}).status,
                    0);
                // xdotool activates a window on the desktop its property names: the move first.
                ASSERT_TRUE(test::Eventually([&] { return DesktopOf(*display, window) == 0; }, 30s));
                ASSERT_TRUE(display->Focus(window));
            }
            ASSERT_TRUE(test::Eventually([&] { return ShownDesktop(*display) == 0; }, 30s));

            const std::string id = std::to_string(c.brought);
            if (c.away != Away::Covered) {
                const std::vector<std::string> away =
                    c.away == Away::OtherDesktop
                        ? std::vector<std::string>{"xdotool", "set_desktop_for_window", id, "1"}
                        : std::vector<std::string>{"xdotool", "windowminimize", id};
                ASSERT_EQ(display->Run(away).status, 0);
                ASSERT_TRUE(display->WaitUnmapped(c.brought));
            }
            // Its program has heard of the unmap, as it would have long since on a user's desktop.
            ASSERT_TRUE(watch.Ping(c.brought, 60s)) << "the program did not answer";
            ASSERT_TRUE(display->Focus(c.from));
            ASSERT_TRUE(test::Eventually([&] { return display->ActiveWindow() == c.from; }, 30s));
            if (c.away == Away::Covered) {
                ASSERT_TRUE(test::Eventually([&] { return OnTop(c.from); }, 30s)) << "not covered";
            }

            ASSERT_TRUE(display->OpenMenu(c.from, c.menu));
            ASSERT_TRUE(display->KeysHere({"b"}));
            long shown = -1;
            long on = -1;
            const auto broughtNow = [&] {
                shown = ShownDesktop(*display);
                on = DesktopOf(*display, c.brought);
                return display->ActiveWindow() == c.brought &&
                       display->MappedWindows().count(c.brought) == 1 && shown == on && OnTop(c.brought);
            };
            EXPECT_TRUE(test::Eventually(broughtNow, 60s))
                << "not brought: active " << display->ActiveWindow() << " (not " << c.brought
                << "), desktop shown " << shown << ", the window's " << on << ", on top " << OnTop(c.brought);
            // Nothing late takes it back.
            ASSERT_TRUE(watch.Ping(c.brought, 60s) && watch.Ping(c.from, 60s));
            ASSERT_TRUE(display->WindowManagerCaughtUp());
            EXPECT_TRUE(broughtNow()) << "not kept: active " << display->ActiveWindow();
        }();
    }
}

} // namespace
} // namespace ondara
