#include "main_program/engine/packet_pacer.h"

#include "main_program/engine/deadline_wait.h"
#include "platform/clock.h"
#include "platform/never_destroyed.h"

namespace ondara {

namespace {

constexpr std::uint64_t kNsPerMs = 1'000'000;

class MonotonicClock final : public PacingClock {
public:
    std::uint64_t NowNs() const override { return platform::MonotonicNs(); }
};

} // namespace

const PacingClock& MonotonicPacingClock() {
    // Never destroyed: a send thread let go at shut-down may still pace on it while the process exits.
    static const platform::NeverDestroyed<MonotonicClock> clock;
    return *clock;
}

PacketDue PacketPacer::Next(std::int32_t budgetMs) {
    const std::uint64_t now = m_clock->NowNs();
    if (!m_anchored) {
        // Whole-millisecond budgets from a start just after a tick keep every due time off the
        // tick boundaries, where sleepers' wake-ups meet.
        m_due = now / kNsPerMs * kNsPerMs + kTickPhaseNs;
        m_anchored = true;
    }
    if (now > m_due + kMaxCreditNs) {
        // What is beyond the bound is dropped in whole milliseconds, keeping the due times' phase.
        const std::uint64_t beyond = now - kMaxCreditNs - m_due;
        m_due += (beyond + kNsPerMs - 1) / kNsPerMs * kNsPerMs;
    }
    if (budgetMs > 0)
        m_due += static_cast<std::uint64_t>(budgetMs) * kNsPerMs;
    return {m_due, m_due <= now};
}

std::uint64_t PacketPacer::CreditNs() const {
    const std::uint64_t now = m_clock->NowNs();
    return m_anchored && now > m_due ? now - m_due : 0;
}

} // namespace ondara
