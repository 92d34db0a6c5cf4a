#pragma once

// The scenario file (".scn"): a 792-byte header with the results auto-save settings, then the
// Sender section and the Receiver section, each a 12-byte header and its raw command records.

#include "automation/engine/command_record.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ondara {

inline constexpr std::uint32_t kScenarioMagicV11 = 0x10000001;
inline constexpr std::uint32_t kScenarioMagicV12 = 0x10000002;
inline constexpr std::uint32_t kScenarioMagic = 0x10000003;
inline constexpr std::uint32_t kSenderSectionTag = 0x20031106;
inline constexpr std::uint32_t kReceiverSectionTag = 0x20031105;

inline constexpr std::size_t kScenarioHeaderSize = 792;
inline constexpr std::size_t kSectionHeaderSize = 12;
inline constexpr std::size_t kResultsNameSize = 260;
inline constexpr std::size_t kResultsNameMaxLength = kResultsNameSize - 1;
// A list holds at most 5,000 lines, its placeholder included.
inline constexpr std::int32_t kMaxCommandLines = 4999;

// Results auto-save settings of a scenario, held by both part windows.
struct AutoSaveSettings {
    bool on = false;
    std::int32_t period = 0; // seconds, 1-60 when set
    bool oneFile = false;
    std::string resultsFile;
    std::string senderResultsFile;
    std::string receiverResultsFile;

    bool operator==(const AutoSaveSettings&) const = default;
};

struct ScenarioContent {
    AutoSaveSettings autoSave;
    std::vector<CommandRecordPtr> sender; // without the placeholder line
    std::vector<CommandRecordPtr> receiver;
};

// What went wrong, as the message to show: 61230 (cannot open), 61232 (not a valid scenario
// file) or 61229 (cannot write).
struct ScenarioFileError {
    int messageId = 0;
    int code = 0; // errno when the system refused
    std::string text;
};

// Current-version bytes of a scenario. Names longer than 259 characters, or more than 4,999
// lines in a part, do not fit: false.
bool BuildScenarioFile(const AutoSaveSettings& settings, const std::vector<const CommandRecord*>& sender,
                       const std::vector<const CommandRecord*>& receiver, std::string& bytes);

// Writes through a temporary file renamed over `path`, so a failure leaves the old file whole.
bool WriteScenarioFile(const std::string& path, const AutoSaveSettings& settings,
                       const std::vector<const CommandRecord*>& sender,
                       const std::vector<const CommandRecord*>& receiver, ScenarioFileError& error);

// Reads a file of any of the three versions. `content` is replaced only on success.
bool ReadScenarioFile(const std::string& path, ScenarioContent& content, ScenarioFileError& error);

// The same checks and conversions on bytes already in memory; false for a bad file.
bool ParseScenarioFile(std::string_view bytes, ScenarioContent& content);

} // namespace ondara
