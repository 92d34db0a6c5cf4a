#pragma once

// Where the information page "Automation Tool, what for?" lives and what its window is called.

#include <string>

namespace ondara {

inline constexpr char kInfoPageFile[] = "AutomationToolInfo.html";
inline constexpr int kStringInfoCaption = 256;

// The page beside the program: the executable's folder followed by the page's file name. An
// executable path without a folder gives the file name alone.
std::string InfoPagePath(const std::string& executablePath);

// What the window shows when the page cannot be read.
std::string MissingInfoPageText(const std::string& path);

} // namespace ondara
