#pragma once

// The rules of the law editor's small numeric field: digits, a few control codes and, in real
// mode, one decimal point.

#include <cstdint>
#include <string_view>

namespace ondara {

struct NumericInputRange {
    int inputMinInt = 0;
    int inputMaxInt = 0;
    double inputMinReal = 0.0;
    double inputMaxReal = 0.0;
    std::uint8_t inputEmptyAllowed = 0;
    std::uint8_t inputRealMode = 0;
};

bool NumericCharPasses(const NumericInputRange& range, std::string_view currentText, char32_t ch);
// The value lies within the bounds of the field's mode; an empty text only when allowed.
bool NumericTextValid(const NumericInputRange& range, std::string_view text);

} // namespace ondara
