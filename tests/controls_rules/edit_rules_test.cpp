/*
 * Checks the rules behind the edit field as plain functions, without a field: which characters may
 * come in, how a number is read from text, what a range check decides, what is filled in and which
 * colours win. CharPasses judges one character against the text it joins; InsertionPasses and
 * ChangePasses take that judgement as a callback and extend it to pastes and to whole changes of
 * text. EvaluateRange hands back a verdict and perhaps a text to fill in, and does not touch a
 * field itself. The last tests cover the count of invalid fields, which is tied to the life of its
 * dialog, and the colour conversion.
 */
#include "common/widgets/edit_rules.h"
#include "common/widgets/invalid_field_count.h"

#include <QPointer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace ondara {
namespace {

// A bound of -1 means there is none. A maxInteger other than -1 can serve as the upper limit when
// max is -1.
EditOptions Integer(float min, float max, int maxInteger = -1) {
    EditOptions o;
    o.keyFilter = o.charFilter = o.integerMode = 1;
    o.minValue = min;
    o.maxValue = max;
    o.maxInteger = maxInteger;
    o.signalErrors = 1;
    return o;
}

EditOptions Real(float min, float max) {
    EditOptions o;
    o.keyFilter = o.charFilter = o.realMode = 1;
    o.minValue = min;
    o.maxValue = max;
    o.signalErrors = 1;
    return o;
}

// Sets no limits, as it serves the character tests alone.
EditOptions Hex() {
    EditOptions o;
    o.keyFilter = o.charFilter = 1;
    o.hexMode = 1;
    return o;
}

TEST(EditCharFilter, ModesDecideWhichCharactersPass) {
    struct Case {
        const char* name;
        EditOptions options;
        const char* text;
        char32_t ch;
        bool passes;
    };
    // Has the key filter and integer mode but not the character filter, to show that a letter
    // still passes when one of the two filter bits is missing.
    EditOptions keyOnly;
    keyOnly.keyFilter = 1;
    keyOnly.integerMode = 1;
    // The text column is what the field already holds; it decides whether another point fits, as
    // "1" takes one and "1.2" does not. Codes 3, 22 and 26 are the control characters that come
    // with Ctrl+C, Ctrl+V and Ctrl+Z. They are dropped as text, while backspace, code 8, has to
    // pass.
    const Case cases[] = {
        {"digit in integer", Integer(1, 65535), "", '7', true},
        {"minus in integer", Integer(1, 65535), "", '-', false},
        {"point in integer", Integer(1, 65535), "3", '.', false},
        {"letter in integer", Integer(1, 65535), "", 'a', false},
        {"backspace passes", Integer(1, 65535), "3", 8, true},
        {"code 12 passes", Integer(1, 65535), "3", 12, true},
        {"Ctrl+V dropped", Integer(1, 65535), "", 22, false},
        {"Ctrl+C dropped", Integer(1, 65535), "", 3, false},
        {"Ctrl+Z dropped", Integer(1, 65535), "", 26, false},
        {"first point in real", Real(0, 10), "1", '.', true},
        {"second point in real", Real(0, 10), "1.2", '.', false},
        {"minus in real", Real(0, 10), "", '-', false},
        {"hex lower", Hex(), "", 'f', true},
        {"hex upper", Hex(), "", 'C', true},
        {"hex beyond F", Hex(), "", 'g', false},
        {"unfiltered field", EditOptions{}, "", 'x', true},
        {"char filter off", keyOnly, "", 'x', true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CharPasses(c.options, c.text, c.ch), c.passes) << c.name;
    }
}

TEST(EditCharFilter, APasteGoesInOnlyWhenEachOfItsCharactersWouldPassTyped) {
    EditOptions real;
    real.keyFilter = real.charFilter = real.realMode = 1;
    EditOptions integer;
    integer.keyFilter = integer.charFilter = integer.integerMode = 1;
    EditOptions plain;
    struct Case {
        const EditOptions* options;
        const char* current;
        const char32_t* pasted;
        bool passes;
    };
    // Judging pasted characters one at a time against the old text would not do: in "1.2.3" each
    // point fits an empty field, but the second must be judged with the first already counted in.
    // The tab shows that control characters are refused even where no filter is set, and the
    // accented letters that text beyond ASCII is not.
    const Case cases[] = {
        {&integer, "12", U"345", true},
        {&integer, "12", U"3a", false},
        {&integer, "", U"-1", false},
        {&real, "1", U".5", true},
        {&real, "1.", U"5.", false},  // the text would hold two points
        {&real, "", U"1.2.3", false}, // so would the paste alone
        {&plain, "", U"any text", true},
        {&plain, "", U"a\tb", false}, // a control character never goes in
        {&plain, "", U"\u00e9t\u00e9", true},
    };
    for (const Case& c : cases) {
        // Binds the options of the case, so the insertion rule needs to know nothing of modes and
        // just asks about one character and the text it joins.
        const auto passes = [&c](std::string_view text, char32_t ch) {
            return CharPasses(*c.options, text, ch);
        };
        EXPECT_EQ(InsertionPasses(c.current, c.pasted, passes), c.passes) << c.current;
    }
}

TEST(EditCharFilter, AChangeOfTheWholeTextIsJudgedByWhatItBroughtIn) {
    EditOptions real;
    real.keyFilter = real.charFilter = real.realMode = 1;
    const auto passes = [&real](std::string_view text, char32_t ch) { return CharPasses(real, text, ch); };
    struct Case {
        const char32_t* before;
        const char32_t* after;
        bool passes;
    };
    // What is judged is the part that differs. "1.5" to "1.5.5" brings in a second point and
    // fails, while "1.5" to "15" merely removes one. From "111" to "1111" it cannot be told which
    // "1" is new, and the change must pass all the same.
    const Case cases[] = {
        {U"2009", U"20091", true},  {U"2009", U"2009a", false}, {U"2009", U"a2009", false},
        {U"2009", U"20a09", false}, {U"2009", U"209", true},    {U"2009", U"", true},
        {U"1.5", U"1.55", true},    {U"1.5", U"1.5.5", false},  {U"1.5", U"15", true},
        {U"15", U"1.5", true},      {U"1.5", U"7", true},       {U"1.5", U"x", false},
        {U"111", U"1111", true},    {U"x", U"x", true}, // nothing came in: text already there stays
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChangePasses(c.before, c.after, passes), c.passes);
    }
}

TEST(EditNumbers, LeadingNumbersReadLikeTheFieldDoes) {
    // Leading blanks and a sign are accepted, reading stops at the first character that does not
    // belong to the number, and text without a number gives 0.
    EXPECT_EQ(LeadingInteger(""), 0);
    EXPECT_EQ(LeadingInteger("abc"), 0);
    EXPECT_EQ(LeadingInteger("  42x"), 42);
    EXPECT_EQ(LeadingInteger("-7"), -7);
    // Values beyond 32 bits stop at the limit instead of wrapping round, so a very long number
    // still reads as too large.
    EXPECT_EQ(LeadingInteger("99999999999"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest value cannot
    // be had by negating a plain int literal.
    EXPECT_EQ(LeadingInteger("-99999999999"), -2147483647 - 1);
    EXPECT_DOUBLE_EQ(LeadingReal("1.25kb"), 1.25);
    EXPECT_DOUBLE_EQ(LeadingReal(".5"), 0.5);
    EXPECT_DOUBLE_EQ(LeadingReal("x"), 0.0);
    // The C conversion functions accept these words as numbers. A NaN is neither below the minimum
    // nor above the maximum, so it must be read as 0 before it is compared.
    EXPECT_DOUBLE_EQ(LeadingReal("nan"), 0.0);
    EXPECT_DOUBLE_EQ(LeadingReal("inf"), 0.0);
}

TEST(EditRange, VerdictsOfTheMainProgram) {
    struct Case {
        const char* name;
        EditOptions options;
        const char* text;
        bool enabled;
        bool enableRequest;
        RangeVerdict verdict;
        const char* fill; // nullptr: nothing written
    };
    // Stands for a field that an earlier check has already counted as invalid.
    EditOptions counted = Integer(1, 65535);
    counted.countedInvalid = 1;
    EditOptions noMax = Integer(1, -1);
    // One missing bound turns off the whole check: 500 gets NoCheck even though it is above the
    // upper bound of 100.
    EditOptions noMin = Integer(-1, 100);
    // Empty text counts as 0. With minimum 1 the field is marked although "1" is filled in; with
    // minimum 0 it is in range at once. The 99999999 cases need the integer bound, because a float
    // rounds that number to 100000000 and would let 100000000 through.
    const Case cases[] = {
        {"empty port", Integer(1, 65535), "", true, false, RangeVerdict::Mark, "1"},
        {"empty with zero minimum", Integer(0, 100), "", true, false, RangeVerdict::InRange, "0"},
        {"port in range", Integer(1, 65535), "2009", true, false, RangeVerdict::InRange, nullptr},
        {"port above", Integer(1, 65535), "65536", true, false, RangeVerdict::Mark, nullptr},
        {"text reads 0", Integer(1, 65535), "abc", true, false, RangeVerdict::Mark, nullptr},
        {"integer bound in range", Integer(0, -1, 99999999), "99999999", true, false, RangeVerdict::InRange,
         nullptr},
        {"integer bound above", Integer(0, -1, 99999999), "100000000", true, false, RangeVerdict::Mark,
         nullptr},
        {"no upper bound", noMax, "5", true, false, RangeVerdict::NoCheck, nullptr},
        {"no lower bound", noMin, "500", true, false, RangeVerdict::NoCheck, nullptr},
        {"disabled, no request", Integer(1, 10), "50", false, false, RangeVerdict::OutOfRangeIgnored,
         nullptr},
        {"enabling a disabled field", Integer(1, 10), "50", false, true, RangeVerdict::Mark, nullptr},
        {"disabling an enabled field", Integer(1, 10), "50", true, false, RangeVerdict::Mark, nullptr},
        {"enable request on counted field", counted, "70000", true, true, RangeVerdict::Release, nullptr},
        {"real in range", Real(0.5f, 2.5f), "1.5", true, false, RangeVerdict::InRange, nullptr},
        {"real below", Real(0.5f, 2.5f), "0.25", true, false, RangeVerdict::Mark, nullptr},
        {"real without max", Real(0.5f, -1.0f), "1", true, false, RangeVerdict::NoCheck, nullptr},
    };
    for (const Case& c : cases) {
        const RangeCheck check =
            EvaluateRange(c.options, EditVariant::MainProgram, c.text, c.enabled, c.enableRequest);
        EXPECT_EQ(check.verdict, c.verdict) << c.name;
        EXPECT_EQ(check.fillText.has_value(), c.fill != nullptr) << c.name;
        // A failed EXPECT does not end the test, so the optional is tested again before it is
        // read.
        if (c.fill != nullptr && check.fillText) {
            EXPECT_EQ(*check.fillText, c.fill) << c.name;
        }
    }
}

TEST(EditRange, AutomationTreatsEmptyAsValidAndIgnoresTheEnableState) {
    // The float maximum is absent, so 65535 as an integer bound is the limit that applies.
    EditOptions o = Integer(1, -1, 65535);
    RangeCheck empty = EvaluateRange(o, EditVariant::Automation, "", true, false);
    // The main program's rule would fill in "1" and mark the field; here an empty field is
    // released and nothing is written.
    EXPECT_EQ(empty.verdict, RangeVerdict::Release);
    EXPECT_FALSE(empty.fillText);
    // The field is disabled and nobody asks to enable it, a case the main program ignores; this
    // variant marks it all the same.
    EXPECT_EQ(EvaluateRange(o, EditVariant::Automation, "70000", false, false).verdict, RangeVerdict::Mark);
    EXPECT_EQ(EvaluateRange(o, EditVariant::Automation, "80", true, true).verdict, RangeVerdict::InRange);
}

TEST(EditFill, LeavingAndPadding) {
    // The fill on leaving is "0" even though the minimum is 1, so a range check that follows finds
    // the value too small.
    EXPECT_EQ(KillFocusFill(Integer(1, 65535), ""), std::optional<std::string>("0"));
    EXPECT_FALSE(KillFocusFill(Integer(1, 65535), "5"));
    EXPECT_FALSE(KillFocusFill(Integer(1, -1, 10), "")) << "needs both float bounds";
    EditOptions navy = Integer(1, 65535);
    navy.navyText = 1;
    EXPECT_FALSE(KillFocusFill(navy, ""));
    EXPECT_EQ(HexPadFill(""), std::optional<std::string>("00"));
    EXPECT_FALSE(HexPadFill("3F"));
}

TEST(EditLook, ColoursFollowTheirPriority) {
    struct Case {
        const char* name;
        EditOptions options;
        EditVariant variant;
        RowShade shade;
        bool enabled;
        ColorRef text;
        EditBackground background;
    };
    // Starts from default options and sets just the bits a case is about, so nothing else can
    // influence the colour.
    auto with = [](auto set) {
        EditOptions o;
        set(o);
        return o;
    };
    const auto marked = with([](EditOptions& o) { o.markedInvalid = 1; });
    const auto navy = with([](EditOptions& o) { o.navyText = 1; });
    const auto greenNavy = with([](EditOptions& o) { o.greenText = o.navyText = 1; });
    const auto blackNavy = with([](EditOptions& o) { o.blackText = o.navyText = 1; });
    const auto redGreen = with([](EditOptions& o) { o.redText = o.greenText = 1; });
    const auto grey = with([](EditOptions& o) { o.greyBackground = 1; });
    const auto redRow = with([](EditOptions& o) { o.redText = 1; });
    const auto M = EditVariant::MainProgram;
    // Red wins over green, and both green and black win over navy. A row shade decides the
    // background even for a disabled field; in such a row the red bit is ignored, but the mark for
    // an invalid value still shows. The automation variant keeps its window background whatever
    // the shade or enabled state, and it passes over green to navy.
    const Case cases[] = {
        {"plain", EditOptions{}, M, RowShade::None, true, kBlackText, EditBackground::White},
        {"disabled", EditOptions{}, M, RowShade::None, false, kBlackText, EditBackground::ButtonFace},
        {"grey", grey, M, RowShade::None, true, kBlackText, EditBackground::ButtonFace},
        {"marked", marked, M, RowShade::None, true, kRedText, EditBackground::White},
        {"red over green", redGreen, M, RowShade::None, true, kRedText, EditBackground::White},
        {"green over navy", greenNavy, M, RowShade::None, true, kGreenText, EditBackground::White},
        {"black over navy", blackNavy, M, RowShade::None, true, kBlackText, EditBackground::White},
        {"navy", navy, M, RowShade::None, true, kNavyText, EditBackground::White},
        {"light row", navy, M, RowShade::Light, false, kNavyText, EditBackground::LightRow},
        {"dark row marked", marked, M, RowShade::Dark, true, kRedText, EditBackground::DarkRow},
        {"row ignores red", redRow, M, RowShade::Dark, true, kBlackText, EditBackground::DarkRow},
        {"automation marked", marked, EditVariant::Automation, RowShade::None, false, kRedText,
         EditBackground::Window},
        {"automation ignores green", greenNavy, EditVariant::Automation, RowShade::Light, true, kNavyText,
         EditBackground::Window},
    };
    for (const Case& c : cases) {
        const EditLook look = ChooseLook(c.options, c.variant, c.shade, c.enabled);
        EXPECT_EQ(look.text, c.text) << c.name;
        EXPECT_EQ(look.background, c.background) << c.name;
    }
    EXPECT_EQ(RowShadeOfRow(0), RowShade::Light);
    EXPECT_EQ(RowShadeOfRow(5), RowShade::Dark);
}

TEST(InvalidFieldCount, CountsPerDialogAndGoesWithIt) {
    QObject a;
    QObject b;
    // Far more dialogs than the old fixed table held.
    std::vector<std::unique_ptr<QObject>> many;
    for (int i = 0; i < 100; ++i) {
        many.push_back(std::make_unique<QObject>());
        // Gives each of the 100 objects a count of one. They are read again after the changes to
        // another object's count, which must not have spilled over.
        InvalidFieldCount::Of(many.back().get()).MarkInvalid();
    }
    InvalidFieldCount& count = InvalidFieldCount::Of(&a);
    count.MarkInvalid();
    // Asks for the count a second time instead of using the reference: both must reach the same
    // object, so the total is 2.
    InvalidFieldCount::Of(&a).MarkInvalid();
    EXPECT_EQ(InvalidFieldsOf(&a), 2);
    // The result tells whether there was a field to release: true on the way from 2 to 1 and from
    // 1 to 0, then false.
    EXPECT_TRUE(count.MarkValid());
    EXPECT_EQ(InvalidFieldsOf(&a), 1);
    EXPECT_TRUE(count.MarkValid());
    EXPECT_EQ(InvalidFieldsOf(&a), 0);
    EXPECT_FALSE(count.MarkValid()) << "nothing left to release";
    // Find looks without creating, unlike Of, which supplies a count on first use.
    EXPECT_EQ(InvalidFieldCount::Find(&b), nullptr) << "a dialog that never counted has no count";
    EXPECT_EQ(InvalidFieldsOf(&b), 0);
    for (const auto& dialog : many) {
        EXPECT_EQ(InvalidFieldsOf(dialog.get()), 1);
    }
    // A QPointer turns null when its object is destroyed, so the end of the count can be seen
    // without reading freed memory.
    const QPointer<InvalidFieldCount> closing = InvalidFieldCount::Find(many[3].get());
    ASSERT_FALSE(closing.isNull());
    many[3].reset();
    EXPECT_TRUE(closing.isNull()) << "the count goes with its dialog";
}

TEST(ColorRef, RedIsTheLowByte) {
    // Red sits in the lowest byte, green in the next and blue in the third, so a blue of 0x80
    // gives 0x800000. Read in the usual RGB order, the same number would be a dark red.
    EXPECT_EQ(MakeColorRef(0, 0, 0x80), 0x800000u);
    EXPECT_EQ(ColorFromRef(0x800000), QColor(0, 0, 128));
    // The three bytes appear in reverse: red 0x29 comes last and blue 0x8C first, which gives
    // 0x8C5429.
    EXPECT_EQ(ColorRefOf(QColor(0x29, 0x54, 0x8C)), 0x8C5429u);
}

} // namespace
} // namespace ondara
