// The main window's decisions: the page chain, the tabs during a scenario, and both ways of
// closing, each path recorded step by step against a scripted program.

#include "main_program/main_window/main_dialog_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ondara {
namespace {

// Walks the chain by feeding NextPageToCreate its own answers: each page it names is marked as
// existing before the next call, so the expected order holds only when pages are made one at a
// time from an empty window.
TEST(MainDialogRules, PagesAreMadeInTheChainOrder) {
    // The empty braces set every flag to false, meaning no page exists yet. The flags are indexed
    // by the numeric value of MainPage, so those values must stay below kMainPageCount.
    std::array<bool, kMainPageCount> exists{};
    const MainPage order[] = {MainPage::Receiver,         MainPage::SenderParameters,
                              MainPage::ScenarioReceiver, MainPage::ScenarioSender,
                              MainPage::SenderStatistics, MainPage::Throughput};
    for (MainPage page : order) {
        // An assertion rather than an expectation: after one wrong page the flags no longer match
        // the chain and the later comparisons would say nothing.
        ASSERT_EQ(NextPageToCreate(exists), page);
        exists[static_cast<std::size_t>(page)] = true;
    }
    // With these six pages marked the chain must be finished. A page that the chain still wants,
    // but that is not in the list above, shows up here as a value instead of nullopt.
    EXPECT_EQ(NextPageToCreate(exists), std::nullopt);
}

// ChangeTab takes the tab chosen, whether a scenario runs and the tab shown before, and answers
// with the tab to select and the page to show. The same tab can lead to different pages: tab 1
// gives SenderStatistics normally and ScenarioSender during a scenario, while tab 3 gives
// Throughput both times.
TEST(MainDialogRules, TabsAndTheScenarioPages) {
    struct Case {
        int chosen;
        bool scenario;
        // Matters only when the choice is refused. In the accepted rows it differs from the chosen
        // tab, so a result that merely went back to the last tab would fail them.
        int lastTab;
        int selected;
        // Empty means that the page on show stays, which is not the same as showing the page of
        // the selected tab again.
        std::optional<MainPage> shown;
    };
    const Case cases[] = {
        {0, false, 2, 0, MainPage::SenderParameters},
        {1, false, 0, 1, MainPage::SenderStatistics},
        {2, false, 1, 2, MainPage::Receiver},
        {3, false, 0, 3, MainPage::Throughput},
        {1, true, 2, 1, MainPage::ScenarioSender},
        {2, true, 1, 2, MainPage::ScenarioReceiver},
        {3, true, 1, 3, MainPage::Throughput},
        // Tab 0 is refused: the previous tab comes back, tab 1 when that was tab 0; no page changes.
        {0, true, 2, 2, std::nullopt},
        {0, true, 3, 3, std::nullopt},
        {0, true, 0, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "tab " << c.chosen << " scenario " << c.scenario << " last " << c.lastTab);
        const TabChange change = ChangeTab(c.chosen, c.scenario, c.lastTab);
        EXPECT_EQ(change.selected, c.selected);
        EXPECT_EQ(change.show, c.shown);
    }
}

// Steps from the current tab by +1 or -1 among four tabs, wrapping at both ends. During a scenario
// tab 0 is passed over in the same direction: from 3 a step of +1 wraps to 0 and goes on to 1, and
// from 1 a step of -1 meets 0 and wraps on to 3.
TEST(MainDialogRules, TabKeysWrapAroundAndPassOverTheRefusedTab) {
    struct Case {
        int current;
        int step;
        bool scenario;
        int next;
    };
    const Case cases[] = {
        {0, 1, false, 1},  {2, 1, false, 3}, {3, 1, false, 0}, {0, -1, false, 3},
        {1, -1, false, 0}, {3, 1, true, 1},  {1, -1, true, 3}, {2, -1, true, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NeighbourTab(c.current, c.step, 4, c.scenario), c.next)
            << c.current << " step " << c.step << " scenario " << c.scenario;
    }
    // With a count of zero there is nothing to wrap around, so the current index comes back
    // unchanged.
    EXPECT_EQ(NeighbourTab(2, 1, 0, false), 2);
}

// A program scripted for one closing attempt; every step is recorded. `onBox` runs inside each box
// shown, as the box's own event loop would run what comes meanwhile.
class ScriptedClose final : public CloseActions {
public:
    // Lives as long as the program object and is handed to each closing function along with it. A
    // test that follows one close through several calls must pass this same gate, since a new one
    // would know nothing of a close already under way.
    CloseGate gate;
    // Used up by the first box shown; a test that wants it in a later box has to set it again.
    std::function<void()> onBox;
    bool ending = false;
    bool scenario = false;
    bool traffic = false;
    bool automaticSwitch = false;
    // True from the start, so the usual case is a close that interrupts serving: the queued
    // command is then recorded with "(was serving)" and a refusal records "restart serving".
    bool serving = true;
    // False plays a peer's download in progress: StopFileServing then fails, and a close outside
    // the session's end usually answers with error 151.
    bool servingStops = true;
    // The traffic's stop ends before StopAll returns.
    bool stopsAtOnce = true;
    // Taken from the front, one for each question. Tests check that the list is empty afterwards,
    // which catches a question that was expected but not asked.
    std::vector<bool> answers;
    std::vector<std::string> steps;

    bool WindowsEnding() override { return ending; }
    bool ScenarioRunning() override { return scenario; }
    bool TrafficRunning() override { return traffic; }
    bool StartedAutomatic() override { return automaticSwitch; }
    bool FileServingRunning() override { return serving; }
    // Records the attempt before knowing its outcome, so "stop serving" appears for a failed stop
    // too, and even when nothing was being served. On failure the serving flag keeps its value, as
    // an unfinished download would keep the server up.
    bool StopFileServing() override {
        steps.push_back("stop serving");
        if (servingStops) {
            serving = false;
        }
        return servingStops;
    }
    void RestartFileServing() override {
        steps.push_back("restart serving");
        serving = true;
    }
    void BringWindowForward() override { steps.push_back("bring forward"); }
    // The order inside matters. The question is recorded first, then the box's callback runs, and
    // only then is the answer taken, so whatever the callback does comes after the "ask" step and
    // before the close acts on Yes or No.
    bool AskYesNo(int id) override {
        steps.push_back("ask " + std::to_string(id));
        InBox();
        // A question nobody scripted fails the test and counts as No. The early return that
        // follows keeps front() from being called on an empty vector, which is undefined.
        EXPECT_FALSE(answers.empty()) << "unexpected question " << id;
        if (answers.empty()) {
            return false;
        }
        // Declared bool and not auto on purpose: front() of a vector<bool> returns a proxy into
        // the vector's bits, and the erase on the next line would shift another answer under it.
        const bool yes = answers.front();
        answers.erase(answers.begin());
        return yes;
    }
    void ShowError(int id) override {
        steps.push_back("error " + std::to_string(id));
        InBox();
    }
    void StopAll() override {
        steps.push_back("stop all");
        // With stopsAtOnce the flag drops to false here. Without it the flag keeps its value, so a
        // later look at TrafficRunning still says true although the stop was requested.
        traffic = traffic && !stopsAtOnce;
    }
    void KillTimer() override { steps.push_back("kill timer"); }
    void AskSaveIfModified() override {
        steps.push_back("save question");
        InBox();
    }
    // Only notes the request, as a posted message would wait in a queue. Nothing runs the command
    // until the test itself calls RunCloseCommand with the posted value.
    void PostCloseCommand(bool servingWasRunning) override {
        steps.push_back(servingWasRunning ? "close command (was serving)" : "close command");
        posted = servingWasRunning;
    }
    // Empty until a close command is queued, then whether serving ran when that close began. An
    // engaged false is therefore still a queued command, and code must test for a value and not
    // for true.
    std::optional<bool> posted;

private:
    void InBox() {
        if (onBox) {
            // Taken out of the member before it is called, for two reasons: a box opened by the
            // callback itself does not start it again without end, and the function object being
            // run stays alive in this local even if onBox is assigned meanwhile.
            const std::function<void()> inside = std::exchange(onBox, nullptr);
            inside();
        }
    }
};

using Steps = std::vector<std::string>;

// Closes directly, with nothing queued before. Serving is stopped before any question, so a
// download in progress refuses the close without asking. After a Yes it is stopped a second time,
// because the question's own event loop may have let serving start again. Question 196 belongs to
// running traffic and 157 to a scenario, which wins when both are set.
TEST(MainDialogRules, CloseCommandPerState) {
    struct Case {
        const char* name;
        // These four bools are filled by position in the rows below, so a new one or a change of
        // their order silently shifts the meaning of every row.
        bool ending, scenario, traffic, servingStops;
        std::vector<bool> answers;
        bool closes;
        Steps steps;
    };
    const Case cases[] = {
        {"nothing runs",
         false,
         false,
         false,
         true,
         {},
         true,
         {"stop serving", "kill timer", "save question"}},
        {"a connection runs, Yes",
         false,
         false,
         true,
         true,
         {true},
         true,
         {"stop serving", "ask 196", "stop serving", "stop all", "kill timer", "save question"}},
        // Refused after serving was stopped: other instances may download again.
        {"a connection runs, No",
         false,
         false,
         true,
         true,
         {false},
         false,
         {"stop serving", "ask 196", "restart serving"}},
        {"a scenario runs, Yes: only its question",
         false,
         true,
         true,
         true,
         {true},
         true,
         {"stop serving", "ask 157", "stop serving", "kill timer", "save question"}},
        {"a scenario runs, No",
         false,
         true,
         false,
         true,
         {false},
         false,
         {"stop serving", "ask 157", "restart serving"}},
        {"a file is being served", false, false, true, false, {}, false, {"stop serving", "error 151"}},
        // The session ends: no box, whatever runs; the traffic stops and the loop ends.
        {"session ends while serving",
         true,
         true,
         true,
         false,
         {},
         true,
         {"stop serving", "stop all", "kill timer", "save question"}},
        {"session ends with traffic",
         true,
         false,
         true,
         true,
         {},
         true,
         {"stop serving", "stop all", "kill timer", "save question"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClose program;
        program.ending = c.ending;
        program.scenario = c.scenario;
        program.traffic = c.traffic;
        program.servingStops = c.servingStops;
        program.answers = c.answers;
        // No third argument: this close was started at the window and does not finish one that was
        // queued earlier.
        EXPECT_EQ(RunCloseCommand(program, program.gate), c.closes);
        EXPECT_EQ(program.steps, c.steps);
        // An answer left over means that the close got by without a question the row expects.
        EXPECT_TRUE(program.answers.empty());
    }
}

// Each way of closing, whole (with the close command it queued), in each state: what is asked, in
// which order, what is stopped, and whether the program ends. A close that will be refused is
// refused before it asks or stops anything; a Yes ends the program, or is refused before it stops
// anything when a download began while its question was up.
enum class Way { WindowClose, Exit, OtherProgramsClose };

// The starting state of a program, written with designated initializers below. These have to
// follow the order of declaration, and a field not named stays false.
struct CloseState {
    bool traffic = false;
    bool scenario = false;
    bool automaticSwitch = false;
    // Turned into its opposite for the script: a served file is servingStops set to false, while
    // serving itself keeps its default of true.
    bool fileServed = false;
    bool sessionEnds = false;
    // A context loaded while the question is up starts serving, and a peer's download begins.
    bool downloadDuringQuestion = false;
};
const CloseState kNothingRuns{};
const CloseState kFileServed{.fileServed = true};
const CloseState kTraffic{.traffic = true};
const CloseState kTrafficAndFileServed{.traffic = true, .fileServed = true};
// Sets the traffic as well, so the expected steps show which question wins: the window's close and
// File > Exit ask 157, the other program's request asks 196.
const CloseState kScenario{.traffic = true, .scenario = true};
const CloseState kScenarioAndFileServed{.traffic = true, .scenario = true, .fileServed = true};
// Traffic without a scenario: the switch alone makes the other program's request ask 157 where
// plain traffic gets 196.
const CloseState kAutomaticSwitch{.traffic = true, .automaticSwitch = true};
const CloseState kAutomaticSwitchAndFileServed{.traffic = true, .automaticSwitch = true, .fileServed = true};
const CloseState kDownloadDuringQuestion{.traffic = true, .downloadDuringQuestion = true};
const CloseState kSessionEnds{.traffic = true, .fileServed = true, .sessionEnds = true};

// Runs the whole close; true when the program ends.
bool CloseWhole(Way way, ScriptedClose& program) {
    // The window's close is decided in one call. The other two ways only queue a command, so they
    // leave the switch and are finished below.
    switch (way) {
    case Way::WindowClose:
        return RunCloseCommand(program, program.gate);
    case Way::Exit:
        RunExit(program, program.gate);
        break;
    case Way::OtherProgramsClose:
        RunCloseRequest(program, program.gate);
        break;
    }
    // An empty value means that the first half was refused, and the close command is then not run
    // at all. The test is for a value being there, so a queued false would run too. For File >
    // Exit with traffic the first half records "stop serving" and the close command, and this call
    // adds "stop serving", "ask 196" and the rest.
    return program.posted && RunCloseCommand(program, program.gate, program.posted);
}

TEST(MainDialogRules, EachWayOfClosingInEachState) {
    struct Case {
        const char* name;
        Way way;
        CloseState state;
        std::vector<bool> answers;
        bool ends;
        Steps steps;
    };
    // What a File > Exit that is not refused records before its command runs. It is kept apart so
    // that a row shows which steps come from the queued command.
    const Steps exitQueues{"stop serving", "close command (was serving)"};
    // The last step of a close request that goes on. It follows "stop all" when a question was
    // answered Yes, so the rows place it between the two halves.
    const Steps requestQueues{"close command (was serving)"};
    // Puts the halves of a close one after the other into a single list, to be compared with
    // everything the program recorded across both calls.
    const auto join = [](std::initializer_list<Steps> parts) {
        Steps all;
        for (const Steps& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    const Case cases[] = {
        // The window's close (its title's button, Alt+F4).
        {"nothing runs",
         Way::WindowClose,
         kNothingRuns,
         {},
         true,
         {"stop serving", "kill timer", "save question"}},
        {"a file is served", Way::WindowClose, kFileServed, {}, false, {"stop serving", "error 151"}},
        {"traffic, Yes",
         Way::WindowClose,
         kTraffic,
         {true},
         true,
         {"stop serving", "ask 196", "stop serving", "stop all", "kill timer", "save question"}},
        {"traffic, No",
         Way::WindowClose,
         kTraffic,
         {false},
         false,
         {"stop serving", "ask 196", "restart serving"}},
        {"traffic and a file served",
         Way::WindowClose,
         kTrafficAndFileServed,
         {},
         false,
         {"stop serving", "error 151"}},
        {"a scenario, Yes",
         Way::WindowClose,
         kScenario,
         {true},
         true,
         {"stop serving", "ask 157", "stop serving", "kill timer", "save question"}},
        {"a scenario, No",
         Way::WindowClose,
         kScenario,
         {false},
         false,
         {"stop serving", "ask 157", "restart serving"}},
        {"a scenario and a file served",
         Way::WindowClose,
         kScenarioAndFileServed,
         {},
         false,
         {"stop serving", "error 151"}},
        {"a download begins during the question, Yes",
         Way::WindowClose,
         kDownloadDuringQuestion,
         {true},
         false,
         {"stop serving", "ask 196", "stop serving", "error 151", "restart serving"}},
        {"a download begins during the question, No",
         Way::WindowClose,
         kDownloadDuringQuestion,
         {false},
         false,
         {"stop serving", "ask 196", "restart serving"}},
        // No box at the session's end: the traffic stops and the program ends, a file served or not.
        {"the session ends",
         Way::WindowClose,
         kSessionEnds,
         {},
         true,
         {"stop serving", "stop all", "kill timer", "save question"}},

        // File > Exit: serving stops, then its queued close command asks.
        {"nothing runs",
         Way::Exit,
         kNothingRuns,
         {},
         true,
         join({exitQueues, {"stop serving", "kill timer", "save question"}})},
        {"a file is served", Way::Exit, kFileServed, {}, false, {"stop serving", "error 151"}},
        {"traffic, Yes",
         Way::Exit,
         kTraffic,
         {true},
         true,
         join({exitQueues,
               {"stop serving", "ask 196", "stop serving", "stop all", "kill timer", "save question"}})},
        {"traffic, No",
         Way::Exit,
         kTraffic,
         {false},
         false,
         join({exitQueues, {"stop serving", "ask 196", "restart serving"}})},
        {"traffic and a file served",
         Way::Exit,
         kTrafficAndFileServed,
         {},
         false,
         {"stop serving", "error 151"}},
        {"a scenario, Yes",
         Way::Exit,
         kScenario,
         {true},
         true,
         join({exitQueues, {"stop serving", "ask 157", "stop serving", "kill timer", "save question"}})},
        {"a scenario, No",
         Way::Exit,
         kScenario,
         {false},
         false,
         join({exitQueues, {"stop serving", "ask 157", "restart serving"}})},
        {"a scenario and a file served",
         Way::Exit,
         kScenarioAndFileServed,
         {},
         false,
         {"stop serving", "error 151"}},
        {"a download begins during the question, Yes",
         Way::Exit,
         kDownloadDuringQuestion,
         {true},
         false,
         join({exitQueues, {"stop serving", "ask 196", "stop serving", "error 151", "restart serving"}})},

        // The other program's Close: the window comes forward, serving stops, then the question;
        // its Yes stops the traffic and the queued command asks nothing again.
        {"nothing runs",
         Way::OtherProgramsClose,
         kNothingRuns,
         {},
         true,
         join({{"bring forward", "stop serving"},
               requestQueues,
               {"stop serving", "kill timer", "save question"}})},
        {"a file is served",
         Way::OtherProgramsClose,
         kFileServed,
         {},
         false,
         {"bring forward", "stop serving", "error 151"}},
        {"traffic, Yes",
         Way::OtherProgramsClose,
         kTraffic,
         {true},
         true,
         join({{"bring forward", "stop serving", "ask 196", "stop serving", "stop all"},
               requestQueues,
               {"stop serving", "kill timer", "save question"}})},
        {"traffic, No",
         Way::OtherProgramsClose,
         kTraffic,
         {false},
         false,
         {"bring forward", "stop serving", "ask 196", "restart serving"}},
        {"traffic and a file served",
         Way::OtherProgramsClose,
         kTrafficAndFileServed,
         {},
         false,
         {"bring forward", "stop serving", "error 151"}},
        // The running question, not the scenario's: its Yes stops the scenario's traffic.
        {"a scenario, Yes",
         Way::OtherProgramsClose,
         kScenario,
         {true},
         true,
         join({{"bring forward", "stop serving", "ask 196", "stop serving", "stop all"},
               requestQueues,
               {"stop serving", "kill timer", "save question"}})},
        {"a scenario, No",
         Way::OtherProgramsClose,
         kScenario,
         {false},
         false,
         {"bring forward", "stop serving", "ask 196", "restart serving"}},
        {"a scenario and a file served",
         Way::OtherProgramsClose,
         kScenarioAndFileServed,
         {},
         false,
         {"bring forward", "stop serving", "error 151"}},
        {"-SAUTOMATIC, Yes",
         Way::OtherProgramsClose,
         kAutomaticSwitch,
         {true},
         true,
         join({{"bring forward", "stop serving", "ask 157", "stop serving", "stop all"},
               requestQueues,
               {"stop serving", "kill timer", "save question"}})},
        {"-SAUTOMATIC, No",
         Way::OtherProgramsClose,
         kAutomaticSwitch,
         {false},
         false,
         {"bring forward", "stop serving", "ask 157", "restart serving"}},
        {"-SAUTOMATIC and a file served",
         Way::OtherProgramsClose,
         kAutomaticSwitchAndFileServed,
         {},
         false,
         {"bring forward", "stop serving", "error 151"}},
        {"a download begins during the question, Yes",
         Way::OtherProgramsClose,
         kDownloadDuringQuestion,
         {true},
         false,
         {"bring forward", "stop serving", "ask 196", "stop serving", "error 151", "restart serving"}},
    };
    // Indexed by the numeric value of Way, so the names must stay in the order of its enumerators.
    const char* const wayNames[] = {"the window's close", "File > Exit", "the other program's Close"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(wayNames[static_cast<int>(c.way)]) + ", " + c.name);
        // A new program for each row, since the gate and the posted value would otherwise carry
        // one row's close into the next.
        ScriptedClose program;
        program.traffic = c.state.traffic;
        program.scenario = c.state.scenario;
        program.automaticSwitch = c.state.automaticSwitch;
        program.servingStops = !c.state.fileServed;
        program.ending = c.state.sessionEnds;
        program.answers = c.answers;
        // The download starts inside the question, after the first stop of serving has succeeded.
        // On Yes the second stop therefore fails and the steps end with "error 151" and "restart
        // serving"; on No the second stop is not reached. The callback is used up by the question,
        // so the error box does not run it again.
        if (c.state.downloadDuringQuestion) {
            program.onBox = [&program] {
                program.serving = true;
                program.servingStops = false;
            };
        }
        // Covers both halves: a close that was queued and then refused by its command counts as
        // not ending the program.
        EXPECT_EQ(CloseWhole(c.way, program), c.ends);
        EXPECT_EQ(program.steps, c.steps);
        EXPECT_TRUE(program.answers.empty());
        // Refused, the traffic goes on.
        if (!c.ends) {
            // Compared with the starting value and not with true, because some refused rows have
            // no traffic to begin with.
            EXPECT_EQ(program.traffic, c.state.traffic);
        }
    }
}

// Between File > Exit or a close request and the command they queued, a context loaded may start
// serving again and a download begin.
TEST(MainDialogRules, ADownloadBegunBeforeTheQueuedCommand) {
    // After File > Exit nothing was asked or stopped yet: the command is refused before it asks.
    ScriptedClose exit;
    // Only the traffic is scripted, with no answer: should the queued command ask in spite of the
    // download, AskYesNo fails the test.
    exit.traffic = true;
    RunExit(exit, exit.gate);
    // Drops the steps of the first half, so the comparison below sees those of the queued command
    // alone.
    exit.steps.clear();
    // Enough to play the new download, although serving is still false after the Exit: the
    // scripted StopFileServing returns this flag whatever the serving state is.
    exit.servingStops = false;
    EXPECT_FALSE(RunCloseCommand(exit, exit.gate, exit.posted));
    EXPECT_EQ(exit.steps, (Steps{"stop serving", "error 151"}));
    EXPECT_TRUE(exit.traffic);
    // After a close request's Yes the traffic is stopped: the Yes ends the program all the same.
    ScriptedClose request;
    request.traffic = true;
    request.answers = {true};
    RunCloseRequest(request, request.gate);
    request.steps.clear();
    request.servingStops = false;
    // The same failed stop of serving as above, but here it brings no error box and does not hold
    // up the close. The single scripted answer was used by the request, so a second question would
    // fail as well.
    EXPECT_TRUE(RunCloseCommand(request, request.gate, request.posted));
    EXPECT_EQ(request.steps, (Steps{"stop serving", "kill timer", "save question"}));
}

// The counterpart of the refused scenario close with serving on, which ends in "restart serving".
// What counts is whether serving ran before the close tried to stop it, so that has to be read
// before the first stop. The stop itself is still attempted and recorded.
TEST(MainDialogRules, ServingStoppedBeforeTheCloseStaysStopped) {
    // A scenario run stopped serving; a refused close must not start it in the middle of the run.
    ScriptedClose program;
    program.scenario = true;
    program.serving = false;
    program.answers = {false};
    EXPECT_FALSE(RunCloseCommand(program, program.gate));
    EXPECT_EQ(program.steps, (Steps{"stop serving", "ask 157"}));
    EXPECT_FALSE(program.serving);
}

TEST(MainDialogRules, ExitStopsServingThenPostsTheCloseCommand) {
    ScriptedClose program;
    RunExit(program, program.gate);
    EXPECT_EQ(program.steps, (Steps{"stop serving", "close command (was serving)"}));
    // The close command refused later restarts what Exit stopped.
    program.steps.clear();
    // Traffic that began between the Exit and its command, so the command has something to ask
    // about.
    program.traffic = true;
    program.answers = {false};
    // The posted value is needed here: serving is already off when the command runs, so from the
    // current state alone it could not tell that a refusal has something to restart.
    EXPECT_FALSE(RunCloseCommand(program, program.gate, program.posted));
    EXPECT_EQ(program.steps, (Steps{"stop serving", "ask 196", "restart serving"}));

    ScriptedClose busy;
    busy.servingStops = false;
    // With a file being served the Exit ends at its error box and queues nothing, so no close
    // command follows.
    RunExit(busy, busy.gate);
    EXPECT_EQ(busy.steps, (Steps{"stop serving", "error 151"}));
}

// Checks the request's own half only; the queued command is recorded but not run. With Yes the
// traffic is stopped before the command is queued, and with No nothing is queued and serving
// starts again.
TEST(MainDialogRules, CloseRequestFromAnotherProgram) {
    struct Case {
        const char* name;
        // The switch is enough for a question: the last row has no traffic and is still asked 157.
        bool automaticSwitch, traffic;
        std::vector<bool> answers;
        Steps steps;
    };
    const Case cases[] = {
        {"nothing runs", false, false, {}, {"bring forward", "stop serving", "close command (was serving)"}},
        {"traffic, Yes",
         false,
         true,
         {true},
         {"bring forward", "stop serving", "ask 196", "stop serving", "stop all",
          "close command (was serving)"}},
        {"traffic, No",
         false,
         true,
         {false},
         {"bring forward", "stop serving", "ask 196", "restart serving"}},
        // Started with -SAUTOMATIC: the scenario question, and Yes closes like the other answers.
        {"-SAUTOMATIC, Yes",
         true,
         true,
         {true},
         {"bring forward", "stop serving", "ask 157", "stop serving", "stop all",
          "close command (was serving)"}},
        {"-SAUTOMATIC, No",
         true,
         false,
         {false},
         {"bring forward", "stop serving", "ask 157", "restart serving"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClose program;
        program.automaticSwitch = c.automaticSwitch;
        program.traffic = c.traffic;
        program.answers = c.answers;
        // Returns nothing to check here, so the outcome is read from the steps: a request that
        // goes on ends with the close command, a refused one with "restart serving".
        RunCloseRequest(program, program.gate);
        EXPECT_EQ(program.steps, c.steps);
    }
}

// A way a close starts; true when it goes on: the window ends, or its close command is queued.
struct CloseWay {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing and work only on
    // the program they are given.
    bool (*run)(ScriptedClose& program);
    // Marks the way that passes a posted value, that is the command that completes a queued close.
    // It has to be let through where the other ways are turned away.
    bool queuedCommand = false;
};
const CloseWay kCloseWays[] = {
    {"the window's close", [](ScriptedClose& p) { return RunCloseCommand(p, p.gate); }},
    {"File > Exit",
     [](ScriptedClose& p) {
         // Cleared first, so that a value afterwards can only come from this run. As a side effect
         // the run wipes a value posted by an earlier close of the same program.
         p.posted.reset();
         RunExit(p, p.gate);
         return p.posted.has_value();
     }},
    {"the close request",
     [](ScriptedClose& p) {
         p.posted.reset();
         RunCloseRequest(p, p.gate);
         return p.posted.has_value();
     }},
    {"the queued close command", [](ScriptedClose& p) { return RunCloseCommand(p, p.gate, true); }, true},
};

// What a close meets: the close question, the refusal while a file is served, the save question.
struct CloseSituation {
    const char* name;
    bool traffic;
    // False in one row only, where the close stops at error 151 before it reaches any question.
    bool servingStops;
    std::vector<bool> answers;
};
const CloseSituation kCloseSituations[] = {
    {"its question, Yes", true, true, {true}},
    {"its question, No", true, true, {false}},
    {"its refusal", false, false, {}},
    {"the save question", false, true, {}},
};

// Builds a new program with its own gate each time, so the run alone and the run with an inner
// close start from equal states and their steps can be compared.
ScriptedClose ProgramIn(const CloseSituation& situation) {
    ScriptedClose program;
    program.traffic = situation.traffic;
    program.servingStops = situation.servingStops;
    program.answers = situation.answers;
    return program;
}

// Runs each outer close twice in each situation: once alone as the measure, once with another
// close started from inside its first box. The inner one must do nothing, and the outer one must
// record the same steps and reach the same outcome as when it ran alone.
TEST(MainDialogRules, NoCloseStartsInsideTheBoxesOfAnother) {
    for (const CloseWay& outer : kCloseWays) {
        for (const CloseSituation& situation : kCloseSituations) {
            // The close alone: its steps and its outcome.
            ScriptedClose alone = ProgramIn(situation);
            const bool aloneGoesOn = outer.run(alone);
            // Looks for the steps of the three actions that call InBox. Without one of them the
            // callback would never run, and the check that the inner close was tried would fail
            // for no good reason.
            const bool showsABox =
                std::any_of(alone.steps.begin(), alone.steps.end(), [](const std::string& step) {
                    return step.starts_with("ask") || step.starts_with("error") || step == "save question";
                });
            if (!showsABox) {
                continue; // File > Exit asks nothing itself
            }
            for (const CloseWay& inner : kCloseWays) {
                SCOPED_TRACE(std::string(inner.name) + " inside " + outer.name + ", " + situation.name);
                ScriptedClose program = ProgramIn(situation);
                bool innerRan = false;
                // Captures by reference, which works because the callback runs within the outer
                // call below, while these locals still exist.
                program.onBox = [&] {
                    const Steps before = program.steps;
                    const std::vector<bool> answers = program.answers;
                    // Holds for the queued command too: even a close that passes a posted value is
                    // turned away while another one has its box up.
                    EXPECT_FALSE(inner.run(program));
                    EXPECT_EQ(program.steps, before) << "the inner close did something";
                    EXPECT_EQ(program.answers, answers);
                    innerRan = true;
                };
                const bool goesOn = outer.run(program);
                // Without this, a run whose box never opened would pass all the comparisons
                // without having tested anything.
                ASSERT_TRUE(innerRan);
                // The outer close's answer decides, as if it had been alone.
                EXPECT_EQ(goesOn, aloneGoesOn);
                EXPECT_EQ(program.steps, alone.steps);
                // Also shows that an inner Exit or request, which clears the posted value, left no
                // trace: the outer close posts after its box, so its own value is the one that
                // remains.
                EXPECT_EQ(program.posted, alone.posted);
                // Reached by a close request answered Yes. The posted value is copied first,
                // because trying the inner close below may clear the member.
                if (program.posted) {
                    // The close goes on in its queued command: until that has run, nothing else
                    // starts.
                    const std::optional<bool> queued = program.posted;
                    program.steps.clear();
                    // The queued command is left out, since it is the very call the gate is
                    // waiting for and running it here would finish the close early.
                    if (!inner.queuedCommand) {
                        EXPECT_FALSE(inner.run(program));
                        EXPECT_TRUE(program.steps.empty()) << "a close started before the queued command";
                    }
                    // No answers are left at this point, so this also shows that the queued
                    // command does not repeat the question.
                    EXPECT_TRUE(RunCloseCommand(program, program.gate, queued));
                } else if (!goesOn) {
                    // Refused: a later close starts again and meets the same box.
                    program.steps.clear();
                    // The earlier answer is used up. Where traffic still runs the new close asks
                    // again, and without an answer AskYesNo would fail the test.
                    program.answers = {true};
                    inner.run(program);
                    EXPECT_FALSE(program.steps.empty()) << "a close after a refused one did nothing";
                }
            }
        }
    }
}

// Follows one gate through a whole life: an Exit queues its command, other closes are turned away
// while it waits, the command is refused, and the gate is then free for a new close.
TEST(MainDialogRules, ExitsCloseLastsUntilItsQueuedCommandHasRun) {
    ScriptedClose program;
    program.traffic = true;
    RunExit(program, program.gate);
    // Checks two things at once: that a command was queued and that it carries true, as serving
    // ran before the Exit. The later restart depends on that value.
    ASSERT_EQ(program.posted, std::optional<bool>(true));
    program.steps.clear();
    // Before the queued command runs: another close, another Exit, another request do nothing.
    EXPECT_FALSE(RunCloseCommand(program, program.gate));
    // Neither call may record a step. A close request let through would at least record "bring
    // forward", an Exit "stop serving".
    RunExit(program, program.gate);
    RunCloseRequest(program, program.gate);
    EXPECT_TRUE(program.steps.empty());
    // The queued command asks; No refuses and restarts what the Exit stopped.
    program.answers = {false};
    EXPECT_FALSE(RunCloseCommand(program, program.gate, program.posted));
    EXPECT_EQ(program.steps, (Steps{"stop serving", "ask 196", "restart serving"}));
    // A later close asks again and its Yes ends the window.
    program.steps.clear();
    program.answers = {true};
    // Called without the posted value and yet accepted, because the refusal ended the close that
    // Exit had begun. A refusal that left the gate shut would make the window impossible to close.
    EXPECT_TRUE(RunCloseCommand(program, program.gate));
    EXPECT_EQ(program.steps,
              (Steps{"stop serving", "ask 196", "stop serving", "stop all", "kill timer", "save question"}));
}

// The Yes given to the request has to be remembered until the queued command runs. The command
// cannot work it out from the state, because the traffic, and in one row the scenario, still count
// as running.
TEST(MainDialogRules, TheQueuedCommandOfACloseRequestAnsweredYesAsksNothingAgain) {
    struct Case {
        const char* name;
        bool automaticSwitch;
        bool scenario;
        // One Yes for the request and no more, so a second question from the queued command finds
        // the list empty and fails.
        std::vector<bool> answers;
        Steps request;
    };
    const Case cases[] = {
        {"traffic",
         false,
         false,
         {true},
         {"bring forward", "stop serving", "ask 196", "stop serving", "stop all",
          "close command (was serving)"}},
        {"-SAUTOMATIC",
         true,
         false,
         {true},
         {"bring forward", "stop serving", "ask 157", "stop serving", "stop all",
          "close command (was serving)"}},
        {"-SAUTOMATIC, a scenario runs",
         true,
         true,
         {true},
         {"bring forward", "stop serving", "ask 157", "stop serving", "stop all",
          "close command (was serving)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClose program;
        program.automaticSwitch = c.automaticSwitch;
        program.scenario = c.scenario;
        program.traffic = true;
        // Still counted as running when the queued command comes.
        program.stopsAtOnce = false;
        program.answers = c.answers;
        RunCloseRequest(program, program.gate);
        EXPECT_EQ(program.steps, c.request);
        program.steps.clear();
        // Also leaves out "stop all" although the traffic flag is still true, since the request
        // has already asked for the stop.
        EXPECT_TRUE(RunCloseCommand(program, program.gate, program.posted));
        EXPECT_EQ(program.steps, (Steps{"stop serving", "kill timer", "save question"}));
    }
    // File > Exit asked nothing: its queued command asks.
    ScriptedClose exit;
    exit.traffic = true;
    // The same lingering traffic as in the rows above, so the only difference is that no question
    // has been answered yet.
    exit.stopsAtOnce = false;
    exit.answers = {false};
    RunExit(exit, exit.gate);
    exit.steps.clear();
    EXPECT_FALSE(RunCloseCommand(exit, exit.gate, exit.posted));
    EXPECT_EQ(exit.steps, (Steps{"stop serving", "ask 196", "restart serving"}));
}

// The exception to the rule that no close starts inside another's box: when the session is ending,
// the inner close runs through to its end without a question, and its result is true.
TEST(MainDialogRules, TheSessionsEndPassesACloseThatAsks) {
    ScriptedClose program;
    program.traffic = true;
    program.answers = {false};
    bool innerClosed = false;
    Steps innerSteps;
    program.onBox = [&] {
        program.ending = true;
        // The outer close has recorded "stop serving" and "ask 196" by now, so this is 2 and the
        // inner steps are those from index 2 on. They are copied inside the callback, before the
        // outer close can add its own.
        const std::size_t before = program.steps.size();
        innerClosed = RunCloseCommand(program, program.gate);
        innerSteps.assign(program.steps.begin() + static_cast<std::ptrdiff_t>(before), program.steps.end());
    };
    // The outer result is dropped, as the test is about the inner close alone. The inner save
    // question does not run the callback again, because InBox emptied it before the call.
    RunCloseCommand(program, program.gate);
    EXPECT_TRUE(innerClosed);
    EXPECT_EQ(innerSteps, (Steps{"stop serving", "stop all", "kill timer", "save question"}));
}

// The first flag is required, and with it either a count above zero or the second flag. So (true,
// 0, false) does not lock the buttons, and neither does (false, 3, true), where only the first
// flag is absent.
TEST(MainDialogRules, StopAllLocksTheButtonsOnlyWhileBothPartsRun) {
    EXPECT_TRUE(StopAllLocksButtons(true, 1, false));
    EXPECT_TRUE(StopAllLocksButtons(true, 0, true));
    EXPECT_FALSE(StopAllLocksButtons(true, 0, false));
    EXPECT_FALSE(StopAllLocksButtons(false, 3, true));
}

} // namespace
} // namespace ondara
