/*
 * Holds the tool's texts in constant tables and gives access to them by number. Message texts are
 * searched by id, while keywords, column titles and receiver modes are read by index after a range
 * check. Texts with placeholders go through FormatAutomationText before ShowAutomationMessage puts
 * them in a box under the tool's title. The lookups return pointers to string literals, which stay
 * valid for the whole run and must not be freed.
 */
#include "automation/engine/automation_strings.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace ondara {

namespace {

// Pairs an id with its text, so the rows need not follow the order of the ids.
struct StringRow {
    int id;
    const char* text;
};

// Some rows are printf formats, and their placeholders must match the arguments at the place of
// use: kStrCantOpenScenarioFile takes an int and then a string, kStrDataLinkFailed four ints.
// Because the format comes from a lookup at run time, the compiler cannot check these arguments.
constexpr StringRow kStrings[] = {
    {kStrToolTitle, "Automation Tool for Ondara V2 Vareveze"},
    {kStrSocketsInitFailed, "System sockets initialization failed."},
    {kStrMaxSevenItems, "You can't specify more than 7 items."},
    {kStrMaxFiveItems, "You can't specify more than 5 items."},
    {kStrOneInstanceOnly, "Only one instance of the Automation Tool for Ondara V2 can be active."},
    {kStrInstanceProtectionFailed,
     "Application error: failure of the protection mechanism avoiding multiple instances."},
    {kStrTooManyScenarios,
     "You can open 20 scenarios at the same time only. Please close some scenarios to open a new one."},
    {kStrMainProgramIncompatible, "Error: impossible to run the scenario. Your version of Ondara V2 is not "
                                  "compatible with the Automation Tool. Please contact Corvane for upgrade."},
    {kStrInvalidScenario, "This file is not a valid scenario. Automation Tool for Ondara V2 can't use it."},
    {kStrCantCreateScenarioFile, "Error: can't create the scenario file."},
    {kStrCantOpenScenarioFile,
     "Error: can't open the scenario file. \nReturned error code: %d. \nReturned error text:%s"},
    {kStrSaveChangesQuestion, "Do you want to save changes for the scenario \"%s\" ?"},
    {kStrNotAScenarioFile,
     "The file '%s' is not a valid scenario file usable by the Automation Tool for Ondara V2."},
    {kStrFileAlreadyOpened, "The file '%s' is already opened"},
    {kStrCantCreateResultsFile, "Error: impossible to create the results file."},
    {kStrCloseToolQuestion, "Are you sure you want to close the Automation Tool for Ondara V2?"},
    {kStrCloseToolWhileRunning,
     "A scenario is running. Are you sure you want to close the Automation Tool for Ondara V2?"},
    {kStrCantCreateTextFile, "Error: can't create the text file."},
    {kStrLineLimit, "You can't write more than 5000 lines for each part"},
    {kStrNeedTwoResultsFiles, "You must specify two filenames to save the Sender and Receiver part results."},
    {kStrNeedOneResultsFile, "You must specify a filename to save the results of the scenario."},
    {kStrPeriodAboveZero, "The number of seconds must be bigger than 0."},
    {kStrDurationNull, "A duration can't be null"},
    {kStrPeriodNull, "A period can't be null."},
    {kStrDateInThePast, "The date/time you specify is older that the current date/time"},
    {kStrDataLinkFailed, "Data link failed with Ondara V2.\n(RPC error code is %d at %02dh%02dmn%02ds)"},
    {kStrCantConnectRpc, "Can't connect to Ondara V2 RPC Server on port %s. Return error code: %d"},
    {kStrSelectOneConnection, "You must select at least one connection"},
    {kStrMaxSizeAboveZero, "Note: the max size must be an integer bigger than 0."},
    {kStrRegisterStatisticsMissing, "You must specify a filename, a max size and select at least one "
                                    "connection and data types to export."},
    {kStrContextExtension,
     "Note: the context files of the Ondara V2 application have the \".ctx\" extension."},
    {kStrContextFileMissing, "Please specify a filename as context file."},
    {kStrCounterAboveZero, "Counter must be an integer bigger than 0."},
    {kStrSetCnxNeedsParameter,
     "You must specify at least one parameter among Protocol,Port, Receiving Mode and IP Address."},
    {kStrPortRange, "Use an integer between 1 and 65535 to specify the port number."},
    {kStrRefreshRange, "Use an integer between 1 and 60 to specify the refresh time."},
    {kStrSamplingRange, "Use an integer between 1 and 60 to specify the throughput sampling period."},
    {kStrVolumeMissing, "You must specify a data volume to generate on the connection(s)."},
    {kStrVolumeAboveZero, "The data volume must be bigger than 0."},
    {kStrDurationAboveZero, "The duration must be bigger than 0."},
    {kStrMeanThroughputMissing, "You must specify a mean throughput to generate on the connection(s)."},
    {kStrMeanThroughputAboveZero, "The mean throughput must be bigger than 0."},
    {kStrPacketSizeRange, "Use an integer between 1 and 65535 to specify the packet size."},
    {kStrInterPacketDelayRange, "The inter packet delay must be a positive integer or 0 (no delay)."},
    {kStrAbsorberFileTitle, "Specify the Absorber File"},
    {kStrEchoerFileTitle, "Specify the Echoer File"},
    // The system has no ".exe" extension: the program must be an executable file.
    {kStrApplicationExtension, "Note: the external application of Ondara V2 should be an executable file."},
    {kStrSelectOneColumn, "You must select at least one statistic column."},
    {kStrCommandLineMissing, "You must specify a command line"},
    {kStrShiftDamagedWait,
     "The Date/Time of the WAIT command at line %d is not valid: the scenario file may be "
     "damaged. No Date/Time has been changed."},
    {kStrSenderColumnsNote, "You can select up to 7 columns in the \"Sender Traffic + Statistics\" tab."},
    {kStrReceiverColumnsNote, "You can select up to 5 columns in the \"Receiver Traffic + Statistics\" tab."},
};

// Index = type - 1 (Sender) or type - 17 (Receiver).
constexpr const char* kSenderKeywords[15] = {
    "END REPEAT",
    "LOAD CONTEXT:",
    "REGISTER STATISTICS",
    "REPEAT",
    "SELECT STATISTICS COLUMNS",
    "SELECT INTERFACE FOR CONNECTION(S)",
    "SET SPECIFIC PARAMETERS:",
    "SET AND START CONNECTION(S)",
    "ENABLE STATISTICS EXPORT",
    "STOP ALL CONNECTIONS",
    "STOP CONNECTION(S)",
    "DISABLE STATISTICS EXPORT",
    "STOP SCENARIO",
    "WAIT",
    "LAUNCH EXTERNAL APPLICATION",
};

// The first six entries equal the Sender's, then the order differs: "SET SPECIFIC PARAMETERS:" is
// Sender type 7 (index 6) but Receiver type 24 (index 7). The two tables therefore cannot be
// merged, and moving an entry changes the keyword of a type.
constexpr const char* kReceiverKeywords[15] = {
    "END REPEAT",
    "LOAD CONTEXT:",
    "REGISTER STATISTICS",
    "REPEAT",
    "SELECT STATISTICS COLUMNS",
    "SELECT INTERFACE FOR CONNECTION(S)",
    "SET CONNECTION(S)",
    "SET SPECIFIC PARAMETERS:",
    "START RECEIVER",
    "ENABLE STATISTICS EXPORT",
    "STOP RECEIVER",
    "DISABLE STATISTICS EXPORT",
    "STOP SCENARIO",
    "WAIT",
    "LAUNCH EXTERNAL APPLICATION",
};

// The position is the column index that SenderColumnName takes. The array has a fixed size, so a
// title removed without lowering kStatisticTitleCount would leave a null pointer at the end.
constexpr const char* kSenderColumnNames[kStatisticTitleCount] = {
    "Tx Throughput",    "Tx Pkts\nThroughput", "Tx\nVolume", "Tx\nPackets",
    "Rx Throughput",    "Rx Pkts\nThroughput", "Rx\nVolume", "Rx\nPackets",
    "Remaining Volume", "Volume To Send",      "\nRTT",      "\nJitter",
    "Seq. Num. Errors",
};

// Differs from the Sender's titles at indexes 8 to 10: index 8 is "Data Not Echoed" here and
// "Remaining Volume" there, and "\nRTT" has no entry here. An index is therefore meaningful only
// together with its part.
constexpr const char* kReceiverColumnNames[kStatisticTitleCount] = {
    "Tx Throughput",    "Tx Pkts\nThroughput", "Tx\nVolume",     "Tx\nPackets",
    "Rx Throughput",    "Rx Pkts\nThroughput", "Rx\nVolume",     "Rx\nPackets",
    "Data Not Echoed",  "Remaining Volume",    "Volume To Send", "\nJitter",
    "Seq. Num. Errors",
};

// The position is the mode number: 0 gives "Absorber" and 5 gives "Disable".
constexpr const char* kReceiverModes[6] = {"Absorber",    "Absorber File", "Echoer",
                                           "Echoer File", "Generator",     "Disable"};

} // namespace

const char* AutomationString(int id) {
    // The ids have wide gaps, from 104 up to 61273, so the table is searched row by row instead of
    // indexed. If two rows had the same id, the first would win.
    for (const StringRow& row : kStrings) {
        if (row.id == id) {
            return row.text;
        }
    }
    return "";
}

// Formats twice: the first pass only measures the length, the second writes into a buffer of that
// size, so no text is cut off. An empty result or a formatting error gives an empty string.
std::string FormatAutomationText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up the list it is given, so it works on a copy and leaves args fresh
    // for the second pass.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (size > 0) {
        // One more than the length, because vsnprintf also writes a closing zero. The assign below
        // leaves that zero out of the string.
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<std::size_t>(size));
    }
    va_end(args);
    return text;
}

// Does no formatting of its own: a text with %s or %d must have gone through FormatAutomationText
// first. The answer of the prompt is returned unchanged.
PromptAnswer ShowAutomationMessage(const std::string& text, PromptIcon icon, PromptButtons buttons) {
    return CurrentPrompt().Show({AutomationString(kStrToolTitle), text, icon, buttons});
}

const char* SenderKeywordText(int type) {
    // The bounds repeat the table's size and must change with it. Type 14 reads index 13, "WAIT".
    return type >= 1 && type <= 15 ? kSenderKeywords[type - 1] : nullptr;
}

const char* ReceiverKeywordText(int type) {
    // Receiver types start at 17, so type 30 reads index 13, "WAIT". Type 16 belongs to neither
    // part and gives nullptr in both functions.
    return type >= 17 && type <= 31 ? kReceiverKeywords[type - 17] : nullptr;
}

const char* SenderColumnName(int index) {
    return index >= 0 && index < kStatisticTitleCount ? kSenderColumnNames[index] : nullptr;
}

const char* ReceiverColumnName(int index) {
    // The same range as for the Sender, since both tables share kStatisticTitleCount.
    return index >= 0 && index < kStatisticTitleCount ? kReceiverColumnNames[index] : nullptr;
}

const char* ReceiverModeText(int mode) {
    return mode >= 0 && mode <= 5 ? kReceiverModes[mode] : nullptr;
}

std::string FlatTitle(const char* title) {
    // A null title becomes an empty string, so the result of a column lookup can be passed on
    // without a check.
    std::string flat = title != nullptr ? title : "";
    // Dropped before the loop, which would otherwise turn it into a leading blank: "\nRTT" gives
    // "RTT", and "Tx Pkts\nThroughput" gives "Tx Pkts Throughput".
    if (!flat.empty() && flat.front() == '\n') {
        flat.erase(0, 1);
    }
    for (char& c : flat) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return flat;
}

} // namespace ondara
