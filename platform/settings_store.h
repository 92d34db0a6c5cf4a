#pragma once

// The registry profile of the programs, kept as INI files through QSettings.
//  user scope:    $XDG_CONFIG_HOME/<vendor>/<profile>.ini (default ~/.config)
//  machine scope: <first of $XDG_CONFIG_DIRS, default /etc/xdg>/<vendor>/<profile>.ini, read-only
// Paths are computed when the store is created, so tests that move XDG_* get their own files.
// Value names are found without regard to case and rewritten under their existing spelling.
// Integers are DWORDs stored as decimal text ("0x" hex is read too); "-1" and "4294967295" count
// as missing, as does anything that is not a number.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace ondara::platform {

class SettingsStore final {
public:
    SettingsStore(std::string userFile, std::string machineFile);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The store of one vendor/profile pair, at the paths the environment gives now.
    static std::unique_ptr<SettingsStore> ForProfile(const std::string& vendor, const std::string& profile);

    const std::string& userFile() const { return m_userFile; }
    const std::string& machineFile() const { return m_machineFile; }

    // Current user scope. A DWORD that is missing, unreadable or -1 gives nullopt.
    std::optional<std::uint32_t> ReadDword(const std::string& section, const std::string& name);
    std::optional<std::string> ReadString(const std::string& section, const std::string& name);
    bool WriteDword(const std::string& section, const std::string& name, std::uint32_t value);
    bool WriteString(const std::string& section, const std::string& name, const std::string& value);
    bool Remove(const std::string& section, const std::string& name);
    // Names present in a section, in their stored spelling.
    std::vector<std::string> ValueNames(const std::string& section);

    // Machine scope, read-only; only the few values the programs look up there.
    std::optional<std::string> ReadMachineString(const std::string& section, const std::string& name);

    // Re-reads the user file, for values that the other program writes.
    void Sync();

private:
    std::string m_userFile;
    std::string m_machineFile;
    std::unique_ptr<QSettings> m_user;
};

} // namespace ondara::platform
