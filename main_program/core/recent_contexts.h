#pragma once

// The "Recent Contexts" list of the File menu: the last 4 context files loaded or saved, newest
// first, kept in the profile under "Recent File List" as File1..File4.

#include "platform/settings_store.h"

#include <string>
#include <vector>

namespace ondara {

class RecentContexts final {
public:
    static constexpr int kMaxEntries = 4;

    // Reads the list from the store.
    explicit RecentContexts(platform::SettingsStore& store);

    const std::vector<std::string>& entries() const { return m_entries; }

    // Puts the path, made absolute, at the top; an entry already there moves up instead of
    // repeating, and the oldest falls off. The store is written at once.
    void Add(const std::string& path);

private:
    void Write();

    platform::SettingsStore& m_store;
    std::vector<std::string> m_entries;
};

} // namespace ondara
