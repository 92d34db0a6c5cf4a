/*
 * Describes the controls of the unitary parameters page as data: kind, object name, caption, text
 * colour and input limits. One constant table, indexed by the control's enumeration value, answers
 * the kind, name and caption lookups, and a compile-time check keeps its rows in enumeration
 * order. Colours and field limits come from switches instead, where a control that is not listed
 * gets a neutral default. Nothing here holds state, so the functions can be called in any order.
 */
#include "main_program/parameters/unitary_controls.h"

#include "main_program/core/context_image.h"

#include <array>

namespace ondara {

namespace {

// The texts are views of string literals, which last for the whole program, so views returned by
// the lookups below never dangle.
struct ControlEntry {
    UnitaryControl control;
    ControlKind kind;
    std::string_view name;
    std::string_view caption;
};

using K = ControlKind;
using C = UnitaryControl;

// In enumeration order; checked below.
constexpr std::array<ControlEntry, kUnitaryControlCount> kControls{{
    {C::Step1Group, K::Group, "step1Group", "Step1: Select the traffic generator type"},
    {C::SourceLaw, K::Radio, "sourceLaw", "Mathematical Law"},
    {C::SourcePackets, K::Radio, "sourcePackets", "Packets Generator"},
    {C::SourceFile, K::Radio, "sourceFile", "File to send"},
    {C::VolumeLawGroup, K::Group, "volumeLawGroup", "Law: Data volume to send"},
    {C::VolumeLawCombo, K::Combo, "volumeLawCombo", ""},
    {C::VolumeLawEdit, K::Button, "volumeLawEdit", "Edit ..."},
    {C::VolumeLawDescription, K::Label, "volumeLawDescription", ""},
    {C::GeneratorGroup, K::Group, "generatorGroup", "Packets Generator Parameters"},
    {C::PacketsNumberLabel, K::Label, "packetsNumberLabel", "Packets number (0 to 99,999,999)"},
    {C::PacketsNumber, K::DigitsField, "packetsNumber", ""},
    {C::ContentGroup, K::Group, "contentGroup", "Packet Contents (00 to FF hexa byte)"},
    {C::ContentFixedRadio, K::Radio, "contentFixedRadio", "Fixed"},
    {C::ContentRandomRadio, K::Radio, "contentRandomRadio", "Randomized"},
    {C::ContentAlternatedRadio, K::Radio, "contentAlternatedRadio", "Alternated"},
    {C::ContentRampRadio, K::Radio, "contentRampRadio", "Increasing / Decreasing"},
    {C::ContentFixed, K::HexField, "contentFixed", ""},
    {C::ContentRandomMin, K::HexField, "contentRandomMin", ""},
    {C::ContentRandomMax, K::HexField, "contentRandomMax", ""},
    {C::ContentAlternated1, K::HexField, "contentAlternated1", ""},
    {C::ContentAlternated2, K::HexField, "contentAlternated2", ""},
    {C::ContentRampMin, K::HexField, "contentRampMin", ""},
    {C::ContentRampMax, K::HexField, "contentRampMax", ""},
    {C::ContentRampStep, K::HexField, "contentRampStep", ""},
    {C::FileGroup, K::Group, "fileGroup", "Filename"},
    {C::FileName, K::TextField, "fileName", ""},
    {C::Browse, K::Button, "browse", "Browse"},
    {C::LoopLabel, K::Label, "loopLabel", "Loop counter (1 to 99)"},
    {C::LoopCounter, K::DigitsField, "loopCounter", ""},
    {C::IdleLabel, K::Label, "idleLabel", "Idle time between\neach loop (0 to 99 s)"},
    {C::IdleTime, K::DigitsField, "idleTime", ""},
    {C::Step2Group, K::Group, "step2Group", "Step2: Specify data size and packets parameters"},
    {C::SizeGroup, K::Group, "sizeGroup", "Data Size (1 to 65,535 bytes)"},
    {C::SizeFixedRadio, K::Radio, "sizeFixedRadio", "Fixed"},
    {C::SizeRandomRadio, K::Radio, "sizeRandomRadio", "Randomized"},
    {C::SizeAlternatedRadio, K::Radio, "sizeAlternatedRadio", "Alternated"},
    {C::SizeRampRadio, K::Radio, "sizeRampRadio", "Increasing / Decreasing"},
    {C::SizeFixed, K::DigitsField, "sizeFixed", ""},
    {C::SizeRandomMin, K::DigitsField, "sizeRandomMin", ""},
    {C::SizeRandomMax, K::DigitsField, "sizeRandomMax", ""},
    {C::SizeAlternated1, K::DigitsField, "sizeAlternated1", ""},
    {C::SizeAlternated2, K::DigitsField, "sizeAlternated2", ""},
    {C::SizeRampMin, K::DigitsField, "sizeRampMin", ""},
    {C::SizeRampMax, K::DigitsField, "sizeRampMax", ""},
    {C::SizeRampStep, K::DigitsField, "sizeRampStep", ""},
    {C::DelayGroup, K::Group, "delayGroup", "Inter Packet Delay (0 to 9,999 ms)"},
    {C::DelayFixedRadio, K::Radio, "delayFixedRadio", "Fixed"},
    {C::DelayRandomRadio, K::Radio, "delayRandomRadio", "Randomized"},
    {C::DelayAlternatedRadio, K::Radio, "delayAlternatedRadio", "Alternated"},
    {C::DelayRampRadio, K::Radio, "delayRampRadio", "Increasing / Decreasing"},
    {C::DelayLawRadio, K::Radio, "delayLawRadio", "Mathematical\nLaw"},
    {C::DelayFixed, K::DigitsField, "delayFixed", ""},
    {C::DelayRandomMin, K::DigitsField, "delayRandomMin", ""},
    {C::DelayRandomMax, K::DigitsField, "delayRandomMax", ""},
    {C::DelayAlternated1, K::DigitsField, "delayAlternated1", ""},
    {C::DelayAlternated2, K::DigitsField, "delayAlternated2", ""},
    {C::DelayRampMin, K::DigitsField, "delayRampMin", ""},
    {C::DelayRampMax, K::DigitsField, "delayRampMax", ""},
    {C::DelayRampStep, K::DigitsField, "delayRampStep", ""},
    {C::DelayLawCombo, K::Combo, "delayLawCombo", ""},
    {C::DelayLawEdit, K::Button, "delayLawEdit", "Edit..."},
    {C::RttGroup, K::Group, "rttGroup", "RTT Option"},
    {C::RttYes, K::Radio, "rttYes", "Yes"},
    {C::RttNo, K::Radio, "rttNo", "No"},
    {C::DscpGroup, K::Group, "dscpGroup", "DSCP (1 hexa byte)"},
    {C::DscpLabel, K::Label, "dscpLabel", "Value (0x00 to 0x3F)"},
    {C::Dscp, K::HexField, "dscp", ""},
    {C::TtlGroup, K::Group, "ttlGroup", "Time To Live (TTL)"},
    {C::TtlLabel, K::Label, "ttlLabel", "Value"},
    {C::Ttl, K::HexField, "ttl", ""},
    {C::Step3Group, K::Group, "step3Group", "Step 3 (Optional): Enable a throughput limit"},
    {C::BitRateGroup, K::Group, "bitRateGroup", "Mean Throughput (8 to 999,999 kb/s)"},
    {C::UseBitRate, K::Check, "useBitRate", "Use value"},
    {C::BitRate, K::DigitsField, "bitRate", ""},
    {C::DelayAdjusted, K::Radio, "delayAdjusted", "Inter Packet Delay adjusted by Ondara V2 automatically "},
    {C::SizeAdjusted, K::Radio, "sizeAdjusted", "TCP or UDP Data Size adjusted by Ondara V2 automatically"},
    {C::PacketRateGroup, K::Group, "packetRateGroup", "Mean Throughput (1 to 99,999 Pkts/s )"},
    {C::UsePacketRate, K::Check, "usePacketRate", "Use value (except for TCP connection)"},
    {C::PacketRate, K::DigitsField, "packetRate", ""},
}};

// The lookups index the table directly and do not compare the control, so a row in the wrong place
// would silently give another control's kind and caption. Swapping two rows, or leaving one out in
// the middle, makes this return false and stops the build. Kinds, names and captions are not
// checked.
constexpr bool InEnumerationOrder() {
    for (int i = 0; i < kUnitaryControlCount; ++i) {
        if (kControls[i].control != ControlAt(i)) {
            return false;
        }
    }
    return true;
}
static_assert(InEnumerationOrder(), "the control table follows the enumeration");

constexpr ColorRef kStepColour = MakeColorRef(128, 64, 64);
constexpr ColorRef kGroupColour = MakeColorRef(0, 0, 128);

} // namespace

// A direct index without a bounds check: c must be a real enumerator, not a count or a cast
// number.
ControlKind KindOf(UnitaryControl c) {
    return kControls[IndexOf(c)].kind;
}

// True for the three kinds that take typed text. Combos, radios and checks do not count, though
// the user can change them too.
bool IsField(UnitaryControl c) {
    const ControlKind kind = KindOf(c);
    return kind == ControlKind::DigitsField || kind == ControlKind::HexField ||
           kind == ControlKind::TextField;
}

std::string_view ObjectNameOf(UnitaryControl c) {
    return kControls[IndexOf(c)].name;
}

// Empty for the fields and combos, and for the volume law description, which has no fixed text.
// Some captions contain a line break, so whatever shows them must accept more than one line.
std::string_view DefaultCaption(UnitaryControl c) {
    return kControls[IndexOf(c)].caption;
}

// An empty result means that no special colour is set, as for the radios inside the content, size
// and delay groups. A newly added control gets that result until it is listed here.
std::optional<ColorRef> TextColourOf(UnitaryControl c) {
    switch (c) {
    case C::Step1Group:
    case C::Step2Group:
    case C::Step3Group:
    case C::SourceLaw:
    case C::SourcePackets:
    case C::SourceFile:
    case C::PacketsNumberLabel:
        return kStepColour;
    case C::DscpGroup:
    case C::TtlGroup:
    case C::VolumeLawGroup:
    case C::GeneratorGroup:
    case C::FileGroup:
    case C::SizeGroup:
    case C::DelayGroup:
    case C::RttGroup:
    case C::BitRateGroup:
    case C::PacketRateGroup:
    case C::ContentGroup:
    case C::VolumeLawDescription:
        return kGroupColour;
    default:
        return std::nullopt;
    }
}

// Gives the input limits of a field for the current protocol and RTT choice, so the size fields
// must be looked up again when either changes. The first number matches the digits of the largest
// value: 5 for 65535, 4 for 9999, 6 for 999999. Controls not listed, the file name among them, get
// a default spec.
UnitaryFieldSpec FieldSpecOf(UnitaryControl c, int protocol, bool rttHeader) {
    // A UDP datagram over IPv4 carries at most 65535 - 20 - 8 = 65507 bytes, after the IP and UDP
    // headers. Any other protocol value gets 65535.
    const float sizeMax = protocol == kProtocolUdp ? 65507.0f : 65535.0f;
    switch (c) {
    case C::PacketsNumber:
        // The limit is in the fourth member here, with -1 in the two float ones. A float cannot
        // hold 99,999,999 exactly (the nearest is 100,000,000), while the limits of the other
        // fields are small enough to be exact.
        return {8, -1.0f, -1.0f, 99999999};
    case C::ContentFixed:
    case C::ContentRandomMin:
    case C::ContentRandomMax:
    case C::ContentAlternated1:
    case C::ContentAlternated2:
    case C::ContentRampMin:
    case C::ContentRampMax:
    case C::ContentRampStep:
    case C::Dscp:
    case C::Ttl:
        // Two hexadecimal digits cover 00 to FF; no numeric range is given for these fields.
        return {2};
    case C::LoopCounter:
        return {2, 1.0f, 99.0f};
    case C::IdleTime:
        return {2, 0.0f, 99.0f};
    case C::SizeFixed:
    case C::SizeRandomMin:
    case C::SizeRandomMax:
    case C::SizeAlternated1:
    case C::SizeAlternated2:
    case C::SizeRampMin:
    case C::SizeRampMax:
        // The RTT option raises the smallest size from 1 to 15 bytes. It applies to all the actual
        // sizes, both ends of a range included.
        return {5, rttHeader ? 15.0f : 1.0f, sizeMax};
    case C::SizeRampStep:
        // The step is a difference between sizes, not a size, so its minimum stays 1 with the RTT
        // option on.
        return {5, 1.0f, sizeMax};
    case C::DelayFixed:
    case C::DelayRandomMin:
    case C::DelayRandomMax:
    case C::DelayAlternated1:
    case C::DelayAlternated2:
    case C::DelayRampMin:
    case C::DelayRampMax:
    case C::DelayRampStep:
        // The delay step shares the range of the delays and may be 0, unlike the size step, which
        // starts at 1.
        return {4, 0.0f, 9999.0f};
    case C::BitRate:
        return {6, 8.0f, 999999.0f};
    case C::PacketRate:
        return {5, 1.0f, 99999.0f};
    default:
        return {};
    }
}

} // namespace ondara
