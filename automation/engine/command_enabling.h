#pragma once

// Which commands of the tool are enabled, from the run state, the mode and the active scenario.

#include <cstdint>

namespace ondara {

struct CommandView {
    std::int32_t runState = 0;
    // A run's end still waits for the main program (the run state is idle already): a Run or Step
    // follows it; nothing else that needs an idle tool is offered until it is over.
    bool runEnding = false;
    bool editMode = true; // Edit Mode (else Exec Mode)
    bool scenarioOpen = false;
    int openScenarios = 0;
    bool activeHasLines = false; // the active part window's list holds more than its placeholder
    bool partnerHasLines = false;
    bool bothFinished = false;      // finished marks of the active part window and its partner
    bool listSelection = false;     // the scenario list has the focus and a selected line
    bool activeHasDateWait = false; // a WAIT until a date and time
    int clipboardState = 2;         // 0 or 1: something was copied
    bool clipboardHasRecords = false;
};

struct CommandEnabling {
    bool run = false, go = false, step = false, pause = false, stop = false, rewind = false;
    bool execMode = false, editMode = false, save = false, idleEdit = false, closeAll = false;
    bool shiftDateTime = false, edit = false, pasteBefore = false, pasteAfter = false;
    bool resultsOptions = false;

    bool operator==(const CommandEnabling&) const = default;
};

CommandEnabling EnabledCommands(const CommandView& view);

} // namespace ondara
