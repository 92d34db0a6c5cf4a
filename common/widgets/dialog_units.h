#pragma once

// Sizes given in dialog units, converted with the font a widget uses: a horizontal unit is a
// quarter of the average character width, a vertical unit an eighth of the font height.

#include <QFont>
#include <QMargins>
#include <QSize>

class QWidget;

namespace ondara {

class DialogUnits final {
public:
    explicit DialogUnits(const QFont& font);
    // The font of `widget` (its own or inherited).
    explicit DialogUnits(const QWidget* widget);

    int X(int units) const;
    int Y(int units) const;
    QSize Size(int widthUnits, int heightUnits) const { return {X(widthUnits), Y(heightUnits)}; }
    QMargins Margins(int left, int top, int right, int bottom) const {
        return {X(left), Y(top), X(right), Y(bottom)};
    }

    double AverageCharWidth() const { return m_charWidth; }
    int FontHeight() const { return m_fontHeight; }

private:
    double m_charWidth = 0;
    int m_fontHeight = 0;
};

} // namespace ondara
