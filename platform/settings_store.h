#pragma once

// The registry profile of the programs, kept as INI files through QSettings.
//  user scope:    $XDG_CONFIG_HOME/<vendor>/<profile>.ini (default ~/.config)
//  machine scope: <first of $XDG_CONFIG_DIRS, default /etc/xdg>/<vendor>/<profile>.ini, read-only
// Paths are computed when the store is created, so tests that move XDG_* get their own files.
//
// A section is a registry key below the profile key: section "Settings" is the INI group
// [Settings] (the key "...\<profile>\Settings"). The empty section "" is the profile key itself,
// which QSettings keeps in the INI group [General] (the machine scope's AUTOMATONPATH lives there).
//
// Section and value names are found without regard to case, as in the registry, and a write
// keeps the spelling already stored. Integers are DWORDs stored as decimal text ("0x" hex is
// read too); "-1" and "4294967295" count as missing, as does anything that is not a DWORD.
//
// Every call opens the file afresh (QSettings re-reads it once its size or time changed), so a
// value the other program wrote is always seen; a write goes to disk before it returns, merged
// with what the file holds then (QSettings replaces the file atomically, keeping its mode); the
// file and its folder are the process's user's as the kernel makes them (an elevated program's
// user: platform/user_identity.h), so a link put under its name cannot lead a write
// anywhere that user may not write. A file that cannot be read, or that QSettings would not
// write back whole, is never rewritten: writes to it fail.
// A file is read only when it is a regular file on a real file system below 1 MB (a FIFO, a
// device or a huge file would hold the program at its start); any other is refused as a whole:
// reads find nothing, writes fail, and the file is left as it is.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

    struct NamedValue {
        std::string name; // stored spelling
        std::string text;
    };

    // Current user scope. A DWORD that is missing, unreadable or -1 gives nullopt.
    std::optional<std::uint32_t> ReadDword(const std::string& section, const std::string& name);
    std::optional<std::string> ReadString(const std::string& section, const std::string& name);
    // False when the value did not reach the disk.
    bool WriteDword(const std::string& section, const std::string& name, std::uint32_t value);
    bool WriteString(const std::string& section, const std::string& name, const std::string& value);
    // True when the name is no longer stored.
    bool Remove(const std::string& section, const std::string& name);
    // Names present in a section, in their stored spelling.
    std::vector<std::string> ValueNames(const std::string& section);
    // Every value of a section as text, ordered by stored name (QSettings keeps no file order).
    std::vector<NamedValue> Values(const std::string& section);

    // Machine scope, read-only; only the few values the programs look up there.
    std::optional<std::string> ReadMachineString(const std::string& section, const std::string& name);
    std::vector<NamedValue> MachineValues(const std::string& section);

    // For callers that re-read before a value the other program writes: every call already
    // sees the file as it is, so there is nothing cached to drop.
    void Sync();

    // True the first time it is asked after a read or write refused the user file; false after
    // that, so the programs say it once.
    bool TakeUserFileRefusal();

private:
    // False when `file` exists but may not be read (see above); notes a refusal of the user file.
    bool Usable(const std::string& file);

    std::string m_userFile;
    std::string m_machineFile;
    bool m_userFileRefused = false;
    bool m_refusalTaken = false;
    // A write finds the stored spelling and then writes it: one step for other threads.
    std::mutex m_lock;
};

} // namespace ondara::platform
