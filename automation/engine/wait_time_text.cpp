/*
 * Formats a countdown in the unit that suits its size; from one second up, fractions are cut off,
 * not rounded.
 */
#include "automation/engine/wait_time_text.h"

#include "automation/engine/automation_strings.h"

#include <cmath>
#include <cstdint>

namespace ondara {

std::string FormatWaitTime(double ms) {
    // Written as a negation so that NaN also ends here, before the integer conversion.
    if (!(ms >= 1000.0)) {
        return FormatAutomationText("%1.0f ms", ms);
    }
    // Anything past a day reads the same, so huge values need no exact conversion.
    constexpr double kBeyondDisplay = 100.0 * 86400.0 * 1000.0;
    const std::int64_t s =
        ms >= kBeyondDisplay ? INT64_C(100) * 86400 : static_cast<std::int64_t>(ms / 1000.0);
    if (s < 60) {
        return FormatAutomationText("%d s", static_cast<int>(s));
    }
    const std::int64_t m = s / 60;
    if (m < 60) {
        return FormatAutomationText("%d mn %02d s", static_cast<int>(m), static_cast<int>(s % 60));
    }
    const std::int64_t h = s / 3600;
    if (h > 24) {
        return ">24 h";
    }
    // m counts all minutes: 7620 s give m = 127 and h = 2, so 7 remain.
    return FormatAutomationText("%d h %02d mn", static_cast<int>(h), static_cast<int>(m - 60 * h));
}

} // namespace ondara
