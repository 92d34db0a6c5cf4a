/*
 * Checks how a typed law label is made unique among the labels of the other rows, cut to
 * kLawNameMax bytes, and when a rename is accepted.
 */
#include "main_program/controls/law_name_rules.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

TEST(LawNames, UniqueLabels) {
    const std::vector<std::string> labels{"Default", "Small volume", "Big", "Big (1)", "Other"};
    struct Case {
        int row;
        const char* typed;
        const char* expected;
    };
    // Rows count from 0, so row 4 is "Other". Labels compare without regard to case, but the typed
    // case is kept. "Big" finds "Big (1)" taken and moves on to 2.
    const Case cases[] = {
        {4, "Small volume", "Small volume (1)"},
        {4, "SMALL VOLUME", "SMALL VOLUME (1)"},
        {4, "Big", "Big (2)"},
        {4, "big (1)", "big (1) (1)"},
        {1, "small VOLUME", "small VOLUME"}, // its own name in another case
        {4, "New name", "New name"},
        {4, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UniqueLawLabel(labels, c.row, c.typed), c.expected) << c.typed;
    }
}

TEST(LawNames, LabelsAlwaysFitTheNameField) {
    const std::string longName(50, 'x');
    const std::string cut = UniqueLawLabel({"Default"}, 1, longName);
    EXPECT_EQ(cut, std::string(kLawNameMax, 'x'));
    // Taken: the counter stays visible and the whole still fits.
    const std::string counted = UniqueLawLabel({"Default", cut}, 2, longName);
    // The suffix takes four characters, so the name gives up its last four.
    EXPECT_EQ(counted, std::string(kLawNameMax - 4, 'x') + " (1)");
    EXPECT_LE(counted.size(), kLawNameMax);
    // A UTF-8 character is never split.
    const std::string accented = std::string(38, 'a') + "\xC3\xA9\xC3\xA9";
    // The text has 42 bytes, as each accented character takes two; a cut inside the first one
    // drops it whole.
    EXPECT_EQ(CutName(accented), std::string(38, 'a'));
}

TEST(LawNames, AcceptedRenames) {
    EXPECT_TRUE(LabelAccepted("Big", "big"));
    EXPECT_FALSE(LabelAccepted("Big", "Big"));
    EXPECT_FALSE(LabelAccepted("Big", ""));
}

} // namespace
} // namespace ondara
