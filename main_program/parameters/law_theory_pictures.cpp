/*
 * Paints the explanatory picture of a law type into an image of fixed size. LawTheoryPicture
 * prepares a white, framed image and hands its painter to one drawing function per law, which adds
 * the title, formula, chart and remarks from top to bottom. Chart converts data coordinates to
 * pixels, so curves, ticks and markers share one scale. The layout is in absolute pixels tied to
 * the picture sizes, and the painter's pen, font and brush carry over from one step to the next,
 * so each step sets what it needs.
 */
#include "main_program/parameters/law_theory_pictures.h"

#include "main_program/core/context_image.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

namespace ondara {

namespace {

const QColor kInk(0x20, 0x20, 0x20);
const QColor kNavy(0x00, 0x00, 0x80);
const QColor kGrid(0xD8, 0xD8, 0xD8);
const QColor kCurveColours[] = {QColor(0x1F, 0x5F, 0xBF), QColor(0x2E, 0x8B, 0x3A), QColor(0xC0, 0x30, 0x30)};

// Sizes are in pixels, not points, so the text keeps its proportion to the fixed pixel layout
// whatever the screen resolution.
QFont Font(int pixels, bool bold = false, bool italic = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// A piece of a formula: text on the base line, or raised in a smaller font.
struct Piece {
    QString text;
    bool raised = false;
};

// Must choose the same fonts as DrawFormula, three quarters of the size for raised pieces (13
// gives 9), or the formula would be off centre.
int PiecesWidth(const std::vector<Piece>& pieces, int pixels) {
    int width = 0;
    for (const Piece& piece : pieces) {
        width += QFontMetrics(Font(piece.raised ? pixels * 3 / 4 : pixels, false, true))
                     .horizontalAdvance(piece.text);
    }
    return width;
}

// Draws a formula line centred on centreX with its base line at y.
void DrawFormula(QPainter& p, int centreX, int y, const std::vector<Piece>& pieces, int pixels = 13) {
    int x = centreX - PiecesWidth(pieces, pixels) / 2;
    p.setPen(kNavy);
    for (const Piece& piece : pieces) {
        const QFont f = Font(piece.raised ? pixels * 3 / 4 : pixels, false, true);
        p.setFont(f);
        // A raised piece goes up by half the font size: 6 pixels for the default 13.
        p.drawText(x, piece.raised ? y - pixels / 2 : y, piece.text);
        x += QFontMetrics(f).horizontalAdvance(piece.text);
    }
}

void DrawTitle(QPainter& p, int width, const QString& title) {
    p.setFont(Font(15, true));
    p.setPen(kNavy);
    p.drawText(QRect(0, 6, width, 22), Qt::AlignHCenter | Qt::AlignVCenter, title);
    p.setPen(QPen(kNavy, 1));
    p.drawLine(20, 31, width - 20, 31);
}

// Long lines wrap inside the box, while the line breaks in the text still start new lines.
void DrawRemarks(QPainter& p, const QRect& box, const QString& text) {
    p.setFont(Font(11));
    p.setPen(kInk);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

// A chart: the data range [x0, x1] x [0, y1] mapped onto the pixel rectangle area.
class Chart {
public:
    // Holds a reference to the painter, which must outlive the chart. x1 must differ from x0 and
    // y1 from 0, as At divides by both.
    Chart(QPainter& painter, QRect area, double x0, double x1, double y1)
        : m_p(painter), m_area(area), m_x0(x0), m_x1(x1), m_y1(y1) {}

    // Pixel y grows downwards, so y is subtracted from the bottom edge. In the Uniform chart, with
    // area (66, 110, 206, 130), the point (2, 0.7) maps to x = 66 + 0.2 * 206 = 107.2 and y = 239
    // - 0.7 * 130 = 148; QRect::bottom() is top + height - 1.
    QPointF At(double x, double y) const {
        return {m_area.left() + (x - m_x0) / (m_x1 - m_x0) * m_area.width(),
                m_area.bottom() - y / m_y1 * m_area.height()};
    }

    // Draws the grid and tick labels first and the axes last, so the axes cover the grid lines
    // where they meet. Empty tick lists leave just the two arrows and their names.
    void Axes(const QString& xName, const QString& yName, std::initializer_list<double> yTicks,
              std::initializer_list<double> xTicks) {
        m_p.setFont(Font(10));
        for (double t : yTicks) {
            const QPointF a = At(m_x0, t);
            m_p.setPen(kGrid);
            m_p.drawLine(a, QPointF(m_area.right(), a.y()));
            m_p.setPen(kInk);
            m_p.drawText(QRectF(a.x() - 30, a.y() - 7, 26, 14), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(t));
        }
        for (double t : xTicks) {
            const QPointF a = At(t, 0);
            m_p.setPen(kInk);
            m_p.drawLine(a, a + QPointF(0, 3));
            m_p.drawText(QRectF(a.x() - 15, a.y() + 3, 30, 14), Qt::AlignHCenter | Qt::AlignTop,
                         QString::number(t));
        }
        m_p.setPen(QPen(kInk, 1.2));
        const QPointF origin = At(m_x0, 0);
        // Both axes run 10 pixels past the chart area, which keeps the arrowheads clear of the
        // highest curve values.
        const QPointF xEnd(m_area.right() + 10, origin.y());
        const QPointF yEnd(origin.x(), m_area.top() - 10);
        m_p.drawLine(origin, xEnd);
        m_p.drawLine(origin, yEnd);
        m_p.setBrush(kInk);
        m_p.drawPolygon(QPolygonF({xEnd + QPointF(4, 0), xEnd + QPointF(-3, -3), xEnd + QPointF(-3, 3)}));
        m_p.drawPolygon(QPolygonF({yEnd + QPointF(0, -4), yEnd + QPointF(-3, 3), yEnd + QPointF(3, 3)}));
        // Without this reset, Curve's drawPath would fill the area under the line with the
        // arrowhead colour.
        m_p.setBrush(Qt::NoBrush);
        m_p.setFont(Font(11, false, true));
        m_p.drawText(QPointF(xEnd.x() - 4, xEnd.y() + 16), xName);
        m_p.drawText(QPointF(yEnd.x() + 7, yEnd.y() + 4), yName);
    }

    // Joins 201 evenly spaced points with straight segments, the last one falling on the upper
    // end. Values above the chart's top are flattened to it instead of being drawn over the title
    // or formula.
    void Curve(const std::function<double(double)>& f, double from, double to, const QColor& colour) {
        QPainterPath path;
        const int steps = 200;
        for (int i = 0; i <= steps; ++i) {
            const double x = from + (to - from) * i / steps;
            const QPointF point = At(x, std::min(f(x), m_y1));
            if (i == 0) {
                path.moveTo(point);
            } else {
                path.lineTo(point);
            }
        }
        m_p.setPen(QPen(colour, 2));
        m_p.drawPath(path);
    }

    // Each entry takes 16 pixels: a colour sample 18 pixels long, then its text 24 pixels from the
    // left edge.
    void Legend(QPoint topLeft, const std::vector<std::pair<QString, QColor>>& items) {
        m_p.setFont(Font(11, false, true));
        int y = topLeft.y();
        for (const auto& [text, colour] : items) {
            m_p.setPen(QPen(colour, 2));
            m_p.drawLine(topLeft.x(), y + 6, topLeft.x() + 18, y + 6);
            m_p.setPen(kInk);
            m_p.drawText(QPoint(topLeft.x() + 24, y + 10), text);
            y += 16;
        }
    }

private:
    QPainter& m_p;
    QRect m_area;
    double m_x0;
    double m_x1;
    double m_y1;
};

void DrawUniform(QPainter& p, QSize size) {
    DrawTitle(p, size.width(), QStringLiteral("Uniform Law"));
    const int cx = size.width() / 2;
    DrawFormula(p, cx, 56,
                {{QStringLiteral("f(x) = 1 / (\u03B2 \u2212 \u03B1)    if  \u03B1 \u2264 x \u2264 \u03B2")}});
    DrawFormula(p, cx, 78, {{QStringLiteral("f(x) = 0    otherwise")}});

    Chart chart(p, QRect(66, 110, 206, 130), 0, 10, 1.0);
    chart.Axes(QStringLiteral("x"), QStringLiteral("f(x)"), {}, {});
    const double alpha = 2.0;
    const double beta = 8.0;
    // The chart is schematic: 0.7 is a height that looks good, not 1 / (8 - 2), which would be
    // about 0.17. No tick values are passed to Axes, so the drawing shows symbols only.
    const double height = 0.7;
    // The band is filled before the lines are drawn, otherwise it would cover half of their width.
    p.fillRect(QRectF(chart.At(alpha, height), chart.At(beta, 0)), QColor(0xCF, 0xDF, 0xF5));
    p.setPen(QPen(kCurveColours[0], 2.5));
    p.drawLine(chart.At(0, 0), chart.At(alpha, 0));
    p.drawLine(chart.At(alpha, height), chart.At(beta, height));
    p.drawLine(chart.At(beta, 0), chart.At(10, 0));
    p.setPen(QPen(kInk, 1, Qt::DashLine));
    p.drawLine(chart.At(alpha, 0), chart.At(alpha, height));
    p.drawLine(chart.At(beta, 0), chart.At(beta, height));
    p.drawLine(chart.At(0, height), chart.At(alpha, height));
    p.setFont(Font(12, false, true));
    p.setPen(kInk);
    const QPointF a = chart.At(alpha, 0);
    const QPointF b = chart.At(beta, 0);
    p.drawText(QRectF(a.x() - 10, a.y() + 3, 20, 16), Qt::AlignCenter, QStringLiteral("\u03B1"));
    p.drawText(QRectF(b.x() - 10, b.y() + 3, 20, 16), Qt::AlignCenter, QStringLiteral("\u03B2"));
    const QPointF h = chart.At(0, height);
    p.setFont(Font(10, false, true));
    // The label ends at x = 48, left of the axis at 66, and sits just above the dashed line that
    // marks its height.
    p.drawText(QRectF(2, h.y() - 16, 46, 14), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("1/(\u03B2\u2212\u03B1)"));
    p.setPen(kNavy);
    p.setFont(Font(11, true));
    // The box is the lower half of the band moved up 20 pixels, which puts the text close to the
    // middle of the band.
    p.drawText(QRectF(chart.At(alpha, height * 0.5), chart.At(beta, 0)).translated(0, -20), Qt::AlignCenter,
               QStringLiteral("same probability"));

    DrawRemarks(p, QRect(16, 270, size.width() - 32, size.height() - 280),
                QStringLiteral("Alpha (\u03B1) is the smallest and Beta (\u03B2) the largest value.\n"
                               "Every value between Alpha and Beta has the same probability; a value "
                               "outside [\u03B1 ; \u03B2] is never drawn.\n"
                               "The mean is (\u03B1 + \u03B2) / 2."));
}

void DrawExponential(QPainter& p, QSize size) {
    DrawTitle(p, size.width(), QStringLiteral("Exponential Law"));
    const int cx = size.width() / 2;
    DrawFormula(p, cx, 58,
                {{QStringLiteral("f(x) = \u03BB e")},
                 {QStringLiteral("\u2212\u03BBx"), true},
                 {QStringLiteral("    for  x \u2265 0")}});
    DrawFormula(p, cx, 80, {{QStringLiteral("f(x) = 0    for  x < 0")}});

    Chart chart(p, QRect(50, 108, 236, 140), 0, 5, 1.5);
    chart.Axes(QStringLiteral("x"), QStringLiteral("f(x)"), {0.5, 1.0, 1.5}, {1, 2, 3, 4, 5});
    const double lambdas[] = {0.5, 1.0, 1.5};
    std::vector<std::pair<QString, QColor>> legend;
    for (int i = 0; i < 3; ++i) {
        const double lambda = lambdas[i];
        // Each curve starts at its own lambda for x = 0, so the largest, 1.5, just reaches the top
        // of the chart. The colour index ties the curve to its legend entry.
        chart.Curve([lambda](double x) { return lambda * std::exp(-lambda * x); }, 0, 5, kCurveColours[i]);
        legend.emplace_back(QStringLiteral("\u03BB = %1").arg(lambda, 0, 'f', 1), kCurveColours[i]);
    }
    chart.Legend(QPoint(200, 112), legend);

    DrawRemarks(p, QRect(16, 276, size.width() - 32, size.height() - 284),
                QStringLiteral("Lambda (\u03BB) must be greater than 0; the mean value is 1 / \u03BB.\n"
                               "Small values are the most frequent. Large values are rare, and the "
                               "larger Lambda, the sooner they vanish."));
}

void DrawPareto(QPainter& p, QSize size) {
    DrawTitle(p, size.width(), QStringLiteral("Pareto Law"));
    const int cx = size.width() / 2;
    DrawFormula(p, cx, 58,
                {{QStringLiteral("f(x) = \u03B2 a")},
                 {QStringLiteral("\u03B2"), true},
                 {QStringLiteral(" / x")},
                 {QStringLiteral("\u03B2+1"), true},
                 {QStringLiteral("    for  x \u2265 a")}});
    DrawFormula(p, cx, 80, {{QStringLiteral("f(x) = 0    for  x < a")}});

    Chart chart(p, QRect(56, 108, 300, 150), 0, 5, 3.0);
    chart.Axes(QStringLiteral("x"), QStringLiteral("f(x)"), {1, 2, 3}, {1, 2, 3, 4, 5});
    std::vector<std::pair<QString, QColor>> legend;
    for (int i = 0; i < 3; ++i) {
        const double beta = i + 1;
        // The density for a = 1, where the factor a to the power beta is 1 and drops out. Curves
        // start at x = 1 with height beta, so beta = 3 touches the chart's top of 3.0; below a the
        // density is 0.
        chart.Curve([beta](double x) { return beta / std::pow(x, beta + 1); }, 1, 5, kCurveColours[i]);
        p.setPen(QPen(kCurveColours[i], 1, Qt::DotLine));
        // Marks the jump from 0 to beta at x = a.
        p.drawLine(chart.At(1, 0), chart.At(1, beta));
        legend.emplace_back(QStringLiteral("\u03B2 = %1").arg(i + 1), kCurveColours[i]);
    }
    chart.Legend(QPoint(280, 112), legend);
    p.setFont(Font(11, false, true));
    p.setPen(kInk);
    p.drawText(chart.At(1, 0) + QPointF(5, -6), QStringLiteral("a = 1"));

    DrawRemarks(p, QRect(16, 292, size.width() - 32, size.height() - 300),
                QStringLiteral("a is the smallest value; Beta (\u03B2) gives the shape of the tail.\n"
                               "Most values are close to a, but a few are very large (a heavy tail): the "
                               "smaller Beta, the more often large values are drawn."));
}

void DrawGauss(QPainter& p, QSize size) {
    DrawTitle(p, size.width(), QStringLiteral("Laplace-Gauss Law"));
    const int cx = size.width() / 2;
    DrawFormula(p, cx, 62,
                {{QStringLiteral("f(x) = 1 / (\u03C3\u221A(2\u03C0))  e")},
                 {QStringLiteral("\u2212(x\u2212\u03BC)\u00B2 / (2\u03C3\u00B2)"), true}},
                12);
    p.setFont(Font(11));
    p.setPen(kInk);
    p.drawText(QRect(0, 68, size.width(), 16), Qt::AlignHCenter,
               QStringLiteral("\u03BC: Average      \u03C3: Standard Deviation"));

    Chart chart(p, QRect(24, 104, 250, 126), -4, 4, 0.45);
    // The standard normal density: the horizontal axis counts standard deviations from the
    // average. Its peak, about 0.399, fits below the chart's top of 0.45.
    const auto density = [](double z) { return std::exp(-z * z / 2) / std::sqrt(2 * M_PI); };
    const QColor bands[] = {QColor(0x9F, 0xBF, 0xEF), QColor(0xBF, 0xD4, 0xF4), QColor(0xDF, 0xEA, 0xFA)};
    // Widest band first, so that each narrower and darker one is painted over it and the three
    // appear side by side. In the other order the widest would hide the rest.
    for (int k = 3; k >= 1; --k) {
        QPainterPath area;
        // The outline starts and ends on the axis, which closes the area under the curve between
        // -k and k.
        area.moveTo(chart.At(-k, 0));
        for (int i = 0; i <= 100; ++i) {
            const double z = -k + 2.0 * k * i / 100;
            area.lineTo(chart.At(z, density(z)));
        }
        area.lineTo(chart.At(k, 0));
        area.closeSubpath();
        p.fillPath(area, bands[k - 1]);
    }
    // Drawn after the bands so that their fill does not cover the line.
    chart.Curve(density, -4, 4, kCurveColours[0]);
    p.setPen(QPen(kInk, 1.2));
    p.drawLine(chart.At(-4, 0), chart.At(4, 0) + QPointF(8, 0));
    p.setFont(Font(9, false, true));
    const char* const ticks[] = {"\u03BC\u22123\u03C3", "\u03BC\u22122\u03C3", "\u03BC\u2212\u03C3", "\u03BC",
                                 "\u03BC+\u03C3",       "\u03BC+2\u03C3",      "\u03BC+3\u03C3"};
    // One standard deviation is 250 / 8 = 31.25 pixels, less than the 40-pixel label boxes, hence
    // the two label heights below. In C++ -3 % 2 is -1, so the test for odd positions compares
    // with 0, not with 1.
    for (int k = -3; k <= 3; ++k) {
        const QPointF a = chart.At(k, 0);
        p.setPen(QPen(kInk, 1, Qt::DotLine));
        p.drawLine(a, chart.At(k, density(k)));
        p.setPen(kInk);
        // Every other label one line lower, so neighbours never touch.
        const double lower = (k % 2 != 0) ? 11 : 0;
        p.drawText(QRectF(a.x() - 20, a.y() + 3 + lower, 40, 12), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromUtf8(ticks[k + 3]));
    }
    // The share of the values in each band, under the axis.
    const char* const shares[] = {"68.27 %", "95.45 %", "99.73 %"};
    p.setFont(Font(11, true));
    for (int k = 1; k <= 3; ++k) {
        // The axis lies at y = 229, so the three bars come at 268, 287 and 306, below both rows of
        // labels and above the remarks at 324.
        const double y = chart.At(0, 0).y() + 20 + 19 * k;
        const QPointF left(chart.At(-k, 0).x(), y);
        const QPointF right(chart.At(k, 0).x(), y);
        p.setPen(QPen(kNavy, 1));
        p.drawLine(left, right);
        p.drawLine(left + QPointF(0, -4), left + QPointF(0, 4));
        p.drawLine(right + QPointF(0, -4), right + QPointF(0, 4));
        const QString text = QString::fromLatin1(shares[k - 1]);
        // Measured with the bold font set before the loop, plus 8 pixels so the text does not
        // touch the line. The band for k = 1 is 62.5 pixels wide, so its label goes inside only up
        // to 54 pixels.
        const int w = QFontMetrics(p.font()).horizontalAdvance(text) + 8;
        // A band too narrow for its share has it written just after its right end.
        const bool inside = w <= right.x() - left.x() - 8;
        const QRectF label(inside ? chart.At(0, 0).x() - w / 2.0 : right.x() + 2, y - 8, w, 16);
        // The white box interrupts the bar behind an inside label, so the line does not run
        // through the digits.
        p.fillRect(label, Qt::white);
        p.drawText(label, Qt::AlignCenter, text);
    }

    DrawRemarks(p, QRect(16, 324, size.width() - 32, size.height() - 328),
                QStringLiteral("Values are spread symmetrically around the Average."));
}

} // namespace

// Separate from the drawing so that a layout can be computed without painting. The drawing
// functions place their parts by fixed pixel positions, so a changed size here needs a look at
// those as well.
QSize LawTheoryPictureSize(int type) {
    switch (type) {
    case kLawUniform:
        return {299, 363};
    case kLawExponential:
        return {327, 357};
    case kLawPareto:
        return {430, 362};
    case kLawGauss:
        return {298, 365};
    default:
        return {};
    }
}

QImage LawTheoryPicture(int type) {
    const QSize size = LawTheoryPictureSize(type);
    // Unknown types end here, which is why the default branch of the switch below can stand for
    // Gauss alone.
    if (size.isEmpty()) {
        return {};
    }
    QImage image(size, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 1));
    // An outline reaches one pixel beyond its rectangle's size, so width and height are reduced by
    // 1 to keep the right and bottom edges in the picture.
    p.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    switch (type) {
    case kLawUniform:
        DrawUniform(p, size);
        break;
    case kLawExponential:
        DrawExponential(p, size);
        break;
    case kLawPareto:
        DrawPareto(p, size);
        break;
    default:
        DrawGauss(p, size);
        break;
    }
    return image;
}

} // namespace ondara
