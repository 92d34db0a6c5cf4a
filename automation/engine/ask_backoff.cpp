/*
 * Doubles the wait on each refusal in a row and resets it on any other outcome.
 */
#include "automation/engine/ask_backoff.h"

#include <algorithm>

namespace ondara {

AskBackoff::AskBackoff(std::uint32_t periodMs, std::uint32_t longestMs)
    : m_periodMs(periodMs), m_longestMs(std::max(periodMs, longestMs)), m_waitMs(periodMs) {}

void AskBackoff::Note(bool notMainProgram, std::uint64_t nowMs) {
    if (!notMainProgram) {
        m_refusals = 0;
        m_waitMs = m_periodMs;
        return;
    }
    if (m_refusals == 0) {
        m_firstRefusalMs = nowMs;
        m_waitMs = m_periodMs;
    }
    ++m_refusals;
    // The product is formed in 64 bits so that it cannot wrap before the cap applies. With period
    // 1000 and longest 5000, refusals give 2000, 4000, then 5000.
    m_waitMs = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{m_waitMs} * 2, m_longestMs));
}

std::uint64_t AskBackoff::RefusedForMs(std::uint64_t nowMs) const {
    return m_refusals == 0 || nowMs < m_firstRefusalMs ? 0 : nowMs - m_firstRefusalMs;
}

} // namespace ondara
