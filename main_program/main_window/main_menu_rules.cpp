/*
 * Decides what the menus show and enable, purely from a snapshot of the program's state and the
 * tab number. MenuBarState answers for the bar's entries and CommandState for single commands; in
 * both, an empty optional means "leave as it is", not "disable". MainMenu applies the answers to
 * the actions.
 */
#include "main_program/main_window/main_menu_rules.h"

#include "main_program/resources/strings.h"

namespace ondara {

namespace {

// Numbered in a different order from the menus: the sender layout shows 206, 208, 207 and the
// receiver layout 210, 209, 211.
constexpr int kStringSenderAddressTitle = 206;
constexpr int kStringSenderPortTitle = 207;
constexpr int kStringSenderProtocolTitle = 208;
constexpr int kStringReceiverProtocolTitle = 209;
constexpr int kStringReceiverPortTitle = 210;
constexpr int kStringReceiverAddressTitle = 211;

} // namespace

// Until the receiver page exists the answer is true, whatever the running flags say.
bool AllIdle(const MenuStateInputs& in) {
    if (!in.receiverPageExists) {
        return true;
    }
    return !(in.anySenderRunningFlag || in.receiving || in.automaticRunning);
}

// The index is the pop-up's place inside Edit. Both layouts hold the same three command groups;
// the receiver's runs in reverse.
EditMenuLayout EditMenuLayoutFor(bool receiverTexts) {
    EditMenuLayout layout;
    const auto addresses = HeaderMenuItems(HeaderMenu::Addresses);
    const auto protocols = HeaderMenuItems(HeaderMenu::Protocol);
    const auto ports = HeaderMenuItems(HeaderMenu::Port);
    if (receiverTexts) {
        layout[0] = {LoadString(kStringReceiverPortTitle), ports};
        layout[1] = {LoadString(kStringReceiverProtocolTitle), protocols};
        layout[2] = {LoadString(kStringReceiverAddressTitle), addresses};
    } else {
        layout[0] = {LoadString(kStringSenderAddressTitle), addresses};
        layout[1] = {LoadString(kStringSenderProtocolTitle), protocols};
        layout[2] = {LoadString(kStringSenderPortTitle), ports};
    }
    return layout;
}

MenuBarUpdate MenuBarState(const MenuStateInputs& in, bool editAllowed, bool receiverTexts, bool updateEdit) {
    MenuBarUpdate out;
    // A running scenario overrides the rest: entries after File Downloading and the Edit layout
    // stay untouched.
    if (in.scenarioRunning) {
        for (int p = kMenuFile; p <= kMenuFileDownloading; ++p) {
            out.positions[static_cast<std::size_t>(p)] = false;
        }
        return out;
    }
    if (!editAllowed && updateEdit) {
        out.positions[kMenuEdit] = false;
    }
    // Only the tab's own side counts: with two senders running and nothing received, Edit stays
    // enabled for the receiver.
    if (editAllowed && updateEdit) {
        // The part the Edit menu acts on must not run while its rows change.
        const bool partRuns =
            in.guiReady && ((receiverTexts && in.receiving) ||
                            (!receiverTexts && (in.runningSenders != 0 || in.automaticRunning)));
        out.positions[kMenuEdit] = !partRuns;
        out.editLayout = EditMenuLayoutFor(receiverTexts);
    }
    // Set to true explicitly, since an earlier scenario update may have disabled some of them.
    // Edit is absent because the cases above decide it.
    for (int p : {kMenuFile, kMenuConfiguration, kMenuFileDownloading, kMenuAutomationTool, kMenuHelp}) {
        out.positions[static_cast<std::size_t>(p)] = true;
    }
    // Must follow the loop, which has just enabled both entries.
    if (in.multipleInstance) {
        out.positions[kMenuFileDownloading] = false;
        out.positions[kMenuAutomationTool] = false;
    }
    return out;
}

bool EditAllowedOnTab(int tab) {
    return tab == 0 || tab == 2;
}

bool ReceiverTextsOnTab(int tab) {
    return tab == 2;
}

std::optional<bool> CommandState(int id, const MenuStateInputs& in) {
    const bool idle = AllIdle(in);
    switch (id) {
    case kCmdFileNew:
    case kCmdFileOpen:
    case kCmdGeneralParameters:
        return idle;
    case kCmdFileSave:
    case kCmdFileSaveAs:
    case kCmdExit:
        return true;
    case kCmdStackParameters:
        // The stack's own dialog exists only for the systems that had those settings.
        return in.osClass < 6;
    // Reads the counters directly, so neither the receiver page's existence nor the automatic
    // mode's flag matters here.
    case kCmdGettingStarted:
        return !(in.runningSenders > 0 || in.receiving);
    case kCmdOpenAutomationTool:
        return in.automationToolPathFound && !in.automationToolRegistered;
    case kCmdCloseAutomationTool:
    case kCmdShowAutomationTool:
        return in.automationToolPathFound && in.automationToolRegistered;
    default:
        return std::nullopt;
    }
}

// Agrees with ReceiverTextsOnTab on tabs 0 and 2, where editing is allowed; on tab 1 this is true
// and that one false.
bool EditGoesToReceiver(int selectedTab) {
    return selectedTab != 0;
}

} // namespace ondara
