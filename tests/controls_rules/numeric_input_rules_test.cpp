/*
 * Checks the two stages of numeric input: NumericCharPasses judges each typed character against
 * the text so far, and NumericTextValid judges the whole text against the bounds of the current
 * mode.
 */
#include "main_program/controls/numeric_input_rules.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

TEST(NumericInput, FilterTable) {
    NumericInputRange integer;
    NumericInputRange real;
    real.inputRealMode = 1;
    struct Case {
        NumericInputRange range;
        const char* text;
        char32_t ch;
        bool passes;
    };
    // A decimal point passes only in real mode and only once: "3.1" already has one. Some control
    // codes pass although they are not digits.
    const Case cases[] = {
        {integer, "", '5', true},  {integer, "3", '.', false}, {real, "3", '.', true},
        {real, "3.1", '.', false}, {real, "", 'a', false},     {integer, "", '-', false},
        {integer, "", 8, true},    {integer, "", 9, true},     {integer, "", 13, true},
        {integer, "", 16, true},   {integer, "", 17, true},    {integer, "", 3, false},
        {integer, "", 22, false},  {integer, "", 24, false},   {integer, "", ' ', false},
    };
    for (const Case& c : cases) {
        // The character is printed as a number because control codes would be unreadable.
        EXPECT_EQ(NumericCharPasses(c.range, c.text, c.ch), c.passes)
            << "text '" << c.text << "' char " << static_cast<int>(c.ch);
    }
}

TEST(NumericInput, ValidityFollowsTheModeBounds) {
    // Both pairs of bounds are set at once to show that the mode picks one: "10" is valid up to 10
    // as an integer but not up to 1.5 as a real.
    NumericInputRange range;
    range.inputMinInt = 1;
    range.inputMaxInt = 10;
    range.inputMinReal = 0.5;
    range.inputMaxReal = 1.5;
    EXPECT_TRUE(NumericTextValid(range, "10"));
    EXPECT_FALSE(NumericTextValid(range, "11"));
    EXPECT_FALSE(NumericTextValid(range, ""));
    range.inputEmptyAllowed = 1;
    EXPECT_TRUE(NumericTextValid(range, ""));
    range.inputRealMode = 1;
    EXPECT_TRUE(NumericTextValid(range, "1.25"));
    EXPECT_FALSE(NumericTextValid(range, "10"));
}

} // namespace
} // namespace ondara
