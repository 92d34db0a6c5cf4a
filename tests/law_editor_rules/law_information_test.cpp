/*
 * Checks the texts and flags that the information section shows for a law: the summary, up to four
 * calculator answers, their labels and the summary height. The law, the calculator inputs as typed
 * and the first parameter as typed go through UpdateInformationView, which fills an
 * InformationView whose strings are compared whole, mark-up included. Several tests keep one
 * InformationInputs and change a field between calls, so earlier changes are still in force
 * further down.
 */
#include "main_program/parameters/law_information.h"

#include <gtest/gtest.h>

#include <limits>

namespace ondara {
namespace {

const std::string kNavyOpen = "<FONT COLOR=\"Navy\"><b>";
const std::string kNavyClose = "</b></FONT>";

std::string Navy(const std::string& text) {
    return kNavyOpen + text + kNavyClose;
}

// Runs a law that is not flagged invalid through a fresh view, so nothing from an earlier update
// can show. The last argument is the first parameter as typed.
InformationView View(LawParameters law, const InformationInputs& inputs = {}, const std::string& first = "") {
    InformationView view;
    UpdateInformationView(view, law, false, inputs, first);
    return view;
}

// The bounds are passed as printed. The minimum is padded to two characters, so 1 comes with a
// leading space.
std::string UniformSummary(const std::string& min, const std::string& max, const std::string& probability) {
    return "The minimum value is " + Navy(min) + "<br>The maximum value is " + Navy(max) +
           "<br>The probability of each value between Alpha and Beta is around: " + Navy(probability) +
           ".<br>If not between Alpha and Beta, the probability of a value is null";
}

TEST(LawInformation, UniformSummaries) {
    // The probability is 1 / (max - min): 1 to 10 gives 1/9, or 11.1111%. A width of 1 gives N/A,
    // and 1 to 2,000,000 gives about 0.00005%, below the smallest figure printed.
    EXPECT_EQ(View({kLawUniform, {}, 1, 10}).summary, UniformSummary(" 1", "10", "11.1111%"));
    EXPECT_EQ(View({kLawUniform, {}, 1, 2}).summary, UniformSummary(" 1", "2", "N/A"));
    EXPECT_EQ(View({kLawUniform, {}, 1, 2000000}).summary, UniformSummary(" 1", "2.0e+06", "< 0.0001%"));
    // The default volume law: a maximum above 99,999 is printed "%.1e", 99,999 itself "%d".
    EXPECT_EQ(View({kLawUniform, {}, 10000, 2500000}).summary,
              UniformSummary("10000", "2.5e+06", "< 0.0001%"));
    EXPECT_EQ(View({kLawUniform, {}, 0, 99999}).summary, UniformSummary(" 0", "99999", "0.0010%"));
    const InformationView view = View({kLawUniform, {}, 1, 10});
    EXPECT_TRUE(view.frameEnabled && view.summaryShown);
    EXPECT_FALSE(view.calculatorA || view.calculatorB || view.calculatorC || view.calculatorD);
    EXPECT_EQ(view.summaryHeight, SummaryHeight::Full);
}

TEST(LawInformation, GaussSummaryAndProbability) {
    InformationInputs in;
    in.probabilityValue = "10";
    const InformationView view = View({kLawGauss, {}, 10, 1}, in);
    EXPECT_EQ(view.summary, "The minimum value is: " + Navy(" 0") + "<br>The maximum value is: " +
                                Navy("17") + "<br>99.73% of the values are included in " + Navy("[ 7;13]"));
    // The answer is the normal density: at the mean, with a deviation of 1, it is 1 / sqrt(2 pi) =
    // 39.8942%. Two deviations away, at 12, it is that times exp(-2) = 5.3991%.
    EXPECT_EQ(view.answerA, "is around: " + Navy("39.8942%"));
    EXPECT_TRUE(view.calculatorA);
    EXPECT_FALSE(view.calculatorB || view.calculatorC || view.calculatorD);
    EXPECT_EQ(view.summaryHeight, SummaryHeight::Gauss);
    in.probabilityValue = "12";
    EXPECT_EQ(View({kLawGauss, {}, 10, 1}, in).answerA, "is around: " + Navy("5.3991%"));
    // 18 is above the maximum of 17, so there is no answer. The value 40 below is six deviations
    // from its mean but still gets a figure.
    in.probabilityValue = "18";
    EXPECT_EQ(View({kLawGauss, {}, 10, 1}, in).answerA, "is around: " + Navy("N/A"));
    in.probabilityValue = "100";
    EXPECT_EQ(View({kLawGauss, {}, 100, 10}, in).answerA, "is around: " + Navy("3.9894%"));
    in.probabilityValue = "40";
    EXPECT_EQ(View({kLawGauss, {}, 100, 10}, in).answerA, "is around: " + Navy("< 0.0001%"));
}

TEST(LawInformation, ExponentialCalculators) {
    const LawParameters law{kLawExponential, {}, 0.1, 0};
    InformationInputs in;
    in.shareAbove = "50";
    in.probabilityValue = "0";
    InformationView view = View(law, in);
    EXPECT_EQ(view.summary,
              "The minimum value is: " + Navy(" 0") + "<br>The maximum value is: " + Navy("103"));
    // Half of the values lie above ln(2) / 0.1 = 6.93, printed as 7. The value 0 stands for 0 to
    // 0.5, which gives 1 - exp(-0.05) = 4.8771%.
    EXPECT_EQ(view.answerD, "% of generated values are sitted after the value: " + Navy("7"));
    EXPECT_EQ(view.answerA, "(> 0) is around: " + Navy("4.8771%"));
    // B and C still have their default inputs. The figures match a value of 1 and a share of 1%:
    // -ln(0.99) / 1.5 for B and -ln(0.01) / 0.5 for C, the half unit being added or taken off.
    EXPECT_EQ(view.answerB, "lambda equal to: " + Navy("0.0067002"));
    EXPECT_EQ(view.answerC, "lambda equal to: " + Navy("9.2103404"));
    EXPECT_EQ(view.leadB, "from </b>0</b> to");
    EXPECT_EQ(view.middleB, "(integer > 0) equal to");
    EXPECT_EQ(view.middleC, "(integer > 0) to infinity equal to");
    EXPECT_TRUE(view.calculatorA && view.calculatorB && view.calculatorC && view.calculatorD);
    EXPECT_EQ(view.summaryHeight, SummaryHeight::ExponentialOrPareto);

    const std::string na = Navy("N/A");
    for (const char* q : {"0", "101", ""}) {
        in.shareAbove = q;
        EXPECT_EQ(View(law, in).answerD, "% of generated values are sitted after the value: " + na) << q;
    }
    in.shareAbove = "0.005";
    EXPECT_EQ(View(law, in).answerD, "% of generated values are sitted after the value: " + Navy("99"));
    in.probabilityValue = "104"; // above the maximum
    EXPECT_EQ(View(law, in).answerA, "(> 0) is around: " + na);
    // An empty field reads as 0, and a typed 0 has an answer here, so the two must be told apart
    // before conversion.
    in.probabilityValue = "";
    EXPECT_EQ(View(law, in).answerA, "(> 0) is around: " + na);

    in.fromStartValue = "0";
    EXPECT_EQ(View(law, in).answerB, "lambda equal to: " + na);
    in.fromStartValue = "10";
    // Both ends of the share are accepted: 100% needs -ln(0), printed as inf, and 0% gives a
    // lambda of 0.
    in.fromStartPercent = "100";
    EXPECT_EQ(View(law, in).answerB, "lambda equal to: " + Navy("inf"));
    in.fromStartPercent = "0";
    EXPECT_EQ(View(law, in).answerB, "lambda equal to: " + Navy("0.0000000"));
    in.fromStartPercent = "";
    EXPECT_EQ(View(law, in).answerB, "lambda equal to: " + na);
    // Calculator C does not depend on calculator B.
    in.upwardsValue = "";
    EXPECT_EQ(View(law, in).answerC, "lambda equal to: " + na);
    in.upwardsValue = "5";
    in.upwardsPercent = "";
    EXPECT_EQ(View(law, in).answerC, "lambda equal to: " + na);
}

TEST(LawInformation, ParetoCalculators) {
    const LawParameters law{kLawPareto, {}, 10, 3};
    InformationInputs in;
    in.probabilityValue = "10";
    in.shareAbove = "50";
    InformationView view = View(law, in, "10");
    // The value 10 stands for 10 to 10.5, so the answer is 1 - (10 / 10.5)^3 = 13.6162%.
    EXPECT_EQ(view.answerA, "(integer >= <b>a</b>) is around: " + Navy("13.6162%"));
    // a x 0.5^(-1/3) = 12.6
    EXPECT_EQ(view.answerD, "% of generated values are sitted after the value: " + Navy("13"));
    EXPECT_EQ(view.leadB, "from <b>a</b> to");
    EXPECT_EQ(view.middleB, "(integer > <b>a</b>) equal to");
    EXPECT_EQ(view.middleC, "(integer > <b>a</b>) to infinity equal to");
    EXPECT_EQ(view.answerB, "beta equal to: " + Navy("N/A")); // n = 1 is not above a

    const std::string na = "(integer >= <b>a</b>) is around: " + Navy("N/A");
    for (const char* c : {"9", "0", ""}) {
        in.probabilityValue = c;
        EXPECT_EQ(View(law, in, "10").answerA, na) << c;
    }
    // c is also compared with the first parameter as typed.
    in.probabilityValue = "11";
    // 11 is above the stored a of 10 but below the typed 12, so the typed text alone is enough to
    // refuse it.
    EXPECT_EQ(View(law, in, "12").answerA, na);
    EXPECT_NE(View(law, in, "10").answerA, na);

    in.fromStartValue = "10";
    EXPECT_EQ(View(law, in, "10").answerB, "beta equal to: " + Navy("N/A"));
    in.fromStartValue = "20";
    in.fromStartPercent = "50";
    // ln(0.5) / ln(10 / 20.5)
    EXPECT_EQ(View(law, in, "10").answerB, "beta equal to: " + Navy("0.9656015"));
    // Counting upwards from 20 starts half a unit lower: ln(0.5) / ln(10 / 19.5) = 1.0379106.
    in.upwardsValue = "20";
    in.upwardsPercent = "50";
    EXPECT_EQ(View(law, in, "10").answerC, "beta equal to: " + Navy("1.0379106"));
    in.upwardsPercent = "101";
    EXPECT_EQ(View(law, in, "10").answerC, "beta equal to: " + Navy("N/A"));
}

TEST(LawInformation, HugeResultsStayPrintable) {
    InformationInputs in;
    // 0.001% asks for 1e300 x (1e-5)^(-10) = 1e350, which overflows a double.
    in.shareAbove = "0.001";
    // The share lies beyond every double: the largest double is printed.
    const InformationView view = View({kLawPareto, {}, 1e300, 0.1}, in, "1");
    EXPECT_EQ(view.answerD, "% of generated values are sitted after the value: " + Navy("1.8e+308"));
}

TEST(LawInformation, AnInvalidLawHidesTheSection) {
    // The view is first filled by a valid law, so the next update has to clear flags that are
    // already set.
    InformationView view = View({kLawExponential, {}, 0.1, 0});
    UpdateInformationView(view, {kLawExponential, {}, 0.1, 0}, true, {}, "");
    EXPECT_FALSE(view.frameEnabled);
    EXPECT_FALSE(view.summaryShown);
    EXPECT_FALSE(view.calculatorA || view.calculatorB || view.calculatorC || view.calculatorD);
    // An unknown type hides the section even though the invalid flag is false.
    UpdateInformationView(view, {9, {}, 1, 2}, false, {}, "");
    EXPECT_FALSE(view.frameEnabled);
    EXPECT_FALSE(view.calculatorA);
}

TEST(LawInformation, FieldsReadAsNumbers) {
    EXPECT_EQ(ReadIntegerField(""), 0);
    EXPECT_EQ(ReadIntegerField("123"), 123);
    EXPECT_EQ(ReadIntegerField("999999999999999"), 999999999999999);
    // A number beyond 64 bits is held at the largest value instead of wrapping.
    EXPECT_EQ(ReadIntegerField("99999999999999999999999"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ReadRealField("0.005"), 0.005);
    EXPECT_EQ(ReadRealField(""), 0.0);
}

TEST(LawInformation, SummaryHeights) {
    EXPECT_EQ(SummaryHeightPixels(61, SummaryHeight::Full), 61);
    EXPECT_EQ(SummaryHeightPixels(61, SummaryHeight::Gauss), 41);
    EXPECT_EQ(SummaryHeightPixels(61, SummaryHeight::ExponentialOrPareto), 31);
}

} // namespace
} // namespace ondara
