/*
 * Carries the connection commands between a CommandRecord and plain page structs, and derives from
 * a page which controls are open. Each command has a Load, a Validate and a Store function;
 * Validate returns message ids, an empty list meaning no objection, and Store does not repeat
 * those checks. Load and Store mostly skip unset fields, so the target keeps what it held before:
 * defaults in the page and the earlier contents of the record matter. The toggle and protocol
 * functions keep dependent page fields consistent between loading and storing.
 */
#include "automation/engine/command_page_connection_rules.h"

#include "automation/engine/automation_strings.h"
#include "common/text_field.h"

#include <algorithm>
#include <cstring>

namespace ondara {

namespace {

// Some texts are reached by their byte offset in the whole message, because they may run past the
// field they start in.
constexpr std::size_t kParams = offsetof(CommandMessage, params);
constexpr std::size_t kProtocolOffset = kParams + offsetof(StartCnxParams, protocol);
// One offset serves both the start and the set command, so the protocol must sit at the same place
// in both arms.
static_assert(offsetof(StartCnxParams, protocol) == offsetof(SetCnxParams, protocol));
// "ICMP" and "SCTP" run over the 3-byte field: four letters, their zero on the next byte.
constexpr std::size_t kProtocolMaxLength = 4;
// Enough for "Pkt", the longest of the unit tokens that are stored.
constexpr std::size_t kUnitMaxLength = 3;

// Both bounds are inclusive: with kPortField, "1" and "65535" pass while "0" and "65536" fail.
bool InField(const std::string& text, const NumericField& field) {
    const std::int32_t value = ControlValue(text);
    return value >= field.minimum && value <= field.maximum;
}

// Comparing the zero as well demands an exact match, so a longer text that merely starts with
// "TCP" is refused. For "ICMP" this reads five bytes, two more than the field has, which is why it
// starts from the record's bytes.
bool ProtocolBytesAre(const CommandRecord& record, const char* name) {
    // The name with its zero byte.
    return std::memcmp(BytesOf(record) + kProtocolOffset, name, std::strlen(name) + 1) == 0;
}

std::string NumberText(std::int32_t value) {
    return std::to_string(value);
}

// Returns a position in kUnitTokens, or -1 for an unknown token. Binary names share the position
// of the decimal ones, so "MiB" loads as 2 and is stored again as "MB".
int UnitOfToken(std::string_view token) {
    if (token == "B") {
        return 0;
    }
    if (token == "KB" || token == "KiB") {
        return 1;
    }
    if (token == "MB" || token == "MiB") {
        return 2;
    }
    if (token == "GB" || token == "GiB") {
        return 3;
    }
    if (token == "Pkt" || token == "Pkts") {
        return 4;
    }
    return -1;
}

// The delay is shown when it is set and the mean throughput does not adjust it.
bool DelayShown(std::int32_t delay, std::int32_t meanThroughput, std::uint8_t dataSizeAdjustable) {
    // The same test decides whether the list line prints the delay, so page and line agree. A
    // delay of 20 with a mean of 500 shows only when dataSizeAdjustable is 0.
    return delay >= 0 && (meanThroughput <= 0 || dataSizeAdjustable == 0);
}

} // namespace

SizeDelayStates SizeDelayRule(bool meanChecked, bool dataSizeAdjustable) {
    if (!meanChecked) {
        return {true, true};
    }
    // With the mean checked exactly one edit stays open: true gives {true, false}, size open and
    // delay closed.
    return {dataSizeAdjustable, !dataSizeAdjustable};
}

StartCnxStates StatesOf(const StartCnxPage& page) {
    StartCnxStates states;
    const SizeDelayStates sizeDelay = SizeDelayRule(page.meanChecked, page.dataSizeAdjustable);
    states.dataSize = sizeDelay.dataSize;
    states.delay = sizeDelay.delay;
    states.durationPicker = page.durationChecked;
    // ICMP closes the port, mean and volume controls and relabels the delay as a reply timeout.
    // The size, delay and duration states set above still hold after this early return.
    if (page.protocol == kStartIcmp) {
        states.port = false;
        states.meanBox = false;
        states.meanControls = false;
        states.volumeBox = false;
        states.volumeControls = false;
        states.delayLabel = kTimeoutLabel;
        states.sizeGroupCaption = kTimeoutGroupCaption;
        return states;
    }
    states.port = true;
    states.meanBox = true;
    states.meanControls = page.meanChecked;
    states.volumeBox = true;
    states.volumeControls = page.volumeChecked;
    return states;
}

void ToggleVolume(StartCnxPage& page) {
    page.volumeChecked = !page.volumeChecked;
    // Cleared in both directions, so volume and duration are never both checked after a toggle;
    // both may be off.
    page.durationChecked = false;
}

void ToggleDuration(StartCnxPage& page) {
    if (page.durationChecked) {
        page.volumeChecked = false;
        page.durationChecked = false;
    } else {
        page.durationChecked = true;
        page.volumeChecked = false;
    }
}

void LoadStartCnx(const CommandRecord& record, StartCnxPage& page) {
    // For any other code the parameters belong to a different command, so the page is left
    // untouched.
    if (record.message.code != kSenderSetAndStart) {
        return;
    }
    const StartCnxParams& arm = record.message.params.startCnx;
    page.connections = LoadConnectionBoxes(arm.cnxFlags);
    // An empty protocol keeps the page's current choice; a non-empty one that matches none of the
    // three names below reads as SCTP.
    if (BytesOf(record)[kProtocolOffset] != '\0') {
        if (ProtocolBytesAre(record, "TCP")) {
            page.protocol = kStartTcp;
        } else if (ProtocolBytesAre(record, "UDP")) {
            page.protocol = kStartUdp;
        } else if (ProtocolBytesAre(record, "ICMP")) {
            page.protocol = kStartIcmp;
        } else {
            page.protocol = kStartSctp;
        }
    }
    const std::string destination = TextString(arm.host);
    if (!destination.empty()) {
        page.destination = destination;
    }
    if (arm.port > 0) {
        page.port = NumberText(arm.port);
    }
    if (arm.dscp >= 0) {
        // The mask limits the text to two hex digits, the most the edit takes: 10 becomes "0A".
        page.dscp = FormatAutomationText("%2.2X", static_cast<unsigned>(arm.dscp) & 0xFFu);
    }
    if (arm.volume > 0) {
        page.volume = NumberText(arm.volume);
        page.volumeChecked = true;
        page.durationChecked = false;
        const int unit = UnitOfToken(TextOf(arm.unit));
        if (unit >= 0) {
            page.unit = unit;
        }
    }
    // Read after the volume so that duration wins if a record holds both.
    if (arm.duration > 0) {
        page.volumeChecked = false;
        page.durationChecked = true;
        // The picker holds a time of day, so whole days are dropped: 90000 seconds load as 3600,
        // or 01:00:00.
        page.durationSeconds = arm.duration % 86400;
    }
    if (arm.meanThroughput > 0) {
        page.meanThroughput = NumberText(arm.meanThroughput);
        page.dataSizeAdjustable = arm.dataSizeAdjustable != 0;
        page.meanChecked = true;
    }
    if (arm.packetSize > 0) {
        page.dataSize = NumberText(arm.packetSize);
    }
    // A delay that the mean throughput overrides is not loaded, and the page keeps its earlier
    // text.
    if (DelayShown(arm.interPacketDelay, arm.meanThroughput, arm.dataSizeAdjustable)) {
        page.delay = NumberText(arm.interPacketDelay);
    }
}

// Stops at the first problem, so at most one id comes back and the order of the checks decides
// which.
std::vector<int> ValidateStartCnx(const StartCnxPage& page) {
    if (!AnyChecked(page.connections)) {
        return {kStrSelectOneConnection};
    }
    // An empty port is allowed and means unset; only typed text has to be in range.
    if (!page.port.empty() && !InField(page.port, kPortField)) {
        return {kStrPortRange};
    }
    if (page.volumeChecked) {
        if (page.volume.empty()) {
            return {kStrVolumeMissing};
        }
        if (ControlValue(page.volume) < 1) {
            return {kStrVolumeAboveZero};
        }
    }
    if (page.durationChecked && page.durationSeconds == 0) {
        return {kStrDurationAboveZero};
    }
    if (page.meanChecked) {
        if (page.meanThroughput.empty()) {
            return {kStrMeanThroughputMissing};
        }
        if (ControlValue(page.meanThroughput) < 1) {
            return {kStrMeanThroughputAboveZero};
        }
    }
    if (!page.dataSize.empty() && !InField(page.dataSize, kDataSizeField)) {
        return {kStrPacketSizeRange};
    }
    // Zero is accepted as a delay, and only a negative number is refused here.
    if (!page.delay.empty() && ControlValue(page.delay) < 0) {
        return {kStrInterPacketDelayRange};
    }
    return {};
}

void StoreStartCnx(const StartCnxPage& page, CommandRecord& record) {
    StartCnxParams& arm = record.message.params.startCnx;
    const bool icmp = page.protocol == kStartIcmp;
    StoreConnectionBoxes(page.connections, arm.cnxFlags);
    if (!page.destination.empty()) {
        // The limit is one less than the field, which leaves room for the closing zero.
        WriteArmText(record, kParams + offsetof(StartCnxParams, host), sizeof arm.host - 1, page.destination);
    }
    // "None" writes nothing, and the upper bound keeps the index inside kStartProtocolNames.
    if (page.protocol > kStartNone && page.protocol <= kStartSctp) {
        WriteArmText(record, kProtocolOffset, kProtocolMaxLength, kStartProtocolNames[page.protocol]);
    }
    if (!page.port.empty() && !icmp) {
        arm.port = ControlValue(page.port);
    }
    arm.dscp = static_cast<std::int16_t>(ParseDscp(page.dscp));
    // Volume and duration are alternatives, and at most one is written. Under ICMP the volume
    // branch is skipped even when checked, so a checked duration can still be stored.
    if (page.volumeChecked && !icmp) {
        arm.volume = ControlValue(page.volume);
        // The clamp keeps the index inside the five tokens; a unit of 7 would be written as "Pkt".
        const int unit = std::clamp(page.unit, 0, 4);
        WriteArmText(record, kParams + offsetof(StartCnxParams, unit), kUnitMaxLength, kUnitTokens[unit]);
    } else if (page.durationChecked) {
        arm.duration = page.durationSeconds;
    }
    if (page.meanChecked && !icmp) {
        arm.meanThroughput = ControlValue(page.meanThroughput);
        arm.dataSizeAdjustable = page.dataSizeAdjustable ? 1 : 0;
    }
    if (!page.dataSize.empty()) {
        arm.packetSize = ControlValue(page.dataSize);
    }
    // -1 marks an unset delay because 0 is a real one: an empty edit stores -1 and prints nothing,
    // while "0" stores 0 and can print "0 ms".
    arm.interPacketDelay = page.delay.empty() ? -1 : ControlValue(page.delay);
}

// The entries are mode numbers, not list positions: in the SCTP list position 3 holds mode 5, so a
// selection has to be mapped through this list.
std::vector<int> ModeListOf(int protocol) {
    if (protocol == kSetSctp) {
        return {kModeCurrent, 0, kModeAbsorberFile, kModeDisable};
    }
    return {kModeCurrent, 0, kModeAbsorberFile, 2, kModeEchoerFile, kModeGenerator, kModeDisable};
}

const char* ModeText(int mode) {
    if (mode == kModeCurrent) {
        return "Current";
    }
    const char* text = ReceiverModeText(mode);
    // Null becomes an empty text, so the result can be used as a string for any mode number.
    return text != nullptr ? text : "";
}

void ChangeSetCnxProtocol(SetCnxPage& page, int protocol) {
    page.protocol = protocol;
    const std::vector<int> modes = ModeListOf(protocol);
    // Going from TCP to SCTP drops mode 4 to "Current" but keeps mode 1, which both lists have.
    if (std::find(modes.begin(), modes.end(), page.mode) == modes.end()) {
        page.mode = kModeCurrent;
    }
}

SetCnxStates StatesOf(const SetCnxPage& page) {
    SetCnxStates states;
    states.generatorShown = page.mode == kModeGenerator;
    states.fileShown = page.mode == kModeAbsorberFile || page.mode == kModeEchoerFile;
    // In modes without a file the caption keeps its default from SetCnxStates.
    if (page.mode == kModeAbsorberFile) {
        states.fileGroupCaption = AutomationString(kStrAbsorberFileTitle);
    } else if (page.mode == kModeEchoerFile) {
        states.fileGroupCaption = AutomationString(kStrEchoerFileTitle);
    }
    states.meanControls = page.meanChecked;
    const SizeDelayStates sizeDelay = SizeDelayRule(page.meanChecked, page.dataSizeAdjustable);
    states.dataSize = sizeDelay.dataSize;
    states.delay = sizeDelay.delay;
    return states;
}

void LoadSetCnx(const CommandRecord& record, SetCnxPage& page) {
    const SetCnxParams& arm = record.message.params.setCnx;
    page.connections = LoadConnectionBoxes(arm.cnxFlags);
    if (BytesOf(record)[kProtocolOffset] != '\0') {
        if (ProtocolBytesAre(record, "TCP")) {
            page.protocol = kSetTcp;
        } else if (ProtocolBytesAre(record, "UDP")) {
            page.protocol = kSetUdp;
        } else {
            // SCTP also takes any other non-empty text, including "ICMP", which this command does
            // not offer.
            page.protocol = kSetSctp;
        }
    }
    const std::string address = TextString(arm.peer);
    if (!address.empty()) {
        page.address = address;
    }
    if (arm.port > 0) {
        page.port = NumberText(arm.port);
    }
    // A mode outside the list (a damaged line) reads as "Current".
    page.mode = arm.mode >= 0 && arm.mode <= kModeDisable ? arm.mode : kModeCurrent;
    // File and generator values are read only in the modes that use them; otherwise the page keeps
    // what it had.
    if (page.mode == kModeAbsorberFile || page.mode == kModeEchoerFile) {
        page.file =
            ReadArmText(record, kParams + offsetof(SetCnxParams, destinationFile), kReceiverFileMaxLength);
    } else if (page.mode == kModeGenerator) {
        if (arm.meanThroughput > 0) {
            page.meanThroughput = NumberText(arm.meanThroughput);
            page.dataSizeAdjustable = arm.dataSizeAdjustable != 0;
            page.meanChecked = true;
        }
        if (arm.dataSize > 0) {
            page.dataSize = NumberText(arm.dataSize);
        }
        if (DelayShown(arm.interPacketDelay, arm.meanThroughput, arm.dataSizeAdjustable)) {
            page.delay = NumberText(arm.interPacketDelay);
        }
    }
    // Runs last because it needs both protocol and mode: a record with SCTP and mode 4 ends as
    // "Current".
    ChangeSetCnxProtocol(page, page.protocol);
}

// Unlike ValidateStartCnx this gathers several messages: no connection together with port "70000"
// reports both. A problem with the mean throughput or the data size ends the list at once.
std::vector<int> ValidateSetCnx(const SetCnxPage& page) {
    std::vector<int> messages;
    if (!AnyChecked(page.connections)) {
        messages.push_back(kStrSelectOneConnection);
    }
    // A command that changes nothing is refused; one of port, address, protocol or mode is enough.
    if (page.port.empty() && page.address.empty() && page.protocol == kSetNone && page.mode == kModeCurrent) {
        messages.push_back(kStrSetCnxNeedsParameter);
    }
    if (!page.port.empty() && !InField(page.port, kPortField)) {
        messages.push_back(kStrPortRange);
    }
    if (page.meanChecked) {
        if (page.meanThroughput.empty()) {
            messages.push_back(kStrMeanThroughputMissing);
            return messages;
        }
        if (ControlValue(page.meanThroughput) < 1) {
            messages.push_back(kStrMeanThroughputAboveZero);
            return messages;
        }
    }
    if (!page.dataSize.empty() && !InField(page.dataSize, kDataSizeField)) {
        messages.push_back(kStrPacketSizeRange);
        return messages;
    }
    if (!page.delay.empty() && ControlValue(page.delay) < 0) {
        messages.push_back(kStrInterPacketDelayRange);
    }
    return messages;
}

void StoreSetCnx(const SetCnxPage& page, CommandRecord& record) {
    SetCnxParams& arm = record.message.params.setCnx;
    StoreConnectionBoxes(page.connections, arm.cnxFlags);
    if (!page.address.empty()) {
        WriteArmText(record, kParams + offsetof(SetCnxParams, peer), sizeof arm.peer - 1, page.address);
    }
    if (!page.port.empty()) {
        arm.port = ControlValue(page.port);
    }
    if (page.protocol > kSetNone && page.protocol <= kSetSctp) {
        WriteArmText(record, kProtocolOffset, kProtocolMaxLength, kSetProtocolNames[page.protocol]);
    }
    // Written in every case, -1 included, which the list line takes as no mode to show.
    arm.mode = page.mode;
    if (page.mode == kModeAbsorberFile || page.mode == kModeEchoerFile) {
        if (!page.file.empty()) {
            WriteArmText(record, kParams + offsetof(SetCnxParams, destinationFile), kReceiverFileMaxLength,
                         page.file);
        }
    } else if (page.mode == kModeGenerator) {
        if (page.meanChecked) {
            arm.meanThroughput = ControlValue(page.meanThroughput);
            arm.dataSizeAdjustable = page.dataSizeAdjustable ? 1 : 0;
        }
        if (!page.dataSize.empty()) {
            arm.dataSize = ControlValue(page.dataSize);
        }
        arm.interPacketDelay = page.delay.empty() ? -1 : ControlValue(page.delay);
    }
}

void LoadStopCnx(const CommandRecord& record, StopCnxPage& page) {
    page.connections = LoadConnectionBoxes(record.message.params.stopCnx.cnxFlags);
}

std::vector<int> ValidateStopCnx(const StopCnxPage& page) {
    if (!AnyChecked(page.connections)) {
        return {kStrSelectOneConnection};
    }
    return {};
}

void StoreStopCnx(const StopCnxPage& page, CommandRecord& record) {
    StoreConnectionBoxes(page.connections, record.message.params.stopCnx.cnxFlags);
}

void LoadSelectInterface(const CommandRecord& record, SelectInterfacePage& page) {
    const SelectInterfaceParams& arm = record.message.params.selectInterface;
    page.connections = LoadConnectionBoxes(arm.cnxFlags);
    // Five bytes cover "IPv4" and its zero, so any other content, even an empty text, selects
    // IPv6.
    page.ipv6 = std::memcmp(arm.ipVersion, "IPv4", 5) != 0;
    // Assigned without a test for empty text, unlike the address in LoadSetCnx, so the page's
    // earlier address does not survive loading.
    page.address =
        ReadArmText(record, kParams + offsetof(SelectInterfaceParams, address), sizeof arm.address);
}

// Only the connection choice is checked; the address text goes to the record as typed.
std::vector<int> ValidateSelectInterface(const SelectInterfacePage& page) {
    if (!AnyChecked(page.connections)) {
        return {kStrSelectOneConnection};
    }
    return {};
}

void StoreSelectInterface(const SelectInterfacePage& page, CommandRecord& record) {
    SelectInterfaceParams& arm = record.message.params.selectInterface;
    StoreConnectionBoxes(page.connections, arm.cnxFlags);
    CopyText(arm.ipVersion, page.ipv6 ? "IPv6" : "IPv4");
    // An empty address leaves the record's own address in place and does not clear it.
    if (!page.address.empty()) {
        WriteArmText(record, kParams + offsetof(SelectInterfaceParams, address), sizeof arm.address - 1,
                     page.address);
    }
}

} // namespace ondara
