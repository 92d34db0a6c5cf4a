#pragma once

// The main menu's rules, without a menu: which menus of the bar and which commands are enabled for
// the tab in use, the running traffic and the scenario mode, and the Edit menu's three pop-ups
// titled and ordered for the sender or the receiver page.

#include "main_program/pages/row_edit_commands.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace ondara {

// Command ids of the main menu.
enum MenuCommand : int {
    kCmdFileNew = 57600,
    kCmdFileOpen = 57601,
    kCmdFileSave = 57603,
    kCmdFileSaveAs = 32774,
    kCmdRecentEmpty = 57616,
    kCmdExit = 32775,
    kCmdStackParameters = 32776,
    kCmdGeneralParameters = 32777,
    kCmdAutoComplete = 32786,
    kCmdFileDownloading = 32779,
    kCmdAutomationToolInfo = 32806,
    kCmdOpenAutomationTool = 32795,
    kCmdCloseAutomationTool = 32796,
    kCmdShowAutomationTool = 32797,
    kCmdHelp = 57670,
    kCmdForewarnings = 32781,
    kCmdGettingStarted = 32800,
    kCmdAbout = 65535,
};

// Positions of the menu bar.
enum MenuPosition : int {
    kMenuFile = 0,
    kMenuEdit = 1,
    kMenuConfiguration = 2,
    kMenuFileDownloading = 3,
    kMenuAutomationTool = 4,
    kMenuHelp = 5,
};
inline constexpr int kMenuPositions = 6;

// What the rules read, taken afresh before every update.
struct MenuStateInputs {
    bool guiReady = false;
    bool receiverPageExists = false;
    bool anySenderRunningFlag = false; // some sender connection has its running flag set
    int runningSenders = 0;            // sender connections not idle
    bool receiving = false;            // the receiver page's receiving flag
    bool automaticRunning = false;
    bool scenarioRunning = false;
    bool multipleInstance = false;
    int osClass = 7;
    bool automationToolPathFound = false;
    bool automationToolRegistered = false;
};

// Nothing runs: the File and parameter commands are usable.
bool AllIdle(const MenuStateInputs& in);

// One pop-up of the Edit menu.
struct EditPopup {
    std::string title;
    std::vector<std::optional<EditCommand>> items; // nullopt: a separator
};
using EditMenuLayout = std::array<EditPopup, 3>;
// Sender: the address, protocol and port pop-ups; receiver: port, protocol and address.
EditMenuLayout EditMenuLayoutFor(bool receiverTexts);

// The update of the menu bar after a tab change: each position enabled, greyed or (nullopt) left
// as it is, and the Edit menu's new layout when it is to be retitled.
struct MenuBarUpdate {
    std::array<std::optional<bool>, kMenuPositions> positions;
    std::optional<EditMenuLayout> editLayout;
};
MenuBarUpdate MenuBarState(const MenuStateInputs& in, bool editAllowed, bool receiverTexts,
                           bool updateEdit = true);

// The Edit menu applies to tabs 0 (sender) and 2 (receiver).
bool EditAllowedOnTab(int tab);
bool ReceiverTextsOnTab(int tab);

// The pop-up pass, as a pop-up opens: the state of one command (nullopt: left as it is). Items of
// the File pop-up are first all set to AllIdle (the recent contexts with them).
std::optional<bool> CommandState(int id, const MenuStateInputs& in);

// The Edit commands go to the sender page on tab 0 and to the receiver page on any other tab.
bool EditGoesToReceiver(int selectedTab);

} // namespace ondara
