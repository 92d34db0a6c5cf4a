/*
 * Runs the unitary traffic dialog's rules on m_working, a copy of the connection's generator
 * block; the record receives that block only when PressOk succeeds. Open has to come first, since
 * it loads the copy and sends the stored values through the same parsing as typed text. After that
 * a user action updates m_working, switches the control groups that depend on it and lets
 * UpdateOkButton judge the block again. The Enable functions switch whole groups, and the Apply
 * functions combine them by rate option, protocol and IP version, so the order of these calls
 * decides the final layout.
 */
#include "main_program/parameters/unitary_state.h"

#include "common/text_field.h"

#include <cstring>
#include <span>

namespace ondara {

namespace {

using C = UnitaryControl;

// A radio's position is the contentMode value it selects, because EnablePacketsGenerator checks
// the radio whose index equals the mode. The rows of kContentModes follow the same order.
constexpr std::array<C, 4> kContentRadios{C::ContentFixedRadio, C::ContentRandomRadio,
                                          C::ContentAlternatedRadio, C::ContentRampRadio};
constexpr std::array<C, 8> kContentFields{C::ContentFixed,       C::ContentRandomMin,   C::ContentRandomMax,
                                          C::ContentAlternated1, C::ContentAlternated2, C::ContentRampMin,
                                          C::ContentRampMax,     C::ContentRampStep};
constexpr std::array<C, 4> kSizeRadios{C::SizeFixedRadio, C::SizeRandomRadio, C::SizeAlternatedRadio,
                                       C::SizeRampRadio};
constexpr std::array<C, 8> kSizeFields{C::SizeFixed,       C::SizeRandomMin,   C::SizeRandomMax,
                                       C::SizeAlternated1, C::SizeAlternated2, C::SizeRampMin,
                                       C::SizeRampMax,     C::SizeRampStep};
constexpr std::array<C, 5> kDelayRadios{C::DelayFixedRadio, C::DelayRandomRadio, C::DelayAlternatedRadio,
                                        C::DelayRampRadio, C::DelayLawRadio};
// Holds the law combo and edit controls besides the eight number fields, as they are switched off
// together. InitControls fills only the eight fields, so it lists them itself.
constexpr std::array<C, 10> kDelayControls{
    C::DelayFixed,   C::DelayRandomMin, C::DelayRandomMax, C::DelayAlternated1, C::DelayAlternated2,
    C::DelayRampMin, C::DelayRampMax,   C::DelayRampStep,  C::DelayLawCombo,    C::DelayLawEdit};
constexpr std::array<C, 3> kSourceRadios{C::SourceLaw, C::SourcePackets, C::SourceFile};

// The controls each mode of a fixed / randomized / alternated / increasing group uses.
constexpr C kContentModes[4][3] = {{C::ContentFixed, C::Count, C::Count},
                                   {C::ContentRandomMin, C::ContentRandomMax, C::Count},
                                   {C::ContentAlternated1, C::ContentAlternated2, C::Count},
                                   {C::ContentRampMin, C::ContentRampMax, C::ContentRampStep}};
constexpr C kSizeModes[4][3] = {{C::SizeFixed, C::Count, C::Count},
                                {C::SizeRandomMin, C::SizeRandomMax, C::Count},
                                {C::SizeAlternated1, C::SizeAlternated2, C::Count},
                                {C::SizeRampMin, C::SizeRampMax, C::SizeRampStep}};
constexpr C kDelayModes[5][3] = {{C::DelayFixed, C::Count, C::Count},
                                 {C::DelayRandomMin, C::DelayRandomMax, C::Count},
                                 {C::DelayAlternated1, C::DelayAlternated2, C::Count},
                                 {C::DelayRampMin, C::DelayRampMax, C::DelayRampStep},
                                 {C::DelayLawCombo, C::DelayLawEdit, C::Count}};

// The controls of mode `mode` (C::Count ends a row); nothing for a mode out of range.
template <std::size_t Modes> std::span<const C> ModeControls(const C (&table)[Modes][3], std::int32_t mode) {
    // The mode can come straight from the stored record. A value such as 7 gets an empty span,
    // which leaves the group's fields disabled instead of reading past the table.
    if (mode < 0 || static_cast<std::size_t>(mode) >= Modes) {
        return {};
    }
    const C* row = table[mode];
    std::size_t n = 0;
    // Delay mode 3 uses its whole row and stops at n == 3, while mode 4 stops at the C::Count in
    // the third slot, giving a span of two: the combo and the edit control.
    while (n < 3 && row[n] != C::Count) {
        ++n;
    }
    return {row, n};
}

constexpr char kDscpIpv4Only[] = "DSCP (With IPv4 only)";

} // namespace

// A cnx out of range falls back to 0 for the record and for m_cnx alike, so titles and data stay
// on the same connection. The image must outlive this object, and a later change of the record's
// protocol is not noticed, as it is read once here.
UnitaryState::UnitaryState(ContextImage& image, int cnx, bool senderSide, UnitaryEnvironment environment)
    : m_image(image), m_record(senderSide ? image.SenderCnx[cnx >= 0 && cnx < kCnxCount ? cnx : 0]
                                          : image.ReceiverCnx[cnx >= 0 && cnx < kCnxCount ? cnx : 0]),
      m_cnx(cnx >= 0 && cnx < kCnxCount ? cnx : 0), m_senderSide(senderSide), m_environment(environment),
      m_protocol(m_record.protocol) {
    for (int i = 0; i < kUnitaryControlCount; ++i) {
        m_controls[i].text = std::string(DefaultCaption(ControlAt(i)));
    }
}

// The changes raised while InitControls fills the fields run the OK rule on a block that is only
// partly set up, so the rule runs once more on the finished one.
void UnitaryState::Open() {
    InitControls();
    UpdateOkButton();
    ApplyDscpAndTtl();
}

int UnitaryState::VolumeSelection() const {
    return NamesUsedLaw(m_image.VolumeLaws, m_working.volumeLaw) ? m_working.volumeLaw : -1;
}

int UnitaryState::DelaySelection() const {
    return NamesUsedLaw(m_image.InterPacketDelayLaws, m_working.delayLaw) ? m_working.delayLaw : -1;
}

std::string UnitaryState::WindowTitle() const {
    return UnitaryWindowTitle(m_cnx, m_senderSide);
}

std::string UnitaryState::BrowseTitle() const {
    return BrowseDialogTitle(m_cnx);
}

std::string UnitaryState::BrowseStartPath() const {
    return m_fileText;
}

UnitaryFieldSpec UnitaryState::FieldSpec(UnitaryControl field) const {
    return FieldSpecOf(field, m_protocol, m_working.rttHeader != 0);
}

void UnitaryState::FillField(UnitaryControl field, std::string text) {
    // Filling a field raises its change notification, so the text is parsed as if typed.
    FieldChanged(field, text);
}

// Drives the controls through the same functions as user actions. Here g is just another name for
// m_working, so later lines read what earlier FillField and Click calls have stored.
void UnitaryState::InitControls() {
    m_working = m_record.generator;
    m_fileText = TextString(m_working.fileName);
    const TrafficGeneratorParameters& g = m_working;

    Title(C::BitRateGroup, BitRateGroupTitle(m_environment.binaryUnits));
    Title(C::SizeGroup, SizeGroupTitle(m_protocol, false));

    FillField(C::PacketsNumber, FieldFillText(C::PacketsNumber, g));
    for (C field : kContentFields) {
        FillField(field, FieldFillText(field, g));
    }
    for (C field : kSizeFields) {
        FillField(field, FieldFillText(field, g));
    }
    for (C field : {C::DelayFixed, C::DelayRandomMin, C::DelayRandomMax, C::DelayAlternated1,
                    C::DelayAlternated2, C::DelayRampMin, C::DelayRampMax, C::DelayRampStep}) {
        FillField(field, FieldFillText(field, g));
    }
    FillField(C::Dscp, FieldFillText(C::Dscp, g));

    // Any stored type other than 1 or 2 opens as the law source: a 7 becomes 0, and ClickSource
    // puts that 0 into m_working.
    ClickSource(g.generatorType == 1 ? 1 : g.generatorType == 2 ? 2 : 0);
    // Both groups go on once, whatever the rate options say, because only an enabling call checks
    // their radios. Without this, a record with a bit rate in use would open with no radio checked
    // in the group that the rate switches off.
    EnableDataSize(true);
    EnableInterPacketDelay(true);
    FillField(C::FileName, m_fileText);
    ClickRtt(g.rttHeader != 0);

    FillField(C::BitRate, FieldFillText(C::BitRate, g));
    Check(C::DelayAdjusted, g.adjustDelay != 0);
    Check(C::SizeAdjusted, g.adjustDelay == 0);
    Check(C::UseBitRate, g.useBitRate != 0);
    FillField(C::PacketRate, FieldFillText(C::PacketRate, g));
    Check(C::UsePacketRate, g.usePacketRate != 0);
    ApplyPacketRateOption();

    FillVolumeLaws();
    Title(C::VolumeLawDescription, ChosenLawDescription(m_image.VolumeLaws, g.volumeLaw));
    FillDelayLaws();

    FillField(C::Ttl, FieldFillText(C::Ttl, g));
    FillField(C::LoopCounter, FieldFillText(C::LoopCounter, g));
    FillField(C::IdleTime, FieldFillText(C::IdleTime, g));

    // If the record has both rate options set, the packet rate layout replaces the bit rate one
    // because it is applied second; the TCP and ICMP rules below can still change the result.
    ApplyBitRateOption();
    ApplyPacketRateOption();
    // Chooses the size and delay groups again from the bit rate option alone, since a stored
    // packet rate option has just switched the delay group off.
    if (m_protocol == kProtocolTcp) {
        // No packets/s limit for TCP.
        if (g.useBitRate != 0) {
            EnableDataSize(g.adjustDelay != 0);
            EnableInterPacketDelay(g.adjustDelay == 0);
        } else {
            EnableDataSize(true);
            EnableInterPacketDelay(true);
        }
        EnablePacketRate(false);
        Enable(C::UsePacketRate, false);
        Enable(C::PacketRateGroup, false);
    }
    // Comes after the rate rules because it turns the size and delay groups on again, whatever
    // those rules chose.
    if (IcmpSender()) {
        ApplyIcmpVariant();
    }
}

void UnitaryState::UpdateOkButton() {
    const UnitaryOkVerdict verdict =
        EvaluateUnitaryOk(m_working, m_protocol, m_image.VolumeLaws, m_image.InterPacketDelayLaws);
    m_okEnabled = verdict.ok;
    // An empty dscpInvalid differs from false: the mark then keeps its present state instead of
    // being cleared.
    if (verdict.dscpInvalid) {
        m_dscpMarked = *verdict.dscpInvalid;
    }
}

// --- enabling operations ---

void UnitaryState::EnablePacketsGenerator(bool on) {
    // All the fields go off first, so that those of the previous mode do not stay enabled; the
    // current mode's fields come back on at the end. The size and delay groups work the same way.
    for (C field : kContentFields) {
        Enable(field, false);
    }
    for (C c : {C::ContentGroup, C::GeneratorGroup, C::PacketsNumberLabel, C::PacketsNumber}) {
        Enable(c, on);
    }
    for (std::size_t i = 0; i < kContentRadios.size(); ++i) {
        Enable(kContentRadios[i], on);
        // The checks follow contentMode even when the group goes off, unlike the size and delay
        // radios, which keep their checks in that case.
        Check(kContentRadios[i], static_cast<int>(i) == m_working.contentMode);
    }
    if (on) {
        for (C field : ModeControls(kContentModes, m_working.contentMode)) {
            Enable(field, true);
        }
    }
}

void UnitaryState::EnableDataSize(bool on) {
    for (C field : kSizeFields) {
        Enable(field, false);
    }
    Enable(C::SizeGroup, on);
    for (std::size_t i = 0; i < kSizeRadios.size(); ++i) {
        Enable(kSizeRadios[i], on);
        if (on) {
            Check(kSizeRadios[i], static_cast<int>(i) == m_working.sizeMode);
        }
    }
    if (on) {
        for (C field : ModeControls(kSizeModes, m_working.sizeMode)) {
            Enable(field, true);
        }
    }
}

void UnitaryState::EnableInterPacketDelay(bool on) {
    for (C c : kDelayControls) {
        Enable(c, false);
    }
    Enable(C::DelayGroup, on);
    for (std::size_t i = 0; i < kDelayRadios.size(); ++i) {
        Enable(kDelayRadios[i], on);
        if (on) {
            Check(kDelayRadios[i], static_cast<int>(i) == m_working.delayMode);
        }
    }
    if (on) {
        for (C c : ModeControls(kDelayModes, m_working.delayMode)) {
            Enable(c, true);
        }
    }
}

void UnitaryState::EnableFileToSend(bool on) {
    for (C c :
         {C::Browse, C::FileName, C::LoopLabel, C::IdleLabel, C::LoopCounter, C::IdleTime, C::FileGroup}) {
        Enable(c, on);
    }
}

void UnitaryState::EnableLawVolume(bool on) {
    for (C c : {C::VolumeLawEdit, C::VolumeLawCombo, C::VolumeLawGroup, C::VolumeLawDescription}) {
        Enable(c, on);
    }
}

void UnitaryState::EnablePacketRate(bool on) {
    Enable(C::PacketRate, on);
}

void UnitaryState::EnableBitRate(bool on) {
    for (C c : {C::SizeAdjusted, C::DelayAdjusted, C::BitRate}) {
        Enable(c, on);
    }
}

void UnitaryState::EnableDscp(bool on) {
    for (C c : {C::Dscp, C::DscpLabel, C::DscpGroup}) {
        Enable(c, on);
    }
    if (!on) {
        Title(C::DscpGroup, kDscpIpv4Only);
    }
}

void UnitaryState::ApplyDscpAndTtl() {
    const bool ipv6 = m_record.ipv6Destination == 1;
    // Marking an IPv4 socket needs no rights here, so only IPv6 turns DSCP off at this point.
    EnableDscp(!ipv6);
    // Has to follow EnableDscp: for an IPv4 sender using SCTP or ICMP it may switch off the DSCP
    // controls that were just enabled.
    ApplyIpHeaderOptions(ipv6);
}

void UnitaryState::ApplyIpHeaderOptions(bool ipv6) {
    if (ipv6) {
        Title(C::TtlGroup, "Hop Limit");
    }
    // A receiver gets only the Hop Limit caption from this function; the protocol rules below are
    // for senders.
    if (!m_senderSide) {
        return;
    }
    if (m_protocol == kProtocolSctp) {
        for (C c : {C::Ttl, C::TtlGroup, C::TtlLabel}) {
            Enable(c, false);
        }
    }
    if ((m_protocol == kProtocolSctp || m_protocol == kProtocolIcmp) && m_environment.osClass >= 6) {
        for (C c : {C::Dscp, C::DscpLabel, C::DscpGroup}) {
            Enable(c, false);
        }
        Title(C::DscpGroup, kDscpIpv4Only);
    }
}

// Fixes the source to the packets generator and reuses the delay group as the reply timeout.
// ClickSource(1) also changes generatorType in m_working, which reaches the record only through
// OK.
void UnitaryState::ApplyIcmpVariant() {
    ClickSource(1);
    for (C c : {C::SourceLaw, C::SourceFile, C::RttYes, C::RttNo, C::RttGroup}) {
        Enable(c, false);
    }
    EnableBitRate(false);
    for (C c : {C::BitRateGroup, C::BitRate, C::SizeAdjusted, C::DelayAdjusted, C::UseBitRate}) {
        Enable(c, false);
    }
    // The bit rate rules may have switched one of these groups off, but here the size and the
    // timeout are both entered by the user.
    EnableDataSize(true);
    EnableInterPacketDelay(true);
    if (m_working.usePacketRate == 0) {
        EnablePacketRate(false);
    }
    Title(C::SizeGroup, "ICMP Echo Request Data Size (1 to 65,535 bytes)");
    Title(C::Step1Group, "Step1: Define ICMP Echo Request packet number and packet content");
    Title(C::Step2Group, "Step2: Specify ICMP Echo Request Data size and packets parameters");
    Title(C::GeneratorGroup, "ICMP Echo Request Packets Generator Parameters");
    Title(C::ContentGroup, "ICMP Echo Request Packet Contents (00 to FF hexa byte)");
    Title(C::SourcePackets, "Packets Generator");
    Title(C::DelayGroup, "ICMP Echo Reply Receiving Timeout");
}

// With a bit rate in use, only one of size and delay stays open to the user: adjustDelay 1 leaves
// size on and delay off, and 0 does the reverse. With the option off, free entry returns only if
// the packet rate is off too, so that its layout is not overwritten.
void UnitaryState::ApplyBitRateOption() {
    if (m_working.useBitRate != 0) {
        EnableBitRate(true);
        EnableDataSize(m_working.adjustDelay != 0);
        EnableInterPacketDelay(m_working.adjustDelay == 0);
        EnablePacketRate(false);
    } else if (m_working.usePacketRate == 0) {
        EnableDataSize(true);
        EnableInterPacketDelay(true);
        EnablePacketRate(false);
        EnableBitRate(false);
    }
}

// A packet rate takes the place of the delay, so that group goes off while the size stays
// editable. For an ICMP sender only the rate field changes, because the delay group holds the
// reply timeout there.
void UnitaryState::ApplyPacketRateOption() {
    if (IcmpSender()) {
        if (m_working.usePacketRate != 0) {
            EnablePacketRate(true);
        } else if (m_working.useBitRate == 0) {
            EnablePacketRate(false);
        }
    } else if (m_working.usePacketRate != 0) {
        EnableDataSize(true);
        EnableInterPacketDelay(false);
        EnableBitRate(false);
        EnablePacketRate(true);
    } else if (m_working.useBitRate == 0) {
        EnableDataSize(true);
        EnableInterPacketDelay(true);
        EnableBitRate(false);
        EnablePacketRate(false);
    }
}

// --- user actions ---

void UnitaryState::ClickSource(int generatorType) {
    for (std::size_t i = 0; i < kSourceRadios.size(); ++i) {
        Check(kSourceRadios[i], static_cast<int>(i) == generatorType);
    }
    // Stored before the OK rule runs, which reads it from m_working. At most one of the three
    // source groups is enabled: type 1 opens the generator and closes the law and file groups.
    m_working.generatorType = generatorType;
    EnableLawVolume(generatorType == 0);
    EnableFileToSend(generatorType == 2);
    EnablePacketsGenerator(generatorType == 1);
    UpdateOkButton();
}

// The new mode is stored first because the enabling call reads it to pick the fields. The size and
// delay clicks depend on the same order.
void UnitaryState::ClickContentMode(int mode) {
    m_working.contentMode = mode;
    EnablePacketsGenerator(true);
    UpdateOkButton();
}

void UnitaryState::ClickSizeMode(int mode) {
    m_working.sizeMode = mode;
    EnableDataSize(true);
    UpdateOkButton();
}

void UnitaryState::ClickDelayMode(int mode) {
    m_working.delayMode = mode;
    EnableInterPacketDelay(true);
    UpdateOkButton();
}

void UnitaryState::ClickRtt(bool yes) {
    m_working.rttHeader = yes ? 1 : 0;
    Check(C::RttYes, yes);
    Check(C::RttNo, !yes);
    Title(C::SizeGroup, SizeGroupTitle(m_protocol, yes));
    UpdateOkButton();
}

// The two rate options exclude each other. From packet rate 1 and bit rate 0, this gives 0 and 1;
// a second call leaves both at 0, which returns size and delay to free entry.
void UnitaryState::ToggleBitRate() {
    m_working.useBitRate = m_working.useBitRate != 0 ? 0 : 1;
    if (m_working.useBitRate != 0) {
        m_working.usePacketRate = 0;
    }
    Check(C::UseBitRate, m_working.useBitRate != 0);
    Check(C::UsePacketRate, m_working.usePacketRate != 0);
    ApplyBitRateOption();
    UpdateOkButton();
}

void UnitaryState::TogglePacketRate() {
    m_working.usePacketRate = m_working.usePacketRate != 0 ? 0 : 1;
    if (m_working.usePacketRate != 0) {
        m_working.useBitRate = 0;
    }
    Check(C::UseBitRate, m_working.useBitRate != 0);
    Check(C::UsePacketRate, m_working.usePacketRate != 0);
    ApplyPacketRateOption();
    UpdateOkButton();
}

void UnitaryState::ClickDelayAdjusted(bool adjustDelay) {
    m_working.adjustDelay = adjustDelay ? 1 : 0;
    Check(C::DelayAdjusted, adjustDelay);
    Check(C::SizeAdjusted, !adjustDelay);
    ApplyBitRateOption();
    UpdateOkButton();
}

void UnitaryState::FieldChanged(UnitaryControl field, std::string_view text) {
    if (!IsField(field)) {
        return;
    }
    At(field).text = std::string(text);
    switch (field) {
    case C::FileName:
        m_fileText = std::string(text);
        // A name of 300 bytes does not fit in the block but stays whole in m_fileText, which is
        // the one PressOk checks.
        CopyText(m_working.fileName, m_fileText);
        UpdateOkButton();
        return;
    case C::BitRate:
    case C::PacketRate:
        return; // read on leaving the field and at OK
    case C::Dscp:
        m_dscpMarked = false; // an edit clears the red mark
        break;
    default:
        break;
    }
    UnitaryParse parse = ParseUnitaryField(field, text, m_working);
    if (parse.rewrite) {
        // The new text is parsed in turn, as its own change notification.
        At(field).text = *parse.rewrite;
        parse = ParseUnitaryField(field, At(field).text, m_working);
    }
    // OK goes off directly because the rule sees only m_working, not the text. It stays off until
    // a later action runs the rule again.
    if (parse.disablesOk) {
        m_okEnabled = false;
    } else {
        UpdateOkButton();
    }
}

UnitaryLeave UnitaryState::FieldLeft(UnitaryControl field, std::string_view text, bool cancelling) {
    UnitaryLeave leave;
    if (!IsField(field)) {
        return leave;
    }
    At(field).text = std::string(text);
    leave = LeaveUnitaryField(field, text, m_working, cancelling);
    // Sends the corrected text through the parser like typed input. For the bit rate and packet
    // rate, FieldChanged only stores the text and returns.
    if (leave.rewrite) {
        FieldChanged(field, *leave.rewrite);
    }
    if (leave.runsOkRule) {
        UpdateOkButton();
    }
    return leave;
}

void UnitaryState::FillVolumeLaws() {
    m_volumeChoices = ListUsedLaws(m_image.VolumeLaws, kLawKindVolume, Units());
}

void UnitaryState::FillDelayLaws() {
    m_delayChoices = ListUsedLaws(m_image.InterPacketDelayLaws, kLawKindDelay, Units());
}

void UnitaryState::ShowVolumeDescription() {
    // The editor path gets here without testing for -1, so the table is subscripted only once the
    // number is known to name a used law.
    if (NamesUsedLaw(m_image.VolumeLaws, m_working.volumeLaw)) {
        RebuildLawDescription(m_image.VolumeLaws[m_working.volumeLaw], kLawKindVolume, Units());
    }
    Title(C::VolumeLawDescription, ChosenLawDescription(m_image.VolumeLaws, m_working.volumeLaw));
}

void UnitaryState::ChooseVolumeLaw(int index) {
    m_working.volumeLaw = index;
    // With -1 the previous description stays on show, though the empty choice is stored and
    // judged.
    if (index != -1) {
        ShowVolumeDescription();
    }
    // A law source needs a law that exists: the choice decides OK.
    UpdateOkButton();
}

void UnitaryState::ChooseDelayLaw(int index) {
    m_working.delayLaw = index;
    UpdateOkButton();
}

void UnitaryState::VolumeLawEditorClosed(bool accepted, int selection) {
    if (accepted && selection != -1) {
        m_working.volumeLaw = selection;
    }
    // A cancelled editor, or a selection of -1, keeps the former law. The list and description are
    // rebuilt even then, because the table behind them may have changed.
    FillVolumeLaws();
    ShowVolumeDescription();
    UpdateOkButton();
}

void UnitaryState::DelayLawEditorClosed(bool accepted, int selection) {
    if (accepted && selection != -1) {
        m_working.delayLaw = selection;
    }
    FillDelayLaws();
    UpdateOkButton();
}

void UnitaryState::Browsed(const std::optional<std::string>& path) {
    if (path) {
        FieldChanged(C::FileName, *path);
    }
    UpdateOkButton();
}

UnitaryState::OkResult UnitaryState::PressOk(std::string_view bitRateText) {
    OkResult result;
    // FieldChanged does not parse the bit rate, so the text still in the edit is taken here,
    // before the rule judges the block. A message from this step does not stop OK by itself.
    UnitaryLeave bitRate = FieldLeft(C::BitRate, bitRateText, false);
    if (bitRate.message) {
        result.messages.push_back(std::move(*bitRate.message));
    }
    // The button is off while the rule fails; this only guards a late change.
    UpdateOkButton();
    if (!m_okEnabled) {
        return result;
    }
    // The name length is checked for all sources, since the name is part of the block in each
    // case; the file itself is checked only when it is the source.
    if (auto tooLong = CheckFileNameFits(m_fileText)) {
        result.messages.push_back(std::move(*tooLong));
        return result;
    }
    if (m_working.generatorType == 2) {
        if (auto refused = CheckFileToSend(m_fileText)) {
            result.messages.push_back(std::move(*refused));
            return result;
        }
    }
    // Replaces the whole block in one step. The returns above come before it, so a refused OK
    // leaves the record's generator block as it was.
    std::memcpy(&m_record.generator, &m_working, sizeof m_working);
    result.accepted = true;
    return result;
}

} // namespace ondara
