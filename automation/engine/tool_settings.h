#pragma once

// Automation's values in the main program's profile section "Settings", its own executable
// path there, and its default folders.

#include "common/product_folders.h"
#include "platform/settings_store.h"

#include <cstdint>
#include <string>

namespace ondara {

inline constexpr char kToolProfileVendor[] = "Corvane";
inline constexpr char kToolProfileName[] = "OndaraV2Darivovi";
inline constexpr char kToolSettingsSection[] = "Settings";
inline constexpr std::int32_t kToolDefaultRpcPort = 1002;

struct ToolSettings {
    std::uint32_t traceLevel = 0;
    bool useLocalTime = false;
    bool multipleInstance = false;
    std::int32_t rpcPort = kToolDefaultRpcPort;
    bool usedUnit = false;
    bool traceFileOpened = false; // the first load opens the trace file, no later one
};

// Reads the values again; `AutomatonDebugLevel` is written as 0 when missing. Without the
// Settings section (the main program never ran for this user) nothing is read or written.
// Also sets the trace level of the process.
void LoadToolSettings(platform::SettingsStore& store, ToolSettings& settings, int osLevel);

// Stores `AutomatonPath` when the Settings section exists.
bool SaveToolPath(platform::SettingsStore& store, const std::string& executablePath);

struct ToolFolders {
    std::string productFolder;      // <Public>/Corvane/Ondara V2
    std::string productFilesFolder; // .../Ondara V2 Files
    std::string toolFilesFolder;    // .../Automation Tool Files
};

// Creates the default folders on OS levels 6 and 7; empty paths on the others.
ToolFolders CreateDefaultFolders(int osLevel, const std::string& publicFolder = PublicShareFolder());

} // namespace ondara
