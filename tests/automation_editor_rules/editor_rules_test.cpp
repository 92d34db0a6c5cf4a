/*
 * Checks the editor's decision code without opening a window: title and tree texts, the results
 * options dialog, pane placement, command enabling and the recent scenarios. The title, placement
 * and command tests compare the result of a call with a fixed value. The options tests drive one
 * state object through clicks and edits and then read its view or its OK outcome, so there the
 * order of calls matters. The recent scenarios go through a settings store in a temporary folder,
 * which a second list reads back.
 */
#include "automation/editor/frame_rules.h"
#include "automation/editor/part_window_title.h"
#include "automation/editor/recent_scenarios.h"
#include "automation/editor/results_options_state.h"
#include "automation/engine/automation_strings.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

// One row of the title table. A title of nullopt means that PartWindowTitle gives no title at all,
// which is not the same as a title without a suffix.
struct TitleCase {
    int state;
    bool finished;
    std::int32_t runState;
    bool modified;
    std::optional<std::string> title;
};

TEST(PartTitles, SuffixesFollowTheStateTheFinishedMarkAndTheRun) {
    // The finished mark turns Running into Finished in run state 2, but adds nothing in run state
    // 0: the two rows for state 5 with the mark set differ only there. States 4 and 7 show their
    // own text even with the mark set. The modified star stands before the suffix, as in "Sender
    // Part * [Pause]".
    const TitleCase cases[] = {
        {0, false, 2, false, "night.scn - Sender Part [Running]"},
        {0, true, 2, false, "night.scn - Sender Part [Finished]"},
        {5, true, 2, false, "night.scn - Sender Part [Finished]"},
        {5, true, 0, false, "night.scn - Sender Part"},
        {5, false, 0, true, "night.scn - Sender Part *"},
        {1, true, 1, false, "night.scn - Sender Part [Waiting for end of Ondara V2 initialisation]"},
        {2, false, 3, true, "night.scn - Sender Part * [Pause]"},
        {3, true, 2, false, "night.scn - Sender Part [Finished]"},
        {3, true, 0, false, "night.scn - Sender Part"},
        {3, false, 2, false, std::nullopt},
        {4, true, 2, false, "night.scn - Sender Part [Break]"},
        {6, false, 4, false, "night.scn - Sender Part [Running Step by Step Mode]"},
        {7, true, 4, false, "night.scn - Sender Part [Press key F11 to go to next step]"},
        {8, false, 0, false, "night.scn - Sender Part"},
        {10, true, 1, false,
         "night.scn - Sender Part [The program on the RPC port does not answer as Ondara V2 does]"},
    };
    for (const TitleCase& c : cases) {
        PartTitleInputs in;
        // The title must show night.scn, so both the folder and the .dat ending have to be dropped
        // on the way.
        in.fileName = "/data/night.dat";
        in.named = true;
        in.modified = c.modified;
        in.state = c.state;
        in.finished = c.finished;
        in.runState = c.runState;
        EXPECT_EQ(PartWindowTitle(in), c.title) << "state " << c.state;
    }
    PartTitleInputs unnamed;
    // The named field keeps its default here, and the title shows Scenario4 without an added .scn.
    unnamed.fileName = "Scenario4";
    unnamed.sender = false;
    EXPECT_EQ(PartWindowTitle(unnamed), std::optional<std::string>("Scenario4 - Receiver Part"));
    EXPECT_EQ(PartTreeText(true, true), "Sender Part *");
    EXPECT_EQ(PartTreeText(false, false), "Receiver Part");
    EXPECT_EQ(ScenarioRootText("test.scn", true), "test.scn (Active Scenario)");
    EXPECT_EQ(ScenarioDisplayName("/tmp/Night run.dat"), "Night run.scn");
    EXPECT_EQ(WithoutRunSuffix("a.scn - Sender Part [Running]"), "a.scn - Sender Part");
    EXPECT_EQ(WithoutRunSuffix("a.scn - Sender Part [Finished]"), "a.scn - Sender Part");
    // Break stays while Running and Finished are cut off, so a caller cannot take the result to be
    // free of any bracketed suffix.
    EXPECT_EQ(WithoutRunSuffix("a.scn - Sender Part [Break]"), "a.scn - Sender Part [Break]");
}

TEST(ResultsOptions, OpeningAndClicksFollowTheDialogsRules) {
    AutoSaveSettings off;
    // A stored period of 30 must not show while saving is off: the view gives 1 instead, so it is
    // no plain copy of the settings.
    off.period = 30;
    off.senderResultsFile = "/r/s.txt";
    ResultsOptionsState state(off);
    ResultsOptionsView expected;
    expected.period = "1";
    expected.oneFileChecked = true;
    expected.senderFile = "/r/s.txt";
    EXPECT_EQ(state.View(), expected)
        << "off: the one-file radio checked but disabled, the period 1 and greyed";

    state.ClickAutoSave(true);
    // The expected view is carried on from the opening check, so only what the tick changes is set
    // here. The comparison covers the whole view, which also proves that the period and the sender
    // file stayed.
    expected.autoSave = expected.periodEnabled = true;
    expected.oneFileEnabled = expected.oneFileGroupEnabled = expected.twoFilesEnabled = true;
    EXPECT_EQ(state.View(), expected);
    // The click carries no target: it flips the choice, here from one file to two, and the enabled
    // group moves along with it.
    state.ClickChoice();
    EXPECT_TRUE(state.View().twoFilesChecked && state.View().twoFilesGroupEnabled);
    EXPECT_FALSE(state.View().oneFileChecked || state.View().oneFileGroupEnabled);
    state.ClickAutoSave(false);
    state.ClickAutoSave(true);
    EXPECT_TRUE(state.View().oneFileChecked) << "ticking again starts from one file";
    EXPECT_FALSE(state.View().twoFilesGroupEnabled);

    AutoSaveSettings on;
    on.on = true;
    on.period = 12;
    on.oneFile = false;
    ResultsOptionsState two(on);
    // With saving on, the stored 12 is shown, and the one-file radio stays enabled so that the
    // choice can still be changed.
    EXPECT_EQ(two.View().period, "12");
    EXPECT_TRUE(two.View().twoFilesChecked && two.View().twoFilesGroupEnabled && two.View().oneFileEnabled);
}

TEST(ResultsOptions, OkChecksEverythingBeforeAnythingChanges) {
    AutoSaveSettings initial;
    initial.on = true;
    initial.period = 10;
    initial.oneFile = true;
    initial.resultsFile = "/r/all.txt";

    ResultsOptionsState state(initial);
    state.SetPeriod("");
    EXPECT_EQ(state.Ok().problem, kStrPeriodAboveZero);
    // Ok() runs anew for each value read from it. A refused call leaves the state alone, so the
    // second call gives the same refusal.
    EXPECT_TRUE(state.Ok().focusPeriod);
    state.SetPeriod("20");
    state.SetResultsFile("");
    EXPECT_EQ(state.Ok().problem, kStrNeedOneResultsFile);
    // The choice decides which names are required. One file needs the results file, two files need
    // both part files, so the sender's name alone is still refused.
    state.ClickChoice();
    state.SetSenderFile("/r/s.txt");
    EXPECT_EQ(state.Ok().problem, kStrNeedTwoResultsFiles);
    EXPECT_EQ(state.Ok().settings, initial) << "a refused OK stores nothing";
    state.SetReceiverFile("/r/r.txt");
    const ResultsOptionsOutcome ok = state.Ok();
    // A refused outcome carries the initial settings, so the checks below only mean something once
    // this one has passed.
    ASSERT_EQ(ok.problem, 0);
    EXPECT_TRUE(ok.settings.on);
    EXPECT_EQ(ok.settings.period, 20);
    EXPECT_FALSE(ok.settings.oneFile);
    EXPECT_EQ(ok.settings.resultsFile, "") << "all three names are stored, whichever choice";
    EXPECT_EQ(ok.settings.senderResultsFile, "/r/s.txt");

    // One file with empty part names is accepted; unticked keeps the period and names.
    ResultsOptionsState one(initial);
    EXPECT_EQ(one.Ok().problem, 0);
    one.ClickAutoSave(false);
    const ResultsOptionsOutcome off = one.Ok();
    EXPECT_EQ(off.problem, 0);
    EXPECT_FALSE(off.settings.on);
    EXPECT_EQ(off.settings.period, 10);
    EXPECT_EQ(off.settings.resultsFile, "/r/all.txt");
}

TEST(FrameRules, ExecModePlacesTheRunWindowOnTheLeftHalf) {
    // An odd size gives its spare pixel to the second part: 1031 splits into 515 and 516, and the
    // second part starts at 515, so there is neither gap nor overlap. The height of 501 splits
    // into 250 and 251 the same way.
    EXPECT_EQ(PlacePartsSideBySide(1031, 500), (PartPlacement{{0, 0, 515, 500}, {515, 0, 516, 500}}));
    EXPECT_EQ(PlacePartsOneAboveOther(800, 501), (PartPlacement{{0, 0, 800, 250}, {0, 250, 800, 251}}));
    // Fractions are dropped: seven tenths of 401 is 280.7 and gives 280, half of it is 200.5 and
    // gives 200.
    EXPECT_EQ(ListPaneHeight(401, true), 280);
    EXPECT_EQ(ListPaneHeight(401, false), 200);
    EXPECT_EQ(ListPaneHeight(0, true), 0);
    EXPECT_EQ(ClockText(true, {2010, 12, 31, 23, 59, 58, 0}), "UTC Time: 12/31/2010 23:59:58");
    EXPECT_EQ(ClockText(false, {2011, 1, 2, 3, 4, 5, 0}), "Local Time: 01/02/2011 03:04:05");
    EXPECT_EQ(CloseQuestionId(0), kStrCloseToolQuestion);
    EXPECT_EQ(CloseQuestionId(2), kStrCloseToolWhileRunning);
    EXPECT_TRUE(FileItemEnabledInExecMode(kCmdSaveAs));
    EXPECT_FALSE(FileItemEnabledInExecMode(kCmdExit));
    EXPECT_TRUE(WindowItemEnabled(kCmdTileVertical, false));
    EXPECT_FALSE(WindowItemEnabled(kCmdCascade, false));
    EXPECT_FALSE(WindowItemEnabled(kCmdTileHorizontal, true));
    EXPECT_TRUE(WindowItemEnabled(kCmdArrangeIcons, true));
}

TEST(FrameRules, ResultsCommandsWaitForTheirPartsEnd) {
    ResultsCommandView view;
    view.senderHasLines = true;
    ResultsCommands c = EnabledResultsCommands(view);
    EXPECT_TRUE(c.clearScenario && c.saveScenario && c.clearSender && c.saveSender && c.options);
    EXPECT_FALSE(c.clearReceiver || c.saveReceiver);

    // During a run a part's own commands need only that part's end, while the commands for the
    // whole scenario wait for both parts.
    view.runState = 2;
    view.senderEnded = true;
    c = EnabledResultsCommands(view);
    EXPECT_FALSE(c.clearScenario || c.saveScenario || c.options) << "the Receiver part still runs";
    EXPECT_TRUE(c.saveSender);
    view.receiverEnded = true;
    view.bothViewsFinished = true;
    view.activeIsSender = false;
    c = EnabledResultsCommands(view);
    EXPECT_TRUE(c.clearScenario && c.saveScenario);
    EXPECT_FALSE(c.saveReceiver) << "the Receiver pane has no lines";
}

TEST(RecentScenarios, SixPathsLatestFirstKeptInTheProfile) {
    // The store's files lie in this folder, so the folder is declared first and outlives the
    // store.
    test::TempDir folder;
    platform::SettingsStore store(folder.file("Automaton.ini"), folder.file("machine.ini"));
    {
        RecentScenarios recent(&store);
        for (int i = 1; i <= 7; ++i) {
            recent.Add("/s/" + std::to_string(i) + ".scn");
        }
        // After seven additions the list holds 7, 6, 5, 4, 3, 2, since 1 fell out at the limit of
        // six. Adding 4 again moves it to the front instead of listing it twice, so nothing else
        // is pushed out.
        recent.Add("/s/4.scn");
        EXPECT_EQ(recent.Paths(), (std::vector<std::string>{"/s/4.scn", "/s/7.scn", "/s/6.scn", "/s/5.scn",
                                                            "/s/3.scn", "/s/2.scn"}));
    }
    // The first list is gone when its block ends, so this one can only have its paths from the
    // store.
    RecentScenarios again(&store);
    EXPECT_EQ(again.Paths().size(), 6u);
    EXPECT_EQ(again.Paths().front(), "/s/4.scn");
    // The entries count from 1, so File6 is the oldest path kept.
    EXPECT_EQ(store.ReadString("Recent File List", "File6"), std::optional<std::string>("/s/2.scn"));
}

} // namespace
} // namespace ondara
