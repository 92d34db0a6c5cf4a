/*
 * Counts traffic per second in circular arrays and turns the last complete seconds into rates,
 * means and totals. Add files a count under its second and publishes that second last; SumWindow
 * reads the slots back without a lock and skips those that no longer stand for the second asked
 * for. The averaging functions check the gate, take the second and the period from TrafficClock,
 * and divide what SumWindow returns. ClearSecondRings resets every ring of a TrafficState.
 */
#include "main_program/engine/second_ring.h"

#include "main_program/engine/traffic_state.h"
#include "platform/clock.h"

#include <algorithm>

namespace ondara {
namespace {

bool GateOpen(int gate) {
    return gate == 1 || gate == -1;
}

} // namespace

template <typename Kind> void SecondRing<Kind>::Add(std::uint64_t now, const Values& values) {
    const std::uint64_t last = m_lastSecond.load(std::memory_order_relaxed);
    // Second 125 lands in slot 5, the slot that second 65 used a lap earlier.
    const int current = static_cast<int>(now % kRingSlots);
    // Only this thread (or the holder of the ring's lock) writes: load and store, no locked add.
    if (last == now) {
        // The slot already belongs to this second, so the values are added and m_lastSecond stays
        // as it is.
        for (int q = 0; q < kQuantities; ++q) {
            std::atomic<std::uint64_t>& slot = m_slots[q][current];
            slot.store(slot.load(std::memory_order_relaxed) + values[q], std::memory_order_relaxed);
        }
        return;
    }
    // Slots of the seconds in between still hold counts from an earlier lap. With last = 100 and
    // now = 103, two seconds were skipped: slots 41 and 42 are zeroed, and slot 43 is overwritten
    // below. A second earlier than the last one empties the whole ring.
    const std::uint64_t skipped = now > last ? now - last - 1 : kRingSlots;
    const std::uint64_t clears = std::min<std::uint64_t>(skipped, kRingSlots);
    for (std::uint64_t i = 1; i <= clears; ++i) {
        const int slot = static_cast<int>((last + i) % kRingSlots);
        for (int q = 0; q < kQuantities; ++q) {
            m_slots[q][slot].store(0, std::memory_order_relaxed);
        }
    }
    for (int q = 0; q < kQuantities; ++q) {
        // A plain store, not an addition: what the slot holds belongs to an earlier lap.
        m_slots[q][current].store(values[q], std::memory_order_relaxed);
    }
    // Pairs with the acquire load in SumWindow: a reader that sees the new second also sees the
    // zeroed slots and the first values written before it.
    m_lastSecond.store(now, std::memory_order_release);
}

template <typename Kind>
typename SecondRing<Kind>::Values SecondRing<Kind>::SumWindow(std::uint64_t now, int period) const {
    Values sums{};
    const std::uint64_t last = m_lastSecond.load(std::memory_order_acquire);
    // Starts at 1 because the current second is still being counted: now = 100 and period = 5 read
    // seconds 99 down to 95.
    for (int j = 1; j <= period; ++j) {
        // Near the clock's start the unsigned subtraction below would wrap: now = 3 with period 5
        // stops after seconds 2, 1 and 0.
        if (now < static_cast<std::uint64_t>(j)) {
            break;
        }
        const std::uint64_t second = now - static_cast<std::uint64_t>(j);
        // A slot holds second s only for s in (last - 60, last]; the writer clears lazily.
        if (second > last || second + kRingSlots <= last) {
            // With last = 100, second 101 is not written yet and second 40 has lost its slot to
            // 100; 41 is the oldest one still readable.
            continue;
        }
        const int slot = static_cast<int>(second % kRingSlots);
        for (int q = 0; q < kQuantities; ++q) {
            sums[q] += m_slots[q][slot].load(std::memory_order_relaxed);
        }
    }
    return sums;
}

// With the last second back at 0, SumWindow passes over every later second until the next Add.
template <typename Kind> void SecondRing<Kind>::Clear() {
    m_lastSecond.store(0, std::memory_order_relaxed);
    for (auto& quantity : m_slots) {
        for (auto& slot : quantity) {
            slot.store(0, std::memory_order_relaxed);
        }
    }
}

// The member bodies live in this file and the header declares these instantiations extern, so a
// new kind needs its line in both places to link.
template class SecondRing<ByteKind>;
template class SecondRing<TrafficKind>;
template class SecondRing<SampleKind>;
template class SecondRing<EventKind>;

std::uint64_t TrafficClock::CurrentSecond() const {
    // The pointer is loaded once, so the one tested is the one called.
    if (SecondClock clock = m_clock.load(std::memory_order_relaxed); clock != nullptr) {
        return clock();
    }
    return platform::MonotonicNs() / 1000000000u;
}

void TrafficClock::SetSamplingPeriod(std::int32_t seconds) {
    // A period from a damaged context file must not divide by zero or reach past the ring.
    m_samplingPeriod.store(std::clamp(seconds, 1, kRingSlots), std::memory_order_relaxed);
}

void RefreshSamplingPeriod(TrafficClock& clock, const ContextImage& live) {
    clock.SetSamplingPeriod(live.samplingPeriod);
}

std::optional<ThroughputAverage> AverageThroughput(const TrafficClock& clock, const TrafficRing& ring,
                                                   int gate) {
    if (!GateOpen(gate)) {
        return std::nullopt;
    }
    // Read once: the GUI thread may change the period meanwhile, and the sum and the division must
    // use the same one.
    const int period = clock.SamplingPeriod();
    const TrafficRing::Values sums = ring.SumWindow(clock.CurrentSecond(), period);
    const auto bytes = static_cast<double>(sums[TrafficKind::kBytes]);
    // Kept as an integer so that the division below truncates: over 5 s, 7 packets give 1 and 3
    // give 0, which stays distinct from the -1.0 of an empty window.
    const std::uint64_t packets = sums[TrafficKind::kPackets];
    ThroughputAverage average{};
    // 1,000,000 bytes over 5 s give 1,600,000 bits/s.
    average.bits = sums[TrafficKind::kBytes] == 0 ? -1.0 : bytes * 8.0 / period;
    // Whole packets per second, as the rate columns show them.
    average.packets = packets == 0 ? -1.0 : static_cast<double>(packets / static_cast<std::uint64_t>(period));
    return average;
}

std::optional<double> AverageThroughput(const TrafficClock& clock, const ByteRing& ring, int gate) {
    if (!GateOpen(gate)) {
        return std::nullopt;
    }
    const int period = clock.SamplingPeriod();
    const std::uint64_t bytes = ring.SumWindow(clock.CurrentSecond(), period)[ByteKind::kBytes];
    return bytes == 0 ? -1.0 : static_cast<double>(bytes) * 8.0 / period;
}

std::optional<std::int64_t> MeanOverPeriod(const TrafficClock& clock, const SampleRing& ring, int gate) {
    if (!GateOpen(gate)) {
        return std::nullopt;
    }
    const SampleRing::Values sums = ring.SumWindow(clock.CurrentSecond(), clock.SamplingPeriod());
    const std::uint64_t count = sums[SampleKind::kCount];
    // Also keeps the division below from dividing by zero.
    if (count == 0) {
        return -1;
    }
    return static_cast<std::int64_t>(sums[SampleKind::kSum] / count);
}

std::optional<std::int64_t> MeanRttOverPeriod(const TrafficClock& clock, const SampleRing& ring, int gate) {
    return MeanOverPeriod(clock, ring, gate);
}

std::optional<std::int64_t> SumOverPeriod(const TrafficClock& clock, const EventRing& ring, int gate) {
    if (!GateOpen(gate)) {
        return std::nullopt;
    }
    // An empty window is a true total of 0 here, so no -1 marks it.
    return static_cast<std::int64_t>(
        ring.SumWindow(clock.CurrentSecond(), clock.SamplingPeriod())[EventKind::kCount]);
}

void ClearSecondRings(TrafficState& state) {
    const std::pair<ByteRing*, std::mutex*> globals[] = {{&state.SenderTxRing, &state.SenderTxLock},
                                                         {&state.SenderRxRing, &state.SenderRxLock},
                                                         {&state.ReceiverTxRing, &state.ReceiverTxLock},
                                                         {&state.ReceiverRxRing, &state.ReceiverRxLock}};
    for (const auto& [ring, lock] : globals) {
        // Keeps the ring's writers out while it is cleared; released at the end of each pass, so
        // two of these locks are never held together.
        std::lock_guard guard(*lock);
        ring->Clear();
    }
    for (int cnx = 0; cnx < kCnxCount; ++cnx) {
        state.SenderJitterRings[cnx].Clear();
        state.ReceiverJitterRings[cnx].Clear();
        state.SenderRttRings[cnx].Clear();
        state.SenderErrorRings[cnx].Clear();
        state.ReceiverErrorRings[cnx].Clear();
    }
}

} // namespace ondara
