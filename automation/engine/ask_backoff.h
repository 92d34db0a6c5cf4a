#pragma once

// How often the tool asks the program on the main program's port again. An answer no main
// program gives says that the program there is not the main program: each such answer in a row
// doubles the wait before the next question, up to the longest wait; any other outcome brings
// the wait back to the period. The caller's clock gives the times.

#include <cstdint>

namespace ondara {

class AskBackoff final {
public:
    AskBackoff(std::uint32_t periodMs, std::uint32_t longestMs);

    // The question that ended at `nowMs`; `notMainProgram` as NotTheMainProgram says.
    void Note(bool notMainProgram, std::uint64_t nowMs);
    // The wait before the next question.
    std::uint32_t WaitMs() const { return m_waitMs; }
    // Answers of a program that is not the main program, in a row.
    std::uint32_t Refusals() const { return m_refusals; }
    // How long the program on the port has answered as no main program does (0 while it does not).
    std::uint64_t RefusedForMs(std::uint64_t nowMs) const;

private:
    const std::uint32_t m_periodMs;
    const std::uint32_t m_longestMs;
    std::uint32_t m_waitMs;
    std::uint32_t m_refusals = 0;
    std::uint64_t m_firstRefusalMs = 0;
};

} // namespace ondara
