/*
 * Decides layout, captions and enabled commands for the frame from plain arguments, without
 * touching a widget or keeping state. The frame can therefore ask again after each change of size,
 * mode or run state.
 */
#include "automation/editor/frame_rules.h"

#include "automation/engine/automation_strings.h"
#include "automation/engine/tool_state.h"

namespace ondara {

PartPlacement PlacePartsSideBySide(int clientWidth, int clientHeight) {
    // The second part takes the odd pixel, so no gap is left: a width of 801 splits into 400 and
    // 401.
    const int half = clientWidth / 2;
    return {{0, 0, half, clientHeight}, {half, 0, clientWidth - half, clientHeight}};
}

PartPlacement PlacePartsOneAboveOther(int clientWidth, int clientHeight) {
    const int half = clientHeight / 2;
    return {{0, 0, clientWidth, half}, {0, half, clientWidth, clientHeight - half}};
}

int ListPaneHeight(int windowHeight, bool editMode) {
    if (windowHeight <= 0) {
        return 0;
    }
    // The product is formed in 64 bits so that it cannot overflow int. A height of 1001 gives 700
    // in edit mode and 500 otherwise.
    return editMode ? static_cast<int>(static_cast<std::int64_t>(windowHeight) * 70 / 100) : windowHeight / 2;
}

std::string ClockText(bool utc, const DateTime& t) {
    return FormatAutomationText(utc ? "UTC Time: %02d/%02d/%02d %02d:%02d:%02d"
                                    : "Local Time: %02d/%02d/%02d %02d:%02d:%02d",
                                t.month, t.day, t.year, t.hour, t.minute, t.second);
}

int CloseQuestionId(std::int32_t runState) {
    return runState != kRunIdle ? kStrCloseToolWhileRunning : kStrCloseToolQuestion;
}

bool FileItemEnabledInExecMode(int commandId) {
    return commandId == kCmdSave || commandId == kCmdSaveAs;
}

// The tile commands and the other window commands are never enabled together; the mode picks the
// group.
bool WindowItemEnabled(int commandId, bool editMode) {
    const bool tile = commandId == kCmdTileHorizontal || commandId == kCmdTileVertical;
    return editMode ? !tile : tile;
}

// While a run is on, a single part can be cleared or saved once it has ended, even if the other
// part is still going. The scenario commands wait for both, and clearing goes by the views having
// finished, not by the parts having ended.
ResultsCommands EnabledResultsCommands(const ResultsCommandView& v) {
    ResultsCommands c;
    const bool idle = v.runState == kRunIdle;
    const bool anyLines = v.senderHasLines || v.receiverHasLines;
    c.clearScenario = anyLines && (idle || v.bothViewsFinished);
    c.saveScenario = anyLines && (idle || (v.senderEnded && v.receiverEnded));
    c.clearSender = c.saveSender = v.activeIsSender && v.senderHasLines && (idle || v.senderEnded);
    c.clearReceiver = c.saveReceiver = !v.activeIsSender && v.receiverHasLines && (idle || v.receiverEnded);
    c.options = idle;
    return c;
}

} // namespace ondara
