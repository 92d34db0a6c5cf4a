#pragma once

// A static text that draws its text as a small HTML subset (styles, FONT colours, rules, links).
// The text is laid out afresh at every paint; clicking a link opens it through the opener the
// control is built with. Its layout asks it for the height its wrapped text takes at the width it
// gives it, again whenever the text or the font changes.

#include "common/widgets/color_ref.h"
#include "main_program/controls/html_subset_layout.h"

#include <QString>
#include <QWidget>
#include <functional>

namespace ondara {

class CXHTMLStatic final : public QWidget {
    Q_OBJECT

public:
    // Opens a clicked link; returns whether it was opened.
    using LinkOpener = std::function<bool(const QUrl&)>;

    explicit CXHTMLStatic(LinkOpener opener, QWidget* parent = nullptr);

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

    // Every line of the text wrapped at `width`, however high the control is now.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // At a fixed width, that width; otherwise the text's on one line. The height is the text's there.
    QSize sizeHint() const override;
    // The smallest width it was given (none unless set), with the text's height there (on one
    // line without one).
    QSize minimumSizeHint() const override;
    // What the opener answered; false for a target that is no link.
    bool OpenLink(const QString& target);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    HtmlLayout LayoutIn(const QRect& client) const;
    // The width its longest line takes without wrapping.
    int NaturalWidth() const;

    const LinkOpener m_opener;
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

// Opens a link with the desktop's program for it: the opener of the program's texts.
bool OpenLinkOnDesktop(const QUrl& url);

} // namespace ondara
