#pragma once

// Every text of the automation tool: the numbered message texts, the keywords, the statistic
// titles and the fixed words of the line texts, in one place.

#include "common/prompt.h"

#include <string>

namespace ondara {

// Message ids of the tool's string table.
enum AutomationStringId : int {
    kStrToolTitle = 128,
    kStrSocketsInitFailed = 104,
    kStrMaxSevenItems = 61216,
    kStrMaxFiveItems = 61217,
    kStrOneInstanceOnly = 61218,
    kStrInstanceProtectionFailed = 61219,
    kStrTooManyScenarios = 61220,
    kStrMainProgramIncompatible = 61223,
    kStrInvalidScenario = 61228,
    kStrCantCreateScenarioFile = 61229,
    kStrCantOpenScenarioFile = 61230,
    kStrSaveChangesQuestion = 61231,
    kStrNotAScenarioFile = 61232,
    kStrFileAlreadyOpened = 61233,
    kStrCantCreateResultsFile = 61234,
    kStrCloseToolQuestion = 61235,
    kStrCloseToolWhileRunning = 61236,
    kStrCantCreateTextFile = 61238,
    kStrLineLimit = 61239,
    kStrNeedTwoResultsFiles = 61240,
    kStrNeedOneResultsFile = 61241,
    kStrPeriodAboveZero = 61242,
    kStrDurationNull = 61243,
    kStrPeriodNull = 61244,
    kStrDateInThePast = 61245,
    kStrDataLinkFailed = 61246,
    kStrCantConnectRpc = 61247,
    kStrSelectOneConnection = 61248,
    kStrMaxSizeAboveZero = 61249,
    kStrRegisterStatisticsMissing = 61250,
    kStrContextExtension = 61251,
    kStrContextFileMissing = 61252,
    kStrCounterAboveZero = 61253,
    kStrSetCnxNeedsParameter = 61255,
    kStrPortRange = 61256,
    kStrRefreshRange = 61257,
    kStrSamplingRange = 61258,
    kStrVolumeMissing = 61259,
    kStrVolumeAboveZero = 61260,
    kStrDurationAboveZero = 61261,
    kStrMeanThroughputMissing = 61262,
    kStrMeanThroughputAboveZero = 61263,
    kStrPacketSizeRange = 61264,
    kStrInterPacketDelayRange = 61265,
    kStrAbsorberFileTitle = 61266,
    kStrEchoerFileTitle = 61267,
    kStrApplicationExtension = 61270,
    kStrSelectOneColumn = 61271,
    kStrCommandLineMissing = 61272,
    // Shift Date/Time finds an absolute WAIT it cannot read (a damaged file).
    kStrShiftDamagedWait = 61273,
    // The notes of the SELECT STATISTICS COLUMNS page.
    kStrSenderColumnsNote = 229,
    kStrReceiverColumnsNote = 230,
};

// The text of a message id; an unknown id gives an empty text.
const char* AutomationString(int id);

// printf-style formatting into a std::string (the arguments are never used as formats).
std::string FormatAutomationText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shows a text in a box with the tool's caption through the current prompt (silent modes
// install a prompt that only traces).
PromptAnswer ShowAutomationMessage(const std::string& text, PromptIcon icon = PromptIcon::Error,
                                   PromptButtons buttons = PromptButtons::Ok);

// Keywords of the command types, indexed by Sender type 1-15 and Receiver type 17-31.
const char* SenderKeywordText(int type);   // nullptr outside 1-15
const char* ReceiverKeywordText(int type); // nullptr outside 17-31

inline constexpr int kStatisticTitleCount = 13;
// The tool's own statistic titles, as the main program shows them (line breaks included).
const char* SenderColumnName(int index);   // nullptr outside 0-12
const char* ReceiverColumnName(int index); // nullptr outside 0-12

// Receiver working modes 0-5; nullptr for any other value.
const char* ReceiverModeText(int mode);

// A title on one line: a leading line break is dropped, any other becomes a blank.
std::string FlatTitle(const char* title);

// Comments of the placeholder line that ends every list.
inline constexpr const char* kPlaceholderShortText = "Double click here to insert a new command line";
inline constexpr const char* kPlaceholderLongText = "Double click here to insert a new command line or "
                                                    "right-click on the command line to access the edit menu";

inline constexpr const char* kInstructionExecuted = "Instruction executed";
inline constexpr const char* kErrorKeyword = "Error";

} // namespace ondara
