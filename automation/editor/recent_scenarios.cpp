/*
 * Keeps a short list of paths in memory, newest first, and mirrors it to numbered entries of a
 * settings store. The constructor fills the list from the store; after that, Add changes the list
 * and writes it back whole.
 */
#include "automation/editor/recent_scenarios.h"

#include <algorithm>

namespace ondara {

namespace {

constexpr char kRecentSection[] = "Recent File List";

std::string EntryName(std::size_t index) {
    return "File" + std::to_string(index + 1);
}

} // namespace

RecentScenarios::RecentScenarios(platform::SettingsStore* store) : m_store(store) {
    if (m_store == nullptr) {
        return;
    }
    // Gaps, empty entries and repeats are skipped, so File1=a, File3=b, File4=a loads as a, b.
    for (std::size_t i = 0; i < kRecentScenarioCount; ++i) {
        const std::optional<std::string> path = m_store->ReadString(kRecentSection, EntryName(i));
        if (path && !path->empty() && std::find(m_paths.begin(), m_paths.end(), *path) == m_paths.end()) {
            m_paths.push_back(*path);
        }
    }
}

void RecentScenarios::Add(const std::string& path) {
    if (path.empty()) {
        return;
    }
    // Taking the path out first makes a reopened one move to the front instead of appearing twice.
    m_paths.erase(std::remove(m_paths.begin(), m_paths.end(), path), m_paths.end());
    m_paths.insert(m_paths.begin(), path);
    if (m_paths.size() > kRecentScenarioCount) {
        m_paths.resize(kRecentScenarioCount);
    }
    Store();
}

void RecentScenarios::Store() {
    if (m_store == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < kRecentScenarioCount; ++i) {
        if (i < m_paths.size()) {
            m_store->WriteString(kRecentSection, EntryName(i), m_paths[i]);
        } else {
            // An old entry left in an unused slot would be read back by the next constructor.
            m_store->Remove(kRecentSection, EntryName(i));
        }
    }
}

} // namespace ondara
