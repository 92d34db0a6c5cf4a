#pragma once

// A tab bar that can leave painting to the style, or paint its tabs itself through a few drawing
// and colour operations that a derived class fills in.

#include "common/widgets/color_ref.h"
#include "main_program/controls/control_colors.h"

#include <QTabBar>

namespace ondara {

class CBaseTabCtrl : public QTabBar {
    Q_OBJECT

public:
    // 0 style drawing, 1 own tabs, 2 own tabs and main border.
    explicit CBaseTabCtrl(int drawMode = 0, QWidget* parent = nullptr);

    // kSystemTabBackground (-1) for the system face.
    void SetBkgndColor(int colour);
    int BkgndColor() const { return m_background; }
    // False, and nothing changes, for a mode outside 0..2.
    bool EnableDraw(int mode);
    int DrawMode() const { return m_drawMode; }

    struct TabItem {
        int index = 0;
        bool selected = false;
        QRect rect;
    };

protected:
    virtual void DrawMainBorder(QPainter& /*painter*/, const QRect& /*rect*/) {}
    virtual void DrawItem(QPainter& /*painter*/, const TabItem& /*item*/) {}
    virtual void DrawItemBorder(QPainter& /*painter*/, const TabItem& /*item*/) {}
    virtual ColorRef GetTabColor(bool selected) const;
    virtual ColorRef GetTabTextColor(bool selected) const;

    ColorRef SystemFace() const;
    // The tab's own area: the bar leaves 2 pixels above and below it for the selected tab.
    QRect ItemRect(int index) const;
    void SetOwnerDrawn(bool ownerDrawn) { m_ownerDrawn = ownerDrawn; }

    void paintEvent(QPaintEvent* event) override;

private:
    int m_background = kSystemTabBackground;
    int m_drawMode = 0;
    bool m_ownerDrawn = false;
};

} // namespace ondara
