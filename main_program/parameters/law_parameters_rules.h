#pragma once

// The rules of the law parameters page: the two fields of each law type, how a parameter is shown
// and read, the checks with their messages, and the calculated range.

#include "main_program/core/context_image.h"

#include <string>
#include <string_view>

namespace ondara {

// The fields of one law type. A real field takes one decimal point; an integer field digits only.
struct LawTypeFields {
    const char* label1;
    const char* hint1;
    const char* label2; // Exponential: "------", disabled
    const char* hint2;
    bool real1;
    bool real2;
    bool secondUsed;
    const char* default1;
    const char* default2; // Exponential: none
};

// Uniform to Gauss; any other type gets the Uniform table (callers check the type first).
const LawTypeFields& FieldsOfType(int type);

// "%1.0f" for an integer field; "%.8f" without trailing zeros (nor a trailing point) for a real one.
// Independent of the process locale, as the fields only take a point.
std::string FormatParameter(double value, bool integerField);
// Decimal text with an optional fraction; empty or unreadable text reads as 0.
double ReadParameter(std::string_view text);

struct LawCheck {
    bool valid = true;
    bool invalid1 = false; // the first field failed
    bool invalid2 = false;
    std::string message; // HTML, shown as written
};

// The checks of a type, in order; the first failing one gives the message. The type must be one
// the mode offers.
LawCheck CheckLawTexts(int mode, int type, std::string_view text1, std::string_view text2);
// The same checks on stored numbers.
bool LawValuesValid(const LawParameters& law);

// "<FONT COLOR=\"Navy\"><b>From <min> to <max></b></FONT>" in the unit of the mode.
std::string CalculatedRangeText(const LawParameters& law, int mode, std::uint32_t usedUnit);

} // namespace ondara
