/*
 * Derives every command's enabled flag from one snapshot of the tool, without keeping state. The
 * flags start as false, and the conditions shared by several commands are computed first.
 */
#include "automation/engine/command_enabling.h"

#include "automation/engine/tool_state.h"

namespace ondara {

CommandEnabling EnabledCommands(const CommandView& v) {
    CommandEnabling e;
    const bool exec = !v.editMode && v.scenarioOpen;
    const bool edit = v.editMode && v.scenarioOpen;
    const bool idle = v.runState == kRunIdle && !v.runEnding;
    const bool anyLines = v.activeHasLines || v.partnerHasLines;
    e.run = exec && (idle || v.runEnding || v.runState == kRunPaused) && anyLines;
    e.go = exec && v.runState == kRunStepping;
    e.step = exec && (idle || v.runEnding || v.runState == kRunStepping) && v.activeHasLines;
    e.pause = exec && v.runState == kRunRunning && !v.bothFinished;
    // Tests a range, so it depends on the numeric order of the run state constants.
    e.stop = exec && v.runState >= kRunWaitingMainProgram && v.runState <= kRunStepWaitingMainProgram;
    e.rewind = exec && idle && anyLines;
    e.execMode = edit && idle;
    e.editMode = exec && idle;
    e.save = v.scenarioOpen;
    e.idleEdit = v.editMode && idle;
    e.closeAll = idle && v.openScenarios >= 2;
    e.shiftDateTime = v.editMode && idle && v.activeHasDateWait;
    e.edit = edit && idle && v.listSelection && v.activeHasLines;
    e.pasteBefore = (v.clipboardState == 0 || v.clipboardState == 1) && edit && idle && v.listSelection &&
                    v.clipboardHasRecords;
    // Needs a real line: with only the placeholder selected, pasting before it is possible but not
    // after it.
    e.pasteAfter = e.pasteBefore && v.activeHasLines;
    e.resultsOptions = idle;
    return e;
}

} // namespace ondara
