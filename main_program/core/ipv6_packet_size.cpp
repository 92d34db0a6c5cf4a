/*
 * Asks whether a generator payload too large for IPv6 should drop to 1,440 bytes, and overwrites
 * the size in the record on a yes. A record first has to qualify, then the size field of the mode
 * in force is picked, and the answer decides whether it changes. During a copy onto several rows,
 * the caller's answers object carries a Yes All or No All from one row to the next, so it has to
 * be cleared before each copy.
 */
#include "main_program/core/ipv6_packet_size.h"

#include "common/prompt.h"
#include "main_program/resources/strings.h"

#include <string>

namespace ondara {
namespace {

constexpr int kStringLowerPacketSize = 162;
constexpr const char* kSeveralRowsText =
    "The current packet size is 1,460 Bytes. It's the maximum non fragmented packet size for IPv4.\n"
    "To continue to send non fragmented packets with IPv6, the maximum size should be 1,440 Bytes.\n"
    "Would you like Ondara V2 changes the packet size to 1,440 Bytes ?";

// Only a payload of fixed size is ours to change: a throughput target sizes packets itself.
bool Qualifies(const CnxParameters& record) {
    // A receiver record passes only in generator mode; other records pass this half whatever their
    // mode.
    return (record.isReceiverRecord == 0 || record.receiverMode == kReceiverGenerator) &&
           record.generator.adjustDelay != 0;
}

// The size of the mode in force that is too large for IPv6, or nullptr. Alternated sizes share
// one question: the first one when it is too large, else the second.
std::int32_t* SizeToLower(TrafficGeneratorParameters& g) {
    // The caller gets a pointer to the field itself, so one assignment there serves all four size
    // modes.
    const auto tooLarge = [](std::int32_t size) { return size >= kIPv4PacketSize; };
    switch (g.sizeMode) {
    case 0:
        return tooLarge(g.sizeFixed) ? &g.sizeFixed : nullptr;
    case 1:
        return tooLarge(g.sizeRandomMax) ? &g.sizeRandomMax : nullptr;
    case 2:
        return tooLarge(g.sizeAlternate1)   ? &g.sizeAlternate1
               : tooLarge(g.sizeAlternate2) ? &g.sizeAlternate2
                                            : nullptr;
    case 3:
        return tooLarge(g.sizeRampMax) ? &g.sizeRampMax : nullptr;
    default:
        return nullptr;
    }
}

} // namespace

void ClearIPv6PacketSizeAnswers(IPv6SizeAnswers& answers) {
    answers = {};
}

void AdjustPacketSizeForIPv6(CnxParameters& record, bool single, int n, IPv6SizeAnswers& answers) {
    // An earlier No All silences the remaining rows of a copy, but a single-row change still asks.
    if (!Qualifies(record) || (!single && answers.noAll)) {
        return;
    }
    std::int32_t* size = SizeToLower(record.generator);
    if (size == nullptr) {
        return;
    }
    PromptRequest request;
    request.title = FormatText("Ondara V2 Vareveze - Connection #%2.2d", n + 1);
    request.icon = PromptIcon::Question;
    if (single) {
        request.text = LoadString(kStringLowerPacketSize);
        request.buttons = PromptButtons::YesNo;
        if (CurrentPrompt().Show(request) == PromptAnswer::Yes) {
            *size = kIPv6PacketSize;
        }
        return;
    }
    PromptAnswer answer = PromptAnswer::YesAll;
    // After a Yes All the preset answer stands, and the row is changed without a prompt.
    if (!answers.yesAll) {
        request.text = kSeveralRowsText;
        request.buttons = PromptButtons::YesNoYesAllNoAll;
        answer = CurrentPrompt().Show(request);
    }
    if (answer == PromptAnswer::Yes || answer == PromptAnswer::YesAll) {
        *size = kIPv6PacketSize;
        if (answer == PromptAnswer::YesAll) {
            answers.yesAll = true;
        }
    } else if (answer == PromptAnswer::NoAll) {
        answers.noAll = true;
    }
}

} // namespace ondara
