/*
 * Prepares and splits text that uses a few HTML tags. ReplaceHtmlEntities has to run first and
 * hides each entity behind a mark and a code; TokenizeHtmlSubset then cuts the result into text
 * runs and tags, and HtmlEntityChar turns a code back into its character when a run is shown. Tag
 * values stay raw strings until ParseFontAttributes, ParseRuleWidth or HtmlLinkUrl interprets
 * them. The functions keep no state between calls, and malformed input is skipped or shown as text
 * rather than reported.
 */
#include "main_program/controls/html_subset_parser.h"

#include <climits>

namespace ondara {

// The code of an entity is its row number plus 2, so row 0 has code 2 and row 12 has code 14. None
// of these equals the mark itself, a bracket or a quote, so codes cannot disturb the tokenizer.
const HtmlEntity HtmlEntityTable[kHtmlEntityCount] = {
    {"&amp;", u'&'},        {"&bull;", u'\u2022'},   {"&copy;", u'\u00A9'}, {"&euro;", u'\u20AC'},
    {"&gt;", u'>'},         {"&iquest;", u'\u00BF'}, {"&lt;", u'<'},        {"&nbsp;", u' '},
    {"&para;", u'\u00B6'},  {"&pound;", u'\u00A3'},  {"&quot;", u'"'},      {"&reg;", u'\u00AE'},
    {"&trade;", u'\u2122'},
};

QString ReplaceHtmlEntities(const QString& text) {
    QString out = text;
    for (int row = 0; row < kHtmlEntityCount; ++row) {
        QString mark;
        mark.append(QChar(kEntityMark));
        mark.append(QChar(static_cast<char16_t>(row + 2)));
        out.replace(QLatin1String(HtmlEntityTable[row].name), mark, Qt::CaseSensitive);
    }
    return out;
}

QChar HtmlEntityChar(char16_t code) {
    const int row = static_cast<int>(code) - 2;
    if (row < 0 || row >= kHtmlEntityCount) {
        return QChar(u' ');
    }
    return QChar(HtmlEntityTable[row].character);
}

namespace {

// A prefix that ends in a closing bracket must match in full. FONT, HR and A HREF= are left open
// for what follows, so a longer name such as FONTS also matches FONT.
struct TagSpelling {
    const char* prefix;
    HtmlTag tag;
};

// In the order they are tried.
constexpr TagSpelling kTags[] = {
    {"<B>", HtmlTag::Bold},        {"</B>", HtmlTag::BoldEnd},
    {"<I>", HtmlTag::Italic},      {"</I>", HtmlTag::ItalicEnd},
    {"<U>", HtmlTag::Underline},   {"</U>", HtmlTag::UnderlineEnd},
    {"<STRIKE>", HtmlTag::Strike}, {"</STRIKE>", HtmlTag::StrikeEnd},
    {"<BIG>", HtmlTag::Big},       {"</BIG>", HtmlTag::BigEnd},
    {"<SMALL>", HtmlTag::Small},   {"</SMALL>", HtmlTag::SmallEnd},
    {"<SUB>", HtmlTag::Sub},       {"</SUB>", HtmlTag::SubEnd},
    {"<SUP>", HtmlTag::Sup},       {"</SUP>", HtmlTag::SupEnd},
    {"<FONT", HtmlTag::Font},      {"</FONT>", HtmlTag::FontEnd},
    {"<CODE>", HtmlTag::Code},     {"</CODE>", HtmlTag::CodeEnd},
    {"<A HREF=", HtmlTag::Link},   {"</A>", HtmlTag::LinkEnd},
    {"<HR", HtmlTag::Rule},        {"<BR>", HtmlTag::Break},
};

bool StartsWithAt(const QString& text, qsizetype pos, QLatin1String prefix) {
    return QStringView(text).mid(pos).startsWith(prefix, Qt::CaseInsensitive);
}

bool HasValue(HtmlTag tag) {
    return tag == HtmlTag::Font || tag == HtmlTag::Link || tag == HtmlTag::Rule;
}

} // namespace

std::vector<HtmlToken> TokenizeHtmlSubset(const QString& text) {
    std::vector<HtmlToken> tokens;
    qsizetype pos = 0;
    const qsizetype len = text.size();
    while (pos < len) {
        if (text[pos] != u'<') {
            qsizetype next = text.indexOf(u'<', pos);
            if (next < 0) {
                next = len;
            }
            tokens.push_back({HtmlTag::Text, text.mid(pos, next - pos)});
            pos = next;
            continue;
        }
        bool matched = false;
        for (const TagSpelling& spelling : kTags) {
            const QLatin1String prefix(spelling.prefix);
            if (!StartsWithAt(text, pos, prefix)) {
                continue;
            }
            if (spelling.tag == HtmlTag::LinkEnd) {
                tokens.push_back({spelling.tag, {}});
                pos += prefix.size();
                matched = true;
                break;
            }
            // The first closing bracket ends the tag, even one inside quotes. For spellings that
            // include the bracket the search finds that very one, so pos ends up just past the
            // prefix.
            const qsizetype close = text.indexOf(u'>', pos);
            if (close < 0) {
                break; // never in the program's texts: the rest shows as text
            }
            QString value;
            if (HasValue(spelling.tag)) {
                const qsizetype start = pos + prefix.size();
                value = text.mid(start, close - start);
            }
            tokens.push_back({spelling.tag, value});
            pos = close + 1;
            matched = true;
            break;
        }
        if (!matched) {
            // Taking only the bracket guarantees progress and lets the rest be scanned afresh. The
            // text "a < b" therefore becomes three runs: "a ", the bracket and " b".
            tokens.push_back({HtmlTag::Text, QStringLiteral("<")});
            ++pos;
        }
    }
    return tokens;
}

int LeadingNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    // isDigit also accepts digits of other scripts, for which subtracting '0' would give a
    // meaningless value, hence the ASCII test.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Capping at each step keeps the next multiplication within long long. A negative number
        // therefore stops at -INT_MAX.
        if (value > INT_MAX) {
            value = INT_MAX; // huge sizes stay finite
        }
        ++i;
    }
    return static_cast<int>(negative ? -value : value);
}

// Works on a shrinking copy: each pass drops a blank, an unknown word, or an attribute name with
// its quoted value. Only the start of a name is compared, and the equals sign itself is not
// checked.
std::vector<HtmlFontAttribute> ParseFontAttributes(const QString& attributes) {
    constexpr qsizetype kFaceMax = 31; // the font description's face field
    std::vector<HtmlFontAttribute> out;
    QString rest = attributes;
    while (!rest.isEmpty()) {
        if (rest[0] == u' ') {
            rest.remove(0, 1);
            continue;
        }
        FontAttribute kind;
        if (rest.startsWith(QLatin1String("COLOR"), Qt::CaseInsensitive)) {
            kind = FontAttribute::Color;
        } else if (rest.startsWith(QLatin1String("BGCOLOR"), Qt::CaseInsensitive)) {
            kind = FontAttribute::BgColor;
        } else if (rest.startsWith(QLatin1String("FACE"), Qt::CaseInsensitive)) {
            kind = FontAttribute::Face;
        } else if (rest.startsWith(QLatin1String("SIZE"), Qt::CaseInsensitive)) {
            kind = FontAttribute::Size;
        } else {
            const qsizetype space = rest.indexOf(u' ');
            rest = space < 0 ? QString() : rest.mid(space);
            continue;
        }
        const qsizetype open = rest.indexOf(u'"');
        if (open < 0) {
            break;
        }
        const qsizetype close = rest.indexOf(u'"', open + 1);
        if (kind == FontAttribute::Size) {
            // Rewritten as a plain number so that the layout's toInt can read it: "12px" becomes
            // "12", and "big" becomes "0".
            out.push_back({kind, QString::number(LeadingNumber(rest.mid(open + 1)))});
        } else if (close >= 0) {
            QString value = rest.mid(open + 1, close - open - 1);
            if (kind == FontAttribute::Face) {
                value.truncate(kFaceMax);
            }
            out.push_back({kind, value});
        }
        // Without a closing quote, reading resumes right after the opening one, so the words of
        // the value are then tried as attribute names.
        rest = rest.mid(close >= 0 ? close + 1 : open + 1);
    }
    return out;
}

int ParseRuleWidth(const QString& attributes, int current) {
    QString rest = attributes;
    while (!rest.isEmpty()) {
        if (rest[0] == u' ') {
            rest.remove(0, 1);
            continue;
        }
        // The digits must follow the equals sign directly. A quoted SIZE="5" has none there and
        // sets the width to 0. If SIZE appears more than once, the last one counts.
        if (rest.startsWith(QLatin1String("SIZE="), Qt::CaseInsensitive)) {
            rest = rest.mid(5);
            qsizetype digits = 0;
            long long value = 0;
            while (digits < rest.size() && rest[digits].unicode() >= u'0' && rest[digits].unicode() <= u'9') {
                // The cap is applied at each digit, so a long row of digits cannot overflow.
                value = std::min<long long>(value * 10 + (rest[digits].unicode() - u'0'), 1000);
                ++digits;
            }
            current = static_cast<int>(value);
            rest = rest.mid(digits);
            continue;
        }
        const qsizetype space = rest.indexOf(u' ');
        rest = space < 0 ? QString() : rest.mid(space);
    }
    return current;
}

std::optional<QUrl> HtmlLinkUrl(const QString& target) {
    QString t = target;
    if (t.startsWith(QLatin1String("APP:"), Qt::CaseInsensitive) ||
        t.startsWith(QLatin1String("\"APP:"), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    // The target keeps the quotes written in the tag; the shell dropped them.
    if (t.startsWith(u'"')) {
        t.remove(0, 1);
    }
    // Each quote is removed on its own, so a target with only one still works, and a target that
    // is just a quote ends up empty and gives no link.
    if (t.endsWith(u'"')) {
        t.chop(1);
    }
    t = t.trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    // fromUserInput also completes a bare host name to an http URL.
    const QUrl url = QUrl::fromUserInput(t);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

} // namespace ondara
