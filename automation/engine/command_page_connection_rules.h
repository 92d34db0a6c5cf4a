#pragma once

// The connection command pages without any window: SET AND START CONNECTION(S) (Sender),
// SET CONNECTION(S) (Receiver), STOP CONNECTION(S) and SELECT INTERFACE FOR CONNECTION(S).

#include "automation/engine/command_page_rules.h"

#include <string>
#include <string_view>
#include <vector>

namespace ondara {

inline constexpr NumericField kPortField{5, 1, 65535};
inline constexpr NumericField kVolumeField{4, 1, 9999};
inline constexpr NumericField kDataSizeField{5, 1, 65535};
inline constexpr NumericField kDelayField{4, 0, 9999};
inline constexpr NumericField kMeanThroughputField{6, 8, 999999};
inline constexpr int kAddressMaxLength = 90;
inline constexpr int kDscpMaxLength = 2;
// The record holds 254 characters and the zero.
inline constexpr int kReceiverFileMaxLength = 254;

// Texts of the controls that change with the protocol or the unit setting.
inline constexpr const char* kDelayLabel = "IPD (in ms):";
inline constexpr const char* kTimeoutLabel = "RT (in ms):";
inline constexpr const char* kDelayGroupCaption = "Data Size and Inter Packet Delay (IPD)";
inline constexpr const char* kTimeoutGroupCaption = "Data Size and Reply Timeout(RT)";
inline constexpr const char* kMeanThroughputCaption =
    "Mean throughput per connection (in kb/s, min. is 8 kb/s)";
inline constexpr const char* kMeanThroughputBinaryCaption =
    "Mean throughput per connection (in Kib/s, min. is 8 Kib/s)";

// Which of the data size and delay edits the mean throughput leaves open: both without it, else
// the one that is not adjusted.
struct SizeDelayStates {
    bool dataSize = true;
    bool delay = true;
};
SizeDelayStates SizeDelayRule(bool meanChecked, bool dataSizeAdjustable);

// SET AND START CONNECTION(S).
enum StartProtocol : int { kStartNone = 0, kStartTcp, kStartUdp, kStartIcmp, kStartSctp };
inline constexpr const char* kStartProtocolNames[] = {"None", "TCP", "UDP", "ICMP", "SCTP"};
// The unit entries by position; the record holds the decimal token of the position.
inline constexpr const char* kUnitTokens[] = {"B", "KB", "MB", "GB", "Pkt"};
inline constexpr const char* kBinaryUnitNames[] = {"B", "KiB", "MiB", "GiB", "Pkt"};

struct StartCnxPage {
    ConnectionBoxes connections{};
    std::string destination;
    std::string port;
    int protocol = kStartNone;
    std::string dscp;
    bool volumeChecked = false;
    std::string volume;
    int unit = 0;
    bool durationChecked = false;
    int durationSeconds = 0; // the picker's time of day, 00:00:00 to 23:59:59
    std::string dataSize;
    std::string delay;
    bool meanChecked = false;
    std::string meanThroughput;
    bool dataSizeAdjustable = true;

    bool operator==(const StartCnxPage&) const = default;
};

struct StartCnxStates {
    bool port = true; // the edit and its label
    bool meanBox = true;
    bool meanControls = false; // value edit, its label and both radios
    bool volumeBox = true;
    bool volumeControls = false; // volume edit and unit list
    bool durationPicker = false;
    bool dataSize = true;
    bool delay = true;
    const char* delayLabel = kDelayLabel;
    const char* sizeGroupCaption = kDelayGroupCaption;

    // Texts compare by content: one literal may sit at different addresses in different units.
    bool operator==(const StartCnxStates& o) const {
        return port == o.port && meanBox == o.meanBox && meanControls == o.meanControls &&
               volumeBox == o.volumeBox && volumeControls == o.volumeControls &&
               durationPicker == o.durationPicker && dataSize == o.dataSize && delay == o.delay &&
               std::string_view(delayLabel) == std::string_view(o.delayLabel) &&
               std::string_view(sizeGroupCaption) == std::string_view(o.sizeGroupCaption);
    }
};

StartCnxStates StatesOf(const StartCnxPage& page);
// The check boxes toggle: volume and duration exclude each other.
void ToggleVolume(StartCnxPage& page);
void ToggleDuration(StartCnxPage& page);

void LoadStartCnx(const CommandRecord& record, StartCnxPage& page);
std::vector<int> ValidateStartCnx(const StartCnxPage& page);
void StoreStartCnx(const StartCnxPage& page, CommandRecord& record);

// SET CONNECTION(S).
enum SetProtocol : int { kSetNone = 0, kSetTcp, kSetUdp, kSetSctp };
inline constexpr const char* kSetProtocolNames[] = {"None", "TCP", "UDP", "SCTP"};
inline constexpr int kModeCurrent = -1;
inline constexpr int kModeAbsorberFile = 1;
inline constexpr int kModeEchoerFile = 3;
inline constexpr int kModeGenerator = 4;
inline constexpr int kModeDisable = 5;

struct SetCnxPage {
    ConnectionBoxes connections{};
    std::string address;
    std::string port;
    int protocol = kSetNone;
    int mode = kModeCurrent; // -1 "Current", else the receiver working mode 0-5
    bool meanChecked = false;
    std::string meanThroughput;
    bool dataSizeAdjustable = true;
    std::string dataSize;
    std::string delay;
    std::string file;

    bool operator==(const SetCnxPage&) const = default;
};

// The working modes the list offers for a protocol, in list order ("SCTP" has no echo or
// generator mode).
std::vector<int> ModeListOf(int protocol);
// "Current" for -1, else the working mode's text.
const char* ModeText(int mode);
// A new protocol keeps the chosen mode unless that protocol's list lacks it ("Current" then).
void ChangeSetCnxProtocol(SetCnxPage& page, int protocol);

struct SetCnxStates {
    bool generatorShown = false;
    bool fileShown = false;
    std::string fileGroupCaption = "Filename";
    bool meanControls = false;
    bool dataSize = true;
    bool delay = true;

    bool operator==(const SetCnxStates&) const = default;
};

SetCnxStates StatesOf(const SetCnxPage& page);

void LoadSetCnx(const CommandRecord& record, SetCnxPage& page);
std::vector<int> ValidateSetCnx(const SetCnxPage& page);
void StoreSetCnx(const SetCnxPage& page, CommandRecord& record);

// STOP CONNECTION(S).
struct StopCnxPage {
    ConnectionBoxes connections{};

    bool operator==(const StopCnxPage&) const = default;
};

void LoadStopCnx(const CommandRecord& record, StopCnxPage& page);
std::vector<int> ValidateStopCnx(const StopCnxPage& page);
void StoreStopCnx(const StopCnxPage& page, CommandRecord& record);

// SELECT INTERFACE FOR CONNECTION(S).
struct SelectInterfacePage {
    ConnectionBoxes connections{};
    bool ipv6 = false;
    std::string address;

    bool operator==(const SelectInterfacePage&) const = default;
};

void LoadSelectInterface(const CommandRecord& record, SelectInterfacePage& page);
std::vector<int> ValidateSelectInterface(const SelectInterfacePage& page);
void StoreSelectInterface(const SelectInterfacePage& page, CommandRecord& record);

} // namespace ondara
