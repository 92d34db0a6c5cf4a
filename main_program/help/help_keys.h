#pragma once

// The help keys the program's windows ask for, and the files of the user guide beside the program.

#include <array>

namespace ondara {

inline constexpr char kHelpFileName[] = "Ondara V2 Vareveze User Guide.pdf";
// The page of each help key, written with the guide when it is made.
inline constexpr char kHelpIndexFileName[] = "Ondara V2 Vareveze User Guide.pages";

inline constexpr std::array<const char*, 12> kHelpKeys = {
    "HELP-MENU",
    "HELP-UNITARYPARAM",
    "HELP-AUTOMATICPARAM",
    "HELP-EDIT-LAWS-UNITARY-VOLUME",
    "HELP-EDIT-LAWS-AUTOMATIC-VOLUME",
    "HELP-EDIT-LAWS-AUTOMATIC-STARTING",
    "HELP-PARAMCNX-SENDER",
    "HELP-PARAMCNX-RECEIVER",
    "HELP-EXPORTSTATS-SENDER",
    "HELP-EXPORTSTATS-RECEIVER",
    "HELP-FILEDOWNLOADING",
    "HELP-THROUGHPUT",
};

} // namespace ondara
