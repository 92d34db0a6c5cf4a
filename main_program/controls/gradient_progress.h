#pragma once

// A progress bar whose filled part shows a slice of a fixed horizontal gradient (light grey to dark
// grey) and whose rest shows the background colour. Qt's backing store already paints off screen,
// so the bar needs no memory context of its own to avoid flicker.

#include "common/widgets/color_ref.h"

#include <QProgressBar>

namespace ondara {

class CGradientProgressCtrl final : public QProgressBar {
    Q_OBJECT

public:
    explicit CGradientProgressCtrl(QWidget* parent = nullptr);

    // The position goes to lower.
    void SetRange(int lower, int upper);
    void SetPos(int position);
    int GetPos() const { return m_position; }

    void SetStartColor(ColorRef colour) { m_start = colour; }
    void SetEndColor(ColorRef colour) { m_end = colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_lower = 0;
    int m_upper = 0;
    int m_position = 0;
    ColorRef m_start = 0xE4E4E4;
    ColorRef m_end = 0x646464;
    ColorRef m_background;
};

} // namespace ondara
