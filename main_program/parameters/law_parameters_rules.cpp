/*
 * Holds the rules for a law's two parameters: the field wording per type, the conversion between
 * text and number, and the validity limits. CheckLawTexts judges typed text and explains a
 * failure, while LawValuesValid applies the same limits to stored numbers, so a changed limit has
 * to be changed in both. ReadParameter and FormatParameter are counterparts, both independent of
 * the locale.
 */
#include "main_program/parameters/law_parameters_rules.h"

#include "main_program/core/law_range.h"
#include "main_program/parameters/law_table.h"

#include <charconv>
#include <cmath>

namespace ondara {

namespace {

// FieldsOfType uses the law type as the index, so the rows must stay in the order of the type
// constants: Uniform, Exponential, Pareto, Gauss.
const LawTypeFields kFields[] = {
    {"Alpha:", "", "Beta:", "must be > Alpha", false, false, true, "1", "10"},
    {"Lambda:", "must be > 0", "------", "", true, false, false, "0.1", ""},
    {"a:", "must be > 0", "Beta:", "must be > 0", false, true, true, "10", "3.0"},
    {"Average:", "must be > 0", "Standard Deviation:", "must be > 0 and <= Average/3", false, false, true,
     "10", "1"},
};

} // namespace

// A type outside the known range, negative ones included, gets the Uniform row instead of reading
// past the table.
const LawTypeFields& FieldsOfType(int type) {
    return kFields[type >= kLawUniform && type <= kLawGauss ? type : kLawUniform];
}

// Integer fields are rounded to no decimals. Real fields get eight, then lose their trailing
// zeros: 0.1 becomes "0.10000000" and then "0.1".
std::string FormatParameter(double value, bool integerField) {
    // A double printed in fixed notation needs at most 309 digits before the point.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, integerField ? 0 : 8);
    if (result.ec != std::errc()) {
        return "0";
    }
    std::string text(buffer, result.ptr);
    // Zeros are stripped only after a decimal point; otherwise 10 could shrink to 1. A point left
    // at the end goes too, so 3.0 ends as "3".
    if (!integerField && text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

// Text after the number is ignored. Unreadable or out-of-range text gives 0, which the tests for
// greater than 0 then reject.
double ReadParameter(std::string_view text) {
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

// Emptiness is tested before the numbers, since an empty text reads as 0 and would get the wrong
// message. The first failing test decides the message and the marked fields.
LawCheck CheckLawTexts(int mode, int type, std::string_view text1, std::string_view text2) {
    LawCheck check;
    auto fail = [&check](bool first, bool second, const char* message) {
        check.valid = false;
        check.invalid1 = first;
        check.invalid2 = second;
        check.message = message;
        return check;
    };
    const double p1 = ReadParameter(text1);
    const double p2 = ReadParameter(text2);
    switch (type) {
    case kLawUniform:
        if (text1.empty() || text2.empty()) {
            return fail(
                text1.empty(), text2.empty(),
                ClampLawMode(mode) == 0
                    ? "<FONT COLOR=\"OrangeRed\">Alpha and Beta should be defined</b></FONT>"
                    : "<FONT COLOR=\"OrangeRed\">Alpha and Beta Threshold should be defined</b></FONT>");
        }
        // Written as a negated comparison so that NaN, which from_chars accepts as text, fails as
        // well.
        if (!(p2 > p1)) {
            return fail(false, true,
                        "<FONT COLOR=\"OrangeRed\">Beta should be greater than Alpha</b></FONT>");
        }
        break;
    case kLawExponential:
        if (text1.empty()) {
            return fail(true, false, "<FONT COLOR=\"OrangeRed\">Lambda should be defined</b></FONT>");
        }
        if (!(p1 > 0)) {
            return fail(true, false, "<FONT COLOR=\"OrangeRed\">Lambda should be greater than 0</b></FONT>");
        }
        break;
    case kLawPareto:
        if (text1.empty() || text2.empty()) {
            return fail(text1.empty(), text2.empty(),
                        "<FONT COLOR=\"OrangeRed\">a and Beta should be defined</b></FONT>");
        }
        if (!(p1 > 0)) {
            return fail(true, false, "<FONT COLOR=\"OrangeRed\">a should be greater than 0</b></FONT>");
        }
        if (!(p2 > 0)) {
            return fail(false, true, "<FONT COLOR=\"OrangeRed\">Beta should be greater than 0</b></FONT>");
        }
        break;
    case kLawGauss:
        if (text1.empty() || text2.empty()) {
            return fail(
                text1.empty(), text2.empty(),
                "<FONT COLOR=\"OrangeRed\">Average and Standard Deviation should be defined</b></FONT>");
        }
        if (!(p1 > 0)) {
            return fail(true, false, "<FONT COLOR=\"OrangeRed\">Average should be greater than 0</b></FONT>");
        }
        if (!(p2 > 0)) {
            return fail(false, true,
                        "<FONT COLOR=\"OrangeRed\">Standard Deviation should be greater than 0</b></FONT>");
        }
        // An average of 10 allows a deviation of 3.33 but not 3.34. NaN was already turned away by
        // the tests above.
        if (p2 > p1 / 3) {
            return fail(false, true,
                        "<FONT COLOR=\"OrangeRed\">The Standard Deviation should be smaller or equal to the "
                        "Average/3</b></FONT>");
        }
        break;
    default:
        // An unknown type is invalid, with no message and no field marked.
        return fail(false, false, "");
    }
    return check;
}

bool LawValuesValid(const LawParameters& law) {
    const double p1 = law.p1;
    const double p2 = law.p2;
    switch (law.type) {
    case kLawUniform:
        return p2 > p1;
    case kLawExponential:
        return p1 > 0;
    case kLawPareto:
        return p1 > 0 && p2 > 0;
    case kLawGauss:
        return p1 > 0 && p2 > 0 && p2 <= p1 / 3;
    default:
        return false;
    }
}

// Shows the same limits as the information summary, but formatted for the mode and unit.
std::string CalculatedRangeText(const LawParameters& law, int mode, std::uint32_t usedUnit) {
    return "<FONT COLOR=\"Navy\"><b>From " + FormatLawValueOfMode(LawMinimum(law), mode, usedUnit) + " to " +
           FormatLawValueOfMode(LawMaximum(law), mode, usedUnit) + "</b></FONT>";
}

} // namespace ondara
