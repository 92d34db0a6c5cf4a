#pragma once

// The schedule of a run's packets. Each packet is due its budget after the previous packet's due
// time, counted in nanoseconds on the monotonic clock, so a late wake-up or a slow send shortens the
// next wait instead of stretching the run: the mean packet rate stays the one asked for. The time
// the schedule is behind (the credit) pays back overruns; a wait it already covers is skipped.

#include <cstdint>

namespace ondara {

class PacingClock {
public:
    virtual ~PacingClock() = default;
    virtual std::uint64_t NowNs() const = 0;
};

// CLOCK_MONOTONIC (platform::MonotonicNs), the clock every engine wait is made on.
const PacingClock& MonotonicPacingClock();

struct PacketDue {
    std::uint64_t dueNs = 0;
    bool owed = false; // already due when asked: no wait
};

class PacketPacer final {
public:
    // At most this much lateness is paid back. A loaded machine stalls a thread for tens of
    // milliseconds often and for over 100 ms now and then; all of it is paid back. After a
    // suspended machine or a long stop of the thread, the run catches up by no more than a quarter
    // of a second of traffic sent back to back: at 1 ms gaps, 250 packets, which a receiver's
    // default socket buffer takes.
    static constexpr std::uint64_t kMaxCreditNs = 250'000'000;

    explicit PacketPacer(const PacingClock& clock = MonotonicPacingClock()) : m_clock(&clock) {}

    // A new run, or a delay that counts from the clock: the next budget counts from its own call,
    // without credit.
    void Reset() { m_anchored = false; }
    // The due time of the next packet, budgetMs (0 or less: no wait) after the previous one's.
    PacketDue Next(std::int32_t budgetMs);
    // How far the schedule is behind the clock.
    std::uint64_t CreditNs() const;

private:
    const PacingClock* m_clock;
    bool m_anchored = false;
    std::uint64_t m_due = 0;
};

} // namespace ondara
