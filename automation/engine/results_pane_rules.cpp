/*
 * Decides from plain state values what a results pane may do, so the widget needs no conditions of
 * its own.
 */
#include "automation/engine/results_pane_rules.h"

namespace ondara {

int NextProgressPosition(int position) {
    return position >= 100 ? 0 : position + 1;
}

bool ResultsMenuShown(const ResultsPaneState& state) {
    return state.hasLines && (state.runState == 0 || state.partEnded);
}

ResultsMenuItems ResultsMenuEnabling(const ResultsPaneState& state) {
    const bool available = ResultsMenuShown(state);
    ResultsMenuItems items;
    items.clearScenario = available;
    items.saveScenario = available;
    // Unlike the other items, the options need no lines, only that nothing runs.
    items.options = state.runState == 0;
    // Only the items of the pane's own part can be enabled.
    items.clearSenderPart = items.saveSenderPart = available && state.senderPane;
    items.clearReceiverPart = items.saveReceiverPart = available && !state.senderPane;
    return items;
}

bool AutoSaveTickSaves(std::int32_t runState, bool autoSaveOn) {
    return autoSaveOn && (runState == 2 || runState == 4);
}

} // namespace ondara
