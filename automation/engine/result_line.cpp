/*
 * Words a command's result for a results pane. The severity text is parsed to a number, which sets
 * the line's flags and lets loops and running waits show a fixed text on success, while the
 * command record adds the loop prefix and keyword. MakeResultLine joins these with the given UTC
 * time; colour and display date are derived from the finished line when asked for.
 */
#include "automation/engine/result_line.h"

#include "automation/engine/automation_strings.h"
#include "common/text_field.h"

#include <cctype>

namespace ondara {

// Skips leading blanks, takes one optional sign and stops at the first character that is no digit,
// so " 2x" gives 2 and a text without digits gives 0, which ResultLineText takes as success.
int SeverityNumber(const CommandResult& result) {
    const std::string_view text = TextOf(result.severity);
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

std::string ResultLineText(const CommandResult& result, const CommandRecord* record,
                           const ResultContext& context) {
    const std::string resultText(TextOf(result.text));
    if (record == nullptr) {
        return resultText.substr(0, kResultTextMaxLength);
    }
    const std::int32_t type = TypeOf(*record);
    const bool endRepeat = type == 1 || type == 17;
    std::string line;
    // With counter 3 of 5, an END REPEAT is prefixed "(Repeat - 02/05) " and any other command
    // "(Repeat - 03/05) ".
    if (!context.closing && context.innermostLoop != nullptr) {
        // An END REPEAT reports the pass it has just ended.
        const std::uint32_t counter = context.innermostLoop->counter - (endRepeat ? 1u : 0u);
        line = FormatAutomationText("(Repeat - %2.2d/%2.2d) ", static_cast<int>(counter),
                                    static_cast<int>(context.innermostLoop->total));
    }
    line += CommandKeyword(*record);
    line += line.find(':') != std::string::npos ? " " : ": ";
    const bool loop = endRepeat || type == 4 || type == 20;
    const bool runningWait = (type == 14 || type == 30) && context.runState == 2;
    if ((loop || runningWait) && SeverityNumber(result) == 0) {
        line += kInstructionExecuted;
    } else {
        line += resultText;
    }
    // Cutting last makes the prefix and keyword count towards the limit.
    return line.substr(0, kResultTextMaxLength);
}

ResultLine MakeResultLine(const CommandResult& result, const CommandRecord* record,
                          const ResultContext& context, const DateTime& nowUtc) {
    // Other severities leave both flags false, so the line gets the normal colour.
    const int severity = SeverityNumber(result);
    return {nowUtc, ResultLineText(result, record, context), severity == 2, severity == 1};
}

std::uint32_t ResultLineColour(const ResultLine& line) {
    if (line.error) {
        return kErrorLineColour;
    }
    return line.warning ? kWarningLineColour : kNormalLineColour;
}

std::string ResultDisplayDate(const ResultLine& line, bool useLocalTime) {
    const DateTime t = useLocalTime ? UtcToLocal(line.time) : line.time;
    return FormatAutomationText("%02d/%02d/%04d %02d:%02d:%02d.%03d", t.month, t.day, t.year, t.hour,
                                t.minute, t.second, t.millisecond) +
           (useLocalTime ? " (LOC)" : " (UTC)");
}

} // namespace ondara
