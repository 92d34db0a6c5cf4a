#pragma once

// The executables of the product, all in one folder, and the names of their instance sockets.

namespace ondara {

// The product's name, alone the caption of its plain message boxes.
inline constexpr char kProductTitle[] = "Ondara V2 Vareveze";

inline constexpr char kMainProgramExecutable[] = "OndaraV2";
inline constexpr char kAutomationExecutable[] = "Automation";
inline constexpr char kLauncherExecutable[] = "ElevateOndaraV2";
// Holds the main program's two network rights for it; never an instance.
inline constexpr char kRightsHelperExecutable[] = "OndaraV2Rights";

// The switch with which Automation (and the launcher on its behalf) starts the main program.
inline constexpr char kFromAutomationSwitch[] = "-FROMAUTOMATION";

inline constexpr char kMainProgramInstanceName[] = "ODV2Darivovinamedpipe";
inline constexpr char kAutomationInstanceName[] = "AutODV2Darivovinamedpipe";

} // namespace ondara
