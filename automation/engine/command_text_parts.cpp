/*
 * Turns single values of a scenario line, such as connection flags, rates and durations, into the
 * short texts shown for them.
 */
#include "automation/engine/command_text_parts.h"

#include "automation/engine/automation_strings.h"
#include "common/text_field.h"

namespace ondara {

std::string ConnectionList(const std::int32_t (&flags)[kCommandCnxCount]) {
    std::string list;
    for (int n = 0; n < kCommandCnxCount; ++n) {
        if (flags[n] == 1) {
            list += FormatAutomationText("#%2.2d ", n + 1);
        }
    }
    return list;
}

std::string_view ProtocolOf(const CommandRecord& record) {
    // The view points into the record, so the record has to outlive it.
    return TextOf(BytesOf(record) + offsetof(CommandMessage, params) + offsetof(StartCnxParams, protocol), 4);
}

std::string ThroughputText(std::int32_t kbps, bool usedUnit) {
    return FormatAutomationText(usedUnit ? "%d Kib/s" : "%d kb/s", kbps);
}

std::string DurationText(std::int32_t seconds) {
    // 90061 seconds is 25 hours, 1 minute and 1 second; the hours are taken modulo 24, so the text
    // is "01:01:01".
    return FormatAutomationText("%2.2d:%2.2d:%2.2d", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
}

std::string DscpText(std::int16_t dscp) {
    // Without the mask a negative value would be sign-extended: -1 gives "FF", not "FFFFFFFF".
    return FormatAutomationText("%2.2X", static_cast<unsigned>(dscp) & 0xFFu);
}

std::string ColumnTitle(int index, bool sender) {
    const char* title = sender ? SenderColumnName(index) : ReceiverColumnName(index);
    return title != nullptr ? FlatTitle(title) : std::string();
}

std::string BaseNameWithoutExtension(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // A dot in first place is part of the name, so ".scn" stays whole; "a.b.scn" gives "a.b".
    if (dot != std::string_view::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    return std::string(name);
}

} // namespace ondara
