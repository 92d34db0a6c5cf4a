#pragma once

// The information section of the law parameters page: what the current law generates (its
// minimum, maximum and a summary for its type) and four small calculators:
//   A the probability of one integer value;
//   B the Lambda (or Beta) that puts p % of the values from 0 (or a) up to n;
//   C the Lambda (or Beta) that puts p % of the values from n upwards;
//   D the value above which q % of the values lie.
// Values are whole numbers in the unit of the law's table, since every draw is rounded.

#include "main_program/core/context_image.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ondara {

// Texts of the section that never change.
inline constexpr char kInformationFrameTitle[] = "Information on mathematical law values generated";
inline constexpr char kProbabilityLead[] = "The probability of the integer value ";
inline constexpr char kCumulativeTitle[] = "For a cumulative frequency:";
inline constexpr char kToInfinityLead[] = "from";
inline constexpr char kChooseText[] = "% you should choose a";

// The calculators' input fields, as typed.
struct InformationInputs {
    std::string probabilityValue = "1"; // A: c
    std::string fromStartValue = "1";   // B: n
    std::string fromStartPercent = "1"; // B: p
    std::string upwardsValue = "1";     // C: n
    std::string upwardsPercent = "1";   // C: p
    std::string shareAbove = "0.005";   // D: q
};

enum class SummaryHeight { Full, Gauss, ExponentialOrPareto };

// What the section shows. Texts that a law type does not set keep what they held before.
struct InformationView {
    bool frameEnabled = true;
    bool summaryShown = true;
    SummaryHeight summaryHeight = SummaryHeight::Full;
    bool calculatorA = false;
    bool calculatorB = false; // with the title shared by B and C
    bool calculatorC = false;
    bool calculatorD = false;
    std::string summary;
    std::string answerD = "% of generated values are roughly sitted after the integer value:";
    std::string answerA = "Static";
    std::string leadB = "from </b>0</b> to";
    std::string middleB = "(integer > 0) equal to ";
    std::string answerB = "lambda equal to:";
    std::string middleC = "(integer > 0) to infinity equal to";
    std::string answerC = "lambda equal to:";
};

// A calculator field: leading decimal digits (saturating), empty reads as 0.
std::int64_t ReadIntegerField(std::string_view text);
// A decimal number with an optional fraction; empty or unreadable reads as 0.
double ReadRealField(std::string_view text);

// Rebuilds the section for law. lawInvalid: the page shows a validation message. firstParameter:
// the text of the page's first parameter field (the Pareto calculator A compares with it).
void UpdateInformationView(InformationView& view, const LawParameters& law, bool lawInvalid,
                           const InformationInputs& inputs, std::string_view firstParameter);

// The summary's height in pixels: the full height less a third (Gauss) or less twice a quarter
// (Exponential, Pareto), in integer divisions.
int SummaryHeightPixels(int fullHeight, SummaryHeight height);

} // namespace ondara
