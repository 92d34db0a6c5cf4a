/*
 * Brings the stored settings into the program's settings and fills the store with what was
 * missing. Loading finds the automation tool, puts the trace settings in force, walks a table of
 * numeric settings and records the executable's path, gathering write failures into one trace at
 * the end. A numeric field with no stored value keeps what the caller put in it, and that value is
 * written back, so the caller must hand in usable defaults. The starting mode and the last
 * session's context are read and saved separately.
 */
#include "main_program/core/settings.h"

#include "common/executable_beside.h"
#include "common/program_names.h"
#include "common/settings_refusal.h"
#include "common/trace.h"

#include <climits>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace ondara {
namespace {

constexpr char kAutomationPathName[] = "AUTOMATONPATH";
// The registry lookup reads data into a 256-byte buffer: a text of more than 255 bytes does not fit.
constexpr std::size_t kMaxAutomationPathBytes = 255;
constexpr std::uint32_t kMaxReceivePacketSize = 65536;
constexpr std::uint32_t kDefaultReceivePacketSize = 8192;
constexpr char kLastSessionSection[] = "LastSession";

// Seconds to milliseconds, held below INT32_MAX so that every wait and poll() takes it.
std::uint32_t SecondsToMs(std::uint32_t seconds) {
    // The product needs 64 bits, since 32 would overflow from 4,294,968 seconds on. A stored
    // 2,147,484 gives 2,147,484,000 ms, just above the limit, and is held at 2,147,483,647.
    const std::uint64_t ms = static_cast<std::uint64_t>(seconds) * 1000u;
    return ms > INT_MAX ? static_cast<std::uint32_t>(INT_MAX) : static_cast<std::uint32_t>(ms);
}

enum class Conversion { None, Seconds, ReceivePacketSize };

// The pointer to member lets one loop serve every setting in the table, and the conversion tells
// how the stored number becomes the field's.
struct DwordSetting {
    const char* name;
    std::uint32_t MainSettings::*field;
    Conversion conversion;
};

// Read in this order; a missing value is written back from the current field.
constexpr DwordSetting kDwordSettings[] = {
    {"TCPInactivity", &MainSettings::tcpInactivityMs, Conversion::Seconds},
    {"SCTPInactivity", &MainSettings::sctpInactivityMs, Conversion::Seconds},
    {"SCTPMaxChunkInQueue", &MainSettings::sctpMaxChunkInQueue, Conversion::None},
    {"UDPInactivity", &MainSettings::udpInactivityMs, Conversion::Seconds},
    {"SendTimeout", &MainSettings::sendTimeoutMs, Conversion::Seconds},
    {"TCPReceiverPacketSize", &MainSettings::tcpReceiverPacketSize, Conversion::ReceivePacketSize},
    {"TCPConnectRetryCounter", &MainSettings::tcpConnectRetryCounter, Conversion::None},
    {"TCPNoDelay", &MainSettings::tcpNoDelay, Conversion::None},
    {"EnableMultipleInstance", &MainSettings::enableMultipleInstance, Conversion::None},
    {"RPCPort", &MainSettings::rpcPort, Conversion::None},
};

// For the receive packet size, 65,536 is kept, while 0 and 65,537 both become 8,192.
std::uint32_t FromStored(Conversion conversion, std::uint32_t stored) {
    switch (conversion) {
    case Conversion::Seconds:
        return SecondsToMs(stored);
    case Conversion::ReceivePacketSize:
        // 0 would make every receive of an accepted connection read nothing.
        return stored == 0 || stored > kMaxReceivePacketSize ? kDefaultReceivePacketSize : stored;
    case Conversion::None:
        break;
    }
    return stored;
}

// Only seconds need converting back, and the fraction is dropped: 1,500 ms is stored as 1.
std::uint32_t ToStored(Conversion conversion, std::uint32_t value) {
    return conversion == Conversion::Seconds ? value / 1000u : value;
}

// The later non-empty match wins; a value that would not fit the lookup's buffer is skipped.
bool FindAutomationPath(const std::vector<platform::SettingsStore::NamedValue>& values, std::string& path) {
    // The path is left untouched when nothing matches, so the caller can search a second list into
    // the same string.
    bool found = false;
    for (const auto& value : values) {
        if (strcasecmp(value.name.c_str(), kAutomationPathName) == 0 && !value.text.empty() &&
            value.text.size() <= kMaxAutomationPathBytes) {
            path = value.text;
            found = true;
        }
    }
    return found;
}

} // namespace

// The program's own section goes before the machine-wide values, which are read only when the
// first search finds nothing.
std::string FindAutomationToolPath(platform::SettingsStore& store, const std::string& executablePath) {
    std::string path;
    if (FindAutomationPath(store.Values(kSettingsSection), path) ||
        FindAutomationPath(store.MachineValues(""), path)) {
        return path;
    }
    // No installer wrote the value here: the tool is looked for where the build puts it.
    return ExecutableBeside(executablePath, kAutomationExecutable);
}

// An empty result is stored too, so the found flag can fall back to false when the tool is gone;
// loading, by contrast, leaves both fields alone in that case.
void RereadAutomationToolPath(platform::SettingsStore& store, MainSettings& settings,
                              const std::string& executablePath) {
    settings.automationToolPath = FindAutomationToolPath(store, executablePath);
    settings.automationToolFound = !settings.automationToolPath.empty();
}

namespace {

struct TraceSettings {
    bool levelSet = false;
    bool fileNameSet = false;
    std::string fileName;
};

// DebugLevel and DebugFileName put in force: the level set, the file opened when the level says so.
TraceSettings ReadTraceSettings(platform::SettingsStore& store) {
    TraceSettings trace;
    // The level has to be in force before the file test below, which asks the trace code for the
    // current level rather than the stored one. A level already set therefore still opens the file
    // when the store holds none.
    if (std::optional<std::uint32_t> level = store.ReadDword(kSettingsSection, "DebugLevel")) {
        SetDebugLevel(*level);
        trace.levelSet = true;
    }
    std::optional<std::string> fileName = store.ReadString(kSettingsSection, "DebugFileName");
    // An empty stored name counts as not set, so the default name is used and loading writes it
    // back.
    trace.fileNameSet = fileName && !fileName->empty();
    trace.fileName = trace.fileNameSet ? *fileName : kDefaultDebugFileName;
    if ((DebugLevel() & kTraceToFile) != 0) {
        OpenTraceFile(trace.fileName);
    }
    return trace;
}

} // namespace

// The result is dropped, so this opens the trace without writing any missing value to the store.
void OpenTraceAsSet(platform::SettingsStore& store) {
    ReadTraceSettings(store);
}

void LoadSettings(platform::SettingsStore& store, MainSettings& settings, const std::string& executablePath) {
    bool writeFailed = false;
    auto writeDword = [&](const char* name, std::uint32_t value) {
        // The write is made each time, whatever happened before, and one failure keeps the flag
        // set to the end.
        writeFailed |= !store.WriteDword(kSettingsSection, name, value);
    };
    auto writeString = [&](const char* name, const std::string& value) {
        writeFailed |= !store.WriteString(kSettingsSection, name, value);
    };

    if (std::string toolPath = FindAutomationToolPath(store, executablePath); !toolPath.empty()) {
        settings.automationToolFound = true;
        settings.automationToolPath = std::move(toolPath);
    }

    // This comes before the trace call further down, which then obeys the stored level and file.
    const TraceSettings trace = ReadTraceSettings(store);
    if (!trace.levelSet) {
        writeDword("DebugLevel", DebugLevel());
    }
    if (!trace.fileNameSet) {
        writeString("DebugFileName", trace.fileName);
    }
    settings.debugFileName = trace.fileName;

    for (const DwordSetting& item : kDwordSettings) {
        // A stored 30 for an inactivity time becomes 30,000 ms; with nothing stored, a field of
        // 30,000 is written back as 30. A stored value corrected on reading is changed in the
        // field only, and the store keeps what it had.
        if (std::optional<std::uint32_t> stored = store.ReadDword(kSettingsSection, item.name)) {
            settings.*item.field = FromStored(item.conversion, *stored);
        } else {
            writeDword(item.name, ToStored(item.conversion, settings.*item.field));
        }
    }

    if (std::optional<std::uint32_t> unit = store.ReadDword(kSettingsSection, "UsedUnit")) {
        settings.usedUnit = *unit;
    } else {
        writeDword("UsedUnit", 0);
    }

    // An empty path is not written, so a path recorded earlier survives.
    if (!executablePath.empty()) {
        writeString("ODV2Path", executablePath);
    }

    Trace(kTraceGeneral, "Debug x%x TCP (inactivity %d ms Rec PacketSize %d bytes) Send timout %d ms",
          DebugLevel(), static_cast<int>(settings.tcpInactivityMs),
          static_cast<int>(settings.tcpReceiverPacketSize), static_cast<int>(settings.sendTimeoutMs));
    // One trace covers all the failed writes; the settings already loaded stay in force.
    if (writeFailed) {
        Trace(kTraceGeneral, "Settings could not be written to %s", store.userFile().c_str());
    }
    ReportRefusedSettingsFile(store);
}

bool SaveStartingMode(platform::SettingsStore& store) {
    return store.WriteDword(kSettingsSection, "StartingMode", 1);
}

// A missing value reads as false, and any number other than 0 as true.
bool ReadStartingMode(platform::SettingsStore& store) {
    return store.ReadDword(kSettingsSection, "StartingMode").value_or(0) != 0;
}

// A missing entry and an empty stored text look the same to the caller: both give an empty path.
std::string ReadLastSessionContext(platform::SettingsStore& store) {
    return store.ReadString(kLastSessionSection, "Context").value_or(std::string());
}

bool SaveLastSessionContext(platform::SettingsStore& store, const std::string& path) {
    return store.WriteString(kLastSessionSection, "Context", path);
}

} // namespace ondara
