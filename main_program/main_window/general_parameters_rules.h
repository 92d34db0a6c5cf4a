#pragma once

// The General Parameters dialog without its window: the six fields with their ranges and
// messages, the order OK checks them in, what it stores, and the switch of the unit system.

#include "main_program/core/context_image.h"
#include "platform/settings_store.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondara {

inline constexpr char kGeneralParametersTitle[] = "Ondara V2 Vareveze - General Parameters";
inline constexpr int kStringRefreshRange = 115;
inline constexpr int kStringSamplingRange = 116;
inline constexpr int kStringTcpTimeoutRange = 117;
inline constexpr int kStringUdpTimeoutRange = 118;
inline constexpr int kStringReceiveBufferRange = 122;
inline constexpr int kStringSendBufferRange = 123;
inline constexpr int kStringRestartReceiver = 226;

// The fields in the dialog's order, which is also the order OK checks them in.
enum class GeneralField {
    RefreshPeriod,
    SamplingPeriod,
    TcpEchoWait,
    UdpEchoWait,
    ReceiveBuffer,
    SendBuffer
};
inline constexpr std::size_t kGeneralFieldCount = 6;

struct GeneralFieldSpec {
    GeneralField field;
    const char* label;
    std::int32_t minimum;
    std::int32_t maximum;
    int maxChars;
    int messageId; // shown when OK finds the value out of range
};
const std::array<GeneralFieldSpec, kGeneralFieldCount>& GeneralFieldSpecs();

inline constexpr char kDecimalUnitsText[] =
    "Use kilobyte (kB) and kilobit per second (kb/s) where 1 kB:=1,000 "
    "bytes and 1kb/s:= 1,000 bits/s";
inline constexpr char kBinaryUnitsText[] =
    "Use kibibyte (KiB) and kibibit per second (Kib/s) where 1 KiB:=1,024 "
    "bytes and 1Kib/s:= 1,024 bits/s";

// What the fields and radios show when the dialog opens.
struct GeneralValues {
    std::array<std::string, kGeneralFieldCount> texts;
    bool binaryUnits = false;
};
GeneralValues LoadGeneralValues(const ContextImage& image, std::uint32_t usedUnit);

// A field's number: digits only; an empty text reads 0, anything else nothing.
std::optional<std::int64_t> GeneralFieldValue(std::string_view text);

// What OK decided.
struct GeneralOkOutcome {
    bool close = false;
    std::optional<GeneralField> failedField; // its message was shown; select it and give it the focus
};

// OK: checks the fields in order and stops at the first one out of range with its message. Then
// stores the buffer sizes when either changed (string 226 while the receiver receives), the four
// periods when any changed, and the unit system, which is written to the profile and switches the
// units in usedUnit. Messages go through the current prompt.
GeneralOkOutcome CommitGeneralParameters(ContextImage& image, std::atomic<std::uint32_t>& usedUnit,
                                         const std::array<std::string, kGeneralFieldCount>& texts,
                                         bool binaryUnits, bool receiverReceiving,
                                         platform::SettingsStore& profile);

} // namespace ondara
