/*
 * Builds the severity and message text that answer a failed or doubtful command. A constant table
 * gives each code its severity, the fixed start and end of its sentence, and the source of what
 * goes between them: nothing, a list of connection numbers or a text left by the failing part.
 * SetCommandResult finds the row, joins the pieces and overwrites the result; the caller clears
 * the result beforehand, because a code without a row writes nothing. The error buffers are
 * consumed on use, although the sources are passed as const.
 */
#include "automation_interface/command_result.h"

#include "common/text_field.h"

#include <cstdio>
#include <string>

namespace ondara {

namespace {

// Says what goes between a row's head and tail. kSender1 to kSender3 list the connections whose
// Sender outcome equals that digit, and the two error sources insert the text from the part's
// buffer.
enum class Source { kPlain, kSender1, kSender2, kSender3, kReceiver, kSenderError, kReceiverError };

struct ResultRow {
    CommandErrorCode code;
    char severity;
    Source source;
    const char* head;
    // Null makes SetCommandResult choose the ending by the number of listed connections; an empty
    // string adds nothing.
    const char* tail;
};

// One row per code that has a text; codes 9, 14 and 31 have none.
constexpr ResultRow kRows[] = {
    {1, '2', Source::kPlain, "Error: The Local IPv4 address you specified was not found", ""},
    {2, '2', Source::kPlain, "Error: The Local IPv6 address you specified was not found", ""},
    {3, '2', Source::kPlain, "Error: IPv6 is not available on this computer", ""},
    {4, '2', Source::kSenderError, "", ""},
    {5, '2', Source::kReceiverError, "", ""},
    {6, '2', Source::kPlain,
     "Error: can't set the export statistics parameters for the Sender part (at least one connection is "
     "running).",
     ""},
    {7, '2', Source::kPlain,
     "Error: can't set the export statistics parameters for the Receiver part (the Receiver is running).",
     ""},
    {8, '1', Source::kPlain, "Warning: The statistics export is already activated.", ""},
    {10, '1', Source::kPlain, "Warning: The export process for statistics is already stopped.", ""},
    {11, '1', Source::kPlain, "Warning: The statistics export is already activated.", ""},
    {12, '2', Source::kPlain, "Error: The statistics parameters are not defined.", ""},
    {13, '2', Source::kPlain, "Error: The statistics parameters are not defined.", ""},
    {15, '1', Source::kPlain, "Warning: The export process for statistics is already stopped.", ""},
    {16, '2', Source::kPlain, "Error: can't create/open the Sender statistics file.", ""},
    {17, '2', Source::kPlain, "Error: can't create/open the Receiver statistics file.", ""},
    {18, '2', Source::kPlain, "Error: the maximal size of the Sender statistics file has been reached.", ""},
    {19, '2', Source::kPlain, "Error: the maximal size of the Receiver statistics file has been reached.",
     ""},
    {20, '1', Source::kSender1, "Warning: Connection(s)", ": invalid IP Address"},
    {21, '2', Source::kPlain, "Error: Can't execute this command. The Receiver part is still running", ""},
    {22, '1', Source::kPlain, "Warning: Can't execute this command. The Receiver part is still running", ""},
    {23, '1', Source::kReceiver, "Warning: Connection(s)", ": invalid IP Address"},
    {24, '1', Source::kReceiver, "Warning: Connection(s)",
     ": not started. For more information, please see the Receiver Tab of The OndaraV2 Vareveze software."},
    {25, '2', Source::kPlain, "Error: no connection can be launched.", ""},
    {26, '1', Source::kPlain, "Warning: Connections are already stopped", ""},
    {27, '1', Source::kSender2, "Warning: Connection", ": can't be started."},
    {28, '2', Source::kSender2, "Error: Connection", ": no resource available to start the connection."},
    {29, '2', Source::kPlain, "Error: can't load the context file (at least one connection is running).", ""},
    {30, '1', Source::kSender3, "Warning on the connection(s)", ": (connection(s) already active)."},
    // The tail of 32 depends on how many are listed.
    {32, '1', Source::kSender1, "Warning: Connection(s)", nullptr},
    {34, '1', Source::kPlain, "Warning: The receiver is already stopped.", ""},
    {35, '2', Source::kPlain, "Error: Receiver must be stopped to disable the statistics export.", ""},
    {36, '2', Source::kPlain, "Error: Receiver must be stopped to enable the statistics export.", ""},
    {37, '2', Source::kPlain, "Error: All connections must be stopped to enable the statistics export.", ""},
    {38, '2', Source::kPlain, "Error: All connections must be stopped to disable the statistics export.", ""},
    // The part's text names the file and the cause.
    {39, '2', Source::kSenderError, "Error: can't write the Sender statistics file ", "."},
    {40, '2', Source::kReceiverError, "Error: can't write the Receiver statistics file ", "."},
};

// Appends " #%02d" for every connection whose entry matches; returns how many were listed.
template <typename T> int AppendList(std::string& text, std::span<const T> outcome, T wanted) {
    // With outcomes {1, 0, 1} and wanted 1 this appends " #01 #03" and returns 2: indexes count
    // from 0, the printed numbers from 1. An empty span appends nothing.
    int listed = 0;
    for (std::size_t n = 0; n < outcome.size() && n < kCommandCnxCount; ++n) {
        if (outcome[n] == wanted) {
            // At most " #16" and its zero byte, 5 chars, because the loop stops at
            // kCommandCnxCount.
            char item[8];
            std::snprintf(item, sizeof item, " #%02d", static_cast<int>(n + 1));
            text += item;
            ++listed;
        }
    }
    return listed;
}

// Moves the text out of the caller's buffer, so a later result does not repeat an old reason.
std::string TakeAutomationError(std::span<char> error) {
    if (error.empty()) {
        return {};
    }
    // The copy has to be made before the first byte is cleared, since the reverse order would read
    // an already emptied buffer.
    std::string text(ondara::TextOf(error.data(), error.size()));
    error[0] = '\0';
    return text;
}

} // namespace

void ClearCommandResult(CommandResult& result) {
    CopyText(result.severity, "0");
    CopyText(result.text, "");
}

void SetCommandResult(CommandResult& result, CommandErrorCode code, const CommandResultSources& sources) {
    const ResultRow* row = nullptr;
    // Needs no early exit, because each code appears only once in the table.
    for (const ResultRow& candidate : kRows) {
        if (candidate.code == code) {
            row = &candidate;
        }
    }
    if (row == nullptr) {
        // Covers code 0 as well. The severity and text stay as the caller left them.
        return;
    }
    std::string text = row->head;
    int listed = 0;
    switch (row->source) {
    case Source::kPlain:
        break;
    // Outcome 1 serves both code 20 (invalid address) and code 32 (already stopped); only the
    // row's wording tells them apart.
    case Source::kSender1:
        listed = AppendList<std::int32_t>(text, sources.senderOutcome, 1);
        break;
    // Shared by codes 27 and 28, which differ in severity: a warning and an error.
    case Source::kSender2:
        listed = AppendList<std::int32_t>(text, sources.senderOutcome, 2);
        break;
    case Source::kSender3:
        listed = AppendList<std::int32_t>(text, sources.senderOutcome, 3);
        break;
    case Source::kReceiver:
        // Any non-zero entry lists the connection.
        for (std::size_t n = 0; n < sources.receiverOutcome.size() && n < kCommandCnxCount; ++n) {
            // This branch does not count into listed, so a Receiver row needs a tail of its own; a
            // null one would read as singular.
            if (sources.receiverOutcome[n] != 0) {
                char item[8];
                std::snprintf(item, sizeof item, " #%02d", static_cast<int>(n + 1));
                text += item;
            }
        }
        break;
    // Code 4 has an empty head and tail, so its whole text is the part's own reason; code 39 wraps
    // the text in a sentence.
    case Source::kSenderError:
        text += TakeAutomationError(sources.senderAutomationError);
        break;
    case Source::kReceiverError:
        text += TakeAutomationError(sources.receiverAutomationError);
        break;
    }
    if (row->tail != nullptr) {
        text += row->tail;
    } else {
        // If entries 3 and 5 are listed for code 32, the text is "Warning: Connection(s) #03 #05
        // are already stopped". One or none gives "is".
        text += listed <= 1 ? " is already stopped" : " are already stopped";
    }
    // The table holds a bare character, so it gets a zero byte here to be copied as text.
    const char severity[2] = {row->severity, '\0'};
    CopyText(result.severity, severity);
    CopyText(result.text, text);
}

// The view points into result, so it must not be used after the record is gone or refilled.
std::string_view ResultSeverity(const CommandResult& result) {
    return ondara::TextOf(result.severity);
}

std::string_view ResultText(const CommandResult& result) {
    return ondara::TextOf(result.text);
}

} // namespace ondara
