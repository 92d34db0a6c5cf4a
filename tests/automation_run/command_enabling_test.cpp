/*
 * Checks which commands EnabledCommands offers for a given CommandView. Each test starts from the
 * view ExecView builds, changes the fields it is about, and compares the returned flags. No state
 * is shared between tests, and no main program or window is needed.
 */
#include "automation/engine/command_enabling.h"

#include "automation/engine/tool_state.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

// The baseline is one open scenario with lines, outside edit mode, so a flag that differs between
// rows of the table below can only come from the run state.
CommandView ExecView(std::int32_t runState) {
    CommandView view;
    view.runState = runState;
    view.editMode = false;
    view.scenarioOpen = true;
    view.openScenarios = 1;
    view.activeHasLines = true;
    return view;
}

TEST(CommandEnabling, RunCommandsFollowTheRunState) {
    struct Case {
        std::int32_t runState;
        bool run, go, step, pause, stop, rewind;
    };
    const Case cases[] = {
        {kRunIdle, true, false, true, false, false, true},
        {kRunWaitingMainProgram, false, false, false, false, true, false},
        {kRunRunning, false, false, false, true, true, false},
        {kRunPaused, true, false, false, false, true, false},
        {kRunStepping, false, true, true, false, true, false},
        {kRunStepWaitingMainProgram, false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        const CommandEnabling e = EnabledCommands(ExecView(c.runState));
        // The run state is printed on failure because the loop would not otherwise tell which row
        // broke.
        EXPECT_EQ(e.run, c.run) << c.runState;
        EXPECT_EQ(e.go, c.go) << c.runState;
        EXPECT_EQ(e.step, c.step) << c.runState;
        EXPECT_EQ(e.pause, c.pause) << c.runState;
        EXPECT_EQ(e.stop, c.stop) << c.runState;
        EXPECT_EQ(e.rewind, c.rewind) << c.runState;
        EXPECT_FALSE(e.edit);
    }
}

// The run's end still waits for the main program: Run and Step (which follow the end) are offered,
// nothing else that needs an idle tool.
TEST(CommandEnabling, WhileTheRunsEndWaitsOnlyRunAndStepAreOffered) {
    CommandView view = ExecView(kRunIdle);
    // The idle row above offers run, step and rewind, so the loss of rewind here comes from the
    // run's end.
    view.runEnding = true;
    view.openScenarios = 2;
    CommandEnabling e = EnabledCommands(view);
    EXPECT_TRUE(e.run && e.step);
    EXPECT_FALSE(e.go || e.pause || e.stop || e.rewind || e.editMode || e.closeAll || e.resultsOptions);
    view.editMode = true;
    e = EnabledCommands(view);
    EXPECT_FALSE(e.execMode || e.idleEdit || e.shiftDateTime);
}

TEST(CommandEnabling, EmptyPartsFinishedPartsAndEditMode) {
    CommandView view = ExecView(kRunIdle);
    view.activeHasLines = false;
    EXPECT_FALSE(EnabledCommands(view).run);
    // Lines in the partner part are enough for Run, while Step still needs them in the active
    // part.
    view.partnerHasLines = true;
    EXPECT_TRUE(EnabledCommands(view).run);
    EXPECT_FALSE(EnabledCommands(view).step);

    // A fresh view drops the line settings above; a running view offers pause, so bothFinished
    // alone removes it.
    view = ExecView(kRunRunning);
    view.bothFinished = true;
    EXPECT_FALSE(EnabledCommands(view).pause);

    view = ExecView(kRunIdle);
    view.editMode = true;
    view.listSelection = true;
    view.clipboardState = 0;
    view.clipboardHasRecords = true;
    const CommandEnabling e = EnabledCommands(view);
    EXPECT_FALSE(e.run);
    EXPECT_TRUE(e.edit && e.pasteBefore && e.pasteAfter && e.execMode && e.idleEdit);
    EXPECT_FALSE(e.editMode || e.closeAll);
}

} // namespace
} // namespace ondara
