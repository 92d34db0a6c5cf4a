#pragma once

// Turns a command handler's error code into the result record that travels back to Automation.

#include "automation_interface/command_message.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace ondara {

using CommandErrorCode = std::int32_t;

inline constexpr std::size_t kAutomationErrorSize = 255;

// Where the texts of some codes come from. Spans left empty read as "nothing listed" / "no text".
struct CommandResultSources {
    // Sender outcome per connection: 0 none, 1 invalid address or already stopped,
    // 2 start refused or failed, 3 already active.
    std::span<const std::int32_t> senderOutcome;
    std::span<const std::uint8_t> receiverOutcome; // 1 = listed
    // The loader's reason of a failed automation load (codes 4 and 5), or the file and cause of a
    // failed export write (39 and 40); the code takes it and empties it.
    std::span<char> senderAutomationError;
    std::span<char> receiverAutomationError;
};

// Every result starts as success with an empty text.
void ClearCommandResult(CommandResult& result);

// Fills severity and text for a non-zero code; a code without a text leaves `result` unchanged.
void SetCommandResult(CommandResult& result, CommandErrorCode code, const CommandResultSources& sources);

std::string_view ResultSeverity(const CommandResult& result);
std::string_view ResultText(const CommandResult& result);

} // namespace ondara
