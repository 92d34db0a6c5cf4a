/*
 * Decides character by character what may be entered, and separately whether the finished text is
 * in range, so a value out of bounds can still be typed.
 */
#include "main_program/controls/numeric_input_rules.h"

#include "common/widgets/edit_rules.h"

namespace ondara {

bool NumericCharPasses(const NumericInputRange& range, std::string_view currentText, char32_t ch) {
    if (ch >= '0' && ch <= '9') {
        return true;
    }
    switch (ch) {
    case 8:
    case 9:
    case 12:
    case 13:
    case 16:
    case 17:
        return true;
    case '.':
        // Needs real mode and no point yet: after "1.5" another '.' is refused.
        return range.inputRealMode != 0 && currentText.find('.') == std::string_view::npos;
    default:
        return false;
    }
}

bool NumericTextValid(const NumericInputRange& range, std::string_view text) {
    if (text.empty()) {
        return range.inputEmptyAllowed != 0;
    }
    if (range.inputRealMode != 0) {
        // Both bounds are inclusive.
        const double v = LeadingReal(text);
        return v >= range.inputMinReal && v <= range.inputMaxReal;
    }
    const std::int32_t v = LeadingInteger(text);
    return v >= range.inputMinInt && v <= range.inputMaxInt;
}

} // namespace ondara
