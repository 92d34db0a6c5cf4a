#pragma once

// The tool's version gate: the system class of a version, and the refusal of any other.

#include <string>

namespace ondara {

// 1 (4.0), 2 (4.10, 4.90), 3 (other 5.x), 4 (5.1), 5 (5.2), 6 (6.0), 7 (6.1); 0 refused.
int OsLevelOf(int major, int minor);

inline constexpr const char* kVersionRefusalCaption = "Automation Tool for Ondara V2 Vareveze - Error";
// The text of the refusal box.
std::string VersionRefusalText();

} // namespace ondara
