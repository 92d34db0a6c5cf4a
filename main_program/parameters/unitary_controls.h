#pragma once

// The controls of the unitary traffic parameters dialog whose state the rules decide (enabled,
// checked, caption or text), with their kind, resource caption, caption colour and field options.
// No window here: the dialog builds one widget per entry and shows what the state says.

#include "common/widgets/color_ref.h"

#include <optional>
#include <string_view>

namespace ondara {

enum class UnitaryControl : int {
    // Step 1: the traffic source
    Step1Group,           // 15812
    SourceLaw,            // radio 15322
    SourcePackets,        // radio 15332
    SourceFile,           // radio 15342
    VolumeLawGroup,       // 15782
    VolumeLawCombo,       // 15482
    VolumeLawEdit,        // "Edit ..." 3
    VolumeLawDescription, // 15752
    GeneratorGroup,       // 15792
    PacketsNumberLabel,   // 15862
    PacketsNumber,        // 15392
    ContentGroup,         // 15872
    ContentFixedRadio,    // 15352
    ContentRandomRadio,   // 15362
    ContentAlternatedRadio,
    ContentRampRadio,
    ContentFixed,       // 15402
    ContentRandomMin,   // 15412
    ContentRandomMax,   // 15452
    ContentAlternated1, // 15422
    ContentAlternated2, // 15462
    ContentRampMin,     // 15432
    ContentRampMax,     // 15442
    ContentRampStep,    // 15472
    FileGroup,          // 15802
    FileName,           // 15772
    Browse,             // 4
    LoopLabel,          // 1838
    LoopCounter,        // 1839
    IdleLabel,          // 1840
    IdleTime,           // 1841
    // Step 2: sizes, delays and IP header
    Step2Group,     // 15813
    SizeGroup,      // 15822
    SizeFixedRadio, // 15492
    SizeRandomRadio,
    SizeAlternatedRadio,
    SizeRampRadio,
    SizeFixed,       // 15532
    SizeRandomMin,   // 15542
    SizeRandomMax,   // 15582
    SizeAlternated1, // 15552
    SizeAlternated2, // 15592
    SizeRampMin,     // 15562
    SizeRampMax,     // 15572
    SizeRampStep,    // 15602
    DelayGroup,      // 15832
    DelayFixedRadio, // 15632
    DelayRandomRadio,
    DelayAlternatedRadio,
    DelayRampRadio,
    DelayLawRadio,    // 1842
    DelayFixed,       // 15672
    DelayRandomMin,   // 15682
    DelayRandomMax,   // 15722
    DelayAlternated1, // 15692
    DelayAlternated2, // 15732
    DelayRampMin,     // 15702
    DelayRampMax,     // 15712
    DelayRampStep,    // 15742
    DelayLawCombo,    // 1844
    DelayLawEdit,     // "Edit..." 1845
    RttGroup,         // 15842
    RttYes,           // 15612
    RttNo,            // 15622
    DscpGroup,        // 1762
    DscpLabel,        // 1907
    Dscp,             // 1761
    TtlGroup,         // 1846
    TtlLabel,         // 2066
    Ttl,              // 1847
    // Step 3: throughput limit
    Step3Group,      // 2013
    BitRateGroup,    // 15843
    UseBitRate,      // check box 1763
    BitRate,         // 1766
    DelayAdjusted,   // radio 1764
    SizeAdjusted,    // radio 1765
    PacketRateGroup, // 15844
    UsePacketRate,   // check box 1767
    PacketRate,      // 1770
    Count
};

inline constexpr int kUnitaryControlCount = static_cast<int>(UnitaryControl::Count);

inline constexpr int IndexOf(UnitaryControl c) {
    return static_cast<int>(c);
}
inline constexpr UnitaryControl ControlAt(int i) {
    return static_cast<UnitaryControl>(i);
}

enum class ControlKind { Group, Label, Radio, Check, DigitsField, HexField, TextField, Combo, Button };

ControlKind KindOf(UnitaryControl c);
bool IsField(UnitaryControl c);
// A stable name for the widget (tests find controls by it).
std::string_view ObjectNameOf(UnitaryControl c);
// The caption the resource gives (empty for fields and combos).
std::string_view DefaultCaption(UnitaryControl c);
// The text colour the dialog sets; no value: the style's own.
std::optional<ColorRef> TextColourOf(UnitaryControl c);

// How a validating field is set up. -1 bounds are "not set", as the edit takes them.
struct UnitaryFieldSpec {
    int maxChars = 0; // 0: no limit
    float minValue = -1.0f;
    float maxValue = -1.0f;
    int maxInteger = -1;
};
// The packets number keeps only an integer bound, so an emptied field stays empty (and refused);
// the size fields take 1 (15 with the RTT header) to 65,507 (UDP) or 65,535.
UnitaryFieldSpec FieldSpecOf(UnitaryControl c, int protocol, bool rttHeader);

} // namespace ondara
