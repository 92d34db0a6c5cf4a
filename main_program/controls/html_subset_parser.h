#pragma once

// The small HTML subset of the HTML static text: tags, their attributes and thirteen entities.
// Only the listed spellings are tags; anything else is text.

#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

namespace ondara {

struct HtmlEntity {
    const char* name;
    char16_t character;
};
inline constexpr int kHtmlEntityCount = 13;
extern const HtmlEntity HtmlEntityTable[kHtmlEntityCount];

// Marks an entity in prepared text: this character, then (char16_t)(row + 2).
inline constexpr char16_t kEntityMark = 0x01;

// Every entity name (case-sensitive, in table order) replaced by its mark and code, so an entity
// never starts a tag ("&amp;lt;" stays the text "&lt;").
QString ReplaceHtmlEntities(const QString& text);
// The character of an entity code; a space for an unknown code.
QChar HtmlEntityChar(char16_t code);

enum class HtmlTag {
    Text,
    Bold,
    BoldEnd,
    Italic,
    ItalicEnd,
    Underline,
    UnderlineEnd,
    Strike,
    StrikeEnd,
    Big,
    BigEnd,
    Small,
    SmallEnd,
    Sub,
    SubEnd,
    Sup,
    SupEnd,
    Font, // value: the attribute text
    FontEnd,
    Code,
    CodeEnd,
    Link, // value: the target, quotes kept
    LinkEnd,
    Rule, // value: the attribute text
    Break,
};

struct HtmlToken {
    HtmlTag tag;
    QString value; // the run of a Text token, else as noted above
};

// Splits prepared text into runs and tags. A '<' that starts no known tag (or a tag with
// attributes but no closing '>') is a one-character run.
std::vector<HtmlToken> TokenizeHtmlSubset(const QString& text);

enum class FontAttribute { Color, BgColor, Face, Size };
struct HtmlFontAttribute {
    FontAttribute kind;
    QString value; // Size: the number as text
};
// The attributes of a FONT tag, left to right; a value whose closing quote is missing is skipped
// (a SIZE still counts), a missing opening quote ends the reading.
std::vector<HtmlFontAttribute> ParseFontAttributes(const QString& attributes);

// The rule width a HR tag leaves: SIZE=<digits> sets it (no digits: 0), otherwise it stays.
int ParseRuleWidth(const QString& attributes, int current);

// A leading number as atoi reads it: blanks, a sign, digits; none gives 0.
int LeadingNumber(const QString& text);

// Where a link goes; none for application commands (the program registers none) or bad targets.
std::optional<QUrl> HtmlLinkUrl(const QString& target);

} // namespace ondara
