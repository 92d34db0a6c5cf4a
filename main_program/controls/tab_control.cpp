/*
 * Paints a tab bar through the widget style, or through drawing hooks that are empty here and left
 * for a derived class to override. EnableDraw stores the mode and requests a repaint; paintEvent
 * then fills the window colour, draws the main border in mode 2, and hands each tab to the hooks
 * with its rectangle.
 */
#include "main_program/controls/tab_control.h"

#include <QApplication>
#include <QPainter>

namespace ondara {

CBaseTabCtrl::CBaseTabCtrl(int drawMode, QWidget* parent) : QTabBar(parent) {
    setDrawBase(false);
    EnableDraw(drawMode);
}

void CBaseTabCtrl::SetBkgndColor(int colour) {
    m_background = colour;
    update();
}

bool CBaseTabCtrl::EnableDraw(int mode) {
    if (mode < 0 || mode > 2) {
        return false;
    }
    m_drawMode = mode;
    // paintEvent tests this flag, not the mode, and SetOwnerDrawn can change it alone without a
    // repaint.
    m_ownerDrawn = mode != 0;
    update();
    return true;
}

ColorRef CBaseTabCtrl::SystemFace() const {
    return ColorRefOf(QApplication::palette().color(QPalette::Button));
}

ColorRef CBaseTabCtrl::GetTabColor(bool /*selected*/) const {
    return SystemFace();
}

ColorRef CBaseTabCtrl::GetTabTextColor(bool /*selected*/) const {
    return ColorRefOf(QApplication::palette().color(QPalette::WindowText));
}

QRect CBaseTabCtrl::ItemRect(int index) const {
    return tabRect(index).adjusted(0, 2, 0, -2);
}

void CBaseTabCtrl::paintEvent(QPaintEvent* event) {
    if (!m_ownerDrawn) {
        QTabBar::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setFont(font());
    if (m_drawMode == 2) {
        DrawMainBorder(p, rect());
    }
    const int tabs = count();
    if (tabs == 0) {
        return;
    }
    const int selected = currentIndex();
    // The selected tab last, so that it covers its neighbours.
    for (int i = tabs - 1; i >= 0; --i) {
        if (i == selected) {
            continue;
        }
        // With a tab 30 pixels high at top 0, an unselected one is drawn at top 2 with height 24,
        // the selected one over all 30.
        const TabItem item{i, false, ItemRect(i).adjusted(0, 0, 0, -2)};
        DrawItem(p, item);
        DrawItemBorder(p, item);
    }
    if (selected >= 0) {
        const TabItem item{selected, true, ItemRect(selected).adjusted(0, -2, 0, 2)};
        DrawItem(p, item);
        DrawItemBorder(p, item);
    }
}

} // namespace ondara
