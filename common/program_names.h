#pragma once

// The executables of the product, all in one folder, and the names of their instance sockets.

namespace ondara {

inline constexpr char kMainProgramExecutable[] = "OndaraV2";
inline constexpr char kAutomationExecutable[] = "Automation";
inline constexpr char kLauncherExecutable[] = "ElevateOndaraV2";

// The switch with which Automation (and the launcher on its behalf) starts the main program.
inline constexpr char kFromAutomationSwitch[] = "-FROMAUTOMATION";

inline constexpr char kMainProgramInstanceName[] = "ODV2Darivovinamedpipe";
inline constexpr char kAutomationInstanceName[] = "AutODV2Darivovinamedpipe";

} // namespace ondara
