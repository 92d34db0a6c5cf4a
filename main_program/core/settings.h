#pragma once

// The main program's installation settings: the profile section "Settings", read once at start-up
// with every missing value written back with its default, and the few other profile values that
// start-up and shut-down use.

#include "platform/settings_store.h"

#include <cstdint>
#include <string>

namespace ondara {

inline constexpr char kProfileVendor[] = "Corvane";
inline constexpr char kProfileName[] = "OndaraV2Darivovi";
inline constexpr char kSettingsSection[] = "Settings";
inline constexpr char kDefaultDebugFileName[] = "ODV2_DEBUG.LOG";

// The values as the program uses them (times in milliseconds). Each starts at its built-in
// default; DebugLevel is kept by the trace.
struct MainSettings {
    bool automationToolFound = false;
    std::string automationToolPath; // AUTOMATONPATH, user Settings first, then the machine profile
    std::string debugFileName = kDefaultDebugFileName;
    std::uint32_t tcpInactivityMs = 5000;
    std::uint32_t sctpInactivityMs = 5000;
    std::uint32_t sctpMaxChunkInQueue = 50;
    std::uint32_t udpInactivityMs = 5000;
    std::uint32_t sendTimeoutMs = 10000;
    std::uint32_t tcpReceiverPacketSize = 8192;
    std::uint32_t tcpConnectRetryCounter = 1;
    std::uint32_t tcpNoDelay = 0;
    std::uint32_t enableMultipleInstance = 0;
    std::uint32_t rpcPort = 1003;
    // UsedUnit, which the program's context state then holds (core/units.h).
    std::uint32_t usedUnit = 0;
};

// AUTOMATONPATH of the user's Settings, else of the machine profile, else the installer's stand-in:
// the `Automation` executable beside `executablePath` when it is there. Empty when none; read
// afresh on every call, so a value the tool wrote meanwhile is seen.
std::string FindAutomationToolPath(platform::SettingsStore& store, const std::string& executablePath);
// Looks the tool path of `settings` up again (as the Automation Tool menu opens).
void RereadAutomationToolPath(platform::SettingsStore& store, MainSettings& settings,
                              const std::string& executablePath);

// Reads the section "Settings" into `settings`, writes missing values back, opens the trace file
// when DebugLevel holds 0x10000, and publishes `executablePath` as ODV2Path.
void LoadSettings(platform::SettingsStore& store, MainSettings& settings, const std::string& executablePath);

// The trace as the section "Settings" sets it (DebugLevel, DebugFileName), its file opened when
// the level says so; nothing is written. For a start that acts on another instance and ends.
void OpenTraceAsSet(platform::SettingsStore& store);

// "Don't show this window next time." of the Getting Started question.
bool SaveStartingMode(platform::SettingsStore& store);
// StartingMode is non-zero (missing counts as 0).
bool ReadStartingMode(platform::SettingsStore& store);

// "LastSession"/"Context": the context in use when the program last ended (empty when none).
std::string ReadLastSessionContext(platform::SettingsStore& store);
bool SaveLastSessionContext(platform::SettingsStore& store, const std::string& path);

} // namespace ondara
