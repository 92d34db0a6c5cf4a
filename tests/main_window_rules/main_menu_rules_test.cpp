// The main menu's rules: the bar after a tab change, the commands as their pop-up opens, and the
// Edit menu's pop-ups for the sender and the receiver page.

#include "main_program/main_window/main_menu_rules.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

using Positions = std::array<std::optional<bool>, kMenuPositions>;
// An empty optional at a position means the update gives that menu neither an enabled nor a greyed
// state. The scenario row expects this for positions 4 and 5.
constexpr std::optional<bool> kLeft = std::nullopt;

// The baseline that the named states below start from, directly or through a copy of another
// state. The three fields set here must be true for an idle program; the rest keep the defaults of
// MenuStateInputs, so changing a default there can shift the expectations of many rows at once.
MenuStateInputs Idle() {
    MenuStateInputs in;
    in.guiReady = true;
    in.receiverPageExists = true;
    in.automationToolPathFound = true;
    return in;
}

// One row of the bar table. The tab is not part of the inputs: the loop turns it into the two
// tab-dependent arguments of MenuBarState.
struct BarCase {
    const char* name;
    MenuStateInputs in;
    int tab;
    Positions expected;
    std::optional<bool> receiverLayout; // nullopt: the Edit menu is not retitled
};

TEST(MainMenuRules, BarPerTabStateAndMode) {
    MenuStateInputs sending = Idle();
    sending.anySenderRunningFlag = true;
    sending.runningSenders = 1;
    MenuStateInputs receiving = Idle();
    receiving.receiving = true;
    MenuStateInputs automatic = Idle();
    automatic.automaticRunning = true;
    // Copied from the sending state on purpose: with guiReady false, tab 0 keeps Edit enabled
    // although a sender runs, whereas the same inputs with guiReady true grey it.
    MenuStateInputs beforePages = sending;
    beforePages.guiReady = false;
    MenuStateInputs scenario = Idle();
    scenario.scenarioRunning = true;
    MenuStateInputs multiple = Idle();
    multiple.multipleInstance = true;

    // Position 1 is Edit. A running sender greys it on tab 0 but not on tab 2, and receiving does
    // the reverse. Scenario mode overrides the tab: tab 2 would normally bring the receiver
    // titles, yet that row expects no retitling. Multiple instances grey positions 3 and 4 and
    // combine with the tab rule, so tab 3 loses Edit as well.
    const BarCase cases[] = {
        {"tab 0 idle", Idle(), 0, {true, true, true, true, true, true}, false},
        {"tab 2 idle", Idle(), 2, {true, true, true, true, true, true}, true},
        {"tab 1 greys Edit", Idle(), 1, {true, false, true, true, true, true}, std::nullopt},
        {"tab 3 greys Edit", Idle(), 3, {true, false, true, true, true, true}, std::nullopt},
        {"tab 0 while a sender runs", sending, 0, {true, false, true, true, true, true}, false},
        {"tab 2 while a sender runs", sending, 2, {true, true, true, true, true, true}, true},
        {"tab 2 while receiving", receiving, 2, {true, false, true, true, true, true}, true},
        {"tab 0 while receiving", receiving, 0, {true, true, true, true, true, true}, false},
        {"tab 0 in automatic mode", automatic, 0, {true, false, true, true, true, true}, false},
        {"before the pages are ready", beforePages, 0, {true, true, true, true, true, true}, false},
        {"scenario mode", scenario, 2, {false, false, false, false, kLeft, kLeft}, std::nullopt},
        {"multiple instances, tab 0", multiple, 0, {true, true, true, false, false, true}, false},
        {"multiple instances, tab 3", multiple, 3, {true, false, true, false, false, true}, std::nullopt},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MenuBarUpdate update = MenuBarState(c.in, EditAllowedOnTab(c.tab), ReceiverTextsOnTab(c.tab));
        EXPECT_EQ(update.positions, c.expected);
        // ASSERT rather than EXPECT, because the block below dereferences editLayout. A mismatch
        // ends the whole test here, so later rows are not run.
        ASSERT_EQ(update.editLayout.has_value(), c.receiverLayout.has_value());
        if (c.receiverLayout) {
            EXPECT_EQ(update.editLayout->at(0).title,
                      *c.receiverLayout ? "Listening To: Port"
                                        : "Destination Parameters: IP Address or Host Name");
        }
    }
}

// One row of the command table. Only the listed commands are checked, so a command absent from a
// row says nothing about its state there.
struct CommandCase {
    const char* name;
    MenuStateInputs in;
    std::vector<std::pair<int, std::optional<bool>>> states;
};

TEST(MainMenuRules, CommandsAsTheirPopupOpens) {
    MenuStateInputs sending = Idle();
    sending.anySenderRunningFlag = true;
    sending.runningSenders = 1;
    MenuStateInputs receiving = Idle();
    receiving.receiving = true;
    MenuStateInputs automatic = Idle();
    automatic.automaticRunning = true;
    // Built on the sending state to show that without a receiver page the running sender is not
    // counted: New stays enabled and AllIdle is true.
    MenuStateInputs noReceiverPage = sending;
    noReceiverPage.receiverPageExists = false;
    MenuStateInputs oldSystem = sending;
    oldSystem.osClass = 5;
    MenuStateInputs noTool = Idle();
    noTool.automationToolPathFound = false;
    // Registered but without a path: all three tool commands are expected to be disabled, so the
    // missing path outweighs the registration.
    noTool.automationToolRegistered = true;
    MenuStateInputs toolRuns = Idle();
    toolRuns.automationToolRegistered = true;

    const CommandCase cases[] = {
        {"idle",
         Idle(),
         {{kCmdFileNew, true},
          {kCmdFileOpen, true},
          {kCmdFileSave, true},
          {kCmdFileSaveAs, true},
          {kCmdExit, true},
          {kCmdGeneralParameters, true},
          {kCmdStackParameters, false},
          {kCmdGettingStarted, true},
          {kCmdAutoComplete, std::nullopt},
          {kCmdHelp, std::nullopt}}},
        {"a sender runs",
         sending,
         {{kCmdFileNew, false},
          {kCmdFileOpen, false},
          {kCmdFileSave, true},
          {kCmdFileSaveAs, true},
          {kCmdExit, true},
          {kCmdGeneralParameters, false},
          {kCmdGettingStarted, false}}},
        {"receiving",
         receiving,
         {{kCmdFileNew, false}, {kCmdGeneralParameters, false}, {kCmdGettingStarted, false}}},
        // The scheduler between two starts: nothing counts as a running connection.
        {"automatic mode between starts", automatic, {{kCmdFileNew, false}, {kCmdGettingStarted, true}}},
        {"no receiver page yet", noReceiverPage, {{kCmdFileNew, true}, {kCmdOpenAutomationTool, true}}},
        {"the stack dialog follows the system only",
         oldSystem,
         {{kCmdStackParameters, true}, {kCmdFileNew, false}}},
        {"tool path not found",
         noTool,
         {{kCmdOpenAutomationTool, false},
          {kCmdCloseAutomationTool, false},
          {kCmdShowAutomationTool, false}}},
        {"tool runs",
         toolRuns,
         {{kCmdOpenAutomationTool, false}, {kCmdCloseAutomationTool, true}, {kCmdShowAutomationTool, true}}},
        {"tool not running",
         Idle(),
         {{kCmdOpenAutomationTool, true}, {kCmdCloseAutomationTool, false}, {kCmdShowAutomationTool, false}}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An expected nullopt, as for kCmdAutoComplete and kCmdHelp, must match an empty result;
        // it is not the same as false.
        for (const auto& [id, expected] : c.states) {
            SCOPED_TRACE(id);
            EXPECT_EQ(CommandState(id, c.in), expected);
        }
    }
    EXPECT_TRUE(AllIdle(Idle()));
    EXPECT_FALSE(AllIdle(sending));
    EXPECT_TRUE(AllIdle(noReceiverPage));
}

// Flattens a pop-up to plain numbers in menu order, with 0 for an empty item, which is a
// separator. This stays unambiguous only while no EditCommand has the value 0.
std::vector<int> Ids(const EditPopup& popup) {
    std::vector<int> ids;
    for (const std::optional<EditCommand>& item : popup.items) {
        ids.push_back(item ? static_cast<int>(*item) : 0);
    }
    return ids;
}

TEST(MainMenuRules, EditPopupsSwapBetweenSenderAndReceiver) {
    const EditMenuLayout sender = EditMenuLayoutFor(false);
    const EditMenuLayout receiver = EditMenuLayoutFor(true);
    EXPECT_EQ(sender[0].title, "Destination Parameters: IP Address or Host Name");
    EXPECT_EQ(sender[1].title, "Destination Parameters: Protocol");
    EXPECT_EQ(sender[2].title, "Destination Parameters: Port");
    EXPECT_EQ(receiver[0].title, "Listening To: Port");
    EXPECT_EQ(receiver[1].title, "Listening To: Protocol");
    EXPECT_EQ(receiver[2].title, "Coming From: Remote IP Address or Host Name");

    // Eight commands and three separators; the order matters because whole vectors are compared.
    const std::vector<int> ports = {32803, 32805, 0, 32801, 32802, 0, 160, 161, 0, 158, 159};
    EXPECT_EQ(Ids(sender[0]), std::vector<int>{32807});
    // The extra parentheses keep the commas inside the braces from being read as macro argument
    // separators.
    EXPECT_EQ(Ids(sender[1]), (std::vector<int>{162, 163, 32804}));
    EXPECT_EQ(Ids(sender[2]), ports);
    // The receiver holds the eleven port items with their separators in the same places first.
    EXPECT_EQ(Ids(receiver[0]), ports);
    // Only the ids match here; the titles of the two protocol pop-ups differ, as checked above.
    EXPECT_EQ(Ids(receiver[1]), Ids(sender[1]));
    EXPECT_EQ(Ids(receiver[2]), std::vector<int>{32807});
}

// Tabs 1 and 3 also route to the receiver, although the bar table expects Edit to be greyed on
// them.
TEST(MainMenuRules, EditCommandsGoToTheSenderPageOnTabZeroOnly) {
    EXPECT_FALSE(EditGoesToReceiver(0));
    EXPECT_TRUE(EditGoesToReceiver(1));
    EXPECT_TRUE(EditGoesToReceiver(2));
    EXPECT_TRUE(EditGoesToReceiver(3));
}

} // namespace
} // namespace ondara
