#pragma once

// A group box that draws its own frame in the dialog's colours, with a gap in the top line for the
// caption, which is drawn in its own font and colour, left, right or centred.

#include "common/widgets/color_ref.h"
#include "main_program/controls/control_geometry.h"

#include <QFont>
#include <QGroupBox>

namespace ondara {

class CSxGroupBox final : public QGroupBox {
    Q_OBJECT

public:
    explicit CSxGroupBox(const QString& caption = {}, QWidget* parent = nullptr);

    // 0 stands for the system colour, so black cannot be chosen.
    void SetBorderColors(ColorRef shadow, ColorRef highlight, bool redraw = false);
    // A non-zero background colour draws a shadow copy of the caption one pixel up-left.
    void SetCaptionColors(ColorRef text, ColorRef background, bool redraw = false);
    // 256 left, 512 right, 768 centred; anything else is left.
    void SetAlignment(int alignment);

    GroupBoxAlignment CaptionAlignment() const { return m_alignment; }
    ColorRef ShadowColor() const { return m_shadow; }
    ColorRef HighlightColor() const { return m_highlight; }

    // Wide enough for the caption, which is drawn in its own font rather than the box's, and for
    // what its layout holds now.
    QSize minimumSizeHint() const override;
    // At least this wide, whatever its layout holds (a caption measured in another font).
    void SetLeastWidth(int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRef m_shadow;
    ColorRef m_highlight;
    ColorRef m_systemShadow;
    ColorRef m_systemHighlight;
    ColorRef m_captionText = 0;
    ColorRef m_captionBackground = 0;
    QFont m_captionFont;
    GroupBoxAlignment m_alignment = GroupBoxAlignment::Left;
    int m_leastWidth = 0;
};

} // namespace ondara
