#pragma once

// Rules of a part's results pane that the widget only carries out.

#include <cstdint>

namespace ondara {

// The progress bar runs 0, 1, ... 100 and starts again at 0, one step per 50 ms tick.
inline constexpr int kProgressTickMs = 50;
int NextProgressPosition(int position);

// Items of the Trace menu shown on the results list.
struct ResultsMenuItems {
    bool clearScenario = false;     // 32818
    bool saveScenario = false;      // 32819
    bool options = false;           // 32820
    bool clearSenderPart = false;   // 32821
    bool clearReceiverPart = false; // 32822
    bool saveReceiverPart = false;  // 32823
    bool saveSenderPart = false;    // 32824

    bool operator==(const ResultsMenuItems&) const = default;
};

struct ResultsPaneState {
    bool hasLines = false;
    std::int32_t runState = 0;
    bool partEnded = false;
    bool senderPane = false;
};

// The menu opens only when the list has lines and either nothing runs or the pane's part has ended.
bool ResultsMenuShown(const ResultsPaneState& state);
ResultsMenuItems ResultsMenuEnabling(const ResultsPaneState& state);

// The automatic-save timer saves only while running or stepping, and only with automatic save on.
bool AutoSaveTickSaves(std::int32_t runState, bool autoSaveOn);

} // namespace ondara
