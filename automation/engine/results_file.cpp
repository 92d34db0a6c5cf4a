/*
 * Turns result lines into tab-separated text with CRLF line ends and saves it, either to a path
 * the caller names or to the files the automatic-save settings name. ResultsFileText builds the
 * whole text in memory, one section per selected part, and WriteResultsFile hands it to the atomic
 * file writer, so a save replaces the earlier content rather than adding to it. The naming and
 * option checks only read settings and write nothing.
 */
#include "automation/engine/results_file.h"

#include "automation/engine/automation_strings.h"
#include "automation/engine/command_text_parts.h"
#include "platform/atomic_file.h"

namespace ondara {

namespace {

void AppendSection(std::string& text, const char* heading, const std::vector<ResultLine>& lines,
                   bool useLocalTime) {
    text += heading;
    text += "\r\n\r\n";
    // The title follows the same flag as ResultFileDate, so the column names the zone its dates
    // are in.
    text += useLocalTime ? "Local Date\\Time" : "UTC Date\\Time";
    text += "\tResults\r\n";
    for (const ResultLine& line : lines) {
        text += ResultFileDate(line, useLocalTime) + "\t" + line.text + "\r\n";
    }
}

} // namespace

std::string ResultFileDate(const ResultLine& line, bool useLocalTime) {
    const DateTime t = useLocalTime ? UtcToLocal(line.time) : line.time;
    return FormatAutomationText("%2.2d/%2.2d/%4.4d %2.2d:%2.2d:%2.2d.%2.2d", t.month, t.day, t.year, t.hour,
                                t.minute, t.second, t.millisecond);
}

std::string ResultsFileText(const std::vector<ResultLine>& sender, const std::vector<ResultLine>& receiver,
                            ResultsSelection selection, bool useLocalTime) {
    std::string text;
    // The blank lines after the Sender section are written even when no Receiver section follows.
    // If no selected part has lines the text is empty, and WriteResultsFile still writes it.
    if (selection != ResultsSelection::kReceiver && !sender.empty()) {
        AppendSection(text, "-- Sender Part Execution Results", sender, useLocalTime);
        text += "\r\n\r\n";
    }
    if (selection != ResultsSelection::kSender && !receiver.empty()) {
        AppendSection(text, "-- Receiver Part Execution Results", receiver, useLocalTime);
    }
    return text;
}

bool WriteResultsFile(const std::string& path, const std::vector<ResultLine>& sender,
                      const std::vector<ResultLine>& receiver, ResultsSelection selection, bool useLocalTime,
                      int* error) {
    const platform::FileWriteOutcome outcome =
        platform::WriteFileAtomically(path, ResultsFileText(sender, receiver, selection, useLocalTime));
    if (error != nullptr) {
        *error = outcome.error;
    }
    return outcome.ok;
}

std::string ProposedResultsFileName(const AutoSaveSettings& settings, std::string_view scenarioFileName,
                                    ResultsSelection selection) {
    const std::string base = BaseNameWithoutExtension(scenarioFileName);
    switch (selection) {
    case ResultsSelection::kBoth:
        return !settings.resultsFile.empty() ? settings.resultsFile : base + "_Results";
    case ResultsSelection::kSender:
        return !settings.senderResultsFile.empty() ? settings.senderResultsFile : base + "_SenderResults";
    // The Receiver case leaves the switch for the return below, which keeps a return on every
    // path.
    case ResultsSelection::kReceiver:
        break;
    }
    return !settings.receiverResultsFile.empty() ? settings.receiverResultsFile : base + "_ReceiverResults";
}

bool SaveResultsAutomatically(const AutoSaveSettings& settings, const std::vector<ResultLine>& sender,
                              const std::vector<ResultLine>& receiver, bool useLocalTime) {
    // Holds a reference, not a copy: `settings` must stay alive and unchanged while the targets
    // are used.
    struct Target {
        const std::string& path;
        ResultsSelection selection;
    };
    const std::vector<Target> targets =
        settings.oneFile ? std::vector<Target>{{settings.resultsFile, ResultsSelection::kBoth}}
                         : std::vector<Target>{{settings.senderResultsFile, ResultsSelection::kSender},
                                               {settings.receiverResultsFile, ResultsSelection::kReceiver}};
    for (const Target& target : targets) {
        // An empty path fails here before any write is tried. When the Receiver file fails, the
        // Sender file written before it stays.
        if (target.path.empty() ||
            !WriteResultsFile(target.path, sender, receiver, target.selection, useLocalTime)) {
            ShowAutomationMessage(AutomationString(kStrCantCreateResultsFile));
            return false;
        }
    }
    return true;
}

// The first problem found wins: with saving off nothing is checked, and a period of 0 is reported
// before a missing file name.
int ResultsOptionsProblem(bool on, std::int32_t period, bool oneFile, std::string_view resultsFile,
                          std::string_view senderFile, std::string_view receiverFile) {
    if (!on) {
        return 0;
    }
    if (period < 1) {
        return kStrPeriodAboveZero;
    }
    if (oneFile) {
        return resultsFile.empty() ? kStrNeedOneResultsFile : 0;
    }
    return senderFile.empty() || receiverFile.empty() ? kStrNeedTwoResultsFiles : 0;
}

} // namespace ondara
