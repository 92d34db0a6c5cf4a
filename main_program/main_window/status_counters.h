#pragma once

// The texts of the main window's two status groups: the active connections of each part by
// protocol, and each part's total sending and receiving throughput. No widgets here.

#include "main_program/core/context_image.h"

#include <array>
#include <cstdint>
#include <string>

namespace ondara {

struct TrafficState;

struct SenderCounterInputs {
    bool enabled = false;
    std::array<std::int32_t, kCnxCount> states{};    // SenderCnxStatus state, 0 idle
    std::array<std::int32_t, kCnxCount> protocols{}; // the rows' records
    double sendingBits = -1.0;                       // global ring averages, -1 none
    double receivingBits = -1.0;
};

struct ReceiverCounterInputs {
    bool enabled = false;
    std::array<bool, kCnxCount> started{};
    std::array<bool, kCnxCount> active{};
    std::array<std::int32_t, kCnxCount> protocols{};
    double sendingBits = -1.0;
    double receivingBits = -1.0;
};

struct StatusCounterTexts {
    std::string active;
    std::string protocols;
    std::string sending;
    std::string receiving;
};

// The rates in the installation's units (usedUnit, core/units.h).
StatusCounterTexts SenderCounterTexts(const SenderCounterInputs& in, std::uint32_t usedUnit);
StatusCounterTexts ReceiverCounterTexts(const ReceiverCounterInputs& in, std::uint32_t usedUnit);

// From the live records and the four global rings (GUI thread).
SenderCounterInputs ReadSenderCounterInputs(const TrafficState& traffic, bool enabled, const ContextImage& image);
ReceiverCounterInputs ReadReceiverCounterInputs(const TrafficState& traffic, bool enabled, const ContextImage& image);

} // namespace ondara
