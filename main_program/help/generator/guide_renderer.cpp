/*
 * Turns the guide's HTML into an A4 PDF and records the page on which each named anchor lands. The
 * text is first laid out with dummy numbers, which yields a first set of anchor pages. Those pages
 * then replace the page tokens, and the layout is repeated until the anchors stay where the
 * printed numbers say. Only the settled document is painted, page by page with a footer. Layout
 * and painting share one PDF writer and one body size, so the pages measured are the pages drawn.
 */
#include "guide_renderer.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace ondara {

namespace {

constexpr int kResolution = 300; // dots per inch of the layout and the PDF
constexpr qreal kMarginMm = 18.0;
constexpr qreal kFooterMm = 9.0;

// The pattern is built once, on the first call, and captures the anchor name. A token whose name
// holds any other character does not match and stays in the text as it is.
const QRegularExpression& PageToken() {
    static const QRegularExpression token(QStringLiteral("\\{\\{page:([A-Za-z0-9_.-]+)\\}\\}"));
    return token;
}

// Copies the text between tokens unchanged: with intro on page 7, "see {{page:intro}}." becomes
// "see 7.". The placeholder "00" takes up about the room of a real number, which keeps the first
// layout close to the final one.
QString FillPageNumbers(const QString& html, const std::map<std::string, int>& pages, bool placeholdersOnly) {
    const QRegularExpression& token = PageToken();
    QString out;
    qsizetype last = 0;
    auto it = token.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += html.mid(last, m.capturedStart() - last);
        if (placeholdersOnly) {
            out += QStringLiteral("00");
        } else {
            const auto found = pages.find(m.captured(1).toStdString());
            out += found != pages.end() ? QString::number(found->second) : QStringLiteral("?");
        }
        last = m.capturedEnd();
    }
    out += html.mid(last);
    return out;
}

struct Layout {
    std::unique_ptr<QTextDocument> doc;
    int pages = 0;
    std::map<std::string, int> anchorPages;
};

Layout LayOut(const QString& html, QPaintDevice* device, const QSizeF& body) {
    Layout l;
    l.doc = std::make_unique<QTextDocument>();
    // The device is set before the text, so that point sizes are measured at the writer's
    // resolution: 9.5 points at 300 dots per inch are about 40 pixels.
    l.doc->documentLayout()->setPaintDevice(device);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9.5);
    l.doc->setDefaultFont(font);
    l.doc->setDocumentMargin(0);
    l.doc->setPageSize(body);
    l.doc->setHtml(html);
    l.pages = l.doc->pageCount();
    QAbstractTextDocumentLayout* layout = l.doc->documentLayout();
    for (QTextBlock block = l.doc->begin(); block.isValid(); block = block.next()) {
        const qreal top = layout->blockBoundingRect(block).top();
        // The document is one tall strip of pages: with a body 3000 high, a block starting at 6100
        // gives floor(2.03) + 1 = page 3. An anchor counts for the page where its block starts.
        const int page = static_cast<int>(std::floor(top / body.height())) + 1;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            for (const QString& name : fragment.charFormat().anchorNames()) {
                // emplace keeps the first page when an anchor name occurs more than once.
                l.anchorPages.emplace(name.toStdString(), page);
            }
        }
    }
    return l;
}

} // namespace

RenderedGuide RenderGuide(const QString& html, const QString& pdfPath) {
    RenderedGuide result;
    QPdfWriter writer(pdfPath);
    writer.setResolution(kResolution);
    writer.setTitle(QStringLiteral("Ondara V2 Vareveze User Guide"));
    writer.setCreator(QStringLiteral("Ondara V2 Vareveze"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                     QPageLayout::Millimeter));
    const QRect paint = writer.pageLayout().paintRectPixels(kResolution);
    // 9 mm / 25.4 * 300 is about 106 pixels, taken off the bottom of the printable area so that
    // text never runs into the footer.
    const qreal footer = kFooterMm / 25.4 * kResolution;
    const QSizeF body(paint.width(), paint.height() - footer);

    // The table of contents holds page numbers: lay out with placeholders, fill in the numbers and
    // lay out again until the pages no longer move.
    Layout layout = LayOut(FillPageNumbers(html, {}, true), &writer, body);
    for (auto it = PageToken().globalMatch(html); it.hasNext();) {
        const std::string anchor = it.next().captured(1).toStdString();
        if (layout.anchorPages.find(anchor) == layout.anchorPages.end()) {
            result.error = "the contents name an anchor the text does not hold: " + anchor;
            return result;
        }
    }
    for (int pass = 0; pass < 4; ++pass) {
        Layout next = LayOut(FillPageNumbers(html, layout.anchorPages, false), &writer, body);
        // Equal maps mean that the numbers printed in this layout are also its own anchor pages. A
        // number that gains a digit can rewrap a line and push later anchors on, hence several
        // passes; the fourth must be stable.
        const bool stable = next.anchorPages == layout.anchorPages;
        layout = std::move(next);
        if (stable) {
            break;
        }
        if (pass == 3) {
            result.error = "the page numbers of the contents do not settle";
            return result;
        }
    }

    QPainter painter;
    if (!painter.begin(&writer)) {
        result.error = "cannot write " + pdfPath.toStdString();
        return result;
    }
    QFont footerFont(QStringLiteral("DejaVu Sans"));
    footerFont.setPointSizeF(8);
    for (int page = 0; page < layout.pages; ++page) {
        // begin() has already opened the first page, so a new one is needed only from the second
        // on.
        if (page > 0) {
            writer.newPage();
        }
        painter.save();
        // The clip is set before the shift and so stays on the page's body. The shift then brings
        // the wanted slice of the strip to the top; restore() undoes both, or the footer would be
        // clipped away.
        painter.setClipRect(QRectF(QPointF(0, 0), body));
        painter.translate(0, -page * body.height());
        layout.doc->drawContents(&painter, QRectF(0, page * body.height(), body.width(), body.height()));
        painter.restore();
        painter.setFont(footerFont);
        painter.setPen(QColor(0x40, 0x40, 0x80));
        const QRectF footerBox(0, body.height(), body.width(), footer);
        // The first page carries only its number, without the title.
        if (page > 0) {
            painter.drawText(footerBox, Qt::AlignLeft | Qt::AlignBottom,
                             QStringLiteral("Ondara V2 Vareveze User Guide"));
        }
        painter.drawText(footerBox, Qt::AlignRight | Qt::AlignBottom, QString::number(page + 1));
    }
    if (!painter.end()) {
        result.error = "cannot finish " + pdfPath.toStdString();
        return result;
    }
    result.ok = true;
    result.pages = layout.pages;
    result.anchorPages = layout.anchorPages;
    return result;
}

} // namespace ondara
