/*
 * One constant table pairs, row by row, the sender and receiver text and page of a command, and
 * the lookups answer from it by part and index. A row's position is also the basis of the stored
 * type, so CommandTypeOfIndex and CommandIndexOfType undo each other for indexes 0 to 15.
 * BuildEditedRecord joins a page's parameters, the type and the comment into one record. No state
 * is kept between calls.
 */
#include "automation/engine/edit_command_rules.h"

#include "automation/engine/command_page_rules.h"

#include <cstring>

namespace ondara {

namespace {

struct CommandEntry {
    const char* senderText;
    const char* receiverText;
    CommandPageKind senderPage;
    CommandPageKind receiverPage;
};

using K = CommandPageKind;

// Row order carries meaning: moving a row changes the types that records store and breaks the
// numbers in DefaultCommandIndex and CommandPageStores. The two halves of a row may be different
// commands: row 7 is "Set Specific Parameters" as type 7 for the sender, but "Set Connection(s)"
// as type 23 for the receiver.
constexpr CommandEntry kCommands[kCommandListSize] = {
    {"Comments", "Comments", K::kNoParameters, K::kNoParameters},
    {"End Repeat", "End Repeat", K::kNoParameters, K::kNoParameters},
    {"Load Context", "Load Context", K::kLoadContext, K::kLoadContext},
    {"Register Statistics", "Register Statistics", K::kRegisterStatisticsSender,
     K::kRegisterStatisticsReceiver},
    {"Repeat", "Repeat", K::kRepeat, K::kRepeat},
    {"Select Columns", "Select Columns", K::kSelectColumns, K::kSelectColumns},
    {"Select Interface", "Select Interface", K::kSelectInterface, K::kSelectInterface},
    {"Set Specific Parameters", "Set Connection(s)", K::kSetDelay, K::kSetCnx},
    {"Set and Start Connection(s)", "Set Specific Parameters", K::kStartCnx, K::kSetDelay},
    {"Enable Statistics Export", "Start Receiver", K::kNoParameters, K::kNoParameters},
    {"Stop All Connections", "Enable Statistics Export", K::kNoParameters, K::kNoParameters},
    {"Stop Connection(s)", "Stop Receiver", K::kStopCnx, K::kNoParameters},
    {"Disable Statistics Export", "Disable Statistics Export", K::kNoParameters, K::kNoParameters},
    {"Stop Scenario", "Stop Scenario", K::kNoParameters, K::kNoParameters},
    {"Wait", "Wait", K::kWait, K::kWait},
    {"Launch External Application", "Launch External Application", K::kLaunch, K::kLaunch},
};

bool InList(int index) {
    return index >= 0 && index < kCommandListSize;
}

} // namespace

const char* CommandListText(bool senderPart, int index) {
    if (!InList(index)) {
        return nullptr;
    }
    return senderPart ? kCommands[index].senderText : kCommands[index].receiverText;
}

CommandPageKind PageOfCommand(bool senderPart, int index) {
    if (!InList(index)) {
        return K::kNoParameters;
    }
    return senderPart ? kCommands[index].senderPage : kCommands[index].receiverPage;
}

std::int32_t CommandTypeOfIndex(bool senderPart, int index) {
    return senderPart ? index : index + 16;
}

int CommandIndexOfType(bool senderPart, std::int32_t type) {
    // Widened to 64 bits before the subtraction, so a damaged type near the 32-bit minimum cannot
    // overflow. Type 23 gives 7 for the receiver and -1 for the sender.
    const std::int64_t index = senderPart ? std::int64_t{type} : std::int64_t{type} - 16;
    return index >= 0 && index < kCommandListSize ? static_cast<int>(index) : -1;
}

int DefaultCommandIndex(bool senderPart) {
    return senderPart ? 8 : 7;
}

bool CommandPageStores(bool senderPart, int index) {
    if (!InList(index)) {
        return false;
    }
    // These are the rows whose page in kCommands is not kNoParameters; the two lists must be kept
    // in step by hand. Row 11 depends on the part because only the sender's "Stop Connection(s)"
    // has a page of its own.
    switch (index) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 14:
    case 15:
        return true;
    case 11:
        return senderPart;
    default:
        return false;
    }
}

std::string EditCommandCaption(EditCommandMode mode) {
    return mode == EditCommandMode::kModify ? "Automation Tool for Ondara V2 Vareveze - Modify command"
                                            : "Automation Tool for Ondara V2 Vareveze - Insert Command Line";
}

std::string CommandGroupCaption(bool senderPart, EditCommandMode mode) {
    if (mode == EditCommandMode::kModify) {
        return senderPart ? "Selected Command for the Sender Part of the scenario"
                          : "Selected Command for the Receiver Part of the scenario";
    }
    return senderPart ? "Step 1: Select a command for the Sender Part of the scenario"
                      : "Step 1: Select a command for the Receiver Part of the scenario";
}

std::string RenumberStepCaption(std::string_view caption) {
    std::string text(caption);
    // One pass with either/or tests, so a "3" that has become "2" is not lowered again to "1".
    for (char& c : text) {
        if (c == '2') {
            c = '1';
        } else if (c == '3') {
            c = '2';
        }
    }
    return text;
}

CommandRecord BuildEditedRecord(const CommandRecord& parameters, EditCommandMode mode, bool senderPart,
                                int index, const CommandRecord* anchor, std::string_view comment) {
    CommandRecord record;
    // A byte copy carries over whichever arm the page wrote without having to know which one it
    // is.
    std::memcpy(&record, &parameters, sizeof record);
    std::memset(record.padding, 0, sizeof record.padding);
    // A modify call without an anchor is treated as an insert. With an anchor, the type comes from
    // the anchor and index only decides whose parameters are kept.
    if (mode == EditCommandMode::kModify && anchor != nullptr) {
        if (!InList(index)) {
            std::memcpy(&record.message.params, &anchor->message.params, sizeof record.message.params);
        }
        record.message.code = anchor->message.code;
        record.indent = anchor->indent;
        record.part = anchor->part;
    } else {
        record.message.code = CommandTypeOfIndex(senderPart, index);
        record.indent = 0;
        record.part = senderPart ? kSenderPart : kReceiverPart;
    }
    // The comment goes in last, since the copy above would overwrite it.
    SetComment(record, FitText(comment, kCommentMaxLength));
    return record;
}

} // namespace ondara
