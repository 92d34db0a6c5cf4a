/*
 * Turns text with simple HTML tags into draw items and link areas for one control.
 * LayOutHtmlSubset runs a Layouter, which prepares and tokenizes the text and hands the tokens to
 * Apply in text order. Style tags there only change counters, font or colours, while text, breaks
 * and rules go through Draw, which places words with DrawTextRun. The pen position and the
 * remaining area carry over from run to run, so the order of tokens decides the result. HtmlLinkAt
 * then looks up a point in the finished link areas.
 */
#include "main_program/controls/html_subset_layout.h"

#include "main_program/controls/html_subset_parser.h"
#include "main_program/controls/named_colors.h"

#include <algorithm>

namespace ondara {

namespace {

constexpr int kInitialRuleWidth = 2;
constexpr int kMaxFontPixels = 2048;
const QString kLineBreak = QStringLiteral("\r\n");

struct Word {
    QString text;
    bool lineEnd = false;
};

// One word from pos: a typed space ends it (and belongs to it), a line feed ends it as a space,
// an entity counts as one character and never ends it.
Word NextWord(const QString& run, qsizetype& pos) {
    Word word;
    while (pos < run.size()) {
        const QChar c = run[pos];
        if (c == u'\r') {
            ++pos;
            continue;
        }
        if (c == u'\n') {
            word.text.append(u' ');
            word.lineEnd = true;
            ++pos;
            break;
        }
        // The mark and its code must be consumed as a pair: the para entity has code 10 and the
        // reg entity code 13, which on their own would be taken for a line feed and a carriage
        // return.
        if (c == QChar(kEntityMark)) {
            if (pos + 1 < run.size()) {
                word.text.append(HtmlEntityChar(run[pos + 1].unicode()));
                pos += 2;
            } else {
                ++pos;
            }
            continue;
        }
        word.text.append(c);
        ++pos;
        if (c == u' ') {
            break;
        }
    }
    return word;
}

// The run as it is shown. The raw run still holds two-character entity codes and carriage returns,
// so its own width would differ from what is drawn.
QString DisplayText(const QString& run) {
    QString out;
    qsizetype pos = 0;
    while (pos < run.size()) {
        out += NextWord(run, pos).text;
    }
    return out;
}

// Keeps references to the input and the measurer, so both must outlive it. Run moves the result
// out, so one object serves one layout.
class Layouter {
public:
    Layouter(const HtmlLayoutInput& in, const HtmlMeasurer& m) : m_in(in), m_measure(m) {
        // A disabled control starts in gray, but a COLOR attribute still overrides that until a
        // FONT tag closes.
        m_baseText = in.enabled ? in.textColour : in.grayText;
        m_baseBg = in.background;
        m_text = m_baseText;
        m_bg = m_baseBg;
        m_base = in.baseFont;
        m_font = m_base;
        m_left = in.client.left();
        m_top = in.client.top();
        // One past the last pixel column; QRect::right() would give left + width - 1.
        m_right = in.client.left() + in.client.width();
        m_bottom = in.client.top() + in.client.height();
        m_y = m_top;
    }

    HtmlLayout Run() {
        for (const HtmlToken& token : TokenizeHtmlSubset(ReplaceHtmlEntities(m_in.text))) {
            Apply(token);
        }
        return std::move(m_out);
    }

private:
    // Nested tags are counted, so bold ends only with its last closing tag, and a stray closing
    // tag leaves the count at 0.
    static void Count(int& count, bool open) { count = open ? count + 1 : std::max(count - 1, 0); }
    // One unit larger (or smaller) in magnitude, whatever the sign of the height.
    void Grow(int units) { m_font.height += m_font.height > 0 ? units : -units; }

    void Apply(const HtmlToken& t) {
        switch (t.tag) {
        case HtmlTag::Text:
            Draw(t.value);
            break;
        case HtmlTag::Bold:
        case HtmlTag::BoldEnd:
            Count(m_bold, t.tag == HtmlTag::Bold);
            break;
        case HtmlTag::Italic:
        case HtmlTag::ItalicEnd:
            Count(m_italic, t.tag == HtmlTag::Italic);
            break;
        case HtmlTag::Underline:
        case HtmlTag::UnderlineEnd:
            Count(m_underline, t.tag == HtmlTag::Underline);
            break;
        case HtmlTag::Strike:
        case HtmlTag::StrikeEnd:
            Count(m_strike, t.tag == HtmlTag::Strike);
            break;
        case HtmlTag::Sub:
        case HtmlTag::SubEnd:
            Count(m_sub, t.tag == HtmlTag::Sub);
            break;
        case HtmlTag::Sup:
        case HtmlTag::SupEnd:
            Count(m_sup, t.tag == HtmlTag::Sup);
            break;
        case HtmlTag::Big:
        case HtmlTag::SmallEnd:
            Grow(1);
            break;
        case HtmlTag::BigEnd:
        case HtmlTag::Small:
            Grow(-1);
            break;
        case HtmlTag::Font:
            ApplyFont(t.value);
            break;
        case HtmlTag::FontEnd:
            // There is no stack of fonts: a closing FONT tag returns to the base even inside an
            // outer FONT, and also undoes an open BIG, SMALL or CODE.
            m_text = m_baseText;
            m_bg = m_baseBg;
            m_font = m_base;
            if (m_sizeApplied) {
                m_y += m_lastDescent;
                m_sizeApplied = false;
            }
            break;
        case HtmlTag::Code:
            m_font.face = QStringLiteral("Courier New");
            break;
        case HtmlTag::CodeEnd:
            // Size and face both fall back to the base, while colours set by an open FONT tag
            // stay.
            m_font = m_base;
            break;
        case HtmlTag::Link:
            m_target = t.value;
            m_inLink = true;
            break;
        case HtmlTag::LinkEnd:
            m_inLink = false;
            break;
        case HtmlTag::Rule:
            // A rule without SIZE keeps the width of the rule before it.
            m_ruleWidth = ParseRuleWidth(t.value, m_ruleWidth);
            // Raised before Draw, so that the same call that ends the line also emits the rule
            // below it.
            ++m_rules;
            Draw(kLineBreak);
            break;
        case HtmlTag::Break:
            Draw(kLineBreak);
            break;
        }
    }

    void ApplyFont(const QString& attributes) {
        for (const HtmlFontAttribute& a : ParseFontAttributes(attributes)) {
            switch (a.kind) {
            case FontAttribute::Color:
                m_text = CXNamedColors(a.value.toStdString()).GetRGB();
                break;
            case FontAttribute::BgColor:
                m_bg = CXNamedColors(a.value.toStdString()).GetRGB();
                break;
            case FontAttribute::Face:
                m_font.face = a.value;
                break;
            // The size is relative to the current height: from -11, a SIZE of 4 gives -15, a
            // larger font, and a SIZE of -3 gives -8.
            case FontAttribute::Size:
                // Sizes far beyond any screen are cut so the arithmetic stays in range.
                m_font.height =
                    std::clamp(m_font.height - std::clamp(a.value.toInt(), -kMaxFontPixels, kMaxFontPixels),
                               -kMaxFontPixels, kMaxFontPixels);
                m_sizeApplied = true;
                break;
            }
        }
    }

    // The draw step of a text run, a line break or a rule.
    void Draw(const QString& run) {
        HtmlFont font = m_font;
        font.weight = m_bold != 0 ? 700 : 400;
        font.italic = (m_italic & 0xFF) != 0;
        font.underline = (m_underline & 0xFF) != 0;
        font.strike = (m_strike & 0xFF) != 0;
        const HtmlFontMetrics metrics = m_measure.Metrics(font);
        m_lastDescent = metrics.descent;

        const int half = metrics.ascent / 2;
        // Subscript lowers and superscript raises by half the ascent, 6 pixels for an ascent of
        // 13; with both open they cancel out.
        const int shift = (m_sub != 0 ? half : 0) - (m_sup != 0 ? half : 0);
        Shift(shift);
        m_x = DrawTextRun(run, font, metrics);
        if (run == kLineBreak) {
            m_x = 0;
        }
        Shift(-shift);

        if (m_inLink) {
            const int cx = m_measure.Width(font, DisplayText(run));
            m_out.links.push_back({QRect(m_x - cx, m_top, cx, metrics.height), m_target});
        }
        if (m_rules != 0) {
            HtmlDrawItem rule;
            rule.kind = HtmlDrawItem::Kind::Rule;
            rule.pos = QPoint(m_in.client.left(), m_top);
            rule.right = m_in.client.left() + m_in.client.width();
            rule.width = m_ruleWidth;
            rule.colour = m_text;
            m_out.items.push_back(rule);
            // The bottom moves with the pen, so a rule does not reduce the height left for later
            // text.
            m_y += m_ruleWidth;
            m_top += m_ruleWidth;
            m_bottom += m_ruleWidth;
            m_x = 0;
            --m_rules;
        }
    }

    // Moving all three together leaves the fit tests in DrawTextRun unaffected, and lets Draw undo
    // the shift with the opposite amount.
    void Shift(int dy) {
        m_top += dy;
        m_bottom += dy;
        m_y += dy;
    }

    // Lays out one run from startX, word by word, and returns where the last line ends.
    int DrawTextRun(const QString& run, const HtmlFont& font, const HtmlFontMetrics& metrics) {
        const int startX = m_x;
        // Once a run has set m_top to m_bottom the area is full, and later runs place nothing,
        // whatever their font.
        if (m_top >= m_bottom - 1) {
            return 0;
        }
        qsizetype pos = 0;
        // Blanks at the left edge are dropped, but a blank written as an entity is kept.
        if (startX == 0) {
            while (pos < run.size() && run[pos] == u' ') {
                ++pos;
            }
        }
        const int lineHeight = metrics.height;
        int lineStart = startX;
        int endX = startX;
        QString line;
        for (;;) {
            bool putBack = false;
            bool lineEnd = false;
            if (pos < run.size()) {
                qsizetype next = pos;
                const Word word = NextWord(run, next);
                // The first word of a line is taken even when it is too wide, otherwise the loop
                // would never get past it. With m_right 200 and lineStart 50, a line that grows by
                // another word must measure less than 148.
                if (m_measure.Width(font, line + word.text) < m_right - lineStart - 2 || line.isEmpty()) {
                    line += word.text;
                    lineEnd = word.lineEnd;
                    pos = next;
                } else {
                    putBack = true;
                }
            }
            const bool used = pos >= run.size();
            if (!(lineEnd || putBack || used)) {
                continue;
            }
            if (line.isEmpty()) {
                break;
            }
            const int x = m_left + lineStart;
            if (m_y + lineHeight <= m_bottom) {
                HtmlDrawItem item;
                item.pos = QPoint(x, m_y);
                item.text = line;
                item.font = font;
                item.colour = m_text;
                item.background = m_bg;
                m_out.items.push_back(item);
            }
            endX = lineStart + m_measure.Width(font, line);
            // A run that simply ends leaves the pen on its line, so the next run continues there;
            // a wrap or a line feed moves it down.
            if (!used || lineEnd) {
                m_y += lineHeight;
            }
            lineStart = 0;
            line.clear();
        }
        // If another line of this height would not fit, the area is closed: with a line height of
        // 15 and a bottom of 40, a pen at 30 closes it, since 45 exceeds 40.
        m_top = m_y + lineHeight > m_bottom ? m_bottom : m_y;
        return endX;
    }

    const HtmlLayoutInput& m_in;
    const HtmlMeasurer& m_measure;
    HtmlLayout m_out;

    ColorRef m_baseText = 0, m_baseBg = 0, m_text = 0, m_bg = 0;
    HtmlFont m_base, m_font;
    int m_bold = 0, m_italic = 0, m_underline = 0, m_strike = 0, m_sub = 0, m_sup = 0;
    int m_rules = 0;
    int m_ruleWidth = kInitialRuleWidth;
    bool m_sizeApplied = false;
    int m_lastDescent = 0;
    bool m_inLink = false;
    QString m_target;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    int m_x = 0, m_y = 0;
};

} // namespace

HtmlLayout LayOutHtmlSubset(const HtmlLayoutInput& input, const HtmlMeasurer& measurer) {
    return Layouter(input, measurer).Run();
}

std::optional<QString> HtmlLinkAt(const std::vector<HtmlLink>& links, QPoint point) {
    for (const HtmlLink& link : links) {
        if (link.rect.contains(point)) {
            return link.target;
        }
    }
    return std::nullopt;
}

} // namespace ondara
