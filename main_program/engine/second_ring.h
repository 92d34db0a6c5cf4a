#pragma once

// Per-second counter rings: 60 slots per counted quantity, slot = second % 60, and the second of the
// last count. One thread writes a ring (the global rings: several, under their lock); readers only
// read it, and treat the seconds the writer has not reached yet as empty instead of clearing them.

#include "main_program/core/context_image.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace ondara {

inline constexpr int kRingSlots = 60;

// Ring kinds: which quantities a ring counts and what one count adds to each.
struct ByteKind {
    static constexpr int kQuantities = 1;
    static constexpr int kBytes = 0;
};
struct TrafficKind {
    static constexpr int kQuantities = 2;
    static constexpr int kBytes = 0;
    static constexpr int kPackets = 1;
};
struct SampleKind {
    static constexpr int kQuantities = 2;
    static constexpr int kSum = 0;
    static constexpr int kCount = 1;
};
struct EventKind {
    static constexpr int kQuantities = 1;
    static constexpr int kCount = 0;
};

template <typename Kind> class SecondRing final {
public:
    static constexpr int kQuantities = Kind::kQuantities;
    using Values = std::array<std::uint64_t, kQuantities>;

    // Writer side: adds values to second `now`, first zeroing the slots of the seconds skipped since
    // the last count (at most the whole ring). Values are added modulo 2^64 (samples sign-extended).
    void Add(std::uint64_t now, const Values& values);
    // Reader side: the sum of each quantity over the `period` complete seconds before `now`. Slots
    // of seconds after the last count, or overwritten since, count as 0. Writes nothing.
    Values SumWindow(std::uint64_t now, int period) const;
    // An explicit reset (Reset Display, defaults): every slot and the last second to 0.
    void Clear();

    std::uint64_t LastSecond() const { return m_lastSecond.load(std::memory_order_acquire); }
    std::uint64_t Slot(int quantity, int slot) const {
        return m_slots[quantity][slot].load(std::memory_order_relaxed);
    }

private:
    std::atomic<std::uint64_t> m_slots[kQuantities][kRingSlots] = {};
    std::atomic<std::uint64_t> m_lastSecond{0};
};

using ByteRing = SecondRing<ByteKind>;
using TrafficRing = SecondRing<TrafficKind>;
using SampleRing = SecondRing<SampleKind>;
using EventRing = SecondRing<EventKind>;

extern template class SecondRing<ByteKind>;
extern template class SecondRing<TrafficKind>;
extern template class SecondRing<SampleKind>;
extern template class SecondRing<EventKind>;

// The second of every ring: the monotonic clock in whole seconds, 64-bit so it never wraps.
using SecondClock = std::uint64_t (*)();

// The second every ring counts in and the averaging period (samplingPeriod of the configuration,
// 1..60 s). Engine threads average on every received packet and must not read the live
// configuration, so they read this copy; the GUI thread refreshes it once a second.
class TrafficClock final {
public:
    // nullptr: the monotonic clock. Tests set theirs before any thread counts.
    void SetSecondClock(SecondClock clock) { m_clock.store(clock, std::memory_order_relaxed); }
    std::uint64_t CurrentSecond() const;
    void SetSamplingPeriod(std::int32_t seconds); // brought into 1..60
    std::int32_t SamplingPeriod() const { return m_samplingPeriod.load(std::memory_order_relaxed); }

private:
    std::atomic<SecondClock> m_clock{nullptr};
    std::atomic<std::int32_t> m_samplingPeriod{5};
};

// GUI thread only: the period of the live image.
void RefreshSamplingPeriod(TrafficClock& clock, const ContextImage& live);

// Averaging over the period before the current second. `gate` is 1 or -1 to compute; any other value
// (a connection state other than sending) gives nullopt and leaves the caller's value frozen.
struct ThroughputAverage {
    double bits;    // bits/s; -1.0 when no byte in the window
    double packets; // whole packets/s; -1.0 when no packet in the window
};
std::optional<ThroughputAverage> AverageThroughput(const TrafficClock& clock, const TrafficRing& ring,
                                                   int gate);
std::optional<double> AverageThroughput(const TrafficClock& clock, const ByteRing& ring, int gate);
// Mean sample in whole ms; -1 when no sample in the window.
std::optional<std::int64_t> MeanOverPeriod(const TrafficClock& clock, const SampleRing& ring, int gate);
std::optional<std::int64_t> MeanRttOverPeriod(const TrafficClock& clock, const SampleRing& ring, int gate);
// Events in the window; 0 when none.
std::optional<std::int64_t> SumOverPeriod(const TrafficClock& clock, const EventRing& ring, int gate);

struct TrafficState;
// Zeroes the four global rings and every per-connection ring of state.
void ClearSecondRings(TrafficState& state);

} // namespace ondara
