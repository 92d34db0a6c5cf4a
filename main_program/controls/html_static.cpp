/*
 * Shows a small HTML subset as a static text and opens its links. Painting, size hints and mouse
 * handling all build a layout input from the current text, font, colours and enabled state and run
 * the same layout code, with nothing cached between calls. Measuring and painting both turn a
 * layout font into a QFont through one function, so line breaks, link areas and drawn text agree.
 * Changes of text or font must also tell the parent layout, since the height depends on them.
 */
#include "main_program/controls/html_static.h"

#include "main_program/controls/html_subset_parser.h"
#include "main_program/controls/named_colors.h"
#include "platform/program_start.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace ondara {

namespace {

// Room enough for any text of a dialog, well inside the layout's arithmetic.
constexpr int kUnboundedWidth = 1 << 20;
constexpr int kUnboundedHeight = 1 << 20;

} // namespace

QFont ToQFont(const HtmlFont& font) {
    QFont f(font.face);
    if (font.face.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0) {
        f.setStyleHint(QFont::TypeWriter);
    }
    // The sign of the height is dropped, so -12 and 12 both give 12 pixels. The lower limit of 1
    // is needed because Qt rejects a pixel size of 0.
    f.setPixelSize(std::max(1, std::abs(font.height)));
    // Only two weights come out: 700 and above is bold, anything less is normal.
    f.setWeight(font.weight >= 700 ? QFont::Bold : QFont::Normal);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strike);
    return f;
}

HtmlFontMetrics QtHtmlMeasurer::Metrics(const HtmlFont& font) const {
    const QFontMetrics fm(ToQFont(font));
    return {fm.height(), fm.ascent(), fm.descent()};
}

int QtHtmlMeasurer::Width(const HtmlFont& font, const QString& text) const {
    return QFontMetrics(ToQFont(font)).horizontalAdvance(text);
}

bool OpenLinkOnDesktop(const QUrl& url) {
    // The desktop's own opener, as Qt would pick it, but started as the user an elevated program
    // serves: the browser never runs as root.
    return platform::StartDetachedProgram("xdg-open", {url.toString(QUrl::FullyEncoded).toStdString()}) > 0;
}

CXHTMLStatic::CXHTMLStatic(LinkOpener opener, QWidget* parent)
    : QWidget(parent), m_opener(std::move(opener)),
      m_background(ColorRefOf(QApplication::palette().color(QPalette::Button))),
      m_textColour(ColorRefOf(QApplication::palette().color(QPalette::WindowText))) {
    // Without tracking, Qt sends move events only while a button is held, and the cursor would not
    // change over a link.
    setMouseTracking(true);
}

ColorRef CXHTMLStatic::SetBkColor(const QString& name) {
    return SetBkColor(CXNamedColors(name.toStdString()).GetRGB());
}

ColorRef CXHTMLStatic::SetBkColor(ColorRef colour) {
    // Stores the new colour and returns the old one in one step, so a caller can put it back
    // later.
    return std::exchange(m_background, colour);
}

ColorRef CXHTMLStatic::SetTextColor(const QString& name) {
    return SetTextColor(CXNamedColors(name.toStdString()).GetRGB());
}

ColorRef CXHTMLStatic::SetTextColor(ColorRef colour) {
    return std::exchange(m_textColour, colour);
}

void CXHTMLStatic::setText(const QString& text) {
    if (text != m_text) {
        // The text must be stored before updateGeometry, because the size hints are computed from
        // it.
        m_text = text;
        updateGeometry();
    }
    // Repaints even for an unchanged text, which also shows colours set since the last paint.
    update();
}

void CXHTMLStatic::SetTextAndRedraw(const QString& text) {
    if (text != m_text) {
        m_text = text;
        updateGeometry();
    }
    // Unlike update, which queues a paint event, repaint draws a visible widget at once.
    repaint();
}

void CXHTMLStatic::EnableAndRedraw(bool enable) {
    setEnabled(enable);
    repaint();
}

HtmlLayout CXHTMLStatic::Layout() const {
    return LayoutIn(rect());
}

HtmlLayout CXHTMLStatic::LayoutIn(const QRect& client) const {
    HtmlLayoutInput in;
    in.text = m_text;
    in.client = client;
    in.enabled = isEnabled();
    in.textColour = m_textColour;
    in.grayText = ColorRefOf(palette().color(QPalette::Disabled, QPalette::WindowText));
    in.background = m_background;
    in.baseFont.face = font().family();
    // The size is taken in pixels from the font actually in use, since a font set in points has no
    // pixel size of its own. It is passed as a negative height, whose sign ToQFont drops.
    in.baseFont.height = -QFontInfo(font()).pixelSize();
    return LayOutHtmlSubset(in, QtHtmlMeasurer());
}

// Lays the text out in a client of the given width and near unlimited height, then takes the
// lowest edge of what it draws. An item at y 20 that is 16 high gives 36, and 38 is returned; with
// no items the result is 2.
int CXHTMLStatic::heightForWidth(int width) const {
    const HtmlLayout layout = LayoutIn(QRect(0, 0, std::max(width, 1), kUnboundedHeight));
    const QtHtmlMeasurer measurer;
    int bottom = 0;
    for (const HtmlDrawItem& item : layout.items) {
        // For a rule, width is the thickness of its line, so it serves as the height here.
        const int height =
            item.kind == HtmlDrawItem::Kind::Text ? measurer.Metrics(item.font).height : item.width;
        bottom = std::max(bottom, item.pos.y() + height);
    }
    return bottom + 2;
}

int CXHTMLStatic::NaturalWidth() const {
    const HtmlLayout layout = LayoutIn(QRect(0, 0, kUnboundedWidth, kUnboundedHeight));
    const QtHtmlMeasurer measurer;
    int right = 0;
    for (const HtmlDrawItem& item : layout.items) {
        // Rules are left out, so the longest text line alone decides the width.
        if (item.kind == HtmlDrawItem::Kind::Text) {
            right = std::max(right, item.pos.x() + measurer.Width(item.font, item.text));
        }
    }
    // A line fits when it is narrower than the client by more than two pixels.
    return right + 3;
}

QSize CXHTMLStatic::sizeHint() const {
    // Equal limits mean a fixed width, which spares the extra layout that NaturalWidth runs.
    const int width = minimumWidth() == maximumWidth()
                          ? minimumWidth()
                          : std::clamp(NaturalWidth(), minimumWidth(), maximumWidth());
    return {width, heightForWidth(width)};
}

QSize CXHTMLStatic::minimumSizeHint() const {
    // Without a set minimum the height is that of the unwrapped text, while the width returned
    // stays 0.
    const int width = minimumWidth() > 0 ? minimumWidth() : NaturalWidth();
    return {minimumWidth(), heightForWidth(width)};
}

void CXHTMLStatic::changeEvent(QEvent* event) {
    // The text's measures follow the font, so the parent layout has to ask for the sizes again.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void CXHTMLStatic::paintEvent(QPaintEvent* /*event*/) {
    const HtmlLayout layout = Layout();
    QPainter p(this);
    p.fillRect(rect(), ColorFromRef(m_background));
    for (const HtmlDrawItem& item : layout.items) {
        if (item.kind == HtmlDrawItem::Kind::Rule) {
            // A QPen of width 0 still draws a one pixel line, so a rule without thickness has to
            // be skipped.
            if (item.width > 0) {
                p.setPen(QPen(ColorFromRef(item.colour), item.width, Qt::SolidLine, Qt::FlatCap));
                p.drawLine(item.pos, QPoint(item.right, item.pos.y()));
            }
            continue;
        }
        const QFont f = ToQFont(item.font);
        const QFontMetrics fm(f);
        const QRect box(item.pos, QSize(fm.horizontalAdvance(item.text), fm.height()));
        // Each piece of text gets its own background, filled before the text is drawn on it.
        p.fillRect(box, ColorFromRef(item.background));
        p.setFont(f);
        p.setPen(ColorFromRef(item.colour));
        // The item's position is its top left corner, but drawText takes the baseline, so the
        // ascent is added.
        p.drawText(item.pos.x(), item.pos.y() + fm.ascent(), item.text);
    }
}

bool CXHTMLStatic::OpenLink(const QString& target) {
    const std::optional<QUrl> url = HtmlLinkUrl(target);
    // The opener is called only when the target gives a URL. It must hold a callable, as calling
    // an empty std::function throws.
    return url && m_opener(*url);
}

void CXHTMLStatic::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Links are found by laying the text out again at the current size, so they match the text
        // as it stands now. A link opens on the press, not on the release.
        if (const auto target = HtmlLinkAt(Links(), event->position().toPoint())) {
            OpenLink(*target);
        }
    }
    QWidget::mousePressEvent(event);
}

void CXHTMLStatic::mouseMoveEvent(QMouseEvent* event) {
    // Each move runs a full layout, so the cost of a long text is paid for every mouse event.
    const bool overLink = HtmlLinkAt(Links(), event->position().toPoint()).has_value();
    setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

} // namespace ondara
