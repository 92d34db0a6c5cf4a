#pragma once

// Start-up decisions that need no window: the system class gate, the default folders, which
// start context to load and how, and what the start switches do once the pages exist.

#include "main_program/app/command_line.h"

#include <functional>
#include <string>

namespace ondara {

inline constexpr char kProductTitle[] = "Ondara V2 Vareveze";
inline constexpr char kVersionRefusalTitle[] = "Ondara V2 Vareveze - Error";
inline constexpr int kStringOnlyOneInstance = 146;
inline constexpr int kStringNoInstanceMarker = 147;
inline constexpr int kStringMultipleInstanceMode = 248;

struct SystemVersion {
    int major = 0;
    int minor = 0;
    int build = 0;
    int platform = 0;
};

// What this system reports: it behaves as the newest supported class.
SystemVersion CurrentSystemVersion();

// 7 for 6.1, 6 for 6.0, 5 for 5.2, 4 for 5.1; 0 for any other version (refused).
int OsClassOf(const SystemVersion& version);
std::string VersionRefusalText();

// Corvane/Ondara V2 with its "Automation Tool Files" and "Ondara V2 Files" below the public-share
// folder; creation failures are ignored, as is an empty base.
struct DefaultFolders {
    std::string productFolder;
    std::string automationToolFiles;
    std::string userFilesFolder;
};
DefaultFolders CreateDefaultFolders(const std::string& publicFolder);
// QStandardPaths' public-share folder (~/Public), empty when unknown.
std::string PublicShareFolder();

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
