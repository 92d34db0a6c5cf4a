/*
 * Applies the generator dialog's rules to the parameter block, without touching a widget. Typed
 * text goes through ParseUnitaryField into the block, and LeaveUnitaryField later decides what to
 * correct, report or refocus. EvaluateUnitaryOk judges the stored numbers rather than the texts,
 * so unusable sizes, delays and packet counts are stored as -1, which its tests reject. HexValue,
 * SizeValue and DelayValue map a control to its member and give null for other controls, which is
 * how parsing, leaving and filling pick the field family. File checks and titles stand apart from
 * that path.
 */
#include "main_program/parameters/unitary_rules.h"

#include "common/program_names.h"
#include "common/text_field.h"
#include "common/widgets/edit_rules.h"
#include "main_program/core/readiness.h"
#include "main_program/parameters/unitary_laws.h"
#include "main_program/resources/strings.h"
#include "platform/unique_fd.h"
#include "platform/user_file.h"

#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara {

namespace {

using C = UnitaryControl;

// An empty text has no non-digit and gives false, so callers that must refuse it test for
// emptiness themselves.
bool HasNonDigit(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') {
            return true;
        }
    }
    return false;
}

// The decimal value of a digits-only text, saturated at the 32-bit maximum.
std::int32_t DigitsValue(std::string_view text) {
    // The limit is tested after each digit, so the 64-bit value cannot overflow however long the
    // text is: 2147483648 already returns 2147483647.
    std::int64_t value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return std::numeric_limits<std::int32_t>::max();
        }
    }
    return static_cast<std::int32_t>(value);
}

std::string HexText(std::int32_t value) {
    // The mask keeps the result at two digits whatever is stored: 5 gives "05" and -1 gives "FF".
    return FormatText("%2.2X", static_cast<unsigned>(value) & 0xFFu);
}

// Works on a const or a writable block.
template <typename Block> auto HexValue(UnitaryControl field, Block& g) -> decltype(&g.dscp) {
    // The return type follows the block's constness: a const block, as in FieldFillText, yields
    // pointers to const members, while the parser gets writable ones.
    switch (field) {
    case C::ContentFixed:
        return &g.contentFixed;
    case C::ContentRandomMin:
        return &g.contentRandomMin;
    case C::ContentRandomMax:
        return &g.contentRandomMax;
    case C::ContentAlternated1:
        return &g.contentAlternate1;
    case C::ContentAlternated2:
        return &g.contentAlternate2;
    case C::ContentRampMin:
        return &g.contentRampMin;
    case C::ContentRampMax:
        return &g.contentRampMax;
    case C::ContentRampStep:
        return &g.contentRampStep;
    case C::Dscp:
        return &g.dscp;
    case C::Ttl:
        return &g.ttl;
    default:
        return nullptr;
    }
}

template <typename Block> auto SizeValue(UnitaryControl field, Block& g) -> decltype(&g.dscp) {
    switch (field) {
    case C::SizeFixed:
        return &g.sizeFixed;
    case C::SizeRandomMin:
        return &g.sizeRandomMin;
    case C::SizeRandomMax:
        return &g.sizeRandomMax;
    case C::SizeAlternated1:
        return &g.sizeAlternate1;
    case C::SizeAlternated2:
        return &g.sizeAlternate2;
    case C::SizeRampMin:
        return &g.sizeRampMin;
    case C::SizeRampMax:
        return &g.sizeRampMax;
    case C::SizeRampStep:
        return &g.sizeRampStep;
    default:
        return nullptr;
    }
}

template <typename Block> auto DelayValue(UnitaryControl field, Block& g) -> decltype(&g.dscp) {
    switch (field) {
    case C::DelayFixed:
        return &g.delayFixed;
    case C::DelayRandomMin:
        return &g.delayRandomMin;
    case C::DelayRandomMax:
        return &g.delayRandomMax;
    case C::DelayAlternated1:
        return &g.delayAlternate1;
    case C::DelayAlternated2:
        return &g.delayAlternate2;
    case C::DelayRampMin:
        return &g.delayRampMin;
    case C::DelayRampMax:
        return &g.delayRampMax;
    case C::DelayRampStep:
        return &g.delayRampStep;
    default:
        return nullptr;
    }
}

// Relies on the content controls standing together in UnitaryControl, from ContentFixed to
// ContentRampStep. LeaveUnitaryField dereferences HexValue's result for each control in this range
// without a null test, so a control added between them needs a case there.
bool IsContentField(UnitaryControl field) {
    return field >= C::ContentFixed && field <= C::ContentRampStep;
}

bool ContentPasses(const TrafficGeneratorParameters& g) {
    switch (g.contentMode) {
    case 0:
        return g.contentFixed != 0;
    case 1:
        // Minimum and maximum must differ: 10 to 10 fails, 10 to 11 passes.
        return g.contentRandomMin >= 0 && g.contentRandomMax >= 0 && g.contentRandomMin < g.contentRandomMax;
    case 2:
        return g.contentAlternate1 >= 0 && g.contentAlternate2 >= 0 &&
               g.contentAlternate1 != g.contentAlternate2;
    case 3:
        // A step of 0 passes.
        return g.contentRampMin >= 0 && g.contentRampMax >= 0 && g.contentRampStep >= 0 &&
               g.contentRampMin < g.contentRampMax && g.contentRampStep <= g.contentRampMax;
    default:
        return true;
    }
}

// Tests only the members belonging to the selected source, so values left over from another source
// do not hold OK back. The content rules count for type 1 alone, and a type outside 0 to 2 passes.
bool SourcePasses(const TrafficGeneratorParameters& g, const LawTable& volumeLaws) {
    switch (g.generatorType) {
    case 0:
        return NamesUsedLaw(volumeLaws, g.volumeLaw);
    case 1:
        return g.packetCount >= 0 && ContentPasses(g);
    case 2:
        // The pause may be 0, but at least one loop is needed. Only the presence of a name is
        // tested here; opening the file is left to CheckFileToSend.
        return !TextOf(g.fileName).empty() && g.loopPause >= 0 && g.loopCount > 0;
    default:
        return true;
    }
}

bool DelayPasses(const TrafficGeneratorParameters& g, const LawTable& delayLaws) {
    switch (g.delayMode) {
    case 0:
        return g.delayFixed >= 0;
    case 1:
        return g.delayRandomMin >= 0 && g.delayRandomMax >= 0 && g.delayRandomMin < g.delayRandomMax;
    case 2:
        return g.delayAlternate1 >= 0 && g.delayAlternate2 >= 0 && g.delayAlternate1 != g.delayAlternate2;
    case 3:
        // Unlike the content ramp, a step of 0 fails here. With 10 to 50, steps 1 to 50 pass and
        // 51 fails.
        return g.delayRampMin >= 0 && g.delayRampMax >= 0 && g.delayRampStep > 0 &&
               g.delayRampMin < g.delayRampMax && g.delayRampStep <= g.delayRampMax;
    case 4:
        // The delays are drawn from this law: it must exist.
        return NamesUsedLaw(delayLaws, g.delayLaw);
    default:
        return true;
    }
}

// The floor is exclusive and the ceiling inclusive. With the RTT header a size of 14 fails and 15
// passes; without it, 1 is the smallest size accepted.
bool SizePasses(const TrafficGeneratorParameters& g, std::int32_t protocol) {
    const std::int32_t floor = g.rttHeader != 0 ? 14 : 0;
    // 65507 is the largest UDP payload over IPv4: 65535 less a 20-byte IP header and an 8-byte UDP
    // header.
    const std::int32_t ceiling = protocol == kProtocolTcp ? 65535 : 65507;
    switch (g.sizeMode) {
    case 0:
        return g.sizeFixed > floor && g.sizeFixed <= ceiling;
    case 1:
        return g.sizeRandomMin > floor && g.sizeRandomMax > floor && g.sizeRandomMin < g.sizeRandomMax &&
               g.sizeRandomMin <= ceiling && g.sizeRandomMax <= ceiling;
    case 2:
        return g.sizeAlternate1 > floor && g.sizeAlternate2 > floor && g.sizeAlternate1 != g.sizeAlternate2 &&
               g.sizeAlternate1 <= ceiling && g.sizeAlternate2 <= ceiling;
    case 3:
        // The step is bounded by the maximum, not by the span: 100 to 200 with a step of 150
        // passes.
        return g.sizeRampMin > floor && g.sizeRampMax > floor && g.sizeRampStep > 0 &&
               g.sizeRampMin < g.sizeRampMax && g.sizeRampStep <= g.sizeRampMax && g.sizeRampMin <= ceiling &&
               g.sizeRampMax <= ceiling && g.sizeRampStep <= ceiling;
    default:
        return true;
    }
}

} // namespace

PromptRequest ParameterMessage(std::string text, PromptIcon icon) {
    PromptRequest request;
    request.title = kProductTitle;
    request.text = std::move(text);
    request.icon = icon;
    request.buttons = PromptButtons::Ok;
    return request;
}

// Runs on a change of text and writes at most one member of the block. The two rates and the file
// name match no case and leave the block as it is; the rates are read in LeaveUnitaryField
// instead.
UnitaryParse ParseUnitaryField(UnitaryControl field, std::string_view text, TrafficGeneratorParameters& g) {
    UnitaryParse parse;
    if (std::int32_t* value = HexValue(field, g)) {
        *value = ParseHexByte(text);
        return parse;
    }
    if (std::int32_t* value = SizeValue(field, g)) {
        // The field takes digits only; anything else cannot be a size.
        *value = text.empty() || HasNonDigit(text) ? -1 : DigitsValue(text);
        return parse;
    }
    if (std::int32_t* value = DelayValue(field, g)) {
        if (text.empty()) {
            *value = -1;
        } else if (HasNonDigit(text)) {
            *value = -1;
            // The stored -1 alone would not always turn OK off, because EvaluateUnitaryOk skips
            // the delays when a rate setting makes them unused. An empty text does not set this
            // flag.
            parse.disablesOk = true;
        } else {
            *value = DigitsValue(text);
        }
        return parse;
    }
    switch (field) {
    case C::PacketsNumber:
        if (text.empty()) {
            g.packetCount = -1;
        } else if (HasNonDigit(text)) {
            g.packetCount = -1;
            // As with the delays, the flag is needed because the packet count is tested for source
            // type 1 only.
            parse.disablesOk = true;
        } else {
            g.packetCount = DigitsValue(text);
        }
        break;
    case C::LoopCounter:
        if (text.empty()) {
            // The block gets the default while the field stays empty, without a rewrite that would
            // get in the way of typing a new number.
            g.loopCount = 1;
        } else if (const std::int32_t v = LeadingInteger(text); v <= 0) {
            g.loopCount = 1;
            parse.rewrite = "1";
        } else {
            g.loopCount = v;
        }
        break;
    case C::IdleTime:
        if (text.empty()) {
            g.loopPause = 0;
        } else if (const std::int32_t v = LeadingInteger(text); v < 0 || (v == 0 && text != "0")) {
            // Zero is accepted only when typed as exactly "0". Another text that reads as 0, such
            // as "00", is replaced by "0".
            g.loopPause = 0;
            parse.rewrite = "0";
        } else {
            g.loopPause = v;
        }
        break;
    default:
        break;
    }
    return parse;
}

// Works on the block as ParseUnitaryField left it, and returns the message, rewrite and focus
// change for the caller to carry out. Only the content, size and delay fields ask for the OK rule
// to be run again.
UnitaryLeave LeaveUnitaryField(UnitaryControl field, std::string_view text, TrafficGeneratorParameters& g,
                               bool cancelling) {
    UnitaryLeave leave;
    if (IsContentField(field)) {
        // The field pads an emptied text to "00" itself.
        std::int32_t* value = HexValue(field, g);
        if (text.empty()) {
            *value = 0;
        }
        // The text is rebuilt from the stored value, so a single digit comes back padded: 5 is
        // shown as "05".
        leave.rewrite = HexText(*value);
        leave.runsOkRule = true;
        return leave;
    }
    if (SizeValue(field, g) != nullptr) {
        leave.runsOkRule = true;
        return leave;
    }
    if (DelayValue(field, g) != nullptr) {
        // The -1 stored while typing stays in the block, so the OK rule still runs after the
        // message. Cancelling suppresses both the message and the return of the focus.
        if (HasNonDigit(text) && !cancelling) {
            leave.message = ParameterMessage(LoadString(kStringDelayDigits), PromptIcon::Error);
            leave.refocus = true;
        }
        leave.runsOkRule = true;
        return leave;
    }
    switch (field) {
    case C::PacketsNumber:
        if (HasNonDigit(text) && !cancelling) {
            leave.message = ParameterMessage(LoadString(kStringPacketsNumberDigits), PromptIcon::Error);
            leave.refocus = true;
        }
        break;
    case C::BitRate:
        // The rate is read only while it is in use, so an unused field can be left with any text.
        // Leaving it at 7 reports the error and puts 8 in both block and field; 8 is stored as it
        // is.
        if (g.useBitRate != 0) {
            if (const std::int32_t v = LeadingInteger(text); v > 7) {
                g.bitRate = v;
            } else {
                leave.message = ParameterMessage(LoadString(kStringBitRateTooLow), PromptIcon::Error);
                g.bitRate = 8;
                leave.rewrite = "8";
                leave.selectAll = leave.refocus = true;
            }
        }
        break;
    case C::PacketRate:
        // Same pattern as the bit rate, with 1 as the lowest value: 0 is reported and replaced by
        // 1.
        if (g.usePacketRate != 0) {
            if (const std::int32_t v = LeadingInteger(text); v > 0) {
                g.packetRate = v;
            } else {
                leave.message = ParameterMessage(LoadString(kStringPacketRateTooLow), PromptIcon::Error);
                g.packetRate = 1;
                leave.rewrite = "1";
                leave.selectAll = leave.refocus = true;
            }
        }
        break;
    default:
        break;
    }
    return leave;
}

// Stops at the first failing group. A failure before the DSCP test leaves dscpInvalid unset, which
// differs from false: the field's present marking is then neither set nor cleared.
UnitaryOkVerdict EvaluateUnitaryOk(const TrafficGeneratorParameters& g, std::int32_t protocol,
                                   const LawTable& volumeLaws, const LawTable& delayLaws) {
    UnitaryOkVerdict verdict;
    if (g.useBitRate != 0 && g.bitRate < 8) {
        return verdict;
    }
    if (!SourcePasses(g, volumeLaws)) {
        return verdict;
    }
    // DSCP is a six-bit value, so 0x3F (63) is the highest accepted and 0x40 fails.
    verdict.dscpInvalid = g.dscp > 0x3F;
    if (*verdict.dscpInvalid) {
        return verdict;
    }
    // A bit rate in use makes one of the two groups irrelevant: the delays when adjustDelay is
    // set, the sizes when it is 0. A packet rate in use also drops the delays. With neither rate
    // in use, both groups are tested.
    const bool delayUnused = (g.useBitRate != 0 && g.adjustDelay != 0) || g.usePacketRate != 0;
    if (!delayUnused && !DelayPasses(g, delayLaws)) {
        return verdict;
    }
    const bool sizeUnused = g.useBitRate != 0 && g.adjustDelay == 0;
    if (!sizeUnused && !SizePasses(g, protocol)) {
        return verdict;
    }
    verdict.ok = true;
    return verdict;
}

std::string FieldFillText(UnitaryControl field, const TrafficGeneratorParameters& g) {
    if (const std::int32_t* value = HexValue(field, g)) {
        return HexText(*value);
    }
    if (const std::int32_t* value = SizeValue(field, g)) {
        return std::to_string(*value);
    }
    if (const std::int32_t* value = DelayValue(field, g)) {
        return std::to_string(*value);
    }
    switch (field) {
    case C::PacketsNumber:
        return std::to_string(g.packetCount);
    case C::FileName:
        return TextString(g.fileName);
    case C::LoopCounter:
        return std::to_string(g.loopCount);
    case C::IdleTime:
        return std::to_string(g.loopPause);
    case C::BitRate:
        return std::to_string(g.bitRate);
    case C::PacketRate:
        return std::to_string(g.packetRate);
    default:
        return {};
    }
}

std::optional<PromptRequest> CheckFileToSend(const std::string& path) {
    const platform::UniqueFd fd(platform::OpenUserFile(path, O_RDONLY));
    struct stat info {};
    // fstat runs only on a valid descriptor. A file that exists but cannot be opened therefore
    // gets the same message as a missing one.
    const bool opened = fd.Valid() && ::fstat(fd.Get(), &info) == 0;
    if (!opened) {
        return ParameterMessage(FormatText(LoadString(kStringFileMissing), path.c_str()),
                                PromptIcon::Warning);
    }
    if (info.st_size == 0) {
        return ParameterMessage(FormatText(LoadString(kStringFileEmpty), path.c_str()), PromptIcon::Warning);
    }
    return std::nullopt;
}

std::optional<PromptRequest> CheckFileNameFits(const std::string& path) {
    // The length counts bytes, not characters, and the capacity already leaves room for the
    // terminating zero: 259 bytes fit in the 260-byte field, 260 do not.
    if (path.size() <= kFileToSendCapacity) {
        return std::nullopt;
    }
    return ParameterMessage(
        FormatText("The path of the file to send is too long (%d characters at most): '%s'.",
                   static_cast<int>(kFileToSendCapacity), path.c_str()),
        PromptIcon::Warning);
}

std::string SizeGroupTitle(std::int32_t protocol, bool rttHeader) {
    // These lower limits go with the exclusive floors of 14 and 0 in SizePasses; change them
    // together.
    const char* low = rttHeader ? "15" : "1";
    switch (protocol) {
    case kProtocolUdp:
        return FormatText("UDP Data Size (%s to 65507 bytes)", low);
    case kProtocolTcp:
        return FormatText("TCP Data Size (%s to 65535 bytes)", low);
    default:
        return FormatText("SCTP Data Size (%s to 65535 bytes)", low);
    }
}

std::string BitRateGroupTitle(bool binaryUnits) {
    return binaryUnits ? "Mean Throughput (8 to 999,999 Kib/s)" : "Mean Throughput (8 to 999,999 kb/s)";
}

std::string UnitaryWindowTitle(int cnx, bool senderSide) {
    // Connections are numbered from 0 in the program and from 1 on screen, so cnx 0 is shown as
    // #01.
    return FormatText(senderSide ? "Ondara V2 Vareveze - Traffic Generator Parameters for the Unitary Mode "
                                   "(connection #%2.2d)"
                                 : "Ondara V2 Vareveze - Traffic Generator Parameters for the Generator Mode "
                                   "(connection #%2.2d)",
                      cnx + 1);
}

std::string BrowseDialogTitle(int cnx) {
    return FormatText("%s - File to send for connexion #%2.2d", kProductTitle, cnx + 1);
}

} // namespace ondara
