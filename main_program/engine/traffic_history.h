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

// One throughput history (bits/s). It lives only in the zeroed storage of TrafficState::Make (no
// initialiser, so a fresh state touches none of its pages) and knows which 4 KiB blocks were written
// since its last clear: a clear zeroes those alone, and one of a history never written writes nothing.
class ThroughputHistory final {
public:
    double operator[](int slot) const { return m_values[slot]; }
    const double* Values() const { return m_values; }
    void Set(int slot, double value);
    void Clear();

private:
    static constexpr int kBlockSlots = 512;
    static constexpr int kBlocks = (kHistorySize + kBlockSlots - 1) / kBlockSlots;
    static_assert(kBlocks <= 64, "one bit a block");

    std::uint64_t m_written; // bit b: block b written since the last clear
    double m_values[kHistorySize];
};

struct CnxTrafficHistory {
    TrafficRing txRing;
    TrafficRing rxRing;
    ThroughputHistory txHistory;
    ThroughputHistory rxHistory;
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
