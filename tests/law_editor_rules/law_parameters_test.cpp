/*
 * Exercises the rules for the two parameter texts of a law and the editor page built on them.
 * CheckLawTexts judges the texts, FormatParameter and ReadParameter convert between number and
 * text, and LawEditorState ties this together: an edit is either stored, with the texts derived
 * from it, or left on screen with a message that locks the page. The page tests call Open() before
 * they edit and then read the state back. Laws() gives what has been stored and ParameterText()
 * what is on screen, and the two can differ while the page is locked.
 */
#include "main_program/parameters/law_editor_state.h"
#include "main_program/parameters/law_parameters_rules.h"
#include "main_program/parameters/law_table.h"
#include "tests/law_editor_rules/law_test_support.h"
#include "tests/support/recording_prompt.h"

#include <gtest/gtest.h>

namespace ondara::test {
namespace {

// Both messages are expected in the table of checks and again in the page tests, so the wording is
// kept once.
const char kBetaAboveAlpha[] = "<FONT COLOR=\"OrangeRed\">Beta should be greater than Alpha</b></FONT>";
const char kGaussThird[] =
    "<FONT COLOR=\"OrangeRed\">The Standard Deviation should be smaller or equal to the Average/3</b></FONT>";

TEST(LawChecks, EachTypeReportsItsFirstFailingCheck) {
    struct Case {
        int mode;
        int type;
        const char* text1;
        const char* text2;
        bool invalid1;
        bool invalid2;
        const char* message; // nullptr: valid
    };
    // The mode changes the wording for an undefined uniform law, and the flags tell which field is
    // to be marked. An exponential law does not use its second field, so with both texts empty
    // just the first is invalid. Equal uniform bounds fail like reversed ones. For Gauss, an
    // average of 10 allows a deviation up to 3.33, so 4 fails and 3 passes.
    const Case cases[] = {
        {0, kLawUniform, "", "", true, true,
         "<FONT COLOR=\"OrangeRed\">Alpha and Beta should be defined</b></FONT>"},
        {1, kLawUniform, "", "5", true, false,
         "<FONT COLOR=\"OrangeRed\">Alpha and Beta Threshold should be defined</b></FONT>"},
        {2, kLawUniform, "5", "", false, true,
         "<FONT COLOR=\"OrangeRed\">Alpha and Beta Threshold should be defined</b></FONT>"},
        {1, kLawUniform, "50", "20", false, true, kBetaAboveAlpha},
        {1, kLawUniform, "50", "50", false, true, kBetaAboveAlpha},
        {1, kLawUniform, "50", "60", false, false, nullptr},
        {1, kLawExponential, "", "", true, false,
         "<FONT COLOR=\"OrangeRed\">Lambda should be defined</b></FONT>"},
        {1, kLawExponential, "0", "", true, false,
         "<FONT COLOR=\"OrangeRed\">Lambda should be greater than 0</b></FONT>"},
        {0, kLawExponential, "0.25", "", false, false, nullptr},
        {1, kLawPareto, "", "", true, true,
         "<FONT COLOR=\"OrangeRed\">a and Beta should be defined</b></FONT>"},
        {1, kLawPareto, "0", "3", true, false,
         "<FONT COLOR=\"OrangeRed\">a should be greater than 0</b></FONT>"},
        {2, kLawPareto, "10", "0.0", false, true,
         "<FONT COLOR=\"OrangeRed\">Beta should be greater than 0</b></FONT>"},
        {2, kLawPareto, "10", "3.0", false, false, nullptr},
        {1, kLawGauss, "10", "", false, true,
         "<FONT COLOR=\"OrangeRed\">Average and Standard Deviation should be defined</b></FONT>"},
        {1, kLawGauss, "0", "1", true, false,
         "<FONT COLOR=\"OrangeRed\">Average should be greater than 0</b></FONT>"},
        {1, kLawGauss, "10", "0", false, true,
         "<FONT COLOR=\"OrangeRed\">Standard Deviation should be greater than 0</b></FONT>"},
        {1, kLawGauss, "10", "4", false, true, kGaussThird},
        {1, kLawGauss, "10", "3", false, false, nullptr},
        {2, kLawGauss, "999999999999999", "1", false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.mode << "/" << c.type << " '" << c.text1 << "' '" << c.text2 << "'");
        const LawCheck check = CheckLawTexts(c.mode, c.type, c.text1, c.text2);
        EXPECT_EQ(check.valid, c.message == nullptr);
        EXPECT_EQ(check.invalid1, c.invalid1);
        EXPECT_EQ(check.invalid2, c.invalid2);
        // A valid pair must also leave the message empty.
        EXPECT_EQ(check.message, c.message == nullptr ? "" : c.message);
    }
}

TEST(LawChecks, ParametersShowWithoutTrailingZerosAndReadBack) {
    // Reals lose their trailing zeros, so 3.0 shows as 3, and 0.123456789 is rounded to
    // 0.12345679. 1e20 is written out in full although it exceeds a 64-bit integer, so formatting
    // through such an integer would break that row.
    const struct {
        double value;
        bool integer;
        const char* text;
    } shown[] = {
        {0.25, false, "0.25"},
        {0.1, false, "0.1"},
        {3.0, false, "3"},
        {20, true, "20"},
        {2500000, true, "2500000"},
        {0.123456789, false, "0.12345679"},
        {1e20, true, "100000000000000000000"},
    };
    for (const auto& c : shown) {
        EXPECT_EQ(FormatParameter(c.value, c.integer), c.text) << c.value;
    }
    // Half-typed texts read as numbers too: an empty text and a lone point give 0, and a point may
    // come first or last.
    EXPECT_EQ(ReadParameter(""), 0.0);
    EXPECT_EQ(ReadParameter("12.5"), 12.5);
    EXPECT_EQ(ReadParameter(".5"), 0.5);
    EXPECT_EQ(ReadParameter("7."), 7.0);
    EXPECT_EQ(ReadParameter("."), 0.0);
}

// Gives each test an image of its own, so a test may rewrite a law before the editor opens on it.
// The editor saves into a table inside m_image, which therefore has to outlive it; as a local
// variable of the test, the editor is destroyed first.
class LawPageTest : public ::testing::Test {
protected:
    std::unique_ptr<ContextImage> m_image = DefaultImage();
    RecordingPrompt m_prompt{RecordingPrompt::Otherwise::First};
};

TEST_F(LawPageTest, OpeningShowsTheCallersLawOnTheParametersTab) {
    // The law is replaced before the editor is built, so the texts have to come from the caller's
    // table. Pareto mixes the field kinds: a is a whole number and Beta a real.
    m_image->VolumeLaws[2].parameters = {kLawPareto, {}, 1000, 2.5};
    LawEditorState state(1, m_image->VolumeLaws, 2, true, 0);
    state.Open();
    EXPECT_EQ(state.CurrentLaw(), 2);
    EXPECT_EQ(state.TypeSelection(), kLawPareto);
    EXPECT_EQ(state.CurrentTab(), 0);
    EXPECT_EQ(state.ParameterText(0), "1000");
    EXPECT_EQ(state.ParameterText(1), "2.5");
    EXPECT_EQ(state.Fields().label1, "a:");
    EXPECT_EQ(state.Fields().hint2, "must be > 0");
    EXPECT_TRUE(state.Fields().field2Real);
    EXPECT_FALSE(state.Fields().field1Real);
    EXPECT_FALSE(state.MessageShown());
    EXPECT_TRUE(state.Controls().typeList);
    EXPECT_TRUE(state.Controls().rename);
}

TEST_F(LawPageTest, TheFirstLawCanOnlyBeViewed) {
    LawEditorState state(1, m_image->VolumeLaws, 0, true, 0);
    state.Open();
    const LawEditorControls c = state.Controls();
    EXPECT_FALSE(c.rename);
    EXPECT_FALSE(c.remove);
    EXPECT_FALSE(c.typeList);
    EXPECT_TRUE(c.copy);
    EXPECT_TRUE(c.newLaw);
    EXPECT_FALSE(state.Fields().field1Enabled);
    EXPECT_FALSE(state.Fields().field2Enabled);
    EXPECT_FALSE(state.Fields().restoreEnabled);
    // These calls go straight to the state, past the disabled controls, so the state itself has to
    // refuse them and keep the type, the value and the modified flag.
    state.ChangeLawType(kLawGauss);
    state.EditParameter(0, "99");
    state.RestoreDefaults();
    EXPECT_EQ(state.Laws()[0].parameters.type, kLawUniform);
    EXPECT_EQ(state.Laws()[0].parameters.p1, 10000.0);
    EXPECT_FALSE(state.Modified());
}

TEST_F(LawPageTest, AnInvalidValueLocksTheEditorUntilItIsMended) {
    LawEditorState state(1, m_image->VolumeLaws, 1, true, 0);
    state.Open();
    // The order matters: 50 is checked against the old maximum of 10,000,000 and stored, then 20
    // fails against 50 and stays on screen without being stored.
    state.EditParameter(0, "50");
    state.EditParameter(1, "20");
    EXPECT_TRUE(state.MessageShown());
    EXPECT_EQ(state.Message(), kBetaAboveAlpha);
    EXPECT_TRUE(state.Locked());
    EXPECT_TRUE(state.ParameterInvalid(1));
    const LawEditorControls locked = state.Controls();
    EXPECT_FALSE(locked.list || locked.newLaw || locked.copy || locked.remove || locked.rename ||
                 locked.save || locked.ok || locked.tabs);
    // The type list stays enabled, so a change of type is still possible while the rest is locked.
    EXPECT_TRUE(locked.typeList);
    // Only validated values are stored: 50 to 10,000,000 passed, 50 to 20 did not.
    EXPECT_EQ(state.Laws()[1].parameters.p1, 50.0);
    EXPECT_EQ(state.Laws()[1].parameters.p2, 10000000.0);
    EXPECT_FALSE(state.Information().frameEnabled);
    EXPECT_FALSE(state.Information().summaryShown);

    // One accepted edit unlocks the page and refreshes what is derived from the law: the range
    // line, the description and the table row.
    state.EditParameter(1, "60");
    EXPECT_FALSE(state.MessageShown());
    EXPECT_FALSE(state.Locked());
    EXPECT_EQ(state.Laws()[1].parameters.p2, 60.0);
    EXPECT_EQ(state.RangeText(), "<FONT COLOR=\"Navy\"><b>From 50 B to 60 B</b></FONT>");
    EXPECT_EQ(TextString(state.Laws()[1].description), "Uniform Law\nRange: 50 B to 60 B");
    EXPECT_EQ(state.RowTexts(1)[2], "50 B to 60 B");
    EXPECT_TRUE(state.Controls().save);
}

TEST_F(LawPageTest, GaussTenAndFourIsRefusedTenAndThreeAccepted) {
    LawEditorState state(1, m_image->VolumeLaws, 1, true, 0);
    state.Open();
    state.ChangeLawType(kLawGauss);
    EXPECT_EQ(state.ParameterText(0), "10");
    EXPECT_EQ(state.ParameterText(1), "1");
    EXPECT_EQ(state.Fields().label2, "Standard Deviation:");
    EXPECT_EQ(state.Fields().hint2, "must be > 0 and <= Average/3");
    // The limit is 10 / 3 = 3.33. The refused 4 leaves the stored deviation at 1 until 3 is
    // accepted.
    state.EditParameter(1, "4");
    EXPECT_EQ(state.Message(), kGaussThird);
    EXPECT_TRUE(state.Locked());
    EXPECT_EQ(state.Laws()[1].parameters.p2, 1.0);
    state.EditParameter(1, "3");
    EXPECT_FALSE(state.Locked());
    EXPECT_EQ(state.Laws()[1].parameters.type, kLawGauss);
    EXPECT_EQ(state.Laws()[1].parameters.p2, 3.0);
}

TEST_F(LawPageTest, LeavingTheParametersTabWhileLockedBringsBackTheStoredValues) {
    LawEditorState state(2, m_image->InterPacketDelayLaws, 2, true, 0);
    state.Open();
    state.EditParameter(1, "");
    ASSERT_TRUE(state.Locked());
    EXPECT_EQ(state.Message(),
              "<FONT COLOR=\"OrangeRed\">Alpha and Beta Threshold should be defined</b></FONT>");
    // A locked page answers the tab change by putting the stored values back and staying on tab 0.
    // The same request made again, now unlocked, reaches tab 1.
    state.ChangeTab(1);
    EXPECT_EQ(state.CurrentTab(), 0);
    EXPECT_FALSE(state.Locked());
    EXPECT_EQ(state.ParameterText(0), "500");
    EXPECT_EQ(state.ParameterText(1), "1000");
    // The empty text was never stored, so there is nothing to save.
    EXPECT_FALSE(state.Modified());
    state.ChangeTab(1);
    EXPECT_EQ(state.CurrentTab(), 1);
}

TEST_F(LawPageTest, ExponentialLawsUseOnlyTheirFirstField) {
    // 123 is planted in the unused second parameter to show that it is neither displayed nor
    // overwritten when the first one is edited.
    m_image->StartTimeLaws[1].parameters = {kLawExponential, {}, 0.25, 123.0};
    LawEditorState state(0, m_image->StartTimeLaws, 1, false, 0);
    state.Open();
    EXPECT_EQ(state.ParameterText(0), "0.25");
    EXPECT_EQ(state.ParameterText(1), "");
    EXPECT_EQ(state.Fields().label2, "------");
    EXPECT_FALSE(state.Fields().label2Enabled);
    EXPECT_FALSE(state.Fields().field2Enabled);
    EXPECT_TRUE(state.Fields().field1Real);
    state.EditParameter(0, "0");
    EXPECT_EQ(state.Message(), "<FONT COLOR=\"OrangeRed\">Lambda should be greater than 0</b></FONT>");
    state.EditParameter(0, "0.5");
    EXPECT_FALSE(state.Locked());
    // The unused second parameter keeps its value.
    EXPECT_EQ(state.Laws()[1].parameters.p1, 0.5);
    EXPECT_EQ(state.Laws()[1].parameters.p2, 123.0);
}

TEST_F(LawPageTest, RestoreDefaultsShowsAndStoresTheTypesDefaults) {
    LawEditorState state(1, m_image->VolumeLaws, 3, true, 0);
    state.Open();
    state.ChangeLawType(kLawPareto);
    state.EditParameter(1, "5");
    EXPECT_EQ(state.Laws()[3].parameters.p2, 5.0);
    state.RestoreDefaults();
    EXPECT_EQ(state.ParameterText(0), "10");
    // The default appears as a text of its own, "3.0", where FormatParameter would give "3".
    EXPECT_EQ(state.ParameterText(1), "3.0");
    EXPECT_EQ(state.Laws()[3].parameters.p1, 10.0);
    EXPECT_EQ(state.Laws()[3].parameters.p2, 3.0);
    EXPECT_EQ(state.RowTexts(3)[1], "Pareto Law");
    EXPECT_EQ(TextString(state.Laws()[3].description), "Pareto Law\nRange: 10 B to 999 B");
    // Restore also mends an invalid input.
    state.EditParameter(0, "");
    ASSERT_TRUE(state.Locked());
    state.RestoreDefaults();
    EXPECT_FALSE(state.Locked());
}

TEST_F(LawPageTest, ModeZeroOffersUniformAndExponentialOnly) {
    EXPECT_EQ(LawTypeCount(0), 2);
    EXPECT_EQ(LawTypeCount(1), 4);
    m_image->StartTimeLaws[2].parameters.type = kLawGauss; // as a damaged file could hold
    LawEditorState state(0, m_image->StartTimeLaws, 1, false, 0);
    state.Open();
    // Pareto is not offered in mode 0, so the request is dropped and both the selection and the
    // stored type stay uniform.
    state.ChangeLawType(kLawPareto);
    EXPECT_EQ(state.TypeSelection(), kLawUniform);
    EXPECT_EQ(state.Laws()[1].parameters.type, kLawUniform);
    // A stored type that the mode does not offer shows as no selection (-1). Looking at such a law
    // must not rewrite it.
    state.SelectLaw(2);
    EXPECT_EQ(state.TypeSelection(), -1);
    EXPECT_EQ(state.Laws()[2].parameters.type, kLawGauss);
}

TEST_F(LawPageTest, TheTheoryPictureFollowsTheType) {
    LawEditorState state(1, m_image->VolumeLaws, 1, true, 0);
    state.Open();
    // There is no picture, hence -1, while the parameters tab is in front.
    EXPECT_EQ(state.Picture().type, -1);
    state.ChangeTab(1);
    EXPECT_EQ(state.Picture().type, kLawUniform);
    EXPECT_EQ(state.Picture().x, 85);
    EXPECT_EQ(state.Picture().y, 4);
    // The Pareto picture starts further left, at 18. Going back to uniform has to restore 85, so
    // the position must not be carried over from the previous type.
    state.ChangeLawType(kLawPareto);
    EXPECT_EQ(state.Picture().type, kLawPareto);
    EXPECT_EQ(state.Picture().x, 18);
    state.ChangeLawType(kLawUniform);
    EXPECT_EQ(state.Picture().x, 85);
    state.ChangeLawType(kLawGauss);
    EXPECT_EQ(state.Picture().type, kLawGauss);
    EXPECT_EQ(state.Picture().x, 85);

    LawEditorState starts(0, m_image->StartTimeLaws, 1, false, 0);
    starts.Open();
    starts.ChangeTab(1);
    // The first change is accepted. Mode 0 refuses the other two, so the picture stays on the
    // exponential law.
    for (int type : {kLawExponential, kLawPareto, kLawGauss}) {
        starts.ChangeLawType(type);
        EXPECT_EQ(starts.Picture().type, kLawExponential);
    }
}

TEST_F(LawPageTest, ATypeChangeOnTheTheoryTabKeepsOnlyNumbersThatSuitTheType) {
    LawEditorState state(1, m_image->VolumeLaws, 1, true, 0); // Uniform 5,000,000 to 10,000,000
    state.Open();
    state.ChangeTab(1);
    // Pareto asks that both numbers be above 0, which 5,000,000 and 10,000,000 are, so they are
    // kept. Gauss would allow a deviation of at most a third of 5,000,000, and then both numbers
    // are replaced by 10 and 1, not just the failing one.
    state.ChangeLawType(kLawPareto);
    EXPECT_EQ(state.Laws()[1].parameters.type, kLawPareto);
    EXPECT_EQ(state.Laws()[1].parameters.p1, 5000000.0);
    EXPECT_EQ(state.Laws()[1].parameters.p2, 10000000.0);
    state.ChangeLawType(kLawGauss); // a deviation of 10,000,000 for a mean of 5,000,000 does not
    EXPECT_EQ(state.Laws()[1].parameters.p1, 10.0);
    EXPECT_EQ(state.Laws()[1].parameters.p2, 1.0);
    EXPECT_EQ(TextString(state.Laws()[1].description), "Gauss Law\nRange: 0 B to 17 B");
    EXPECT_FALSE(state.Locked());
    // The fields are filled from stored numbers that suit the type, so returning to the parameters
    // tab raises no message.
    state.ChangeTab(0);
    EXPECT_FALSE(state.MessageShown());
}

} // namespace
} // namespace ondara::test
