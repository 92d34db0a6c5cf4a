#pragma once

// What the command pages share, and the pages with few parameters (REPEAT, LOAD CONTEXT,
// SET SPECIFIC PARAMETERS, LAUNCH EXTERNAL APPLICATION), without any window. Each page is a
// plain struct of what its controls hold, with the rules that load it from a record, check it
// (the ids of the messages to show, in order; none means it passed) and write its arm.

#include "automation/engine/command_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ondara {

// The numeric value of a control text: its leading decimal integer, blanks and a sign accepted;
// 0 for a text without one.
std::int32_t ControlValue(std::string_view text);

// The 16 connection check boxes "1" to "16".
using ConnectionBoxes = std::array<bool, kCommandCnxCount>;
ConnectionBoxes LoadConnectionBoxes(const std::int32_t (&flags)[kCommandCnxCount]);
void StoreConnectionBoxes(const ConnectionBoxes& boxes, std::int32_t (&flags)[kCommandCnxCount]);
bool AnyChecked(const ConnectionBoxes& boxes);

// At most `maxLength` bytes of a UTF-8 text, never ending inside a character.
std::string_view FitText(std::string_view text, std::size_t maxLength);

// Writes a text of at most `maxLength` bytes, then its zero, at `offset` of the record (offsets are
// those of the record, as in the tables of the arms). A longer text is cut at a character boundary.
// The zero of a text of full length may lie just past the field, in the pad byte or arm that follows.
void WriteArmText(CommandRecord& record, std::size_t offset, std::size_t maxLength, std::string_view text);
// A text of at most `maxLength` bytes at `offset`, up to its zero.
std::string ReadArmText(const CommandRecord& record, std::size_t offset, std::size_t maxLength);

// The end of the last path component from its last dot ("" without a dot).
std::string ExtensionOf(std::string_view path);

// A text of one or two hexadecimal digits gives 0-255; anything else -1.
int ParseDscp(std::string_view text);

// The limits of the validating edits: characters, minimum and integer maximum.
struct NumericField {
    int maxLength;
    int minimum;
    int maximum;
};

// REPEAT.
inline constexpr NumericField kRepeatCounterField{4, 1, 9999};

struct RepeatPage {
    std::string counter = "1";

    bool operator==(const RepeatPage&) const = default;
};

void LoadRepeat(const CommandRecord& record, RepeatPage& page);
std::vector<int> ValidateRepeat(const RepeatPage& page);
void StoreRepeat(const RepeatPage& page, CommandRecord& record);

// LOAD CONTEXT.
inline constexpr int kContextPathMaxLength = 255;

struct LoadContextPage {
    bool newContext = true; // "Load a new context"; else "Load a context file"
    std::string path;

    bool operator==(const LoadContextPage&) const = default;
};

// The path edit, its label and Browse are enabled for a context file only.
inline bool ContextFileControlsEnabled(const LoadContextPage& page) {
    return !page.newContext;
}
void LoadLoadContext(const CommandRecord& record, LoadContextPage& page);
std::vector<int> ValidateLoadContext(const LoadContextPage& page);
void StoreLoadContext(const LoadContextPage& page, CommandRecord& record);

// SET SPECIFIC PARAMETERS.
inline constexpr NumericField kPeriodField{2, 1, 60};

struct SetDelayPage {
    bool refreshSelected = true; // else the throughput sampling period
    std::string refresh;
    std::string sampling;

    bool operator==(const SetDelayPage&) const = default;
};

void LoadSetDelay(const CommandRecord& record, SetDelayPage& page);
std::vector<int> ValidateSetDelay(const SetDelayPage& page);
void StoreSetDelay(const SetDelayPage& page, CommandRecord& record);

// LAUNCH EXTERNAL APPLICATION: a program path followed by its arguments, split at blanks with
// double quotes grouping blanks (run without a shell).
inline constexpr int kCommandLineMaxLength = 255;

struct LaunchPage {
    std::string commandLine;

    bool operator==(const LaunchPage&) const = default;
};

// Whether `program` names an executable regular file: a path when it holds a '/', else a
// name looked up in the folders of `searchPath` (the PATH value).
bool IsExecutableProgram(std::string_view program, std::string_view searchPath);
// A path as the first word of a command line: quoted when it holds blanks.
std::string QuotedProgramPath(std::string_view path);

void LoadLaunch(const CommandRecord& record, LaunchPage& page);
std::vector<int> ValidateLaunch(const LaunchPage& page, std::string_view searchPath);
void StoreLaunch(const LaunchPage& page, CommandRecord& record);

} // namespace ondara
