#pragma once

// A static text that draws its text as a small HTML subset (styles, FONT colours, rules, links).
// The text is laid out afresh at every paint; clicking a link opens it through the desktop.

#include "common/widgets/color_ref.h"
#include "main_program/controls/html_subset_layout.h"

#include <QString>
#include <QWidget>
#include <functional>

namespace ondara {

class CXHTMLStatic final : public QWidget {
    Q_OBJECT

public:
    explicit CXHTMLStatic(QWidget* parent = nullptr);

    // Each returns the previous colour and leaves the redraw to the caller.
    ColorRef SetBkColor(const QString& name);
    ColorRef SetBkColor(ColorRef colour);
    ColorRef SetTextColor(const QString& name);
    ColorRef SetTextColor(ColorRef colour);

    // Set, or enable, and show the result before returning.
    void SetTextAndRedraw(const QString& text);
    void EnableAndRedraw(bool enable);

    QString text() const { return m_text; }
    void setText(const QString& text);

    // The link areas of the current text and size, as a paint would draw them.
    std::vector<HtmlLink> Links() const { return Layout().links; }
    HtmlLayout Layout() const;
    bool OpenLink(const QString& target);

    // Tests replace the desktop; returns what the opener answered.
    using LinkOpener = std::function<bool(const QUrl&)>;
    static void SetLinkOpener(LinkOpener opener);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QString m_text;
    ColorRef m_background;
    ColorRef m_textColour;
};

// Measures with the widget toolkit's fonts.
class QtHtmlMeasurer final : public HtmlMeasurer {
public:
    HtmlFontMetrics Metrics(const HtmlFont& font) const override;
    int Width(const HtmlFont& font, const QString& text) const override;
};

QFont ToQFont(const HtmlFont& font);

} // namespace ondara
