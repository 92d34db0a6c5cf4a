/*
 * Moves command parameters between the raw bytes of a scenario record and plain page structs that
 * keep their numbers as text. A Load function fills a page, a Validate function returns message
 * ids and a Store function writes the page back without checking it again, so validation has to
 * come first. Checking and storing both read numbers through ControlValue, so the value checked is
 * the value written. Texts go through WriteArmText and ReadArmText, which address the message by
 * byte offset and refuse ranges that leave it.
 */
#include "automation/engine/command_page_rules.h"

#include "automation/engine/automation_strings.h"
#include "automation/engine/external_application.h"
#include "common/text_field.h"
#include "platform/program_start.h"

#include <cstring>
#include <limits>


namespace ondara {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char* RecordBytes(CommandRecord& record) {
    return reinterpret_cast<char*>(&record);
}

// The message is the first member of a record, so this offset plus an offset inside an arm also
// counts from the start of the record.
constexpr std::size_t kParams = offsetof(CommandMessage, params);

} // namespace

std::string_view FitText(std::string_view text, std::size_t maxLength) {
    if (text.size() <= maxLength) {
        return text;
    }
    std::size_t cut = maxLength;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to the byte
    // that starts one. With the bytes 61 C3 A9 and a limit of 2, text[2] is A9, the cut drops to 1
    // and only 61 is kept. Reading text[cut] stays in range because the text is longer than the
    // limit here.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut);
}

std::int32_t ControlValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The sum is 64 bits wide and stops growing once it passes 2147483648, so one more digit can't
    // overflow it. For "99999999999" it halts at 9999999999 and the result is clamped to
    // 2147483647. Letting 2147483648 through keeps the lowest negative value exact.
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Saturate: a long run of digits must not wrap into a small or negative value.
        if (value <= std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            value = value * 10 + (text[i] - '0');
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

ConnectionBoxes LoadConnectionBoxes(const std::int32_t (&flags)[kCommandCnxCount]) {
    ConnectionBoxes boxes{};
    for (int n = 0; n < kCommandCnxCount; ++n) {
        // Only 1 counts as checked; a stored 2 loads as unchecked and is written back as 0.
        boxes[n] = flags[n] == 1;
    }
    return boxes;
}

void StoreConnectionBoxes(const ConnectionBoxes& boxes, std::int32_t (&flags)[kCommandCnxCount]) {
    for (int n = 0; n < kCommandCnxCount; ++n) {
        flags[n] = boxes[n] ? 1 : 0;
    }
}

bool AnyChecked(const ConnectionBoxes& boxes) {
    for (bool checked : boxes) {
        if (checked) {
            return true;
        }
    }
    return false;
}

void WriteArmText(CommandRecord& record, std::size_t offset, std::size_t maxLength, std::string_view text) {
    // The limit is the message rather than the whole record, so neither the text nor its zero can
    // reach the part, indent or comment behind it. A range that does not fit leaves the record
    // unchanged.
    if (offset + maxLength + 1 > sizeof(CommandMessage)) {
        return;
    }
    CopyText(RecordBytes(record) + offset, maxLength + 1, FitText(text, maxLength));
}

std::string ReadArmText(const CommandRecord& record, std::size_t offset, std::size_t maxLength) {
    if (offset + maxLength > sizeof(CommandMessage)) {
        return {};
    }
    return std::string(TextOf(BytesOf(record) + offset, maxLength));
}

std::string ExtensionOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    // Cutting the folders off first keeps a dot in a folder name out: "/a.b/file" gives no
    // extension.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

int ParseDscp(std::string_view text) {
    // Two digits at most bound the result to 255; "2e" gives 2 * 16 + 14 = 46.
    if (text.empty() || text.size() > 2) {
        return -1;
    }
    int value = 0;
    for (char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

void LoadRepeat(const CommandRecord& record, RepeatPage& page) {
    const std::int32_t count = record.message.params.repeat.count;
    // A count of 0 or less leaves the page's own text, which is "1" on a new page.
    if (count > 0) {
        page.counter = std::to_string(count);
    }
}

std::vector<int> ValidateRepeat(const RepeatPage& page) {
    if (ControlValue(page.counter) < 1) {
        return {kStrCounterAboveZero};
    }
    return {};
}

void StoreRepeat(const RepeatPage& page, CommandRecord& record) {
    record.message.params.repeat.count = ControlValue(page.counter);
}

void LoadLoadContext(const CommandRecord& record, LoadContextPage& page) {
    const LoadContextParams& arm = record.message.params.loadContext;
    // A flag other than 0 or 1 leaves the page as it was, and the path is read only for a context
    // file.
    if (arm.newContext == 1) {
        page.newContext = true;
    } else if (arm.newContext == 0) {
        page.newContext = false;
        page.path = ReadArmText(record, kParams + offsetof(LoadContextParams, path), kContextPathMaxLength);
    }
}

std::vector<int> ValidateLoadContext(const LoadContextPage& page) {
    std::vector<int> messages;
    if (page.newContext) {
        return messages;
    }
    if (page.path.empty()) {
        messages.push_back(kStrContextFileMissing);
    } else {
        const std::string extension = ExtensionOf(page.path);
        // The comparison is exact: ".CTX" is refused, and so is a path without a dot.
        if (extension != ".ctx" && extension != ".Ctx") {
            messages.push_back(kStrContextExtension);
        }
    }
    return messages;
}

void StoreLoadContext(const LoadContextPage& page, CommandRecord& record) {
    record.message.params.loadContext.newContext = page.newContext ? 1 : 0;
    if (!page.newContext) {
        WriteArmText(record, kParams + offsetof(LoadContextParams, path), kContextPathMaxLength, page.path);
    }
}

void LoadSetDelay(const CommandRecord& record, SetDelayPage& page) {
    const SpecificParams& arm = record.message.params.specific;
    if (arm.refreshPeriod > 0) {
        page.refreshSelected = true;
        page.refresh = std::to_string(arm.refreshPeriod);
    } else if (arm.averagingPeriod > 0) {
        page.refreshSelected = false;
        page.sampling = std::to_string(arm.averagingPeriod);
    }
}

std::vector<int> ValidateSetDelay(const SetDelayPage& page) {
    auto outside = [](const std::string& text) {
        const std::int32_t value = ControlValue(text);
        return value < kPeriodField.minimum || value > kPeriodField.maximum;
    };
    std::vector<int> messages;
    // Only the selected period is checked, so the other text may be empty. An empty selected text
    // reads as 0 and falls below the minimum of 1.
    if (page.refreshSelected && outside(page.refresh)) {
        messages.push_back(kStrRefreshRange);
    }
    if (!page.refreshSelected && outside(page.sampling)) {
        messages.push_back(kStrSamplingRange);
    }
    return messages;
}

void StoreSetDelay(const SetDelayPage& page, CommandRecord& record) {
    SpecificParams& arm = record.message.params.specific;
    if (page.refreshSelected) {
        arm.refreshPeriod = ControlValue(page.refresh);
    } else {
        arm.averagingPeriod = ControlValue(page.sampling);
    }
}

bool IsExecutableProgram(std::string_view program, std::string_view searchPath) {
    // Empty entries (the current folder) are not searched: the run has no fixed folder.
    return platform::FindProgram(program, searchPath).has_value();
}

std::string QuotedProgramPath(std::string_view path) {
    // The quotes keep a path with blanks together as one argument when the command line is split.
    if (path.find_first_of(" \t") == std::string_view::npos) {
        return std::string(path);
    }
    return "\"" + std::string(path) + "\"";
}

void LoadLaunch(const CommandRecord& record, LaunchPage& page) {
    page.commandLine =
        ReadArmText(record, kParams + offsetof(LaunchParams, commandLine), kCommandLineMaxLength);
}

std::vector<int> ValidateLaunch(const LaunchPage& page, std::string_view searchPath) {
    const std::vector<std::string> arguments = SplitCommandLine(page.commandLine);
    // This has to come before front(), which needs at least one argument.
    if (arguments.empty()) {
        return {kStrCommandLineMissing};
    }
    if (!IsExecutableProgram(arguments.front(), searchPath)) {
        return {kStrApplicationExtension};
    }
    return {};
}

void StoreLaunch(const LaunchPage& page, CommandRecord& record) {
    WriteArmText(record, kParams + offsetof(LaunchParams, commandLine), kCommandLineMaxLength,
                 page.commandLine);
}

} // namespace ondara
