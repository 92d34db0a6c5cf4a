#pragma once

// Per-connection traffic: the Tx and Rx per-second rings that the connection's thread counts into,
// and the throughput histories (one sample a second, 19,800 = 330 graph points of 60 s) that the
// main window's one-second timer fills and the throughput graph draws. The histories and
// HistoryIndex belong to the GUI thread.

#include "main_program/core/context_image.h"
#include "main_program/engine/second_ring.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace ondara {

inline constexpr int kHistorySize = 19800;

struct CnxTrafficHistory {
    TrafficRing txRing;
    TrafficRing rxRing;
    // Left to the zeroed storage of TrafficState::Make, so a fresh state touches none of their pages.
    double txHistory[kHistorySize]; // bits/s
    double rxHistory[kHistorySize];
};

struct TrafficState;

// The timer's one-second sample (GUI thread): refreshes the averaging period from the live image,
// writes slot HistoryIndex of every history and the packet rates of the 32 status records, then
// advances the index.
void RecordThroughputSample(TrafficState& state, const ContextImage& live);

// The graph's Reset Display: every history to 0 (rings and index unchanged).
void ClearThroughputHistories(TrafficState& state);

// Rings, histories and HistoryIndex to 0.
void ClearTrafficHistories(TrafficState& state);

} // namespace ondara
