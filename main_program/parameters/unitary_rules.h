#pragma once

// The rules of the unitary traffic parameters dialog on the generator block alone: how each field's
// text is read into the block, what leaving a field does, the rule that enables OK, the file checks
// at OK and the titles. No window here.

#include "common/prompt.h"
#include "main_program/core/context_image.h"
#include "main_program/parameters/unitary_controls.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondara {

inline constexpr int kStringFileMissing = 165;
inline constexpr int kStringFileEmpty = 166;
inline constexpr int kStringBitRateTooLow = 167;
inline constexpr int kStringPacketsNumberDigits = 168;
inline constexpr int kStringDelayDigits = 169;
inline constexpr int kStringPacketRateTooLow = 198;

// The longest path the block's 260-byte file field holds (with its terminating zero).
inline constexpr std::size_t kFileToSendCapacity = sizeof(TrafficGeneratorParameters::fileName) - 1;

// What a change of a field's text does to the block.
struct UnitaryParse {
    bool disablesOk = false;            // OK goes off at once; the OK rule is not run
    std::optional<std::string> rewrite; // the text the field must show instead
};
// The file name is not handled here: the dialog keeps its whole text (see CheckFileNameFits).
UnitaryParse ParseUnitaryField(UnitaryControl field, std::string_view text, TrafficGeneratorParameters& g);

// What leaving a field does.
struct UnitaryLeave {
    std::optional<PromptRequest> message;
    std::optional<std::string> rewrite;
    bool selectAll = false;
    bool refocus = false; // the focus goes back to the field
    bool runsOkRule = false;
};
// cancelling: the dialog is being cancelled, the digit messages stay quiet.
UnitaryLeave LeaveUnitaryField(UnitaryControl field, std::string_view text, TrafficGeneratorParameters& g,
                               bool cancelling);

struct UnitaryOkVerdict {
    bool ok = false;
    // Set once the DSCP test was reached: true shows the DSCP field as invalid, false clears it.
    std::optional<bool> dscpInvalid;
};
// protocol: the edited record's. A law source, or delays drawn from a law, need an index that
// names a used law of their table.
UnitaryOkVerdict EvaluateUnitaryOk(const TrafficGeneratorParameters& g, std::int32_t protocol,
                                   const LawTable& volumeLaws, const LawTable& delayLaws);

// The text a field is filled with at opening.
std::string FieldFillText(UnitaryControl field, const TrafficGeneratorParameters& g);

// OK with a file source: the file must open for reading and hold data (messages 165 and 166).
// Only regular files count: a FIFO or a device would block or never end the transfer.
std::optional<PromptRequest> CheckFileToSend(const std::string& path);
// A path longer than the block's field is refused rather than stored cut.
std::optional<PromptRequest> CheckFileNameFits(const std::string& path);

std::string SizeGroupTitle(std::int32_t protocol, bool rttHeader);
std::string BitRateGroupTitle(bool binaryUnits);
std::string UnitaryWindowTitle(int cnx, bool senderSide);
std::string BrowseDialogTitle(int cnx);

// A message box of these dialogs: the product title and a string-table text.
PromptRequest ParameterMessage(std::string text, PromptIcon icon);

} // namespace ondara
