#pragma once

// Start-up decisions that need no window: the system class gate, which start context to load and
// how, and what the start switches do once the pages exist.

#include "common/product_folders.h"
#include "main_program/app/command_line.h"
#include "main_program/core/system_class.h"

#include <functional>
#include <string>

namespace ondara {

inline constexpr char kVersionRefusalTitle[] = "Ondara V2 Vareveze - Error";
inline constexpr int kStringOnlyOneInstance = 146;
inline constexpr int kStringNoInstanceMarker = 147;
inline constexpr int kStringMultipleInstanceMode = 248;

// The text of the box that refuses an unknown system class.
std::string VersionRefusalText();

// The start context: a lone path on the command line, else "-CONTEXT:", else the last session's.
// Boxes only when no work was asked for and no switch was given (nobody may be there to answer).
struct StartContextPlan {
    std::string path; // empty: nothing to load
    bool interactive = false;
};
StartContextPlan PlanStartContext(const CommandLineFlags& flags, const std::string& lastSessionContext);

// Which tab the main window shows after the start switches.
enum class StartTab { SenderParameters = 0, SenderStatistics = 1, Receiver = 2 };
StartTab StartTabFor(const CommandLineFlags& flags);

// Without a start switch the Getting Started wizard opens, unless the user asked not to see it
// again or the automation tool started the program.
bool ShowsGettingStarted(const CommandLineFlags& flags, bool startingMode);

// What the start switches do, in order: the receiver first, then the automatic mode or the
// flagged sender connections from 1 to 16.
struct StartSwitchActions {
    std::function<void()> startReceiver;
    std::function<void()> startAutomatic; // selects the automatic mode and starts it if ready
    std::function<void()> selectUnitaryMode;
    std::function<void(int n)> startSenderIfReady; // 0-based
};
void ApplyStartSwitches(const CommandLineFlags& flags, const StartSwitchActions& actions);

} // namespace ondara
