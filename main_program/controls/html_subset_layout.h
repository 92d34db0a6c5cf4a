#pragma once

// Lays out the HTML-subset text of the HTML static: word-wrapped runs, rules and link areas, in
// the control's pixels. Fonts are measured through an interface so the rules run without a window.

#include "common/widgets/color_ref.h"

#include <QRect>
#include <QString>
#include <optional>
#include <vector>

namespace ondara {

// A font description as the text asks for it. height < 0: character height in pixels.
struct HtmlFont {
    int height = -11;
    QString face;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool operator==(const HtmlFont&) const = default;
};

struct HtmlFontMetrics {
    int height = 0;
    int ascent = 0;
    int descent = 0;
};

class HtmlMeasurer {
public:
    virtual ~HtmlMeasurer() = default;
    virtual HtmlFontMetrics Metrics(const HtmlFont& font) const = 0;
    virtual int Width(const HtmlFont& font, const QString& text) const = 0;
};

struct HtmlDrawItem {
    enum class Kind { Text, Rule } kind = Kind::Text;
    QPoint pos;    // Text: top-left; Rule: left end of the line
    QString text;  // Text only
    HtmlFont font; // Text only
    ColorRef colour = 0;
    ColorRef background = 0; // Text only: the run's opaque background
    int right = 0;           // Rule only: right end
    int width = 0;           // Rule only: pen width
};

struct HtmlLink {
    QRect rect;
    QString target;
};

struct HtmlLayoutInput {
    QString text;
    QRect client;
    bool enabled = true;
    ColorRef textColour = 0;
    ColorRef grayText = 0x808080;
    ColorRef background = 0xF0F0F0;
    HtmlFont baseFont;
};

struct HtmlLayout {
    std::vector<HtmlDrawItem> items; // in drawing order, over a background fill of the client
    std::vector<HtmlLink> links;     // one per run drawn inside a link
};

HtmlLayout LayOutHtmlSubset(const HtmlLayoutInput& input, const HtmlMeasurer& measurer);

// The target of the first link area that holds the point.
std::optional<QString> HtmlLinkAt(const std::vector<HtmlLink>& links, QPoint point);

} // namespace ondara
