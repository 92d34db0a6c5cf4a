#pragma once

// One line of a part's results pane: when it was added (UTC), its text and its severity.

#include "automation/engine/command_record.h"
#include "automation/engine/date_time.h"

#include <cstdint>
#include <string>

namespace ondara {

inline constexpr std::size_t kResultTextMaxLength = 254;

struct ResultLine {
    DateTime time; // UTC
    std::string text;
    bool error = false;   // severity "2"
    bool warning = false; // severity "1"
};

// The innermost open repeat loop of the record's part, for the "(Repeat - nn/nn) " prefix.
struct RepeatPosition {
    std::uint32_t counter = 0;
    std::uint32_t total = 0;
};

// What decides the wording of a result line besides the result itself.
struct ResultContext {
    const RepeatPosition* innermostLoop = nullptr; // nullptr when the part has no open loop
    bool closing = false;                          // the user has confirmed closing the tool
    std::int32_t runState = 0;                     // 2: continuous run
};

// The severity text read as a decimal number, as the C library reads it.
int SeverityNumber(const CommandResult& result);

// The text of a line, at most 254 characters.
std::string ResultLineText(const CommandResult& result, const CommandRecord* record,
                           const ResultContext& context);

ResultLine MakeResultLine(const CommandResult& result, const CommandRecord* record,
                          const ResultContext& context, const DateTime& nowUtc);

// Text colours as COLORREF values (0x00BBGGRR).
inline constexpr std::uint32_t kErrorLineColour = 0x0000FF;   // RGB(255, 0, 0)
inline constexpr std::uint32_t kWarningLineColour = 0x4080FF; // RGB(255, 128, 64)
inline constexpr std::uint32_t kNormalLineColour = 0x000000;
inline constexpr std::uint32_t kResultsTitleColour = 0x404080; // RGB(128, 64, 64)
std::uint32_t ResultLineColour(const ResultLine& line);

// "%02d/%02d/%04d %02d:%02d:%02d.%03d" followed by " (LOC)" or " (UTC)", as the pane shows it.
std::string ResultDisplayDate(const ResultLine& line, bool useLocalTime);

} // namespace ondara
