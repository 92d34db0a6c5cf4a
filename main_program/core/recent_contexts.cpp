/*
 * Keeps a short list of context paths in memory and mirrors it into the settings store. The
 * constructor reads the stored entries, and each addition moves a path to the front and rewrites
 * every slot. Reading and adding both compare exact text, so no path is listed twice.
 */
#include "main_program/core/recent_contexts.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ondara {
namespace {

constexpr char kSection[] = "Recent File List";

std::string EntryName(int index) {
    return "File" + std::to_string(index + 1);
}

// Normalising lets /a/./b and /a/b share one entry; when no absolute path can be formed, the text
// is kept as given.
std::string FullPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

} // namespace

RecentContexts::RecentContexts(platform::SettingsStore& store) : m_store(store) {
    for (int i = 0; i < kMaxEntries; ++i) {
        const std::optional<std::string> entry = m_store.ReadString(kSection, EntryName(i));
        if (entry && !entry->empty() &&
            std::find(m_entries.begin(), m_entries.end(), *entry) == m_entries.end()) {
            m_entries.push_back(*entry);
        }
    }
}

void RecentContexts::Add(const std::string& path) {
    if (path.empty()) {
        return;
    }
    const std::string full = FullPath(path);
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), full), m_entries.end());
    m_entries.insert(m_entries.begin(), full);
    if (m_entries.size() > static_cast<std::size_t>(kMaxEntries)) {
        m_entries.resize(kMaxEntries);
    }
    Write();
}

void RecentContexts::Write() {
    for (int i = 0; i < kMaxEntries; ++i) {
        if (static_cast<std::size_t>(i) < m_entries.size()) {
            m_store.WriteString(kSection, EntryName(i), m_entries[static_cast<std::size_t>(i)]);
        } else {
            // Slots past the end are removed, or an old path would come back at the next read.
            m_store.Remove(kSection, EntryName(i));
        }
    }
}

} // namespace ondara
