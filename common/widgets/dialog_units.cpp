/*
 * Measures a font once, on construction, and converts dialog units to whole pixels from the two
 * stored numbers, so a later font change needs a new object.
 */
#include "common/widgets/dialog_units.h"

#include <QFontMetricsF>
#include <QWidget>

#include <cmath>

namespace ondara {

namespace {
// The average width over the Latin letters, as the dialog-unit base is defined.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
} // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetricsF metrics(font);
    m_charWidth = metrics.horizontalAdvance(QString::fromLatin1(kAlphabet)) / 52.0;
    m_fontHeight = static_cast<int>(std::ceil(metrics.height()));
}

DialogUnits::DialogUnits(const QWidget* widget) : DialogUnits(widget != nullptr ? widget->font() : QFont()) {}

int DialogUnits::X(int units) const {
    // Rounds to the nearest pixel: with an average width of 7.0, 10 units give 17.5 and so 18.
    return static_cast<int>(std::lround(units * m_charWidth / 4.0));
}

int DialogUnits::Y(int units) const {
    return static_cast<int>(std::lround(units * static_cast<double>(m_fontHeight) / 8.0));
}

} // namespace ondara
