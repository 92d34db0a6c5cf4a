/*
 * Turns a law and the typed calculator inputs into the texts and visibility flags of an
 * InformationView. UpdateInformationView takes the law's range, switches all calculators off, then
 * hands over to one builder per law type, which writes the summary and turns on the calculators it
 * answers. Inputs arrive as raw text and are parsed on every update; an unusable input yields N/A
 * rather than an error. The view is the only state carried from one update to the next, so a
 * builder must rewrite any text that another builder may have changed.
 */
#include "main_program/parameters/law_information.h"

#include "main_program/core/law_range.h"
#include "main_program/engine/laws.h"
#include "main_program/resources/strings.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace ondara {

namespace {

// The largest value the calculators print (the largest double); beyond it a result counts as this.
constexpr double kLargestResult = std::numeric_limits<double>::max();

// -0 prints as "-0": a logarithm of 1 is a plain 0 here.
double NoNegativeZero(double x) {
    // -0.0 compares equal to 0.0, so both zeros return the positive literal; other values pass
    // unchanged.
    return x == 0.0 ? 0.0 : x;
}

// The sign test comes first: cast to unsigned, -1 would become the largest 64-bit value and count
// as above the maximum.
bool Above(std::int64_t c, std::uint64_t max) {
    return c >= 0 && static_cast<std::uint64_t>(c) > max;
}

// A negative value lies under any unsigned minimum, so it is settled before the cast.
bool Below(std::int64_t c, std::uint64_t min) {
    return c < 0 || static_cast<std::uint64_t>(c) < min;
}

// The separator follows "is": empty for Uniform, a colon for the other laws. maxText comes already
// formatted from UpdateInformationView.
std::string MinimumMaximum(const char* separator, std::uint64_t min, const std::string& maxText) {
    return FormatText("The minimum value is%s <FONT COLOR=\"Navy\"><b>%2.0f</b></FONT><br>The maximum value "
                      "is%s <FONT COLOR=\"Navy\"><b>%s</b></FONT>",
                      separator, static_cast<double>(min), separator, maxText.c_str());
}

std::string Percent(const char* lead, double percent) {
    if (percent < 0.0001) {
        return std::string(lead) + "<FONT COLOR=\"Navy\"><b>< 0.0001%</b></FONT>";
    }
    return std::string(lead) + FormatText("<FONT COLOR=\"Navy\"><b>%2.4f%%</b></FONT>", percent);
}

std::string NotAvailable(const char* lead) {
    return std::string(lead) + "<FONT COLOR=\"Navy\"><b>N/A</b></FONT>";
}

// Calculator D: the value exceeded by q % of the draws.
std::string ShareAboveText(const InformationInputs& in, double x) {
    const char* lead = "% of generated values are sitted after the value: ";
    const double q = ReadRealField(in.shareAbove);
    // Callers compute x before q is checked: q = 0 gives the logarithm of 0 and an infinite x.
    // This test returns before such an x is used.
    if (in.shareAbove.empty() || q <= 0 || q > 100) {
        return NotAvailable(lead);
    }
    // An infinite x is cut to the largest double, so a number is printed instead of "inf". With q
    // = 100 the exponential x is -0 and prints as 0.
    x = NoNegativeZero(std::min(x, kLargestResult));
    if (x <= 99999) {
        return std::string(lead) + FormatText("<FONT COLOR=\"Navy\"><b>%.0f</b></FONT>", x);
    }
    return std::string(lead) + FormatText("<FONT COLOR=\"Navy\"><b>%.1e</b></FONT>", x);
}

// Seven decimals are printed, so a result under 0.00000005 shows as 0.0000000.
std::string ParameterText(const char* lead, double value) {
    return std::string(lead) + FormatText("<FONT COLOR=\"Navy\"><b>%2.7f</b></FONT>", NoNegativeZero(value));
}

void HideCalculators(InformationView& view) {
    view.calculatorA = view.calculatorB = view.calculatorC = view.calculatorD = false;
}

void Uniform(InformationView& view, const LawParameters& law, std::uint64_t min, const std::string& maxText) {
    const double alpha = law.p1;
    const double beta = law.p2;
    // One value's share of the width: Alpha 1 and Beta 10 give 1 / 9, printed as 11.1111%. The
    // division needs Beta to differ from Alpha, which CheckLawTexts demands. The share falls under
    // 0.0001% once the width exceeds a million.
    const double percent = 1.0 / (beta - alpha) * 100.0;
    std::string probability;
    if (alpha + 1 == beta) {
        probability = "N/A";
    } else if (percent < 0.0001) {
        probability = "< 0.0001%";
    } else {
        probability = FormatText("%2.4f%%", percent);
    }
    view.summary = MinimumMaximum("", min, maxText) +
                   "<br>The probability of each value between Alpha and Beta is around: <FONT "
                   "COLOR=\"Navy\"><b>" +
                   probability +
                   "</b></FONT>.<br>If not between Alpha and Beta, the probability of a value is null";
    view.summaryHeight = SummaryHeight::Full;
}

void Gauss(InformationView& view, const LawParameters& law, const InformationInputs& in, std::uint64_t min,
           std::uint64_t max, const std::string& maxText) {
    const double mu = law.p1;
    const double sigma = law.p2;
    // With average 10 and deviation 1 the interval reads [7;13]. A deviation of at most a third of
    // the average keeps its lower end from going negative.
    view.summary =
        MinimumMaximum(":", min, maxText) +
        FormatText(
            "<br>99.73%% of the values are included in <FONT COLOR=\"Navy\"><b>[%2.0f;%2.0f]</b></FONT>",
            mu - 3 * sigma, mu + 3 * sigma);
    view.summaryHeight = SummaryHeight::Gauss;
    const std::int64_t c = ReadIntegerField(in.probabilityValue);
    const char* lead = "is around: ";
    if (Above(c, max) || Below(c, min)) {
        view.answerA = NotAvailable(lead);
    } else {
        view.answerA = Percent(lead, 100.0 * GaussProbability(mu, sigma, c));
    }
    view.calculatorA = true;
}

void Exponential(InformationView& view, const LawParameters& law, const InformationInputs& in,
                 std::uint64_t min, std::uint64_t max, const std::string& maxText) {
    const double lambda = law.p1;
    view.summary = MinimumMaximum(":", min, maxText);
    view.summaryHeight = SummaryHeight::ExponentialOrPareto;

    const double q = ReadRealField(in.shareAbove);
    // The share of draws above x is exp(-lambda * x); setting it to q / 100 and solving gives x.
    // For lambda 0.1 and q 0.005, -ln(0.00005) is about 9.9035, so x is about 99.
    view.answerD = ShareAboveText(in, -std::log(q / 100) / lambda);

    const char* leadA = "(> 0) is around: ";
    const std::int64_t c = ReadIntegerField(in.probabilityValue);
    // An empty field reads as 0, which may lie inside the range, so emptiness needs its own test.
    if (in.probabilityValue.empty() || Above(c, max) || Below(c, min)) {
        view.answerA = NotAvailable(leadA);
    } else {
        view.answerA = Percent(leadA, 100.0 * ExponentialProbability(lambda, c));
    }

    const char* leadB = "lambda equal to: ";
    const std::int64_t nB = ReadIntegerField(in.fromStartValue);
    const double pB = ReadRealField(in.fromStartPercent);
    // Above 100 % the logarithm in the answer would get a negative argument.
    if (in.fromStartValue.empty() || in.fromStartPercent.empty() || nB == 0 || pB > 100) {
        view.answerB = NotAvailable(leadB);
    } else {
        // Draws are rounded, so values up to n are those under n + 0.5: solve 1 - exp(-lambda * (n
        // + 0.5)) = p. For n = 1 and p = 1 %, -ln(0.99) / 1.5 prints as 0.0067002.
        view.answerB = ParameterText(leadB, -std::log(1 - pB / 100) / (static_cast<double>(nB) + 0.5));
    }
    view.middleB = "(integer > 0) equal to";

    const std::int64_t nC = ReadIntegerField(in.upwardsValue);
    const double pC = ReadRealField(in.upwardsPercent);
    if (in.upwardsValue.empty() || in.upwardsPercent.empty() || nC == 0 || pC > 100) {
        view.answerC = NotAvailable(leadB);
    } else {
        // Values from n upwards start at n - 0.5 before rounding, so exp(-lambda * (n - 0.5)) = p.
        // Excluding n = 0 keeps the divisor positive. For n = 1 and p = 1 %, the result is
        // 9.2103404.
        view.answerC = ParameterText(leadB, -std::log(pC / 100) / (static_cast<double>(nC) - 0.5));
    }
    // Pareto puts its own wording in these texts, and the view keeps them, so they are set again
    // here.
    view.leadB = "from </b>0</b> to";
    view.middleC = "(integer > 0) to infinity equal to";
    view.calculatorA = view.calculatorB = view.calculatorC = view.calculatorD = true;
}

void Pareto(InformationView& view, const LawParameters& law, const InformationInputs& in,
            std::string_view firstParameter, std::uint64_t min, std::uint64_t max,
            const std::string& maxText) {
    const double a = law.p1;
    const double beta = law.p2;
    view.summary = MinimumMaximum(":", min, maxText);
    view.summaryHeight = SummaryHeight::ExponentialOrPareto;

    const double q = ReadRealField(in.shareAbove);
    // The share above x is (a / x) to the power beta, solved for x through logarithms. For a = 10,
    // beta = 3 and q = 0.005, x is about 271.
    view.answerD = ShareAboveText(in, a / std::exp(std::log(q / 100) * 1.0 / beta));

    const char* leadA = "(integer >= <b>a</b>) is around: ";
    const std::int64_t c = ReadIntegerField(in.probabilityValue);
    // The lower limit also comes from the digits typed in the page's first field, besides the
    // law's own minimum.
    if (in.probabilityValue.empty() || c == 0 || c < ReadIntegerField(firstParameter) || Above(c, max) ||
        Below(c, min)) {
        view.answerA = NotAvailable(leadA);
    } else {
        // Beta goes before a here, the reverse of their order in the law.
        view.answerA = Percent(leadA, 100.0 * ParetoProbability(beta, a, c));
    }

    const char* leadB = "beta equal to: ";
    const std::int64_t nB = ReadIntegerField(in.fromStartValue);
    const double pB = ReadRealField(in.fromStartPercent);
    // n must exceed a: then a / (n + 0.5) is below 1 and its logarithm, the divisor, is negative
    // and not zero.
    if (in.fromStartValue.empty() || in.fromStartPercent.empty() || !(static_cast<double>(nB) > a) ||
        pB > 100) {
        view.answerB = NotAvailable(leadB);
    } else {
        // Solves 1 - (a / (n + 0.5)) ^ beta = p. For a = 10, n = 20 and p = 50 %, ln(0.5) / ln(10
        // / 20.5) is about 0.9656.
        view.answerB =
            ParameterText(leadB, std::log(1 - pB / 100) / std::log(a / (static_cast<double>(nB) + 0.5)));
    }
    view.middleB = "(integer > <b>a</b>) equal to";

    const std::int64_t nC = ReadIntegerField(in.upwardsValue);
    const double pC = ReadRealField(in.upwardsPercent);
    if (in.upwardsValue.empty() || in.upwardsPercent.empty() || !(static_cast<double>(nC) > a) || pC > 100) {
        view.answerC = NotAvailable(leadB);
    } else {
        // Solves (a / (n - 0.5)) ^ beta = p; the same a, n and p as for B give about 1.0379.
        view.answerC =
            ParameterText(leadB, std::log(pC / 100) / std::log(a / (static_cast<double>(nC) - 0.5)));
    }
    view.leadB = "from <b>a</b> to";
    view.middleC = "(integer > <b>a</b>) to infinity equal to";
    view.calculatorA = view.calculatorB = view.calculatorC = view.calculatorD = true;
}

} // namespace

// Stops at the first character that is not a digit: "12x" reads as 12 and "-5" as 0, so the result
// is never negative.
std::int64_t ReadIntegerField(std::string_view text) {
    std::int64_t value = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') {
            break;
        }
        const int digit = ch - '0';
        // Tested before multiplying, because signed overflow is undefined behaviour.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
            return std::numeric_limits<std::int64_t>::max();
        }
        value = value * 10 + digit;
    }
    return value;
}

double ReadRealField(std::string_view text) {
    double value = 0.0;
    // from_chars ignores the locale and whatever follows the number, so "3.5x" reads as 3.5. A
    // number out of double's range also ends as 0.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

void UpdateInformationView(InformationView& view, const LawParameters& law, bool lawInvalid,
                           const InformationInputs& inputs, std::string_view firstParameter) {
    view.summaryHeight = SummaryHeight::Full;
    // The range is fetched before lawInvalid is looked at, so both functions are also called for a
    // law that failed its check.
    const std::uint64_t min = LawMinimum(law);
    const std::uint64_t max = LawMaximum(law);
    const std::string maxText = max > 99999 ? FormatText("%.1e", static_cast<double>(max))
                                            : FormatText("%llu", static_cast<unsigned long long>(max));
    // Must precede the early return and the switch: an invalid law and Uniform turn no calculator
    // back on.
    HideCalculators(view);
    if (lawInvalid) {
        view.frameEnabled = false;
        view.summaryShown = false;
        return;
    }
    view.frameEnabled = true;
    view.summaryShown = true;
    switch (law.type) {
    case kLawUniform:
        Uniform(view, law, min, maxText);
        break;
    case kLawExponential:
        Exponential(view, law, inputs, min, max, maxText);
        break;
    case kLawPareto:
        Pareto(view, law, inputs, firstParameter, min, max, maxText);
        break;
    case kLawGauss:
        Gauss(view, law, inputs, min, max, maxText);
        break;
    default:
        // An unknown type disables the frame but leaves the summary shown with its previous text.
        view.frameEnabled = false;
        break;
    }
}

// For a full height of 103, Gauss gets 103 - 34 = 69 and Exponential or Pareto 103 - 50 = 53.
int SummaryHeightPixels(int fullHeight, SummaryHeight height) {
    switch (height) {
    case SummaryHeight::Gauss:
        return fullHeight - fullHeight / 3;
    case SummaryHeight::ExponentialOrPareto:
        return fullHeight - 2 * (fullHeight / 4);
    default:
        return fullHeight;
    }
}

} // namespace ondara
