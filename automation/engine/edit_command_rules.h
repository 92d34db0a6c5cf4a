#pragma once

// The rules of the Insert/Modify Command dialog without its window: the 16 commands of each part,
// the page that edits each of them, the captions, and how OK assembles the new line's record.

#include "automation/engine/command_record.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ondara {

// One page per parameter layout; several commands share a page.
enum class CommandPageKind {
    kNoParameters,
    kLoadContext,
    kRegisterStatisticsSender,
    kRegisterStatisticsReceiver,
    kRepeat,
    kSelectColumns,
    kSelectInterface,
    kSetDelay,
    kStartCnx,
    kSetCnx,
    kStopCnx,
    kWait,
    kLaunch,
};

inline constexpr int kCommandListSize = 16;

// The text of list entry `index` (0-15) of a part; nullptr outside.
const char* CommandListText(bool senderPart, int index);
// The page of list entry `index`; the page without parameters outside 0-15.
CommandPageKind PageOfCommand(bool senderPart, int index);
// The command type a list entry stores: the index for the Sender Part, the index plus 16 for the
// Receiver Part.
std::int32_t CommandTypeOfIndex(bool senderPart, int index);
// The list entry of a stored type, or -1 when the type is not one of the part's 16.
int CommandIndexOfType(bool senderPart, std::int32_t type);
// "Set and Start Connection(s)" for the Sender Part, "Set Connection(s)" for the Receiver Part.
int DefaultCommandIndex(bool senderPart);
// Whether OK runs a page's store step for this entry; the others store nothing.
bool CommandPageStores(bool senderPart, int index);

enum class EditCommandMode { kInsertBefore = 0, kInsertAfter = 1, kModify = 2 };

std::string EditCommandCaption(EditCommandMode mode);
// The caption of the "Step 1" group.
std::string CommandGroupCaption(bool senderPart, EditCommandMode mode);
// In modify mode the parameters are step 1 and the comment step 2: every "2" becomes "1" and
// every "3" becomes "2".
std::string RenumberStepCaption(std::string_view caption);

inline constexpr const char* kStepOneCaption = "Step 1: Select a command";
inline constexpr const char* kStepTwoCaption = "Step 2: Define parameters";
inline constexpr const char* kStepThreeCaption = "Step 3: Add comments at the end of the line (optional)";

// The record a successful OK yields. `parameters` is the zeroed record the page wrote its arm into.
// Insert: the type of the chosen entry, indent 0, the dialog's part. Modify: the type, indent and
// part byte of the anchor line; when no page could be shown for the anchor's type (a damaged
// line), its parameters are kept too rather than lost.
CommandRecord BuildEditedRecord(const CommandRecord& parameters, EditCommandMode mode, bool senderPart,
                                int index, const CommandRecord* anchor, std::string_view comment);

} // namespace ondara
