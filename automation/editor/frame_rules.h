#pragma once

// The frame's rules without a window: where the two part windows go in Exec Mode, how a part
// window splits its list and results, the clock texts, the mode pane, and which File, Window,
// results and closing commands are enabled.

#include "automation/engine/date_time.h"

#include <cstdint>
#include <string>

namespace ondara {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PixelRect&) const = default;
};

struct PartPlacement {
    PixelRect first;  // the run window (the active part window)
    PixelRect second; // its sibling
    bool operator==(const PartPlacement&) const = default;
};

// Side by side over the whole client area: the run window on the left half.
PartPlacement PlacePartsSideBySide(int clientWidth, int clientHeight);
// One above the other: the run window on the upper half.
PartPlacement PlacePartsOneAboveOther(int clientWidth, int clientHeight);

// The height of a part window's scenario list: 70 % of the window in Edit Mode, half in Exec Mode.
int ListPaneHeight(int windowHeight, bool editMode);

// "UTC Time: 12/31/2010 23:59:58" and "Local Time: ...".
std::string ClockText(bool utc, const DateTime& time);

// The mode pane of the status bar.
inline constexpr const char* kEditModeText = "   Edit Mode";
inline constexpr const char* kExecModeText = "  Exec Mode";
// The status bar's text while a run's start or end waits for the main program's answer.
inline constexpr const char* kWaitingForMainProgramText = "Waiting for Ondara V2 to answer...";
inline constexpr int kModePaneWidth = 60;

// The question on closing the tool: 61236 while a scenario runs, else 61235.
int CloseQuestionId(std::int32_t runState);

// File menu: in Exec Mode only Save and Save As stay enabled.
bool FileItemEnabledInExecMode(int commandId);
// Window menu: the tiles only in Exec Mode, the others only in Edit Mode.
bool WindowItemEnabled(int commandId, bool editMode);

// The Trace menu's Clear and Save commands of the active scenario.
struct ResultsCommandView {
    std::int32_t runState = 0;
    bool activeIsSender = true;
    bool senderHasLines = false;
    bool receiverHasLines = false;
    bool senderEnded = false; // the Sender results pane's part ended
    bool receiverEnded = false;
    bool bothViewsFinished = false;
};

struct ResultsCommands {
    bool clearScenario = false;
    bool saveScenario = false;
    bool clearSender = false;
    bool saveSender = false;
    bool clearReceiver = false;
    bool saveReceiver = false;
    bool options = false;

    bool operator==(const ResultsCommands&) const = default;
};

ResultsCommands EnabledResultsCommands(const ResultsCommandView& view);

// Command ids of the menus (as their rules name them).
enum FrameCommand : int {
    kCmdNew = 57600,
    kCmdOpen = 57601,
    kCmdClose = 57602,
    kCmdSave = 57603,
    kCmdSaveAs = 57604,
    kCmdCloseAll = 32817,
    kCmdRecent = 57616,
    kCmdExit = 57665,
    kCmdCascade = 57650,
    kCmdTileHorizontal = 57651,
    kCmdTileVertical = 57652,
    kCmdArrangeIcons = 57649,
};

} // namespace ondara
