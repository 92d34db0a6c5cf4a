#include "automation/engine/tool_settings.h"

#include "common/trace.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace ondara {
namespace {

bool SameName(const std::string& a, const char* b) {
    return ::strcasecmp(a.c_str(), b) == 0;
}

// The newer classes join the name under the shared folder. An absolute name whose joined form
// cannot be opened is then used as it is: a stored name that worked keeps its file, and one that
// did not had no file to keep. A name that opens nowhere is said once, as the start's failures are.
void OpenToolTraceFile(const std::string& name, int osLevel) {
    std::vector<std::string> paths;
    if (osLevel == 6 || osLevel == 7) {
        paths.push_back(PublicShareFolder() + "/Corvane/Ondara V2/Ondara V2 Files/" + name);
    }
    if (paths.empty() || name.front() == '/') {
        paths.push_back(name);
    }
    int error = 0;
    for (const std::string& path : paths) {
        if (OpenTraceFile(path, &error)) {
            return;
        }
    }
    // The last name tried is the one the user meant.
    const std::string text = "The trace file " + paths.back() + " cannot be opened (" + std::strerror(error) +
                             "): the Automation Tool runs without one";
    Trace(kTraceGeneral | kTraceAlways, "%s", text.c_str());
    MyReportEvent(text.c_str());
}

} // namespace

void LoadToolSettings(platform::SettingsStore& store, ToolSettings& settings, int osLevel) {
    const std::vector<platform::SettingsStore::NamedValue> values = store.Values(kToolSettingsSection);
    if (values.empty()) {
        return;
    }
    bool levelFound = false;
    for (const platform::SettingsStore::NamedValue& value : values) {
        if (value.text.empty()) {
            continue;
        }
        const auto dword = [&] { return store.ReadDword(kToolSettingsSection, value.name); };
        if (SameName(value.name, "AutomatonDebugFileName")) {
            if (!settings.traceFileOpened) {
                settings.traceFileOpened = true;
                OpenToolTraceFile(value.text, osLevel);
            }
        } else if (SameName(value.name, "AutomatonDebugLevel")) {
            if (const std::optional<std::uint32_t> level = dword()) {
                settings.traceLevel = *level;
                levelFound = true;
            }
        } else if (SameName(value.name, "UseLocalTime")) {
            if (const std::optional<std::uint32_t> flag = dword()) {
                settings.useLocalTime = *flag != 0;
            }
        } else if (SameName(value.name, "ENABLEMULTIPLEINSTANCE")) {
            if (const std::optional<std::uint32_t> flag = dword()) {
                settings.multipleInstance = *flag != 0;
            }
        } else if (SameName(value.name, "RPCPORT")) {
            if (const std::optional<std::uint32_t> port = dword()) {
                settings.rpcPort = static_cast<std::int32_t>(*port);
            }
        } else if (SameName(value.name, "UsedUnit")) {
            if (const std::optional<std::uint32_t> unit = dword()) {
                settings.usedUnit = *unit != 0;
            }
        }
    }
    if (!levelFound) {
        settings.traceLevel = 0;
        store.WriteDword(kToolSettingsSection, "AutomatonDebugLevel", 0);
    }
    SetDebugLevel(settings.traceLevel);
}

bool SaveToolPath(platform::SettingsStore& store, const std::string& executablePath) {
    if (executablePath.empty() || store.Values(kToolSettingsSection).empty()) {
        return false;
    }
    return store.WriteString(kToolSettingsSection, "AutomatonPath", executablePath);
}

ToolFolders CreateDefaultFolders(int osLevel, const std::string& publicFolder) {
    if (osLevel != 6 && osLevel != 7) {
        return {};
    }
    // A folder that exists already, or cannot be made, is no error.
    const DefaultFolders made = CreateDefaultFolders(publicFolder);
    return {made.productFolder, made.userFilesFolder, made.automationToolFiles};
}

} // namespace ondara
