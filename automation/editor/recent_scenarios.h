#pragma once

// The recent-file list of File > Recent Scenarios: six paths, the latest first, kept in the
// tool's own profile (section "Recent File List", values File1 to File6).

#include "platform/settings_store.h"

#include <string>
#include <vector>

namespace ondara {

inline constexpr std::size_t kRecentScenarioCount = 6;

class RecentScenarios final {
public:
    // Reads the list from the store; a null store keeps the list in memory only.
    explicit RecentScenarios(platform::SettingsStore* store);

    const std::vector<std::string>& Paths() const { return m_paths; }
    // Puts the path first (once), dropping the oldest beyond six, and stores the list.
    void Add(const std::string& path);

private:
    void Store();

    platform::SettingsStore* m_store;
    std::vector<std::string> m_paths;
};

} // namespace ondara
