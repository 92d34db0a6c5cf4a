/*
 * Tests a small HTML subset from raw text to positioned draw items. Entities are first replaced by
 * marked codes, so they can't be taken for tags; the layout then splits the text at tags and
 * spaces, measures the pieces and emits text items, rules and link areas. Lay runs this with a
 * fixed-cell measurer, so positions can be worked out by hand, and Texts and Joined reduce the
 * result to what a test compares. HtmlLinkAt finds the target under a point, and HtmlLinkUrl
 * decides whether a target can be opened as a URL.
 */
#include "main_program/controls/html_subset_layout.h"
#include "main_program/controls/html_subset_parser.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

// Fixed cells: a character is half the pixel size wide (one more when bold); lines are 4 pixels
// taller than the size, with a descent of 4.
class CellMeasurer final : public HtmlMeasurer {
public:
    // Font heights are negative here, so the size is the absolute value: -10 gives a line of 14.
    HtmlFontMetrics Metrics(const HtmlFont& f) const override {
        const int s = std::abs(f.height);
        return {s + 4, s, 4};
    }
    // At height -10, two bold characters take 2 * (5 + 1) = 12 pixels and two normal ones 10. The
    // halving is integer division, so size 11 also gives 5.
    int Width(const HtmlFont& f, const QString& text) const override {
        return static_cast<int>(text.size()) * (std::abs(f.height) / 2 + (f.weight >= 700 ? 1 : 0));
    }
};

constexpr int kLine = 14; // line height of the base font (-10)
// Width of one character of the base font when not bold, 10 / 2.
constexpr int kCell = 5;

// The default area is wide enough that the short texts don't wrap. The measurer is a temporary
// that is gone once the call returns, so a layout must not refer to it. The text colour 0x800000
// equals Navy, so a test can't tell those two apart by colour alone.
HtmlLayout Lay(const QString& text, int width = 300, int height = 200, bool enabled = true) {
    HtmlLayoutInput in;
    in.text = text;
    in.client = QRect(0, 0, width, height);
    in.enabled = enabled;
    in.textColour = 0x800000;
    in.grayText = 0x808080;
    in.background = 0xF0F0F0;
    in.baseFont.height = -10;
    in.baseFont.face = QStringLiteral("Sans");
    return LayOutHtmlSubset(in, CellMeasurer());
}

// Keeps the drawing order. Line breaks are text items too, so they count in the sizes and indexes
// the tests use.
std::vector<HtmlDrawItem> Texts(const HtmlLayout& layout) {
    std::vector<HtmlDrawItem> texts;
    for (const HtmlDrawItem& item : layout.items) {
        if (item.kind == HtmlDrawItem::Kind::Text) {
            texts.push_back(item);
        }
    }
    return texts;
}

// Shows just what would be drawn: text dropped below the bottom edge is absent.
QString Joined(const HtmlLayout& layout) {
    QString all;
    for (const HtmlDrawItem& item : Texts(layout)) {
        all += item.text;
    }
    return all;
}

TEST(HtmlSubsetParser, EntitiesBecomeMarkedCodes) {
    // An entity becomes the marker character 1 followed by its code, here 2. The scan does not go
    // over its own output, so the ampersand produced from amp does not join the following lt; into
    // a second entity. Names are case-sensitive, as the next line shows.
    EXPECT_EQ(ReplaceHtmlEntities(QStringLiteral("&amp;lt;")), QString(QChar(1)) + QChar(2) + "lt;");
    EXPECT_EQ(ReplaceHtmlEntities(QStringLiteral("&AMP;")), QStringLiteral("&AMP;"));
    EXPECT_EQ(HtmlEntityChar(2), QChar(u'&'));
    EXPECT_EQ(HtmlEntityChar(14), QChar(u'\u2122'));
    EXPECT_EQ(HtmlEntityChar(9), QChar(u' '));
    EXPECT_EQ(HtmlEntityChar(15), QChar(u' '));
    // The codes turn back into characters in the finished items, after tags have been recognised.
    EXPECT_EQ(Joined(Lay(QStringLiteral("&amp;lt; &copy;&euro;&bull;"))), QString::fromUtf8("&lt; ©€•"));
}

// Values are taken from between quotes. A leading plus is dropped while a minus stays, an unknown
// attribute is skipped, and a value whose closing quote is lacking is discarded. The 34-character
// face name is cut to 31.
TEST(HtmlSubsetParser, FontAttributes) {
    struct Case {
        const char* text;
        std::vector<std::pair<FontAttribute, QString>> expected;
    };
    const Case cases[] = {
        {R"( COLOR="Navy" FACE="Arial")", {{FontAttribute::Color, "Navy"}, {FontAttribute::Face, "Arial"}}},
        {R"(color="Red"bgcolor="Blue")", {{FontAttribute::Color, "Red"}, {FontAttribute::BgColor, "Blue"}}},
        {R"( SIZE="+2")", {{FontAttribute::Size, "2"}}},
        {R"( SIZE="-1" COLOR=Navy")", {{FontAttribute::Size, "-1"}}},
        {R"( COLOR=Navy FACE="Arial")",
         {{FontAttribute::Color, "Arial"}}}, // up to the first quote is skipped
        {R"( WEIGHT=9 COLOR="Navy")", {{FontAttribute::Color, "Navy"}}},
        {R"( COLOR="Navy)", {}},
        {R"( FACE="0123456789012345678901234567890123")",
         {{FontAttribute::Face, "0123456789012345678901234567890"}}},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseFontAttributes(QString::fromUtf8(c.text));
        // Must be an ASSERT: with fewer parsed entries than expected, or more, the loop below
        // would index past one of the two vectors.
        ASSERT_EQ(parsed.size(), c.expected.size()) << c.text;
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            EXPECT_EQ(parsed[i].kind, c.expected[i].first) << c.text;
            EXPECT_EQ(parsed[i].value, c.expected[i].second) << c.text;
        }
    }
}

// The second argument is returned when there is no SIZE at all. The name matches in either case,
// and a quoted number reads as 0 instead of falling back.
TEST(HtmlSubsetParser, RuleWidths) {
    EXPECT_EQ(ParseRuleWidth(QStringLiteral(" SIZE=5"), 2), 5);
    EXPECT_EQ(ParseRuleWidth(QStringLiteral(" NOSHADE size=7 "), 2), 7);
    EXPECT_EQ(ParseRuleWidth(QStringLiteral(" SIZE=\"5\""), 2), 0);
    EXPECT_EQ(ParseRuleWidth(QStringLiteral(" NOSHADE"), 3), 3);
    EXPECT_EQ(ParseRuleWidth(QString(), 2), 2);
}

// Surrounding quotes are stripped before the check. Targets starting with app:, in upper or lower
// case, and empty ones give no URL.
TEST(HtmlSubsetParser, LinkTargets) {
    EXPECT_EQ(HtmlLinkUrl(QStringLiteral("\"https://example.org/a\"")), QUrl("https://example.org/a"));
    EXPECT_EQ(HtmlLinkUrl(QStringLiteral("https://example.org/")), QUrl("https://example.org/"));
    EXPECT_FALSE(HtmlLinkUrl(QStringLiteral("APP:Start")).has_value());
    EXPECT_FALSE(HtmlLinkUrl(QStringLiteral("\"app:Start\"")).has_value());
    EXPECT_FALSE(HtmlLinkUrl(QStringLiteral("\"\"")).has_value());
}

TEST(HtmlSubsetLayout, TagsAndStyles) {
    struct Case {
        const char* text;
        const char* shown;
        int boldItems;
    };
    // Bold is a nesting count: in the seventh case x is drawn at depth 2 and y at depth 1, both
    // bold, and z at 0, so two items are bold.
    const Case cases[] = {
        {"&lt;b&gt;", "<b>", 0}, // entities never form a tag
        {"<b>x</b>y", "xy", 1},  // lower case works
        {"</b>0</b>", "0", 0},   // counts never go below zero
        {"a< b", "a< b", 0},     // a '<' starting no tag is text
        {"<B >x", "<B >x", 0},   // other spacing is no tag
        {"<A  HREF=x>y", "<A  HREF=x>y", 0},
        {"<B><B>x</B>y</B>z", "xyz", 2},
        {"<FONT COLOR=\"Navy\"", "<FONT COLOR=\"Navy\"", 0}, // no '>': shown as text
    };
    for (const Case& c : cases) {
        const HtmlLayout layout = Lay(QString::fromUtf8(c.text));
        EXPECT_EQ(Joined(layout), QString::fromUtf8(c.shown)) << c.text;
        int bold = 0;
        for (const HtmlDrawItem& item : Texts(layout)) {
            bold += item.font.weight == 700 ? 1 : 0;
        }
        EXPECT_EQ(bold, c.boldItems) << c.text;
    }
}

// Fonts are not stacked: closing the inner FONT returns to the base, so c does not get OrangeRed
// back. The background check on c is what tells the base from Navy, as their text colours are
// equal.
TEST(HtmlSubsetLayout, FontColoursReturnToTheBase) {
    const auto texts = Texts(Lay(QStringLiteral(
        R"(<FONT COLOR="OrangeRed">a<FONT COLOR="Navy" BGCOLOR="#FFFF00">b</FONT>c</FONT><FONT COLOR="Nope">d</FONT>)")));
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].colour, 0x0045FFu);
    EXPECT_EQ(texts[1].colour, 0x800000u);
    EXPECT_EQ(texts[1].background, 0x00FFFFu);
    EXPECT_EQ(texts[2].colour, 0x800000u); // the base text colour
    EXPECT_EQ(texts[2].background, 0xF0F0F0u);
    EXPECT_EQ(texts[3].colour, 0u); // unknown name: black
}

TEST(HtmlSubsetLayout, DisabledTextIsGreyButFontColoursApply) {
    const auto texts = Texts(Lay(QStringLiteral(R"(a<FONT COLOR="Navy">b</FONT>)"), 300, 200, false));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].colour, 0x808080u);
    EXPECT_EQ(texts[1].colour, 0x800000u);
}

// The normal run ab takes 10 pixels and the bold cd 12, so the last run starts at 22. Its leading
// space belongs to that run and is kept.
TEST(HtmlSubsetLayout, RunsContinueOnTheSameLine) {
    const auto texts = Texts(Lay(QStringLiteral("ab<B>cd</B> ef")));
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1].pos, QPoint(2 * kCell, 0));
    EXPECT_EQ(texts[2].pos, QPoint(2 * kCell + 2 * (kCell + 1), 0));
    EXPECT_EQ(texts[2].text, QStringLiteral(" ef"));
}

TEST(HtmlSubsetLayout, WordsWrapAtSpacesButNotAtNonBreakingSpaces) {
    // 60 pixels hold 11 cells (a line must stay below width - 2).
    auto lines = Texts(Lay(QStringLiteral("aaaa bbbb cccc"), 60));
    // The first two words with their spaces are 10 cells, or 50 pixels; adding cccc would make 70.
    // The space at the break stays at the end of the first line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, QStringLiteral("aaaa bbbb "));
    EXPECT_EQ(lines[1].text, QStringLiteral("cccc"));
    EXPECT_EQ(lines[1].pos, QPoint(0, kLine));

    // The non-breaking space ties the last two words into one of 9 cells, which no longer fits
    // after the 5 cells already placed. It is still drawn as an ordinary space.
    lines = Texts(Lay(QStringLiteral("aaaa bbbb&nbsp;cccc"), 60));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, QStringLiteral("aaaa "));
    EXPECT_EQ(lines[1].text, QStringLiteral("bbbb cccc"));
}

// The 24 letters need 120 pixels in a 60-pixel area. The word moves to a fresh line once and is
// then left whole, not split.
TEST(HtmlSubsetLayout, LongWordTakesItsOwnLineAndOverflows) {
    const auto lines = Texts(Lay(QStringLiteral("ab cdefghijklmnopqrstuvwxyz"), 60));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, QStringLiteral("ab "));
    EXPECT_EQ(lines[1].text, QStringLiteral("cdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(lines[1].pos, QPoint(0, kLine));
}

// The third line would run from 28 to 42, past the bottom at 30, so it is left out whole.
TEST(HtmlSubsetLayout, LinesPastTheBottomAreNotDrawn) {
    // 30 pixels hold two lines of 14.
    const auto lines = Texts(Lay(QStringLiteral("one<BR>two<BR>three"), 300, 30));
    ASSERT_EQ(lines.size(), 4u); // "one", its line break, "two", its line break
    EXPECT_EQ(lines[2].text, QStringLiteral("two"));
    EXPECT_EQ(Joined(Lay(QStringLiteral("one<BR>two<BR>three"), 300, 30)).contains("three"), false);
}

TEST(HtmlSubsetLayout, BreaksAndRulesMoveTheTextDown) {
    auto texts = Texts(Lay(QStringLiteral("<BR><BR>x")));
    EXPECT_EQ(texts.back().text, QStringLiteral("x"));
    EXPECT_EQ(texts.back().pos, QPoint(0, 2 * kLine));

    const HtmlLayout ruled = Lay(QStringLiteral("<HR>x<HR SIZE=5>y<HR>z"));
    texts = Texts(ruled);
    std::vector<HtmlDrawItem> rules;
    for (const HtmlDrawItem& item : ruled.items) {
        if (item.kind == HtmlDrawItem::Kind::Rule) {
            rules.push_back(item);
        }
    }
    ASSERT_EQ(rules.size(), 3u);
    // A rule ends the current line even when it is empty, so the first one sits one line down, at
    // 14.
    EXPECT_EQ(rules[0].pos, QPoint(0, kLine));
    EXPECT_EQ(rules[0].right, 300);
    EXPECT_EQ(rules[0].width, 2);
    EXPECT_EQ(rules[1].width, 5);
    EXPECT_EQ(rules[2].width, 5); // the width stays for later rules
    // Index 0 is the text item left by the line break of the leading rule, so x comes second. It
    // starts below the rule, at 14 plus the width of 2.
    EXPECT_EQ(texts[1].text, QStringLiteral("x"));
    EXPECT_EQ(texts[1].pos.y(), kLine + 2);
}

TEST(HtmlSubsetLayout, SizesSubscriptsAndCode) {
    const auto texts = Texts(Lay(
        QStringLiteral(R"(<FONT SIZE="4">a</FONT>b<SUB>c</SUB><SUP>d</SUP><BIG>e</BIG><CODE>f</CODE>g)")));
    ASSERT_EQ(texts.size(), 7u);
    // The size is added to the base: 10 + 4 = 14, just as BIG adds 1 to give 11.
    EXPECT_EQ(texts[0].font.height, -14);
    // After a sized FONT the line moves down by the descent of the last font used.
    EXPECT_EQ(texts[1].pos.y(), 4);
    // Subscript and superscript shift by half the base size, 5 pixels, from the line's y of 4. A
    // superscript on the first line can therefore reach -1.
    EXPECT_EQ(texts[2].pos.y(), 4 + 10 / 2);
    EXPECT_EQ(texts[3].pos.y(), 4 - 10 / 2);
    EXPECT_EQ(texts[4].font.height, -11);
    EXPECT_EQ(texts[5].font.face, QStringLiteral("Courier New"));
    EXPECT_EQ(texts[6].font.face, QStringLiteral("Sans"));
}

// The area starts after the 3 cells of "go " at x = 15 and is 20 wide and one line high, so x = 35
// is already outside. The target keeps its quotes; HtmlLinkUrl is the step that strips them.
TEST(HtmlSubsetLayout, LinksRecordTheirRunAreas) {
    const HtmlLayout layout = Lay(QStringLiteral(R"(go <A HREF="https://example.org">here</A> now)"));
    ASSERT_EQ(layout.links.size(), 1u);
    EXPECT_EQ(layout.links[0].rect, QRect(3 * kCell, 0, 4 * kCell, kLine));
    EXPECT_EQ(HtmlLinkAt(layout.links, QPoint(3 * kCell, 0)), QStringLiteral("\"https://example.org\""));
    EXPECT_FALSE(HtmlLinkAt(layout.links, QPoint(7 * kCell, 0)).has_value()); // right edge excluded
    EXPECT_FALSE(HtmlLinkAt(layout.links, QPoint(0, 0)).has_value());
}

TEST(HtmlSubsetLayout, EveryLayoutStartsFromTheInitialState) {
    // Unbalanced tags do not leak into the next paint.
    const QString text = QStringLiteral("<B><A HREF=x>a<HR SIZE=9>");
    const HtmlLayout first = Lay(text);
    const HtmlLayout second = Lay(text);
    EXPECT_EQ(Texts(first).front().font.weight, 700);
    EXPECT_EQ(first.links.size(), second.links.size());
    EXPECT_EQ(first.items.size(), second.items.size());
}

// The long numbers exceed a 32-bit int, so sizes have to be limited rather than wrap round. The
// other texts end inside an entity code or a tag, close tags that were never opened, or give 5000
// characters with no place to wrap.
TEST(HtmlSubsetLayout, HostileTextsStayBounded) {
    const QString texts[] = {
        QStringLiteral("<FONT SIZE=\"99999999999\">x</FONT><FONT SIZE=\"-99999999999\">y"),
        QStringLiteral("<HR SIZE=99999999999>z"),
        QString(QChar(1)),
        QStringLiteral("a") + QChar(1),
        QStringLiteral("<A HREF="),
        QStringLiteral("<<<<&amp&lt<"),
        QStringLiteral("</FONT></CODE></A></B></SUB></BIG><SMALL><SMALL>"),
        QString(5000, u'w'),
    };
    for (const QString& text : texts) {
        // Besides a normal area, an empty one and one narrower than a single character are tried.
        // The layout still has to finish when no word fits.
        for (const QRect& client : {QRect(0, 0, 300, 200), QRect(0, 0, 0, 0), QRect(0, 0, 3, 1)}) {
            const HtmlLayout layout = Lay(text, client.width(), client.height());
            for (const HtmlDrawItem& item : layout.items) {
                EXPECT_LE(std::abs(item.font.height), 2048);
                EXPECT_LE(item.width, 1000);
            }
        }
    }
}

} // namespace
} // namespace ondara
